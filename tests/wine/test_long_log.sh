#!/usr/bin/env bash
# The log view keeps only the last rows of a long run's log, but a licence put
# in after a clear goes in whole: a 40 KB licence shows from its first line to
# its last, and Copy All (Ctrl+A) reads it back whole.
source "$(dirname "$0")/lib.sh"
command -v xclip >/dev/null || { tessel_log "SKIPPED: no xclip"; exit 0; }

title="Tessel Long Licence"
mkdir -p "$TESSEL_WORK/long"
for i in $(seq 1 800); do printf 'licence line %04d of the terms that every user must be able to read\r\n' "$i"; done \
  >"$TESSEL_WORK/long/licence.txt"

pkg=$(tessel_package long <<EOF_MANIFEST
[window]
title = "$title"
[install]
folder = 'C:\\long-log\\'
licence = "licence.txt"
check_crc = false
[[file]]
path = "a.txt"
text = "a\r\n"
EOF_MANIFEST
)

tessel_start "$pkg"
win=$(tessel_window "$title" 20 | head -1)
[ -n "$win" ] || tessel_fail "no window titled $title"
tessel_settle 1
xdotool windowactivate --sync "$win" 2>/dev/null || true
xdotool key ctrl+a
sleep 0.5
text=$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r')
grep -q '^licence line 0001 ' <<<"$text" || tessel_fail "the licence's first line is not in the log view"
grep -q '^licence line 0800 ' <<<"$text" || tessel_fail "the licence's last line is not in the log view"
[ "$(grep -c '^licence line ' <<<"$text")" -eq 800 ] || tessel_fail "the log view does not hold all 800 licence lines"
tessel_log "a 40 KB licence shows whole in the log view"
