#!/usr/bin/env bash
# What a deployment script sees: unattended installs and uninstalls under
# Wine, each with the exit code it must end with, none of them waiting for a
# click. The codes: 0 done, 1 a step failed, 2 integrity, 3 fatal report or
# refused folder, 4 declined.
source "$(dirname "$0")/lib.sh"

drive_c="$WINEPREFIX/drive_c"
base_win='C:\Tessel Exit Codes'
base="$drive_c/Tessel Exit Codes"
other_win='C:\Tessel Other Place'
other="$drive_c/Tessel Other Place"
key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\TesselExitCodes'
rm -rf "$base" "$other"
wine reg delete "$key" /f >/dev/null 2>&1 || true

# hold.exe FILE MARKER [share-delete] holds a file open until ended (lib.sh).
tessel_hold_program

payload="$TESSEL_WORK/codes/payload"
mkdir -p "$payload/bin"
printf 'MZ not really a program\r\n' >"$payload/tool.exe"
head -c 200000 /dev/urandom | base64 >"$payload/bin/data.txt"
pkg=$(tessel_package codes <<EOF
[window]
title = "Tessel Exit Codes"

[install]
folder = '$base_win\\'
app_name = "TesselExitCodes"

[files]
source = "payload"
EOF
)

# One byte in the middle of bin\data.txt's block changed, as a bad download leaves it.
corrupt="$TESSEL_WORK/corrupt.exe"
cp "$pkg" "$corrupt"
at=$("$TESSEL_CLI" inspect --json "$pkg" | python3 -c '
import json, sys
f = [f for f in json.load(sys.stdin)["files"] if f["path"] == "bin\\data.txt"][0]
print(f["offset"] + f["block_length"] // 2)')
tessel_set_byte "$corrupt" "$at" $(( ($(od -An -tu1 -j "$at" -N1 "$corrupt") + 1) % 256 ))

# expect NAME CODE SECONDS EXE ARGS...: runs EXE to its end within SECONDS
# and fails unless it returned CODE.
expect() {
  local name=$1 want=$2 seconds=$3 rc=0
  shift 3
  tessel_run "$seconds" "$@" || rc=$?
  [ "$rc" -eq "$want" ] || tessel_fail "$name: exit code $rc, expected $want"
  tessel_log "$name: $rc"
}
# logged FILE TEXT: fails unless the log file has a line that is exactly TEXT.
logged() {
  tr -d '\r' <"$1" | grep -qxF -- "$2" || { cat "$1" >&2; tessel_fail "$1 lacks the line: $2"; }
}

expect "clean /a" 0 60 "$pkg" /a "/log=$base_win\\clean.log"
[ -f "$base/bin/data.txt" ] && [ -f "$base/uninstall.exe" ] || tessel_fail "clean /a installed nothing"
tessel_expect_value "$key" "\"$base_win\\uninstall.exe\"" uninstallstring

expect "a corrupted file under /a" 2 60 "$corrupt" /a "/d=$base_win\\corrupt" "/log=$base_win\\corrupt.log"
logged "$base/corrupt.log" "$base_win\\corrupt\\bin\\data.txt extracted,but crc not correctly"

mkdir -p "$base/unwritable/tool.exe"  # a folder where the file goes
expect "an unwritable target" 1 60 "$pkg" /a "/log=$base_win\\unwritable.log" "/d=$base_win\\unwritable"
logged "$base/unwritable.log" "$base_win\\unwritable\\tool.exe failed"

mkdir -p "$base/fatal"
printf 'in the way\r\n' >"$base/fatal/bin"  # a file where a folder goes
expect "a fatal folder report under /a" 3 20 "$pkg" /a "/d=$base_win\\fatal" "/log=$base_win\\fatal.log"
logged "$base/fatal.log" "$base_win\\fatal\\bin\\"
[ -f "$base/fatal/uninstall.exe" ] && tessel_fail "the fatal run went on"
expect "a missing drive under /a" 3 20 "$pkg" /a '/d=Q:\Tessel' "/log=$base_win\\drive.log"
logged "$base/drive.log" 'Q:\Tessel\'

expect "/d= relative" 3 20 "$pkg" /a '/d=Tessel' "/log=$base_win\\relative.log"
logged "$base/relative.log" "please select a folder to install"
[ -e "$drive_c/Tessel" ] || [ -e "$drive_c/windows/Tessel" ] && tessel_fail "a relative folder was made"

expect "/u clean" 0 60 "$base/uninstall.exe" /u "/log=$base_win\\uninstall.log"
[ -e "$base/tool.exe" ] || [ -e "$base/bin/data.txt" ] && tessel_fail "/u left installed files"
wine reg query "$key" >/dev/null 2>&1 && tessel_fail "/u left the uninstall key"

expect "install to hold" 0 60 "$pkg" /a "/d=$base_win\\held"
tessel_start "$TESSEL_WORK/hold.exe" "$base_win\\held\\tool.exe" "$base_win\\held.marker"
for _ in $(seq 100); do [ -e "$base/held.marker" ] && break; sleep 0.1; done
[ -e "$base/held.marker" ] || tessel_fail "hold.exe did not open the file"
expect "/u with a file held open" 1 60 "$base/held/uninstall.exe" /u "/log=$base_win\\held.log"
logged "$base/held.log" "$base_win\\held\\tool.exe failed"
[ -e "$base/held/bin/data.txt" ] && tessel_fail "/u kept a file it could delete"
tessel_cleanup

# Held by a program that shares deleting: deleted, and gone once it lets go.
expect "install to hold sharing delete" 0 60 "$pkg" /a "/d=$base_win\\shared"
tessel_start "$TESSEL_WORK/hold.exe" "$base_win\\shared\\tool.exe" "$base_win\\shared.marker" share-delete
for _ in $(seq 100); do [ -e "$base/shared.marker" ] && break; sleep 0.1; done
[ -e "$base/shared.marker" ] || tessel_fail "hold.exe did not open the file"
expect "/u with a file held open sharing delete" 0 60 "$base/shared/uninstall.exe" /u "/log=$base_win\\shared.log"
logged "$base/shared.log" "$base_win\\shared\\tool.exe crc same ,deleted"
grep -q "tool.exe failed" "$base/shared.log" && tessel_fail "/u could not delete a file held sharing delete"
tessel_cleanup
for _ in $(seq 50); do [ -e "$base/shared/tool.exe" ] || break; sleep 0.1; done
[ -e "$base/shared/tool.exe" ] && tessel_fail "a file deleted while held stayed after its holder ended"

# The unquoted form other installers take, pieces joined again, before "/log=".
expect "/a /d=C:\\Tessel Other Place" 0 60 "$pkg" /a '/D=C:\Tessel' Other Place "/log=$base_win\\other.log"
[ -f "$other/bin/data.txt" ] || tessel_fail "nothing installed into $other_win"
tessel_expect_value "$key" "\"$other_win\\uninstall.exe\"" uninstallstring
expect "/u from the other place" 0 60 "$other/uninstall.exe" /u

rm -rf "$base" "$other"
tessel_log "PASS"
