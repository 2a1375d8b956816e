#!/usr/bin/env bash
# The whole round trip under Wine: install a package that uses every record
# with "/a" into a folder whose path has blanks, edit one installed file, add
# one of our own, run uninstall.exe /u, let its batch file finish, and check
# that the prefix is as it was before the install apart from what we changed
# or added.
source "$(dirname "$0")/lib.sh"

drive_c="$WINEPREFIX/drive_c"
app_win='C:\Program Files\Tessel Round Trip'
app="$drive_c/Program Files/Tessel Round Trip"
cv='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion'
own_key='HKEY_CURRENT_USER\Software\Tessel Round Trip'
desktop=$(tessel_desktop)

# Left from an earlier run of this test, which may have stopped half-way.
rm -rf "$app"
rm -f "$desktop/Tessel Round Trip.lnk"
find "$drive_c/users" -ipath '*/Programs/Tessel Round Trip' -prune -exec rm -rf {} + 2>/dev/null || true
for key in "$own_key" "$cv\\Uninstall\\TesselRoundTrip" 'HKEY_CLASSES_ROOT\exefile\shell\Open with Round Trip' \
  'HKEY_CLASSES_ROOT\dllfile\shell\Open with Round Trip' 'HKEY_CLASSES_ROOT\*\shell\Send to Round Trip' \
  'HKEY_CLASSES_ROOT\folder\shell\Round Trip here' 'HKEY_CLASSES_ROOT\.trt' 'HKEY_CLASSES_ROOT\trtfile' \
  'HKEY_CLASSES_ROOT\Applications\tool.exe'; do
  wine reg delete "$key" /f >/dev/null 2>&1 || true
done
wine reg delete "$cv\\Run" /v tool.exe /f >/dev/null 2>&1 || true

# --- the package ----------------------------------------------------------

payload="$TESSEL_WORK/roundtrip/payload"
mkdir -p "$payload/bin" "$payload/docs/guide" "$payload/data"
printf 'MZ not really a program\r\n' >"$payload/tool.exe"
printf 'MZ not really a library\r\n' >"$payload/bin/helper.dll"
printf 'Read me first.\r\n' >"$payload/docs/readme.txt"
printf 'An introduction.\r\n' >"$payload/docs/guide/intro.txt"
printf 'colour=blue\r\n' >"$payload/data/defaults.cfg"

pkg=$(tessel_package roundtrip <<'EOF'
[window]
title = "Tessel Round Trip"

[install]
folder = 'C:\Program Files\Tessel Round Trip\'
app_name = "TesselRoundTrip"
licence_text = "Round trip licence.\r\n"

[files]
source = "payload"

[autorun]
program = "tool.exe"
parameters = "--quiet"

[exe_verb]
verb = "Open with Round Trip"
program = "tool.exe"
argument = "-x"

[file_verb]
verb = "Send to Round Trip"
program = "tool.exe"

[folder_verb]
verb = "Round Trip here"
program = "tool.exe"

[file_type]
extension = ".trt"
description = "Round trip document"
program = "tool.exe"

[[remove_key]]
root = "HKCU"
key = 'Software\Tessel Round Trip'

[desktop]
name = "Tessel Round Trip"
target = "tool.exe"

[group]
menu = "programs"
name = "Tessel Round Trip"

[[group.shortcut]]
name = "Round Trip"
target = "tool.exe"

[[group.shortcut]]
name = "Readme"
target = 'docs\readme.txt'

[[remove_file]]
base = "install"
name = "trip.log"
EOF
)

# --- the machine's state --------------------------------------------------

# The registry keys an install writes below, as .reg text; a missing key is empty.
registry_state() {
  local out=$1 key part=0
  : >"$out"
  for key in 'HKEY_CLASSES_ROOT' "$cv\\Uninstall" "$cv\\Run" "$own_key"; do
    part=$((part + 1))
    if wine reg export "$key" "$TESSEL_WORK/part$part.reg" /y >/dev/null 2>&1; then
      iconv -f UTF-16LE -t UTF-8 "$TESSEL_WORK/part$part.reg" | tr -d '\r' | sed '1s/^\xEF\xBB\xBF//' >>"$out"
    fi
  done
}

