#!/usr/bin/env bash
# Names and texts beyond ASCII: a manifest with codepage = 1252 (the prefix's
# ANSI code page) and UTF-8 texts and file names. Under Wine the window title
# reads as written (found by its UTF-8 title, and screenshot), and an "/a"
# install leaves the names on the prefix's disk as written; `tessel simulate`
# shows the same names.
source "$(dirname "$0")/lib.sh"

drive_c="$WINEPREFIX/drive_c"
app="$drive_c/Tessel Café"
rm -rf "$app"
acp=$(tessel_reg_query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' ACP | awk '/ACP/ {print $3}')
[ "$acp" = 1252 ] || tessel_fail "the prefix's ANSI code page is $acp, not 1252"

payload="$TESSEL_WORK/codepage/payload"
mkdir -p "$payload/naïve"
printf 'Grüße\r\n' >"$payload/Café Ünïcode.txt"
printf 'CV\r\n' >"$payload/naïve/résumé.txt"

pkg=$(tessel_package codepage <<'EOF_MANIFEST'
codepage = 1252
[window]
title = "Café Übersicht 1.0"
copyright = "© Tessel"
[install]
folder = 'C:\Tessel Café\'
check_crc = true
stop_on_bad_crc = true
licence_text = "Naïve café licence: ça va.\r\n"
[files]
source = "payload"
EOF_MANIFEST
)

tessel_start "$pkg"
tessel_window "Café Übersicht 1.0" 30 >/dev/null
tessel_settle
shot=$(tessel_screenshot codepage-title)
tessel_cleanup
tessel_log "the title reads \"Café Übersicht 1.0\" (see $shot)"

tessel_run 60 "$pkg" /a || tessel_fail "the install ended with $?"
for name in "Café Ünïcode.txt" "naïve/résumé.txt"; do
  [ -f "$app/$name" ] || tessel_fail "no \"$name\" in $app: $(cd "$drive_c" && find . -maxdepth 3 -path '*Tessel*')"
  cmp -s "$app/$name" "$payload/$name" || tessel_fail "\"$name\" is not what was packed"
done
(cd "$app" && find . -type f | LC_ALL=C sort) >"$TESSEL_WORK/on-disk.txt"
tessel_log "on the prefix's disk: $(tr '\n' ' ' <"$TESSEL_WORK/on-disk.txt")"

# The simulated machine tells the same names.
"$TESSEL_CLI" simulate "$pkg" -- /a >"$TESSEL_WORK/simulate.txt" || tessel_fail "tessel simulate"
for name in 'C:\Tessel Café\Café Ünïcode.txt' 'C:\Tessel Café\naïve\résumé.txt'; do
  grep -qF "+ file $name" "$TESSEL_WORK/simulate.txt" || tessel_fail "tessel simulate does not show $name"
done
grep -qF "Café Übersicht 1.0" "$TESSEL_WORK/simulate.txt" || tessel_fail "tessel simulate does not show the title"
tessel_log "tessel simulate shows the same names and title"

# The uninstall from that folder: the batch file that removes uninstall.exe
# names the folder in the code page the command processor reads.
tessel_run 60 "$app/uninstall.exe" /u || tessel_fail "the uninstall ended with $?"
for _ in $(seq 150); do
  [ ! -e "$app/uninstall.exe" ] && [ ! -e "$app/del.bat" ] && break
  sleep 0.2
done
[ ! -e "$app/uninstall.exe" ] && [ ! -e "$app/del.bat" ] ||
  tessel_fail "the uninstall left $(cd "$app" && find . -type f | tr '\n' ' ')"
tessel_log "the uninstall removes uninstall.exe and its batch file"
