#!/usr/bin/env bash
# The main window and the background window on the screen: the lime strips,
# the red gradient of a package with R 999, G 0, B 0, the accept label
# enabling the Setup button, and no background for an uninstaller.
source "$(dirname "$0")/lib.sh"

title="Tessel Window Colours"
pkg=$(tessel_package windows <<EOF_MANIFEST
[window]
title = "$title"
copyright = ""
red = 999
green = 0
blue = 0
[install]
folder = 'C:\\windows-test\\'
[[file]]
path = "a.txt"
text = "window test\r\n"
EOF_MANIFEST
)

# --- installer: main window in front of the maximized background ---------
tessel_start "$pkg"
main="" background=""
for id in $(tessel_window "$title" 30 2); do
  tessel_geometry "$id"
  if [ "$W" -ge 1280 ]; then background=$id; else main=$id; fi
done
[ -n "$main" ] && [ -n "$background" ] || tessel_fail "expected the main window and a maximized background"
tessel_settle 1
shot=$(tessel_screenshot windows-start)

# The gradient, read down a column clear of the title and the main window:
# the top band of the client area is full red, red falls row by row, and the
# bottom band is black.
column=$(convert "$shot" -crop 1x1024+1240+0 +repage -depth 8 txt:- |
  sed -n 's/^0,\([0-9]*\): (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p')
verdict=$(awk '
  !started && $2 == 255 && $3 == 0 && $4 == 0 { started = 1; top = $1; last = 255 }
  started {
    if ($3 != 0 || $4 != 0) { print "row " $1 " is not pure red: " $2 "," $3 "," $4; exit }
    if ($2 > last) { print "red rises at row " $1 ": " last " to " $2; exit }
    last = $2; bottom = $1; red[$1] = $2
  }
  END {
    if (!started) { print "no full red band"; exit }
    if (top > 40) { print "the full red band starts at row " top; exit }
    if (bottom != 1023 || last != 0) { print "the bottom row " bottom " has red " last; exit }
    mid = red[int((top + bottom) / 2)]
    if (mid < 118 || mid > 138) { print "red halfway down is " mid; exit }
    print "ok " top
  }' <<<"$column")
case $verdict in ok*) ;; *) tessel_fail "background gradient: $verdict (see $shot)" ;; esac
tessel_log "gradient: full red from screen row ${verdict#ok } down to black at the bottom"

# Main window: client area 663 x 453, setup panel the bottom 147 rows.
tessel_client_origin "$main" 663 453
panel=$((CY + 306))
tessel_expect_pixel "$shot" $((CX + 655)) $((CY + 11)) 0,255,0 "info label"
tessel_expect_pixel "$shot" $((CX + 650)) $((panel + 135)) 0,255,0 "setup panel"
tessel_expect_pixel "$shot" $((CX + 30)) $((panel + 90)) 0,255,0 "setup panel left"
tessel_expect_pixel "$shot" $((CX + 254)) $((panel + 16)) 0,0,0 "accept check box background"

# The Setup button's caption is grey while disabled and black once enabled.
setup_caption() { tessel_dark_pixels "$1" $((CX + 247)) $((panel + 65)) 109 14; }
[ "$(setup_caption "$shot")" -eq 0 ] || tessel_fail "the Setup button starts enabled (see $shot)"

# A click on the accept label beside the check box, then one on the box.
tessel_click $((CX + 280)) $((panel + 16))
tessel_settle 0.5
shot=$(tessel_screenshot windows-accepted)
dark=$(setup_caption "$shot")
[ "$dark" -gt 10 ] || tessel_fail "the accept label did not enable the Setup button (see $shot)"
tessel_log "accept label: the Setup button caption turned black ($dark dark pixels)"

tessel_click $((CX + 120)) $((panel + 16))
tessel_settle 0.5
shot=$(tessel_screenshot windows-accepted-twice)
[ "$(setup_caption "$shot")" -eq 0 ] || tessel_fail "a second click left the Setup button enabled (see $shot)"
tessel_log "a click on the check box toggles back: the Setup button is disabled again"
tessel_cleanup

# --- uninstaller: no background window -----------------------------------
uninstaller=$TESSEL_WORK/windows-uninstaller.exe
cp "$pkg" "$uninstaller"
tessel_set_byte "$uninstaller" 33 1
tessel_start "$uninstaller"
tessel_window "$title---uninstall" 30 >/dev/null
tessel_settle 1
shot=$(tessel_screenshot windows-uninstaller)
count=$(tessel_windows "$title---uninstall" | grep -c .)
[ "$count" -eq 1 ] || tessel_fail "the uninstaller shows $count windows"
[ "$(tessel_pixel "$shot" 1240 100)" != "255,0,0" ] && [ "$(tessel_pixel "$shot" 1240 40)" != "255,0,0" ] ||
  tessel_fail "a gradient is painted behind the uninstaller (see $shot)"
tessel_log "uninstaller: only the main window, no background"
