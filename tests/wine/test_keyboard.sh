#!/usr/bin/env bash
# The installer and the uninstaller with the keyboard alone, driven by
# xdotool: Tab to the accept check box (its focus rectangle shows), Space
# ticks it, Tab to the folder edit and type a folder, Tab on to Setup past
# browse, help, skip-CRC and View, Enter installs there; the focus comes
# back to the button the run disabled, now "exit", and Enter ends the
# program. Then uninstall.exe: Tab to Uninstall, Enter, Enter for "y" in the
# question; the focus comes back from the box to the button, and after the
# run Enter on "exit" ends it. On the way, the help box: Enter closes it and
# the focus is on the help button again, so Enter opens it once more.
source "$(dirname "$0")/lib.sh"

title="Tessel Keyboard Check"
drive_c="$WINEPREFIX/drive_c"
app="$drive_c/keyboard-typed"
rm -rf "$app" "$drive_c/keyboard-default"

pkg=$(tessel_package keyboard <<EOF_MANIFEST
[window]
title = "$title"
[install]
folder = 'C:\\keyboard-default\\'
licence_text = "Keyboard licence.\r\n"
[[file]]
path = "a.txt"
text = "typed folder\r\n"
[[file]]
path = 'docs\\b.txt'
text = "second file\r\n"
EOF_MANIFEST
)

keys() {
  xdotool key --delay 80 "$@"
  sleep 0.3
}
# alive PID: whether the Wine process is still running.
alive() { kill -0 "$1" 2>/dev/null; }
wait_end() {
  local pid=$1 what=$2
  for _ in $(seq 50); do alive "$pid" || return 0; sleep 0.2; done
  tessel_fail "$what still runs after Enter on \"exit\""
}

# --- install ----------------------------------------------------------------
tessel_start "$pkg"
pid=$tessel_last_pid
main=$(tessel_window "$title" 30 2 | while read -r id; do
  tessel_geometry "$id"
  [ "$W" -lt 1280 ] && echo "$id"
done | head -1)
[ -n "$main" ] || tessel_fail "no main window"
tessel_settle 1
tessel_client_origin "$main" 663 453
panel=$((CY + 306))
# The accept check box is black apart from its box, its red text and, with
# the focus, the dotted rectangle around the text.
light() { convert "$1" -crop "200x18+$((CX + 46))+$((panel + 7))" +repage -colorspace Gray -threshold 60% \
  -format '%[fx:int(mean*w*h+0.5)]' info:; }
setup_caption() { tessel_dark_pixels "$1" $((CX + 247)) $((panel + 65)) 109 14; }
before=$(light "$(tessel_screenshot keyboard-start)")

keys Tab
shot=$(tessel_screenshot keyboard-tab)
after=$(light "$shot")
[ "$after" -gt $((before + 20)) ] || tessel_fail "no focus rectangle on the accept check box after Tab ($before, then $after light pixels; see $shot)"
keys space
shot=$(tessel_screenshot keyboard-accepted)
[ "$(setup_caption "$shot")" -gt 10 ] || tessel_fail "Space on the accept check box did not enable Setup (see $shot)"
tessel_log "Tab: focus rectangle on the accept check box; Space: the licence is accepted"

# The folder edit is next: what is typed there is the install folder.
keys Tab End shift+Home
xdotool type --delay 40 'C:\keyboard-typed\'
# Past browse to help: Enter opens its box, Enter closes it, and the focus
# is back on the help button, where Enter opens it again.
# The box has the program's title, as the windows have.
titled() { tessel_windows "$title" | wc -l; }
windows=$(titled)
keys Tab Tab
for round in 1 2; do
  keys Return
  for _ in $(seq 25); do [ "$(titled)" -gt "$windows" ] && break; sleep 0.2; done
  [ "$(titled)" -gt "$windows" ] || tessel_fail "Enter on the help button opened no box (round $round)"
  keys Return
  for _ in $(seq 25); do [ "$(titled)" -eq "$windows" ] && break; sleep 0.2; done
done
tessel_log "the focus came back from the help box to the help button"
keys Tab Tab Tab
tessel_screenshot keyboard-on-setup >/dev/null
keys Return
for _ in $(seq 50); do [ -f "$app/uninstall.exe" ] && break; sleep 0.2; done
[ -f "$app/uninstall.exe" ] || tessel_fail "Enter on Setup installed nothing into the typed folder"
[ "$(tr -d '\r' <"$app/docs/b.txt")" = "second file" ] || tessel_fail "docs\\b.txt is not the packaged file"
[ ! -e "$drive_c/keyboard-default" ] || tessel_fail "the install went to the default folder"
tessel_settle 0.5
tessel_screenshot keyboard-installed >/dev/null
tessel_log "Tab to the folder edit, typing and five Tabs to Setup: installed into the typed folder"

# The run took the focus off the disabled Setup button and gave it back.
keys Return
wait_end "$pid" "the installer"
tessel_log "Shift+Tab and Enter on \"exit\": the installer ended"

# --- uninstall --------------------------------------------------------------
tessel_start "$app/uninstall.exe"
pid=$tessel_last_pid
tessel_window "$title---uninstall" 30 >/dev/null
tessel_settle 1
keys Tab Return
tessel_window "$title---uninstall" 20 2 >/dev/null  # the question box, with the same title
tessel_settle 0.5
keys Return
for _ in $(seq 50); do [ ! -e "$app/a.txt" ] && break; sleep 0.2; done
[ ! -e "$app/a.txt" ] && [ ! -e "$app/docs/b.txt" ] || tessel_fail "the keyboard uninstall left the files"
tessel_settle 0.5
tessel_screenshot keyboard-uninstalled >/dev/null
keys Return
wait_end "$pid" "the uninstaller"
for _ in $(seq 100); do [ ! -e "$app/uninstall.exe" ] && break; sleep 0.2; done
[ ! -e "$app/uninstall.exe" ] || tessel_fail "uninstall.exe is still there"
rm -rf "$app"
tessel_log "uninstaller: Tab, Enter, Enter for \"y\", Tab, Enter on \"exit\": files and uninstall.exe gone"
tessel_log "PASS"
