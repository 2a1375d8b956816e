#!/usr/bin/env bash
# The install tail under Wine: a package using every record, installed with
# "/a", must leave the uninstall key, the Run value, the verb keys and the
# file type in the prefix's registry, real .lnk files on the desktop and in
# the program group, start its programs (a ".reg" import, a component with
# "/RegServer", a library's DllRegisterServer, the program after the
# install), and write an uninstall.exe identical to the one assembled here
# from the package's own bytes and to the one the simulated machine writes.
# A second install leaves the shortcuts and uninstall.exe alone and says so.
source "$(dirname "$0")/lib.sh"

drive_c="$WINEPREFIX/drive_c"
app_win='C:\Program Files\Tessel Tail'
app="$drive_c/Program Files/Tessel Tail"
start_win='C:\Tessel Tail Start'
start_app="$drive_c/Tessel Tail Start"
cv='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion'
probe_key='HKEY_CURRENT_USER\Software\Tessel Tail Probe'
log_win='C:\tessel-tail-install.log'
log="$drive_c/tessel-tail-install.log"

# --- leftovers of an earlier run, which may have stopped half-way ----------

forget() {
  rm -rf "$app" "$start_app" "$log"
  local key
  for key in "$cv\\Uninstall\\TesselTail" "$probe_key" \
      'HKEY_CLASSES_ROOT\exefile\shell\Probe it' 'HKEY_CLASSES_ROOT\dllfile\shell\Probe it' \
      'HKEY_CLASSES_ROOT\*\shell\Send to probe' 'HKEY_CLASSES_ROOT\Folder\shell\Probe here' \
      'HKEY_CLASSES_ROOT\.TSL' 'HKEY_CLASSES_ROOT\tslfile' 'HKEY_CLASSES_ROOT\Applications\probe.exe'; do
    wine reg delete "$key" /f >/dev/null 2>&1 || true
  done
  wine reg delete "$cv\\Run" /v probe.exe /f >/dev/null 2>&1 || true
  find -L "$drive_c/users" "$HOME" \( -iname 'Tessel Tail.lnk' -o -iname 'Tessel Tail' -o -iname 'Tessel Tail Start' \) \
    -prune -exec rm -rf {} + 2>/dev/null || true
}
forget

# --- the package ----------------------------------------------------------

payload="$TESSEL_WORK/tail/payload"
mkdir -p "$payload/docs"
printf 'Read me.\r\n' >"$payload/docs/readme.txt"
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Tessel Tail Probe]\r\n"imported"="yes"\r\n' \
  >"$payload/settings.reg"

# A program that notes how it was started, next to itself.
cat >"$TESSEL_WORK/probe.c" <<'EOF'
#include <windows.h>
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show) {
  char path[MAX_PATH], folder[MAX_PATH], line[3 * MAX_PATH];
  DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
  while (n && path[n - 1] != '\\') --n;
  lstrcpyA(path + n, "probe.log");
  GetCurrentDirectoryA(MAX_PATH, folder);
  wsprintfA(line, "args=%s|folder=%s|show=%d\r\n", arguments, folder, show);
  for (int i = 0; i < 100; ++i) {
    HANDLE f = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_ALWAYS, 0, NULL);
    if (f != INVALID_HANDLE_VALUE) {
      WriteFile(f, line, lstrlenA(line), &n, NULL);
      CloseHandle(f);
      break;
    }
    Sleep(50);
  }
  return 0;
}
EOF
# A component that registers itself by writing one value.
cat >"$TESSEL_WORK/comp.c" <<'EOF'
#include <windows.h>
__declspec(dllexport) HRESULT __stdcall DllRegisterServer(void) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tessel Tail Probe", 0, NULL, 0, KEY_SET_VALUE,
                      NULL, &key, NULL) != ERROR_SUCCESS)
    return E_FAIL;
  RegSetValueExA(key, "registered", 0, REG_SZ, (const BYTE*)"yes", 4);
  RegCloseKey(key);
  return S_OK;
}
EOF
i686-w64-mingw32-gcc -Os -s -mwindows -o "$payload/probe.exe" "$TESSEL_WORK/probe.c" ||
  tessel_fail "cannot build probe.exe"
i686-w64-mingw32-gcc -Os -s -shared -Wl,--kill-at -o "$payload/comp.dll" "$TESSEL_WORK/comp.c" ||
  tessel_fail "cannot build comp.dll"

