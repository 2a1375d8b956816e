#!/usr/bin/env bash
# DLLs planted beside the package and beside uninstall.exe: a download folder
# holds whatever else was downloaded, an install folder whatever the program
# put there, and both runs have an administrator's rights. Every DLL that
# Windows keeps no known copy of and that the stub, or a system DLL it uses,
# loads by name is planted in both places, each noting its load in a marker
# file, and taken native first, as Windows takes a DLL from the program's
# folder. None may run; the install and the uninstall must still work, a
# registered component must still find its own import in its folder, and
# the unattended run must have critical-error boxes off (the component
# notes the mode it finds).
source "$(dirname "$0")/lib.sh"

drive_c="$WINEPREFIX/drive_c"
app="$drive_c/Planted"
marker="$drive_c/planted.txt"
probe_key='HKEY_CURRENT_USER\Software\Tessel Planted Probe'
uninstall_key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\TesselPlanted'
# Not planted: version.dll and imm32.dll. Wine's own user32 takes them by
# its import table and at its start, before any program's code runs, so
# every program under Wine loads them from its folder when told native
# first; on Windows user32 is a known DLL that imports no version.dll, and
# imm32 is a known DLL.
planted=(comctl32 riched20 uxtheme usp10 msimg32 actxprxy)

forget() {
  rm -rf "$app" "$marker"
  wine reg delete "$probe_key" /f >/dev/null 2>&1 || true
  wine reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
}
forget

cat >"$TESSEL_WORK/planted.c" <<'EOF'
#include <windows.h>
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    HANDLE f = CreateFileA("C:\\planted.txt", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_ALWAYS, 0, NULL);
    DWORD n;
    if (f != INVALID_HANDLE_VALUE) {
      WriteFile(f, NAME "\r\n", sizeof NAME + 1, &n, NULL);
      CloseHandle(f);
    }
  }
  return TRUE;
}
EOF
# A component whose one import lies in its own folder; registered inside the
# installer's process, it notes the error mode there too.
cat >"$TESSEL_WORK/helper.c" <<'EOF'
#include <windows.h>
__declspec(dllexport) const char* __stdcall HelperWord(void) { return "helped"; }
EOF
cat >"$TESSEL_WORK/comp.c" <<'EOF'
#include <windows.h>
__declspec(dllimport) const char* __stdcall HelperWord(void);
__declspec(dllexport) HRESULT __stdcall DllRegisterServer(void) {
  HKEY key;
  const char* word = HelperWord();
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tessel Planted Probe", 0, NULL, 0, KEY_SET_VALUE,
                      NULL, &key, NULL) != ERROR_SUCCESS)
    return E_FAIL;
  RegSetValueExA(key, "registered", 0, REG_SZ, (const BYTE*)word, lstrlenA(word) + 1);
  UINT mode = SetErrorMode(0);
  SetErrorMode(mode);
  char text[16];
  wsprintfA(text, "%u", mode);
  RegSetValueExA(key, "mode", 0, REG_SZ, (const BYTE*)text, lstrlenA(text) + 1);
  RegCloseKey(key);
  return S_OK;
}
EOF
payload="$TESSEL_WORK/planted/payload"
mkdir -p "$payload"
printf 'hello\r\n' >"$payload/readme.txt"
i686-w64-mingw32-gcc -Os -s -shared -o "$payload/helper.dll" "$TESSEL_WORK/helper.c" \
  -Wl,--out-implib,"$TESSEL_WORK/libhelper.a" || tessel_fail "cannot build helper.dll"
i686-w64-mingw32-gcc -Os -s -shared -Wl,--kill-at -o "$payload/comp.dll" "$TESSEL_WORK/comp.c" \
  -L"$TESSEL_WORK" -lhelper || tessel_fail "cannot build comp.dll"

pkg=$(tessel_package planted <<'EOF'
[install]
folder = 'C:\Planted\'
app_name = "TesselPlanted"

[files]
source = "payload"

[register]
files = ["comp.dll"]
EOF
)

# plant FOLDER: every DLL of the list, built under its own name, into FOLDER.
plant() {
  local name
  for name in "${planted[@]}"; do
    i686-w64-mingw32-gcc -Os -s -shared -DNAME="\"$name\"" -o "$1/$name.dll" "$TESSEL_WORK/planted.c" ||
      tessel_fail "cannot build the planted $name.dll"
  done
}
plant "$(dirname "$pkg")"

# Wine prefers its own copies by default; Windows takes a DLL of such a name
# from the program's folder first. Native first here, as on Windows.
native=$(IFS=,; echo "${planted[*]}")
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$native=n,b"

# --- install --------------------------------------------------------------

rc=0
tessel_run 120 "$pkg" /a || rc=$?
[ "$rc" -eq 0 ] || tessel_fail "the install ended with $rc"
[ -f "$app/readme.txt" ] || tessel_fail "readme.txt was not installed"
[ -f "$app/uninstall.exe" ] || tessel_fail "uninstall.exe was not written"
[ ! -e "$marker" ] || tessel_fail "planted DLLs beside the package ran: $(tr -d '\r' <"$marker" | sort -u | xargs)"
tessel_reg_query "$probe_key" registered | grep -q helped ||
  tessel_fail "comp.dll was not registered with its own helper.dll"
mode=$(tessel_reg_query "$probe_key" mode | awk '/mode/ {print $NF}')
[ -n "$mode" ] || tessel_fail "comp.dll did not note the error mode"
# SEM_FAILCRITICALERRORS 1, SEM_NOOPENFILEERRORBOX 0x8000.
[ $((mode & 0x8001)) -eq $((0x8001)) ] || tessel_fail "the unattended install's error mode was $mode"
tessel_log "no planted DLL ran in the install; the component found its helper; no error box can wait"

# --- uninstall ------------------------------------------------------------

plant "$app"
rc=0
tessel_run 120 "$app/uninstall.exe" /u || rc=$?
[ "$rc" -eq 0 ] || tessel_fail "the uninstall ended with $rc"
[ ! -e "$marker" ] || tessel_fail "planted DLLs beside uninstall.exe ran: $(tr -d '\r' <"$marker" | sort -u | xargs)"
[ ! -e "$app/readme.txt" ] || tessel_fail "the uninstall left readme.txt"
! tessel_reg_query "$uninstall_key" >/dev/null || tessel_fail "the uninstall left its key"
tessel_log "no planted DLL ran in the uninstall, which removed the files and the key"

# The self-delete batch file runs on its own; give it its moment.
sleep 2
forget
for name in "${planted[@]}"; do rm -f "$(dirname "$pkg")/$name.dll"; done
tessel_log "PASS"
