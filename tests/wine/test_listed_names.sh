#!/usr/bin/env bash
# The uninstall's folder sweep on names Windows gives back through the ANSI
# code page (1252 here): "．．＼victim" comes back as "..\victim" by the
# best-fit table, "日本" as "??". The sweep joins neither, so the empty
# folder "victim" beside the install folder stays, and the uninstall ends
# normally rather than with a run-time error.
source "$(dirname "$0")/lib.sh"

drive_c="$WINEPREFIX/drive_c"
parent="$drive_c/Tessel Names"
app="$parent/App"
rm -rf "$parent"

pkg=$(tessel_package listed <<'EOF_MANIFEST'
[install]
folder = 'C:\Tessel Names\App'
app_name = "TesselListedNames"
[[file]]
path = "a.txt"
text = "alpha"
EOF_MANIFEST
)
tessel_run 60 "$pkg" /a || tessel_fail "the install ended with $?"
[ -f "$app/uninstall.exe" ] || tessel_fail "no uninstall.exe"
mkdir -p "$parent/victim" "$app/．．＼victim" "$app/日本"

rc=0
tessel_run 60 "$app/uninstall.exe" /u || rc=$?
[ "$rc" -eq 0 ] || tessel_fail "the uninstall ended with $rc"
[ -d "$parent/victim" ] || tessel_fail "the empty folder beside the install folder was removed"
[ ! -e "$app/a.txt" ] || tessel_fail "a.txt stays"
tessel_log "names the code page cannot hold are left alone; the folder beside stays"