# Sections of .reg text that differ between two states: "+ [key]" / "- [key]"
# for keys that came or went, "* [key]" for keys whose values changed.
registry_diff() {
  python3 - "$1" "$2" <<'PY'
import sys
def sections(path):
    out, cur = {}, None
    for line in open(path, encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        if line.startswith("[") and line.endswith("]"):
            cur = line.lower()
            out.setdefault(cur, [])
        elif cur is not None and line and not line.startswith("REGEDIT") and not line.startswith("Windows Registry"):
            out[cur].append(line)
    return out
a, b = sections(sys.argv[1]), sections(sys.argv[2])
for k in sorted(set(a) | set(b)):
    if k not in b: print("- " + k)
    elif k not in a: print("+ " + k)
    elif sorted(a[k]) != sorted(b[k]): print("* " + k)
PY
}

tessel_files_state "$TESSEL_WORK/files-before.txt"
registry_state "$TESSEL_WORK/registry-before.reg"

# --- install --------------------------------------------------------------

tessel_run 120 "$pkg" /a || tessel_fail "the install ended with $?"
[ -f "$app/uninstall.exe" ] || tessel_fail "no uninstall.exe in $app"
[ -f "$app/docs/guide/intro.txt" ] || tessel_fail "docs\\guide\\intro.txt was not installed"
tessel_reg_query "$cv\\Uninstall\\TesselRoundTrip" uninstallstring | grep -qi 'uninstall.exe' ||
  tessel_fail "no uninstall key"
tessel_reg_query 'HKEY_CLASSES_ROOT\exefile\shell\Open with Round Trip\command' | grep -q 'REG_SZ' ||
  tessel_fail "no exe verb"
tessel_reg_query 'HKEY_CLASSES_ROOT\.trt' | grep -qi 'trtfile' || tessel_fail "no file type"
[ -f "$desktop/Tessel Round Trip.lnk" ] || tessel_fail "no desktop shortcut"
[ -n "$(find "$drive_c/users" -ipath '*/Programs/Tessel Round Trip/Readme.lnk')" ] || tessel_fail "no group shortcut"
run_value_written=0
tessel_reg_query "$cv\\Run" tool.exe | grep -q 'tool.exe' && run_value_written=1

# What the user does between install and uninstall.
printf 'Read me first. And my notes.\r\n' >"$app/docs/readme.txt"
mkdir -p "$app/data/mine"
printf 'my own file\r\n' >"$app/data/mine/notes.txt"
printf 'written by the program\r\n' >"$app/trip.log"
wine reg add "$own_key\\Window\\Position\\Last" /v x /d 1 /f >/dev/null 2>&1 ||
  tessel_fail "cannot make the program's own key"

# --- uninstall ------------------------------------------------------------

rc=0
(cd "$app" && exec timeout -s KILL 120 wine "$app_win\\uninstall.exe" /u) >>"$TESSEL_WORK/wine.log" 2>&1 || rc=$?
[ "$rc" -eq 137 ] && tessel_fail "uninstall.exe /u still running after 120s"
[ "$rc" -eq 0 ] || tessel_fail "uninstall.exe /u ended with $rc"

# The batch file loops until the uninstaller's file can go, then removes itself.
for _ in $(seq 300); do
  [ ! -e "$app/uninstall.exe" ] && [ ! -e "$app/del.bat" ] && break
  sleep 0.2
done
[ ! -e "$app/uninstall.exe" ] || tessel_fail "uninstall.exe is still there after 60s"
[ ! -e "$app/del.bat" ] || tessel_fail "del.bat is still there after 60s"

# --- compare --------------------------------------------------------------

tessel_files_state "$TESSEL_WORK/files-after.txt"
registry_state "$TESSEL_WORK/registry-after.reg"

expected_files=$(cat <<'EOF'
> ./Program Files/Tessel Round Trip d
> ./Program Files/Tessel Round Trip/data d
> ./Program Files/Tessel Round Trip/data/mine d
> ./Program Files/Tessel Round Trip/data/mine/notes.txt f
> ./Program Files/Tessel Round Trip/docs d
> ./Program Files/Tessel Round Trip/docs/readme.txt f
EOF
)
got_files=$(diff "$TESSEL_WORK/files-before.txt" "$TESSEL_WORK/files-after.txt" | grep '^[<>]' || true)
if [ "$got_files" != "$expected_files" ]; then
  printf 'expected:\n%s\ngot:\n%s\n' "$expected_files" "$got_files" >&2
  tessel_fail "drive C: differs from its state before the install"
fi
[ "$(cat "$app/docs/readme.txt")" = "$(printf 'Read me first. And my notes.\r\n')" ] || tessel_fail "the edited file changed"

# The file type's "Applications" key is written only when it was missing, so
# the uninstall cannot tell it from another program's and leaves it.
got_keys=$(registry_diff "$TESSEL_WORK/registry-before.reg" "$TESSEL_WORK/registry-after.reg" |
  grep -v '^+ \[hkey_classes_root\\applications\\tool.exe' || true)
if [ -n "$got_keys" ]; then
  printf '%s\n' "$got_keys" >&2
  tessel_fail "the registry differs from its state before the install"
fi
if tessel_reg_query "$cv\\Run" tool.exe | grep -q 'tool.exe'; then tessel_fail "the Run value is still there"; fi
[ "$run_value_written" -eq 1 ] || tessel_log "note: the Run key was missing, so no Run value was written"

tessel_log "PASS"
