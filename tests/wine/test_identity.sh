#!/usr/bin/env bash
# The package's identity as Windows reads it, with Windows' own functions
# (GetFileVersionInfo and VerQueryValue, ExtractIconEx, FindResource): the
# icon with a PNG image among its images, the version strings, the
# manifest's level, for the package and for the uninstall.exe it writes;
# the full uninstall entry read back with reg query; two builds from the
# same inputs byte for byte the same; a signed one passes its own check.
# A per-user package installs and uninstalls with nothing written under
# HKLM, HKCR, Program Files or the Windows folder.
source "$(dirname "$0")/lib.sh"

drive_c="$WINEPREFIX/drive_c"
app_win='C:\Program Files\Tessel Identity'
app="$drive_c/Program Files/Tessel Identity"
entry='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\TesselIdentity'
user_entry='HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\TesselUser'
forget() {
  rm -rf "$app"
  find "$drive_c/users" -maxdepth 5 -iname 'Tessel User' -prune -exec rm -rf {} + 2>/dev/null || true
  wine reg delete "$entry" /f >/dev/null 2>&1 || true
  wine reg delete "$user_entry" /f >/dev/null 2>&1 || true
  wine reg delete 'HKEY_CURRENT_USER\Software\Classes\exefile\shell\Tessel User verb' /f >/dev/null 2>&1 || true
}
forget

# --- an independent reader ------------------------------------------------

cat >"$TESSEL_WORK/probe.c" <<'EOF_C'
#include <windows.h>
#include <stdio.h>
#include <string.h>
static void put(const char* key, const char* value) { printf("%s=%s\n", key, value); }
int main(int argc, char** argv) {
  const char* path = argv[1];
  DWORD ignored, size = GetFileVersionInfoSizeA(path, &ignored);
  char* info = size ? (char*)malloc(size) : NULL;
  if (info && GetFileVersionInfoA(path, 0, size, info)) {
    static const char* keys[] = {"CompanyName", "FileDescription", "FileVersion", "LegalCopyright",
                                 "OriginalFilename", "ProductName", "ProductVersion"};
    VS_FIXEDFILEINFO* fixed;
    UINT n;
    char at[128], numbers[64];
    if (VerQueryValueA(info, "\\", (void**)&fixed, &n)) {
      sprintf(numbers, "%lu.%lu.%lu.%lu", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
              fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF);
      put("numbers", numbers);
    }
    for (int i = 0; i < 7; ++i) {
      char* value;
      sprintf(at, "\\StringFileInfo\\040904B0\\%s", keys[i]);
      if (VerQueryValueA(info, at, (void**)&value, &n)) put(keys[i], value);
    }
  }
  char count[16];
  sprintf(count, "%u", (unsigned)ExtractIconExA(path, -1, NULL, NULL, 0));
  put("icons", count);
  HICON large = NULL, small = NULL;
  if (ExtractIconExA(path, 0, &large, &small, 1) && large) {
    ICONINFO ii;
    BITMAP bm;
    if (GetIconInfo(large, &ii) && GetObjectA(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm)) {
      sprintf(count, "%ld", bm.bmWidth);
      put("large_width", count);
    }
  }
  HMODULE image = LoadLibraryExA(path, NULL, LOAD_LIBRARY_AS_DATAFILE);
  HRSRC group = image ? FindResourceA(image, MAKEINTRESOURCEA(1), (LPCSTR)RT_GROUP_ICON) : NULL;
  if (group) {
    const BYTE* g = (const BYTE*)LockResource(LoadResource(image, group));
    sprintf(count, "%u", g[4] | g[5] << 8);
    put("group_images", count);
  }
  HRSRC manifest = image ? FindResourceA(image, MAKEINTRESOURCEA(1), (LPCSTR)RT_MANIFEST) : NULL;
  if (manifest) {
    DWORD n = SizeofResource(image, manifest);
    char* text = (char*)calloc(n + 1, 1);
    memcpy(text, LockResource(LoadResource(image, manifest)), n);
    char* level = strstr(text, "level=\"");
    if (level) {
      level += 7;
      *strchr(level, '"') = 0;
      put("level", level);
    }
  }
  return 0;
}
EOF_C
i686-w64-mingw32-gcc -Os -s -o "$TESSEL_WORK/probe.exe" "$TESSEL_WORK/probe.c" -lversion -lgdi32 || tessel_fail "cannot build probe.exe"
probe() { wine "$TESSEL_WORK/probe.exe" "$1" 2>/dev/null | tr -d '\r'; }
expect_line() {  # expect_line WHAT OUTPUT LINE
  printf '%s\n' "$2" | grep -qxF -- "$3" || { printf '%s\n' "$2" >&2; tessel_fail "$1: no line \"$3\""; }
}

