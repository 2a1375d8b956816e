#!/usr/bin/env bash
# examples/winemine as a user meets it: the example's manifest, with Wine's own
# winemine.exe, installed through the window (accept, Setup, exit); the game
# starts from its desktop shortcut and runs from the install folder; the
# uninstall named by the uninstall key then takes away the files, the
# shortcuts, the program group, the file type and the key itself, and its
# batch file the uninstaller (the emptied install folder stays, as always).
source "$(dirname "$0")/lib.sh"

drive_c="$WINEPREFIX/drive_c"
app="$drive_c/Program Files/WineMine"
uninstall_key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\TesselWineMine'
desktop=$(find "$drive_c/users" -mindepth 2 -maxdepth 2 -name Desktop ! -path '*/Public/*' | head -1)
[ -n "$desktop" ] || tessel_fail "no Desktop folder in the prefix"
group() { find "$drive_c/users" -ipath '*/Start Menu/Programs/WineMine' 2>/dev/null; }

# Left from an earlier run of this test, which may have stopped half-way.
forget() {
  rm -rf "$app" "$desktop/WineMine.lnk"
  group | while read -r g; do rm -rf "$g"; done
  local key
  for key in "$uninstall_key" 'HKEY_CLASSES_ROOT\.wmn' 'HKEY_CLASSES_ROOT\wmnfile' \
      'HKEY_CLASSES_ROOT\Applications\winemine.exe'; do
    wine reg delete "$key" /f >/dev/null 2>&1 || true
  done
}
forget

# --- the example, built as its header says ---------------------------------

example="$TESSEL_WORK/winemine"
cp -r "$TESSEL_SOURCE/examples/winemine" "$example"
cp "$drive_c/windows/system32/winemine.exe" "$example/" || tessel_fail "the prefix has no winemine.exe"
pkg="$TESSEL_WORK/winemine-setup.exe"
"$TESSEL_CLI" build "$example/tessel.toml" -o "$pkg" --stub "$TESSEL_STUB" >"$TESSEL_WORK/build.log" 2>&1 ||
  { cat "$TESSEL_WORK/build.log" >&2; tessel_fail "tessel build examples/winemine"; }
"$TESSEL_CLI" inspect --verify "$pkg" >"$TESSEL_WORK/inspect.txt" || tessel_fail "tessel inspect --verify"

# --- install through the window ---------------------------------------------

title="WineMine 8.0"
tessel_start "$pkg"
installer=$tessel_last_pid
main=""
for id in $(tessel_window "$title" 30 2); do
  tessel_geometry "$id"
  [ "$W" -lt 1280 ] && main=$id
done
[ -n "$main" ] || tessel_fail "no main window"
tessel_settle 1
# Main window: client area 663 x 453, setup panel the bottom 147 rows.
tessel_client_origin "$main" 663 453
panel=$((CY + 306))
tessel_click $((CX + 280)) $((panel + 16))  # the accept label
tessel_settle 0.5
tessel_click $((CX + 301)) $((panel + 72))  # Setup
for _ in $(seq 150); do
  [ -f "$app/uninstall.exe" ] && [ -f "$desktop/WineMine.lnk" ] && break
  sleep 0.2
done
[ -f "$app/uninstall.exe" ] || tessel_fail "Setup wrote no uninstall.exe (see $(tessel_screenshot example-setup))"
tessel_settle 0.5
tessel_click $((CX + 301)) $((panel + 72))  # the same button, now "exit"
for _ in $(seq 50); do kill -0 "$installer" 2>/dev/null || break; sleep 0.2; done
kill -0 "$installer" 2>/dev/null && tessel_fail "exit did not end the installer"

cmp -s "$example/winemine.exe" "$app/winemine.exe" || tessel_fail "winemine.exe differs from the packaged one"
[ -f "$app/readme.txt" ] || tessel_fail "readme.txt was not installed"
[ "$(group | grep -c .)" -eq 1 ] || tessel_fail "no program group WineMine"
for link in WineMine "Read me" "Uninstall WineMine"; do
  [ -f "$(group)/$link.lnk" ] || tessel_fail "no group shortcut $link"
done
tessel_reg_query "$uninstall_key" displayname | grep -q 'WineMine 8.0' || tessel_fail "no uninstall key"
tessel_reg_query 'HKEY_CLASSES_ROOT\.wmn' | grep -q 'wmnfile' || tessel_fail "no file type .wmn"
tessel_reg_query 'HKEY_CLASSES_ROOT\wmnfile\Shell\open\Command' | grep -qi 'WineMine\\winemine.exe' ||
  tessel_fail "the file type does not open with the installed winemine.exe"
tessel_log "installed through the window: files, shortcuts, group, file type and uninstall key are there"

# --- the game, from its desktop shortcut -------------------------------------

tessel_start "$(winepath -w "$desktop/WineMine.lnk")"
game=""
for _ in $(seq 100); do
  game=$(pgrep -f 'Program Files.WineMine.winemine\.exe' | head -1 || true)
  [ -n "$game" ] && break
  sleep 0.2
done
[ -n "$game" ] || tessel_fail "the desktop shortcut started no winemine.exe from the install folder"
tessel_pids+=("$game")
tessel_window WineMine 30 >/dev/null
tessel_log "the desktop shortcut starts the installed game: $(tr '\0' ' ' </proc/"$game"/cmdline)"
tessel_cleanup

# --- uninstall, as the uninstall key says ------------------------------------

command=$(tessel_reg_query "$uninstall_key" uninstallstring | sed -n 's/.*REG_SZ *//p')
[ "$command" = '"C:\Program Files\WineMine\uninstall.exe"' ] || tessel_fail "uninstallstring is \"$command\""
tessel_run 60 "$app/uninstall.exe" /u || tessel_fail "uninstall.exe /u ended with $?"
for _ in $(seq 150); do
  [ -z "$(ls -A "$app")" ] && break
  sleep 0.2
done
[ -z "$(ls -A "$app")" ] || tessel_fail "the install folder still holds: $(ls -A "$app")"
[ ! -e "$desktop/WineMine.lnk" ] || tessel_fail "the desktop shortcut is still there"
[ -z "$(group)" ] || tessel_fail "the program group is still there"
for key in "$uninstall_key" 'HKEY_CLASSES_ROOT\.wmn' 'HKEY_CLASSES_ROOT\wmnfile'; do
  if wine reg query "$key" >/dev/null 2>&1; then tessel_fail "$key is still there"; fi
done
rmdir "$app"
forget  # the Applications key stays: an uninstall cannot tell it from another program's
tessel_log "PASS"
