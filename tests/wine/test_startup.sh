#!/usr/bin/env bash
# A package starts under Wine, shows its title, passes its integrity check;
# one changed byte after offset 42 fails it, and with stop-on-mismatch set
# the process ends by itself at once, before any window.
source "$(dirname "$0")/lib.sh"

pkg=$(tessel_package startup <<'EOF_MANIFEST'
[window]
title = "Tessel Startup Check"
copyright = "startup test"
[install]
folder = 'C:\startup-test\'
check_crc = true
stop_on_bad_crc = true
[[file]]
path = "a.txt"
text = "hello from the startup test\r\n"
EOF_MANIFEST
)

tessel_start "$pkg"
tessel_window "Tessel Startup Check" 30 >/dev/null
tessel_log "the package started, passed its check and shows its title"
tessel_cleanup

bad=$TESSEL_WORK/startup-bad.exe
cp "$pkg" "$bad"
size=$(stat -c %s "$bad")
offset=$((size - 3))
old=$(od -An -tu1 -j "$offset" -N1 "$bad" | tr -d ' ')
tessel_set_byte "$bad" "$offset" $(((old + 1) % 256))
start=$SECONDS
tessel_run 20 "$bad" || true
[ -z "$(tessel_windows "Tessel Startup Check")" ] || tessel_fail "a window appeared for the damaged package"
tessel_log "the damaged package ended by itself after $((SECONDS - start))s"

# "/c" skips the check, so the same damaged package starts.
tessel_start "$bad" /c
tessel_window "Tessel Startup Check" 30 >/dev/null
tessel_log "with /c the damaged package starts"
