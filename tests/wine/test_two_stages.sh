#!/usr/bin/env bash
# The stub's second stage is stored deflated and expanded by the first at
# start-up. A download damaged inside that stream must never run what it
# expands to: the process ends with code 3, under "/a" without a window (no
# log file appears, which only the second stage writes) and otherwise after a
# message box.
source "$(dirname "$0")/lib.sh"

drive_c="$WINEPREFIX/drive_c"
rm -rf "$drive_c/TwoStages"
pkg=$(tessel_package twostages <<'EOF2'
[window]
title = "Two Stages"

[install]
folder = 'C:\TwoStages\'

[[file]]
path = "readme.txt"
text = "hello\r\n"
EOF2
)

# The stream's place, from the stub's own figures.
read -r stream_at stream_bytes < <("$TESSEL_CLI" inspect --json "$pkg" | python3 -c '
import json, sys
s = json.load(sys.stdin)["stub"]
print(s["stream_offset"], s["stream"])')
[ "$stream_bytes" -gt 1000 ] || tessel_fail "the package's stub stores no second stage"

rc=0
tessel_run 60 "$pkg" /a '/log=C:\TwoStages.log' || rc=$?
[ "$rc" -eq 0 ] && [ -f "$drive_c/TwoStages/readme.txt" ] || tessel_fail "the intact package: exit $rc"
rm -rf "$drive_c/TwoStages" "$drive_c/TwoStages.log"

# One byte in the middle of the stream and one near its end (the last
# blocks and the check value), each as a bad download leaves it.
for at in $((stream_at + stream_bytes / 2)) $((stream_at + stream_bytes - 3)); do
  bad="$TESSEL_WORK/damaged-$at.exe"
  cp "$pkg" "$bad"
  tessel_set_byte "$bad" "$at" $(( ($(od -An -tu1 -j "$at" -N1 "$bad") ^ 0x55) ))
  rc=0
  tessel_run 60 "$bad" /a '/log=C:\TwoStages.log' || rc=$?
  [ "$rc" -eq 3 ] || tessel_fail "a damaged stream at $at under /a: exit $rc, expected 3"
  [ ! -e "$drive_c/TwoStages.log" ] && [ ! -e "$drive_c/TwoStages" ] ||
    tessel_fail "the damaged second stage ran (at $at)"
  tessel_log "damaged at $at: exit 3 under /a, nothing ran"
done

# Interactive: a message box titled with the application caption, then 3.
rcfile="$TESSEL_WORK/interactive.rc"
(
  rc=0
  tessel_run 60 "$bad" || rc=$?
  echo "$rc" >"$rcfile"
) &
tessel_window quelby 30 >/dev/null
tessel_settle
tessel_screenshot damaged-stub-box >/dev/null
[ -z "$(tessel_windows "Two Stages")" ] || tessel_fail "the damaged package showed its main window"
xdotool key Return
wait
[ "$(cat "$rcfile")" = 3 ] || tessel_fail "the interactive run ended with $(cat "$rcfile"), expected 3"
tessel_log "interactive: a message box, then exit 3"
tessel_log "PASS"