pkg=$(tessel_package tail <<'EOF'
[window]
title = "Tessel Tail"

[install]
folder = 'C:\Program Files\Tessel Tail\'
app_name = "TesselTail"
licence_text = "Tail licence.\r\n"
import_registry = 1

[files]
source = "payload"

[register]
files = ["comp.dll", "probe.exe", 'docs\readme.txt']

[run_after]
program = "probe.exe"
parameters = "--first run"

[autorun]
program = "probe.exe"
parameters = "--tray now"

[exe_verb]
verb = "Probe it"
program = "probe.exe"
argument = "-x"

[file_verb]
verb = "Send to probe"
program = "probe.exe"

[folder_verb]
verb = "Probe here"
program = "probe.exe"

[file_type]
extension = ".TSL"
description = "Tessel tail document"
program = "probe.exe"

[[remove_key]]
root = "HKCU"
key = 'Software\Tessel Tail Probe'

[desktop]
name = "Tessel Tail"
target = "probe.exe"

[group]
menu = "programs"
name = "Tessel Tail"

[[group.shortcut]]
name = "Probe"
target = "probe.exe"

[[group.shortcut]]
name = "Read me"
target = 'docs\readme.txt'
EOF
)

# A second package with its group in the Start menu itself.
start_pkg=$(tessel_package tail-start <<'EOF'
[window]
title = "Tessel Tail Start"

[install]
folder = 'C:\Tessel Tail Start\'

[[file]]
path = "notes.txt"
text = "notes\r\n"

[group]
menu = "startmenu"
name = "Tessel Tail Start"

[[group.shortcut]]
name = "Notes"
target = "notes.txt"
EOF
)

# --- install --------------------------------------------------------------

rc=0
tessel_run 120 "$pkg" /a "/log=$log_win" || rc=$?
# docs\readme.txt is no component: its registration fails, and the exit code says so.
[ "$rc" -eq 1 ] || tessel_fail "the install ended with $rc, expected 1 (a step failed)"
[ -f "$app/uninstall.exe" ] || tessel_fail "no uninstall.exe in $app"
[ -f "$log" ] || tessel_fail "no install log at $log_win"
# The programs it started run on their own; let them finish.
for _ in $(seq 100); do
  [ "$(grep -c . "$app/probe.log" 2>/dev/null || echo 0)" -ge 2 ] &&
    tessel_reg_query "$probe_key" imported | grep -q yes && break
  sleep 0.2
done

# --- the registry ---------------------------------------------------------

probe="$app_win\\probe.exe"
# The verbs name the program by its short path, which Wine makes up; it must
# be one word that leads to the same file.
short=$(tessel_reg_value 'HKEY_CLASSES_ROOT\exefile\shell\Probe it\command')
short=${short%% *}
case "$short" in
  *' '* | '' | *'"'*) tessel_fail "the verb command's program is not a short path: \"$short\"" ;;
  [Cc]:\\*\\probe.exe | [Cc]:\\*\\PROBE.EXE) ;;
  *) tessel_fail "the verb command's program \"$short\" is not probe.exe's short path" ;;
esac
short_unix=$(winepath -u "$short" 2>/dev/null | tr -d '\r')
[ -n "$short_unix" ] && [ "$short_unix" -ef "$app/probe.exe" ] ||
  tessel_fail "the short path $short leads to \"$short_unix\", not to probe.exe"

tessel_expect_value "$cv\\Uninstall\\TesselTail" "Tessel Tail" displayname
tessel_expect_value "$cv\\Uninstall\\TesselTail" "\"$app_win\\uninstall.exe\"" uninstallstring
tessel_expect_value "$cv\\Run" "\"$probe\" \"--tray now\"" probe.exe
tessel_expect_value 'HKEY_CLASSES_ROOT\exefile\shell\Probe it\command' "$short \"-x\" \"%1\""
tessel_expect_value 'HKEY_CLASSES_ROOT\dllfile\shell\Probe it\command' "$short \"-x\" \"%1\""
tessel_expect_value 'HKEY_CLASSES_ROOT\*\shell\Send to probe\command' "$short \"%1\""
tessel_expect_value 'HKEY_CLASSES_ROOT\Folder\shell\Probe here\command' "$short \"%1\""
tessel_expect_value 'HKEY_CLASSES_ROOT\.TSL' "tslfile"
tessel_expect_value 'HKEY_CLASSES_ROOT\tslfile' "Tessel tail document"
tessel_expect_value 'HKEY_CLASSES_ROOT\tslfile\DefaultIcon' "$probe,0"
tessel_expect_value 'HKEY_CLASSES_ROOT\tslfile\Shell' "open"
tessel_expect_value 'HKEY_CLASSES_ROOT\tslfile\Shell\open\Command' "\"$probe\" \"%1\""
tessel_expect_value 'HKEY_CLASSES_ROOT\Applications\probe.exe\Shell\Open\Command' "\"$probe\" \"%1\""
tessel_log "registry entries are as written"

