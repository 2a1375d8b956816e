#!/usr/bin/env bash
# A DLL planted beside the package: a download folder holds whatever else
# was downloaded, and the installer runs with an administrator's rights. The
# rich edit's riched20.dll, which the program loads itself, must come from
# the system folder: a riched20.dll beside the package that notes its load
# in a marker file must never run.
source "$(dirname "$0")/lib.sh"

drive_c="$WINEPREFIX/drive_c"
marker="$drive_c/planted.txt"
rm -f "$marker"

cat >"$TESSEL_WORK/planted.c" <<'EOF'
#include <windows.h>
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    HANDLE f = CreateFileA("C:\\planted.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD n;
    if (f != INVALID_HANDLE_VALUE) {
      WriteFile(f, "loaded\r\n", 8, &n, NULL);
      CloseHandle(f);
    }
  }
  return TRUE;
}
EOF
pkg=$(tessel_package planted <<'EOF'
[install]
folder = 'C:\Planted\'

[[file]]
path = "readme.txt"
text = "hello\r\n"
EOF
)
i686-w64-mingw32-gcc -Os -s -shared -o "$(dirname "$pkg")/riched20.dll" "$TESSEL_WORK/planted.c" ||
  tessel_fail "cannot build the planted DLL"

# Wine prefers its own riched20 by default; Windows takes a DLL of that name
# from the program's folder first. Native first here, as on Windows.
WINEDLLOVERRIDES="riched20=n,b" tessel_run 120 "$pkg" /a || tessel_fail "the install ended with $?"
[ -f "$drive_c/Planted/readme.txt" ] || tessel_fail "readme.txt was not installed"
[ ! -e "$marker" ] || tessel_fail "the riched20.dll beside the package was loaded"
tessel_log "the rich edit came from the system folder, not from beside the package"

rm -rf "$drive_c/Planted" "$marker" "$(dirname "$pkg")/riched20.dll"
tessel_log "PASS"
