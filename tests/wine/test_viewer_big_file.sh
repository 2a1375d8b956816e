#!/usr/bin/env bash
# The viewer under Wine after a big binary file: "+" steps from a.txt to a
# 512 KiB binary and on to z.txt, which shows (Copy All reads it back) as soon
# as a small file would; emptying the rich edit that held the binary used to
# take about a minute. After Return the log view still holds z.txt.
source "$(dirname "$0")/lib.sh"
command -v xclip >/dev/null || { tessel_log "SKIPPED: no xclip"; exit 0; }

title="Tessel Viewer Big File"
mkdir -p "$TESSEL_WORK/viewer_big"
# Random bytes after a text line: CR, LF, NUL and every other byte, as in an
# .exe. Seeded, so every run shows the same file.
python3 -c '
import random, sys
sys.stdout.buffer.write(b"big.bin starts here\r\n" + random.Random(28).randbytes(512 << 10))
' >"$TESSEL_WORK/viewer_big/big.bin"

pkg=$(tessel_package viewer_big <<EOF_MANIFEST
[window]
title = "$title"
[install]
folder = 'C:\\viewer-big-test\\'
check_crc = false
[[file]]
path = "a.txt"
text = "a.txt is listed first\r\n"
[[file]]
path = "big.bin"
source = "big.bin"
[[file]]
path = "z.txt"
text = "z.txt comes after the binary\r\n"
EOF_MANIFEST
)

# The main window is maximized on the 1280x1024 screen: the viewer bar is the
# last 31 pixels, "+" its second button.
plus_x=$((613 + 20)) plus_y=$((1024 - 31 + 5 + 11))

# wait_for_log SECONDS TEXT: Copy All (Ctrl+A) until the log view's text
# begins with TEXT. A display in progress ignores the key, so it is pressed
# again until the text is there or SECONDS have passed.
wait_for_log() {
  local end=$((SECONDS + $1)) got
  while :; do
    xdotool key ctrl+a
    sleep 0.5
    got=$(timeout 5 xclip -o -selection clipboard 2>/dev/null | head -c 200 || true)
    [ "${got#"$2"}" != "$got" ] && return 0
    [ "$SECONDS" -ge "$end" ] && tessel_fail "after ${1}s the log view begins with \"${got:0:60}\", not \"$2\""
  done
}

tessel_start "$pkg" /v
tessel_window "$title" 30 >/dev/null
tessel_settle 2

tessel_click "$plus_x" "$plus_y"
wait_for_log 20 "a.txt is listed first"
tessel_click "$plus_x" "$plus_y"
wait_for_log 60 "big.bin starts here"
tessel_log "big.bin is shown"
tessel_click "$plus_x" "$plus_y"
wait_for_log 20 "z.txt comes after the binary"
tessel_screenshot viewer-after-big >/dev/null
tessel_log "z.txt is shown after big.bin"

xdotool key ctrl+r
wait_for_log 10 "z.txt comes after the binary"
tessel_log "after Return the log view keeps z.txt"