# --- programs started -----------------------------------------------------

tessel_expect_value "$probe_key" "yes" imported
tessel_expect_value "$probe_key" "yes" registered
grep -q '^args=/RegServer|' "$app/probe.log" || tessel_fail "probe.exe was not started with /RegServer: $(cat "$app/probe.log")"
grep -qF "args=--first run|folder=$app_win|show=7" "$app/probe.log" ||
  tessel_fail "probe.exe was not started after the install, minimized in its folder: $(cat "$app/probe.log")"
tessel_log "regedit, DllRegisterServer, /RegServer and the program after the install ran"

# --- shortcuts ------------------------------------------------------------

# A real shell link: its header, its icon index and the target inside.
check_link() {
  python3 - "$1" "$2" <<'PY' || tessel_fail "$1 is not a link to $2"
import struct, sys
data = open(sys.argv[1], "rb").read()
target = sys.argv[2].lower().encode("latin-1")
clsid = bytes.fromhex("0114020000000000c000000000000046")
assert data[:4] == b"\x4c\x00\x00\x00" and data[4:20] == clsid, "no shell link header"
assert struct.unpack_from("<i", data, 56)[0] == 1, "icon index is not 1"
assert target in data.lower() or target.decode().encode("utf-16-le") in data.lower(), "target missing"
PY
}
desktop_link=$(find -L "$drive_c/users" -ipath '*/Desktop/Tessel Tail.lnk' 2>/dev/null | head -1)
[ -n "$desktop_link" ] || tessel_fail "no desktop shortcut"
check_link "$desktop_link" "$probe"
group="$(find -L "$drive_c/users" -ipath '*/Start Menu/Programs/Tessel Tail' -type d 2>/dev/null | head -1)"
[ -n "$group" ] || tessel_fail "no program group in the Programs menu"
check_link "$group/Probe.lnk" "$probe"
check_link "$group/Read me.lnk" "$app_win\\docs\\readme.txt"
tessel_log "desktop and program group shortcuts are real links"

# --- the log --------------------------------------------------------------

# The tail's lines, with the profile folder as Wine names it.
python3 - "$log" "$app_win" <<'PY' || tessel_fail "the install log differs (see $log)"
import re, sys
lines = open(sys.argv[1], "rb").read().decode("latin-1").split("\r\n")
app = sys.argv[2]
start = next(i for i, l in enumerate(lines) if l.startswith("register "))
got = lines[start:]
profile = re.match(r"^(C:\\users\\[^\\]+)\\", got[11], re.I)
assert profile, got[11]
p = profile.group(1)
programs = p + r"\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Tessel Tail"
want = [
    "register " + app + r"\comp.dll succeful",
    "register " + app + r"\probe.exe succeful",
    "register " + app + r"\docs\readme.txt failed",
    "write registry uninstall key TesselTail",
    "execute " + app + r"\probe.exe",
    "check and confirm write to registry autorun " + app + r"\probe.exe",
    "registry exe shell " + app + r"\probe.exe",
    "registry dll shell Probe it",
    "registry anyfile shell " + app + r"\probe.exe",
    "registry folder shell " + app + r"\probe.exe",
    "registry filetype reg .TSL",
    p + r"\Desktop\Tessel Tail.lnk  newcreate ",
    "create program group name Tessel Tail",
    programs + r"\Probe.lnk new created",
    programs + r"\Read me.lnk new created",
    "create uninstall app",
    app + r"\uninstall.exe created",
    "",
]
if [l.lower() for l in got] != [l.lower() for l in want]:
    for g, w in zip(got + ["<none>"] * len(want), want + ["<none>"] * len(got)):
        print(("   " if g.lower() == w.lower() else "!! ") + repr(g) + "  wanted " + repr(w), file=sys.stderr)
    sys.exit(1)
PY
import_line=$(grep -cF "autoimport registry files $app_win\\settings.reg" "$log" || true)
[ "$import_line" = 1 ] || tessel_fail "no import line for settings.reg"
tessel_log "the log names every step"

# --- uninstall.exe --------------------------------------------------------

