#!/usr/bin/env bash
# The viewer under Wine: "/v" opens it on a package with the files listed
# alphabetically; "+" with nothing selected shows the first listed name (whose
# block is not the first one); GB conversion recodes Big5 text to GBK; Ctrl+E
# extracts the shown file into a folder picked in the folder dialog, asking
# before it replaces a file ("NO" keeps it, "yes" replaces it).
source "$(dirname "$0")/lib.sh"

title="Tessel Viewer Check"
alpha="Alpha is listed first but stored second"
mkdir -p "$TESSEL_WORK/viewer"
# 中國語言 in Big5; the same traditional characters in GBK. Wine's LCMapStringA
# does not map scripts, so under Wine GB shows only the code-page stage.
printf '\xa4\xa4\xb0\xea\xbb\x79\xa8\xa5' >"$TESSEL_WORK/viewer/big5.txt"
gbk_hex=d6d087f8d55ad1d4

pkg=$(tessel_package viewer <<EOF_MANIFEST
[window]
title = "$title"
[install]
folder = 'C:\\viewer-test\\'
check_crc = false
[[file]]
path = "zeta.txt"
text = "Zeta is listed last but stored first\r\n"
[[file]]
path = "alpha.txt"
text = "$alpha\r\nsecond line\r\n"
[[file]]
path = "big5.txt"
source = "big5.txt"
EOF_MANIFEST
)

out_unix="$WINEPREFIX/drive_c/viewer-out"
rm -rf "$out_unix"
mkdir -p "$out_unix"

have_clipboard=1
command -v xclip >/dev/null || { have_clipboard=0; tessel_log "no xclip: the log view's text is checked by its pixels only"; }
# The log view's whole text through Copy All (Ctrl+A) and the X clipboard.
log_text() {
  xdotool key ctrl+a
  sleep 0.5
  xclip -o -selection clipboard 2>/dev/null
}

# The main window is maximized on the 1280x1024 screen, so its client area
# ends at the screen's bottom and the 31-pixel viewer bar is the last strip.
bar_top=$((1024 - 31))
plus_x=$((613 + 20)) minus_x=$((549 + 20)) button_y=$((bar_top + 5 + 11))

# Picks C:\viewer-out in the folder dialog with the mouse and keyboard.
choose_out_folder() {
  local dialog
  dialog=$(tessel_window "Browse for Folder" 20 | head -1)
  tessel_settle 1
  tessel_geometry "$dialog"
  tessel_click $((X + 80)) $((Y + 95))  # the tree's root, "Desktop"
  sleep 0.3
  xdotool type --delay 60 "My Computer"
  xdotool key Right Down Right
  sleep 0.5
  xdotool type --delay 60 "viewer-out"
  sleep 0.5
  tessel_screenshot viewer-folder-dialog >/dev/null
  xdotool key Return
}

tessel_start "$pkg" /v
tessel_window "$title" 30 >/dev/null
tessel_settle 2
shot=$(tessel_screenshot viewer-opened)
[ "$(tessel_dark_pixels "$shot" 0 $((bar_top - 40)) 1280 30)" -lt 50 ] || tessel_fail "the log view is not above the viewer bar (see $shot)"

tessel_click "$plus_x" "$button_y"
tessel_settle 1
shot=$(tessel_screenshot viewer-plus)
# The first lines of the log view hold text again after the click.
[ "$(tessel_dark_pixels "$shot" 0 20 600 30)" -gt 100 ] || tessel_fail "no text shown after \"+\" (see $shot)"
if [ "$have_clipboard" = 1 ]; then
  got=$(log_text)
  [ "$got" = "$alpha"$'\n'"second line" ] || tessel_fail "after \"+\" the log view holds \"$got\""
  tessel_log "\"+\" shows alpha.txt, the first listed name"

  # Convert set Default, method One, language GB, then the next file.
  xdotool key alt+d ctrl+F7 alt+g
  tessel_click "$plus_x" "$button_y"
  tessel_settle 1
  # The log view reads its bytes in Wine's ANSI code page (1252 under the C locale).
  got=$(log_text | iconv -f utf-8 -t cp1252 | od -An -tx1 | tr -d ' \n')
  [ "$got" = "$gbk_hex" ] || tessel_fail "GB on Big5 text shows bytes $got, expected $gbk_hex"
  tessel_log "GB recodes big5.txt from Big5 to GBK"
  xdotool key alt+n
  tessel_click "$minus_x" "$button_y"
  tessel_settle 1
fi

# Over an existing file, "NO" first: nothing is written and the title stays.
printf 'old contents' >"$out_unix/alpha.txt"
xdotool key ctrl+e
choose_out_folder
tessel_window "$title" 20 2 >/dev/null  # the question box carries the main window's title
tessel_settle 1
tessel_screenshot viewer-question >/dev/null
xdotool key Tab space  # "NO"
tessel_settle 1
[ "$(cat "$out_unix/alpha.txt")" = "old contents" ] || tessel_fail "\"NO\" changed the file"
[ -z "$(tessel_windows "extract finish...")" ] || tessel_fail "\"NO\" changed the title"
tessel_log "\"NO\" keeps the existing file and the title"

xdotool key ctrl+e
choose_out_folder
tessel_window "$title" 20 2 >/dev/null
tessel_settle 1
xdotool key Return  # "yes", the default button
tessel_window "extract finish..." 20 >/dev/null
printf '%s\r\nsecond line\r\n' "$alpha" | cmp -s - "$out_unix/alpha.txt" ||
  tessel_fail "the extracted alpha.txt holds \"$(cat "$out_unix/alpha.txt")\""
tessel_screenshot viewer-extracted >/dev/null
tessel_log "Ctrl+E extracted alpha.txt into C:\\viewer-out after \"yes\""