# An icon of three images: 16 and 32 pixels as bitmaps, 256 as a PNG.
python3 - "$TESSEL_WORK/identity/acme.ico" <<'EOF_PY'
import struct, sys, zlib, os
def dib(n, rgb):
    head = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    return head + bytes([rgb[2], rgb[1], rgb[0], 255]) * (n * n) + bytes((n + 31) // 32 * 4 * n)
def png(n, rgb):
    rows = b''.join(b'\0' + bytes(rgb) * n for _ in range(n))
    chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', n, n, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))
images = [(16, 32, dib(16, (200, 30, 30))), (32, 32, dib(32, (200, 30, 30))), (0, 24, png(256, (30, 30, 200)))]
out = struct.pack('<HHH', 0, 1, len(images))
offset = 6 + 16 * len(images)
for n, bits, data in images:
    out += struct.pack('<BBBBHHII', n, n, 0, 0, 1, bits, len(data), offset)
    offset += len(data)
os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
open(sys.argv[1], 'wb').write(out + b''.join(d for _, _, d in images))
EOF_PY

# --- a machine-wide package with an identity --------------------------------

manifest() {
  cat <<EOF_MANIFEST
[window]
title = "Tessel Identity"
copyright = "(c) 2026 Acme"
[install]
folder = '$app_win'
app_name = "TesselIdentity"
check_crc = true
stop_on_bad_crc = true
[identity]
icon = "acme.ico"
version = "2.1.0.7"
product = "Acme Tool"
company = "Acme Ltd"
description = "Acme Tool Setup"
[[file]]
path = "a.txt"
text = "$(head -c 3000 /dev/zero | tr '\0' 'a')"
EOF_MANIFEST
}
pkg=$(manifest | tessel_package identity)
# The same inputs again, elsewhere, under the same name: the same bytes.
mkdir -p "$TESSEL_WORK/again"
cp "$TESSEL_WORK/identity/acme.ico" "$TESSEL_WORK/again/"
manifest >"$TESSEL_WORK/again/tessel.toml"
mkdir -p "$TESSEL_WORK/again/out"
"$TESSEL_CLI" build "$TESSEL_WORK/again/tessel.toml" -o "$TESSEL_WORK/again/out/identity.exe" --stub "$TESSEL_STUB" -q >/dev/null ||
  tessel_fail "second build"
cmp -s "$pkg" "$TESSEL_WORK/again/out/identity.exe" || tessel_fail "two builds from the same inputs differ"
"$TESSEL_CLI" inspect --verify "$pkg" >/dev/null || tessel_fail "inspect --verify finds problems in the package"

check_identity() {  # check_identity WHAT EXE LEVEL
  local out
  out=$(probe "$2")
  tessel_log "$1: $(printf '%s' "$out" | tr '\n' ' ')"
  for line in "numbers=2.1.0.7" "FileVersion=2.1.0.7" "ProductVersion=2.1.0.7" "ProductName=Acme Tool" \
      "CompanyName=Acme Ltd" "FileDescription=Acme Tool Setup" "LegalCopyright=(c) 2026 Acme" \
      "OriginalFilename=identity.exe" "icons=1" "group_images=3" "large_width=32" "level=$3"; do
    expect_line "$1" "$out" "$line"
  done
}
check_identity package "$pkg" requireAdministrator

tessel_run 60 "$pkg" /a || tessel_fail "the install ended with $?"
[ -f "$app/uninstall.exe" ] || tessel_fail "no uninstall.exe"
check_identity uninstall.exe "$app/uninstall.exe" requireAdministrator

expect_reg() {  # expect_reg KEY NAME TYPE DATA
  local got
  got=$(tessel_reg_query "$1" "$2" | sed -n "s/^ *$2 *$3 *//p")
  [ "$got" = "$4" ] || tessel_fail "$1 $2 is \"$got\", expected $3 \"$4\""
}
expect_reg "$entry" DisplayVersion REG_SZ "2.1.0.7"
expect_reg "$entry" Publisher REG_SZ "Acme Ltd"
expect_reg "$entry" DisplayIcon REG_SZ "$app_win\\uninstall.exe"
expect_reg "$entry" InstallLocation REG_SZ "$app_win\\"
expect_reg "$entry" QuietUninstallString REG_SZ "\"$app_win\\uninstall.exe\" /u"
expect_reg "$entry" EstimatedSize REG_DWORD 0x3
expect_reg "$entry" NoModify REG_DWORD 0x1
expect_reg "$entry" NoRepair REG_DWORD 0x1

tessel_run 60 "$app/uninstall.exe" /u || tessel_fail "the uninstall ended with $?"
for _ in $(seq 50); do [ -e "$app/uninstall.exe" ] || break; sleep 0.2; done
tessel_reg_query "$entry" | grep -q . && tessel_fail "the uninstall key is still there"

# Signed, it still passes its own check (stop_on_bad_crc is set) and installs.
if command -v osslsigncode >/dev/null; then
  keys="$TESSEL_WORK/keys"
  mkdir -p "$keys"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tessel Identity Test" \
    -addext extendedKeyUsage=codeSigning -keyout "$keys/key.pem" -out "$keys/cert.pem" >/dev/null 2>&1 ||
    tessel_fail "openssl could not make a certificate"
  signed="$TESSEL_WORK/identity-signed.exe"
  "$TESSEL_CLI" sign "$pkg" -o "$signed" --cert "$keys/cert.pem" --key "$keys/key.pem" >/dev/null ||
    tessel_fail "tessel sign"
  "$TESSEL_CLI" inspect --verify "$signed" >/dev/null || tessel_fail "inspect --verify finds problems in the signed package"
  tessel_run 60 "$signed" /a || tessel_fail "the signed install ended with $?"
  [ -f "$app/uninstall.exe" ] || tessel_fail "the signed package stopped at its own check"
  tessel_run 60 "$app/uninstall.exe" /u || true
fi
forget

# --- a per-user package -------------------------------------------------------

user_pkg=$(tessel_package user <<'EOF_MANIFEST'
[window]
title = "Tessel User"
[install]
scope = "user"
folder = 'Tessel User'
app_name = "TesselUser"
[identity]
version = "1.0"
company = "Acme Ltd"
[[file]]
path = "tool.exe"
text = "MZ not really"
[[file]]
path = 'docs\readme.txt'
text = "read me"
[autorun]
program = "tool.exe"
[exe_verb]
verb = "Tessel User verb"
program = "tool.exe"
exe_only = true
[desktop]
name = "Tessel User"
target = "tool.exe"
EOF_MANIFEST
)
out=$(probe "$user_pkg")
expect_line "per-user package" "$out" "level=asInvoker"
expect_line "per-user package" "$out" "icons=1"  # the stub's own icon

machine_state() {  # machine_state OUT: HKLM and HKCR exported, Program Files and the Windows folder listed
  wine reg export HKEY_LOCAL_MACHINE "$1.hklm" /y >/dev/null 2>&1 || tessel_fail "reg export HKLM"
  wine reg export HKEY_CLASSES_ROOT "$1.hkcr" /y >/dev/null 2>&1 || tessel_fail "reg export HKCR"
  (cd "$drive_c" && find 'Program Files' windows \( -path windows/temp -o -path windows/logs -o -name '*.log' \) -prune \
      -o -printf '%p %y %s\n' | LC_ALL=C sort) >"$1.files"
}
machine_state "$TESSEL_WORK/before"
tessel_run 60 "$user_pkg" /a || tessel_fail "the per-user install ended with $?"
local_app=$(find "$drive_c/users" -maxdepth 6 -type d -path '*/AppData/Local/Programs/Tessel User' | head -1)
[ -n "$local_app" ] && [ -f "$local_app/uninstall.exe" ] || tessel_fail "nothing in the user's Programs folder"
tessel_reg_query "$user_entry" DisplayVersion | grep -q '1.0' || tessel_fail "no DisplayVersion under HKCU"
tessel_reg_query 'HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run' tool.exe | grep -q 'Tessel User' ||
  tessel_fail "no autorun value under HKCU"
tessel_reg_query 'HKEY_CURRENT_USER\Software\Classes\exefile\shell\Tessel User verb\command' | grep -q tool.exe ||
  tessel_fail "no verb under the user's classes"
[ -e "$(tessel_desktop)/Tessel User.lnk" ] || tessel_fail "no shortcut on the user's desktop"
machine_state "$TESSEL_WORK/installed"
check_unchanged() {
  local part
  for part in hklm hkcr files; do
    diff "$TESSEL_WORK/before.$part" "$TESSEL_WORK/$1.$part" >"$TESSEL_WORK/$1.$part.diff" ||
      { head -20 "$TESSEL_WORK/$1.$part.diff" >&2; tessel_fail "the per-user $1 changed $part"; }
  done
}
check_unchanged installed
expect_line "installed uninstall.exe" "$(probe "$local_app/uninstall.exe")" "level=asInvoker"

tessel_run 60 "$local_app/uninstall.exe" /u || tessel_fail "the per-user uninstall ended with $?"
for _ in $(seq 50); do [ -e "$local_app/uninstall.exe" ] || break; sleep 0.2; done
tessel_reg_query "$user_entry" | grep -q . && tessel_fail "the per-user uninstall key is still there"
[ -e "$(tessel_desktop)/Tessel User.lnk" ] && tessel_fail "the desktop shortcut is still there"
[ -e "$local_app/tool.exe" ] && tessel_fail "the installed files are still there"
machine_state "$TESSEL_WORK/uninstalled"
check_unchanged uninstalled
forget
tessel_log "ok"