# Assembled from the package's own bytes: the settings end is one byte before
# the file table, the kept tail starts at the autorun record.
expected="$TESSEL_WORK/uninstall-expected.exe"
"$TESSEL_CLI" inspect --json "$pkg" >"$TESSEL_WORK/inspect.json" || tessel_fail "tessel inspect"
python3 - "$pkg" "$TESSEL_WORK/inspect.json" "$expected" <<'PY' || tessel_fail "cannot assemble the uninstaller"
import json, struct, sys, zlib
package = open(sys.argv[1], "rb").read()
info = json.load(open(sys.argv[2]))
table_at = info["file_table"]["offset"]
autorun_at = next(r["offset"] for r in info["tail"]["records"] if r["record"] == "c")
settings_end = table_at - 1
assert package[settings_end] == 0
length, = struct.unpack_from("<I", package, table_at)
block = package[table_at + 4:table_at + 4 + length]
text = zlib.decompress(block[4:]).split(b"\0")[0]
lines, start = [], 0
while start < len(text):
    cr = text.find(b"\r", start)
    if cr < 0:
        lines.append(text[start:]); break
    lines.append(text[start:cr])
    start = cr + 1 + (text[cr + 1:cr + 2] == b"\n")
listing = b"".join(l + b"\r\n" for l in lines)
image = bytearray(package[:settings_end])
image[28:34] = b"\x01" * 6
image[34:42] = b"vorn2003"
image += struct.pack("<I", len(listing)) + listing + package[autorun_at:]
open(sys.argv[3], "wb").write(image)
PY
cmp -s "$expected" "$app/uninstall.exe" || tessel_fail "uninstall.exe differs from the image assembled from the package"
sim_root="$TESSEL_WORK/sim"
rc=0
"$TESSEL_CLI" simulate "$pkg" --root "$sim_root" -- /a >"$TESSEL_WORK/simulate.txt" 2>&1 || rc=$?
# The simulated run ends with the real one's code.
[ "$rc" -eq 1 ] || tessel_fail "tessel simulate ended with $rc, expected 1: $(tail -5 "$TESSEL_WORK/simulate.txt")"
sim_uninstaller=$(find "$sim_root" -ipath '*/Program Files/Tessel Tail/uninstall.exe' | head -1)
[ -n "$sim_uninstaller" ] || tessel_fail "the simulated install wrote no uninstall.exe"
cmp -s "$sim_uninstaller" "$app/uninstall.exe" || tessel_fail "uninstall.exe differs from the simulated machine's"
tessel_log "uninstall.exe matches the assembled and the simulated image"

# --- the same install again -----------------------------------------------

before_links=$(md5sum "$desktop_link" "$group/Probe.lnk" "$group/Read me.lnk" "$app/uninstall.exe")
rm -f "$log"
rc=0
tessel_run 120 "$pkg" /a "/log=$log_win" || rc=$?
[ "$rc" -eq 1 ] || tessel_fail "the second install ended with $rc, expected 1 (a step failed)"
python3 - "$log" "$app_win" <<'PY' || tessel_fail "the second install's log differs (see $log)"
import sys
lines = open(sys.argv[1], "rb").read().decode("latin-1").split("\r\n")
app = sys.argv[2]
want_suffixes = [
    r"\Desktop\Tessel Tail.lnk  link is  same ,skip write ",
    "create program group name Tessel Tail",
    r"\Tessel Tail\Probe.lnk link is same,skip write",
    r"\Tessel Tail\Read me.lnk link is same,skip write",
    "create uninstall app",
    app + r"\uninstall.exe crc is same,skip write",
    "",
]
got = lines[-len(want_suffixes):]
ok = all(g.lower().endswith(w.lower()) for g, w in zip(got, want_suffixes))
if not ok:
    print("\n".join(map(repr, got)), file=sys.stderr)
    sys.exit(1)
PY
[ "$(md5sum "$desktop_link" "$group/Probe.lnk" "$group/Read me.lnk" "$app/uninstall.exe")" = "$before_links" ] ||
  tessel_fail "the second install rewrote a shortcut or uninstall.exe"
tessel_log "a second install leaves the shortcuts and uninstall.exe alone"

# --- a group in the Start menu itself -------------------------------------

tessel_run 120 "$start_pkg" /a || tessel_fail "the Start menu install ended with $?"
start_link=$(find -L "$drive_c/users" -ipath '*/Start Menu/Tessel Tail Start/Notes.lnk' 2>/dev/null | head -1)
[ -n "$start_link" ] || tessel_fail "no group in the Start menu"
check_link "$start_link" "$start_win\\notes.txt"
[ -z "$(find -L "$drive_c/users" -ipath '*/Programs/Tessel Tail Start' 2>/dev/null)" ] ||
  tessel_fail "the Start menu group went to the Programs menu"
tessel_log "a kind 2 group goes to the Start menu"

forget
tessel_log "PASS"
