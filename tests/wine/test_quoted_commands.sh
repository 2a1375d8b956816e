#!/usr/bin/env bash
# The registry's command lines under Wine: a package installed into a folder
# with a blank ("C:\Hidden Tail\") must write the Run value, the file type's
# open command, the Applications open command and "uninstallstring" with the
# program path quoted, so opening a document of the type runs the installed
# program and not a program planted at the blank-cut prefix (C:\Hidden.exe).
source "$(dirname "$0")/lib.sh"

drive_c="$WINEPREFIX/drive_c"
app_win='C:\Hidden Tail'
app="$drive_c/Hidden Tail"
cv='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion'

forget() {
  rm -rf "$app" "$drive_c/Elsewhere" "$drive_c/Hidden.exe" "$drive_c/probe.log" "$drive_c/doc.hid"
  local key
  for key in "$cv\\Uninstall\\TesselHidden" 'HKEY_CLASSES_ROOT\.hid' 'HKEY_CLASSES_ROOT\hidfile' \
      'HKEY_CLASSES_ROOT\Applications\app.exe'; do
    wine reg delete "$key" /f >/dev/null 2>&1 || true
  done
  wine reg delete "$cv\\Run" /v app.exe /f >/dev/null 2>&1 || true
}
forget

# One program for both places: it notes its arguments in probe.log beside itself.
cat >"$TESSEL_WORK/probe.c" <<'EOF'
#include <windows.h>
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show) {
  char path[MAX_PATH], line[2 * MAX_PATH];
  DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
  while (n && path[n - 1] != '\\') --n;
  lstrcpyA(path + n, "probe.log");
  wsprintfA(line, "args=%s\r\n", arguments);
  HANDLE f = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, 0, NULL);
  if (f != INVALID_HANDLE_VALUE) {
    WriteFile(f, line, lstrlenA(line), &n, NULL);
    CloseHandle(f);
  }
  return 0;
}
EOF
payload="$TESSEL_WORK/hidden/payload"
mkdir -p "$payload/bin"
i686-w64-mingw32-gcc -Os -s -mwindows -o "$payload/bin/app.exe" "$TESSEL_WORK/probe.c" ||
  tessel_fail "cannot build the probe program"

pkg=$(tessel_package hidden <<'EOF'
[install]
folder = 'C:\Hidden Tail\'
app_name = "TesselHidden"

[files]
source = "payload"

[autorun]
program = 'bin\app.exe'
parameters = "-startup"

[file_type]
extension = ".hid"
description = "Hidden document"
program = 'bin\app.exe'
EOF
)

# The marker at the prefix Windows tries first for an unquoted command.
cp "$payload/bin/app.exe" "$drive_c/Hidden.exe"
printf 'a document\r\n' >"$drive_c/doc.hid"

tessel_run 120 "$pkg" /a || tessel_fail "the install ended with $?"
[ -f "$app/bin/app.exe" ] || tessel_fail "bin\\app.exe was not installed"

# --- the values -----------------------------------------------------------

program="$app_win\\bin\\app.exe"
tessel_expect_value "$cv\\Run" "\"$program\" \"-startup\"" app.exe
tessel_expect_value 'HKEY_CLASSES_ROOT\hidfile\Shell\open\Command' "\"$program\" \"%1\""
tessel_expect_value 'HKEY_CLASSES_ROOT\Applications\app.exe\Shell\Open\Command' "\"$program\" \"%1\""
tessel_expect_value "$cv\\Uninstall\\TesselHidden" "\"$app_win\\uninstall.exe\"" uninstallstring
# An icon location is a path, not a command line: it stays unquoted.
tessel_expect_value 'HKEY_CLASSES_ROOT\hidfile\DefaultIcon' "$program,0"
tessel_log "the command lines quote the program path"

# --- a document opened through the shell ----------------------------------

(cd "$drive_c" && timeout -s KILL 60 wine start /wait 'C:\doc.hid') >>"$TESSEL_WORK/wine.log" 2>&1 ||
  tessel_log "note: wine start ended with $?"
for _ in $(seq 50); do
  [ -s "$app/bin/probe.log" ] || [ -s "$drive_c/probe.log" ] && break
  sleep 0.2
done
[ ! -e "$drive_c/probe.log" ] || tessel_fail "the planted C:\\Hidden.exe ran: $(cat "$drive_c/probe.log")"
grep -qF 'C:\doc.hid' "$app/bin/probe.log" 2>/dev/null ||
  tessel_fail "the installed program did not open the document: $(cat "$app/bin/probe.log" 2>/dev/null)"
tessel_log "opening a .hid document ran the installed program, not C:\\Hidden.exe"

# --- a later install finds the folder from the quoted value ----------------

update=$(tessel_package hidden-update <<'EOF'
[install]
folder = 'C:\Elsewhere\'
app_name = "TesselHidden"

[[file]]
path = "update.txt"
text = "update\r\n"
EOF
)
tessel_run 120 "$update" /a || tessel_fail "the update ended with $?"
[ -f "$app/update.txt" ] || tessel_fail "the update did not go to the folder of the quoted uninstallstring"
[ ! -e "$drive_c/Elsewhere" ] || tessel_fail "the update went to its default folder"
tessel_log "a later install resolves the folder from the quoted uninstallstring"

forget
tessel_log "PASS"
