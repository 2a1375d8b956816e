#!/usr/bin/env bash
# A 3 GiB file (sparse in the payload, so the package stays small): under
# Wine it installs, a second install finds it unchanged and skips it, and the
# uninstall deletes it, because the package holds its size text in the form
# the runtime computes ("-1073741824"). The install writes 3 GiB into the
# prefix; the test says so and passes without running when there is no room.
source "$(dirname "$0")/lib.sh"

drive_c="$WINEPREFIX/drive_c"
app_win='C:\tessel-big-file\'
app="$drive_c/tessel-big-file"
log_win='C:\tessel-big-file.log'
log="$drive_c/tessel-big-file.log"
rm -rf "$app" "$log"

need_kib=$(((4 << 20) + (512 << 10)))  # the file, and room to spare
free_kib=$(df -Pk "$drive_c" | awk 'NR == 2 {print $4}')
if [ "$free_kib" -lt "$need_kib" ]; then
  tessel_log "SKIPPED: $((free_kib >> 10)) MiB free under $drive_c, the test needs $((need_kib >> 10)) MiB"
  exit 0
fi

payload="$TESSEL_WORK/big/payload"
mkdir -p "$payload"
truncate -s 3G "$payload/big.bin"
printf 'small\r\n' >"$payload/small.txt"
pkg=$(tessel_package big <<EOF_MANIFEST
[window]
title = "Tessel Big File"
[install]
folder = '$app_win'
[files]
source = "payload"
EOF_MANIFEST
)
"$TESSEL_CLI" inspect --json "$pkg" | python3 -c '
import json, sys
files = {f["path"]: f for f in json.load(sys.stdin)["files"]}
assert files["big.bin"]["size"] == "-1073741824", files["big.bin"]
assert files["big.bin"]["size_bytes"] == 3 << 30, files["big.bin"]
' || tessel_fail "the package does not hold the runtime's size text for 3 GiB"
tessel_log "package: $(stat -c %s "$pkg") bytes, big.bin listed with size text -1073741824"

lines() { tr -d '\r' <"$log" | tail -n +2; }

tessel_run 600 "$pkg" /a "/log=$log_win" || tessel_fail "the install ended with $?"
[ "$(stat -c %s "$app/big.bin")" -eq $((3 << 30)) ] || tessel_fail "big.bin is not 3 GiB"
lines | grep -qxF "${app_win}big.bin extracted,crc is correctly" ||
  { lines >&2; tessel_fail "the install did not check big.bin"; }
before=$(stat -c %Y "$app/big.bin")
tessel_log "installed: big.bin is 3 GiB on the prefix's disk"

sleep 1
rm -f "$log"
tessel_run 600 "$pkg" /a "/log=$log_win" || tessel_fail "the second install ended with $?"
lines | grep -qxF "${app_win}big.bin crc is same with the install app included,skip extract" ||
  { lines >&2; tessel_fail "the second install did not skip the unchanged big.bin"; }
[ "$(stat -c %Y "$app/big.bin")" = "$before" ] || tessel_fail "the second install rewrote big.bin"
tessel_log "installed again: big.bin unchanged, skipped"

rm -f "$log"
rc=0
(cd "$app" && exec timeout -s KILL 600 wine "${app_win}uninstall.exe" /u "/log=$log_win") >>"$TESSEL_WORK/wine.log" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || tessel_fail "uninstall.exe /u ended with $rc"
lines | grep -qxF "${app_win}big.bin crc same ,deleted" || { lines >&2; tessel_fail "the uninstall did not delete big.bin"; }
[ ! -e "$app/big.bin" ] || tessel_fail "big.bin is still there"
tessel_log "uninstalled: big.bin deleted"
for _ in $(seq 100); do [ -e "$app" ] || break; sleep 0.2; done
rm -rf "$app" "$log"
