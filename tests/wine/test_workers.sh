#!/usr/bin/env bash
# The file loops on one worker and on four: Wine takes its processor count
# from the kernel's list of online CPUs, so each run sees 1 or 4 through a
# list of its own bound over that file in a mount namespace of its own.
# Every run's "/log=" file, exit code, files (with their contents) and
# uninstall key must be the same with both: a fresh install with a folder in
# a file's way, a file held open by another program and a path given three
# times, a re-install over changed files, the uninstall with a file held
# and a large file changed in one of the pieces its CRC is read in,
# a corrupted block, a package cut inside a block, and a file whose name a
# later entry needs as a folder. Then Copy All of an install by the keyboard.
source "$(dirname "$0")/lib.sh"

command -v unshare >/dev/null && unshare -m true 2>/dev/null ||
  { tessel_log "SKIPPED: no mount namespace (unshare -m) for the processor count"; exit 0; }

drive_c="$WINEPREFIX/drive_c"
folder_win='C:\Tessel Workers'
folder="$drive_c/Tessel Workers"
key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\TesselWorkers'

fixtures="$TESSEL_WORK/fixtures"
mkdir -p "$fixtures"
"$TESSEL_BUILD/tests/tessel-worker-fixtures" "$TESSEL_STUB" "$fixtures" || tessel_fail "cannot make the fixtures"

# hold.exe (lib.sh); count.exe: the processor count Windows reports.
tessel_hold_program
cat >"$TESSEL_WORK/count.c" <<'EOF_C'
#include <windows.h>
int main(void) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return (int)info.dwNumberOfProcessors;
}
EOF_C
i686-w64-mingw32-gcc -Os -s -o "$TESSEL_WORK/count.exe" "$TESSEL_WORK/count.c" || tessel_fail "cannot build count.exe"

# cpus N COMMAND...: COMMAND on a machine of N processors, as Wine sees it.
cpus() {
  local n=$1 list="$TESSEL_WORK/online-$1"
  shift
  [ "$n" -eq 1 ] && echo 0 >"$list" || echo "0-$((n - 1))" >"$list"
  unshare -m sh -c 'mount --bind "$0" /sys/devices/system/cpu/online && exec "$@"' "$list" "$@"
}
for n in 1 4; do
  rc=0
  cpus "$n" wine "$TESSEL_WORK/count.exe" >>"$TESSEL_WORK/wine.log" 2>&1 || rc=$?
  [ "$rc" -eq "$n" ] || tessel_fail "Wine reports $rc processors where $n were listed"
done

# hold FILE: starts hold.exe on FILE (a path below the folder) and waits until it has it.
hold() {
  rm -f "$drive_c/held.marker"
  tessel_start "$TESSEL_WORK/hold.exe" "$folder_win\\$1" 'C:\held.marker'
  for _ in $(seq 100); do [ -e "$drive_c/held.marker" ] && return 0; sleep 0.1; done
  tessel_fail "hold.exe did not open $1"
}
# fresh: no folder and no key, as before a first install.
fresh() {
  rm -rf "$folder" "$drive_c/held.marker"
  wine reg delete "$key" /f >/dev/null 2>&1 || true
}
# run OUT N NAME EXE ARGS...: runs EXE to its end on N processors with a
# "/log=" file, and keeps in OUT/NAME.* what it left: the log (the time in
# its heading taken out), the exit code, the folder's files and the key.
run() {
  local out=$1 n=$2 name=$3 exe=$4 rc=0
  shift 4
  rm -f "$drive_c/run.log"
  (cd "$(dirname "$exe")" && cpus "$n" timeout -s KILL 300 wine "$exe" "$@" '/log=C:\run.log') \
    >>"$TESSEL_WORK/wine.log" 2>&1 || rc=$?
  [ "$rc" -eq 137 ] && tessel_fail "$name on $n processors still running after 300s"
  echo "$rc" >"$out/$name.code"
  sed -E 's#[0-9]+/[0-9]+/[0-9]+ [0-9]+:[0-9]+:[0-9]+#TIME#' "$drive_c/run.log" >"$out/$name.log" 2>/dev/null || true
  # The uninstall's batch file deletes uninstall.exe once the program has ended.
  for _ in $(seq 100); do [ -e "$folder/del.bat" ] || break; sleep 0.1; done
  if [ -d "$folder" ]; then
    (cd "$folder" && find . -printf '%y %p\n' | LC_ALL=C sort && find . -type f -print0 | LC_ALL=C sort -z | xargs -0r md5sum)
  fi >"$out/$name.files"
  wine reg query "$key" >"$out/$name.key" 2>/dev/null || true
}

# The same runs, in the same order, on N processors into OUT.
runs() {
  local n=$1 out="$TESSEL_WORK/out-$1"
  mkdir -p "$out"
  fresh
  mkdir -p "$folder/dir"
  printf 'old' >"$folder/locked.txt"
  hold locked.txt
  run "$out" "$n" install "$fixtures/files.exe" /a
  tessel_cleanup
  # Over the first install: one file the same size with other bytes, one
  # longer, one gone, one read-only.
  printf 'X' | dd of="$folder/d0/e0/f0/file0.txt" bs=1 seek=5 conv=notrunc status=none
  printf 'more' >>"$folder/d1/e1/f0/file1.txt"
  rm -f "$folder/d2/e2/f0/file2.txt"
  wine attrib +r "$folder_win\\d3\\e3\\f0\\file3.txt" >/dev/null 2>&1 || true
  run "$out" "$n" reinstall "$fixtures/files.exe" /a
  hold 'd0\e1\f0\file4.txt'
  printf 'X' | dd of="$folder/bin/huge2.bin" bs=1 seek=$((5 << 20)) conv=notrunc status=none
  run "$out" "$n" uninstall "$folder/uninstall.exe" /u
  tessel_cleanup
  fresh
  run "$out" "$n" corrupt "$fixtures/corrupt.exe" /a
  run "$out" "$n" corrupt-uninstall "$folder/uninstall.exe" /u
  fresh
  run "$out" "$n" cut "$fixtures/cut.exe" /a
  fresh
  run "$out" "$n" clash "$fixtures/clash.exe" /a
  fresh
}

runs 1
runs 4
one="$TESSEL_WORK/out-1"
four="$TESSEL_WORK/out-4"

# --- Copy All ---------------------------------------------------------------
# The same fresh install by the keyboard, as a person does it: Tab to the
# accept check box, Space, six Tabs to Setup, Enter; then Copy All (Ctrl+A)
# reads the log view back, which must be the same with one worker and four.
copy_all() {
  local n=$1 out="$TESSEL_WORK/out-$1" main="" text
  fresh
  (cd "$fixtures" && exec unshare -m sh -c 'mount --bind "$0" /sys/devices/system/cpu/online && exec wine "$1"' \
    "$TESSEL_WORK/online-$n" "$fixtures/files.exe") >>"$TESSEL_WORK/wine.log" 2>&1 &
  tessel_pids+=($!)
  disown "$!"
  main=$(tessel_window "Tessel Workers" 30 2 | while read -r id; do
    tessel_geometry "$id"
    [ "$W" -lt 1280 ] && echo "$id"
  done | sed -n 1p)
  [ -n "$main" ] || tessel_fail "no main window on $n processors"
  tessel_settle 1
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  xdotool key --delay 80 Tab space Tab Tab Tab Tab Tab Tab Return
  for _ in $(seq 300); do [ -f "$folder/uninstall.exe" ] && break; sleep 0.1; done
  [ -f "$folder/uninstall.exe" ] || tessel_fail "Enter on Setup installed nothing on $n processors"
  tessel_settle 1
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  xdotool key ctrl+a
  sleep 0.5
  xclip -o -selection clipboard 2>/dev/null | sed -E 's#[0-9]+/[0-9]+/[0-9]+ [0-9]+:[0-9]+:[0-9]+#TIME#' >"$out/copy-all.txt"
  tessel_cleanup
  # Its windows go with it, before the next run looks for its own.
  for _ in $(seq 100); do [ -z "$(tessel_windows "Tessel Workers")" ] && break; sleep 0.1; done
  grep -qF "$folder_win\\uninstall.exe created" "$out/copy-all.txt" || tessel_fail "Copy All on $n processors holds no finished log"
}
if command -v xclip >/dev/null; then
  copy_all 1
  copy_all 4
else
  tessel_log "no xclip: Copy All left out"
fi
# The runs did what they are there for.
for expected in "install 1" "reinstall 1" "uninstall 1" "corrupt 2" "cut 2" "clash 3"; do
  set -- $expected
  [ "$(cat "$one/$1.code")" = "$2" ] || tessel_fail "$1 on one processor ended with $(cat "$one/$1.code"), not $2"
done
grep -qF "$folder_win\\locked.txt failed" "$one/install.log" || tessel_fail "the held file did not fail the install"
grep -qF "$folder_win\\dir failed" "$one/install.log" || tessel_fail "the folder in the way did not fail the install"
grep -qF "$folder_win\\d0\\e1\\f0\\file4.txt failed" "$one/uninstall.log" ||
  tessel_fail "the held file did not fail the uninstall"
grep -q ' ./bin/huge2.bin$' "$one/uninstall.files" && ! grep -q 'huge1' "$one/uninstall.files" ||
  tessel_fail "the uninstall did not keep the changed large file and delete the other"
[ "$(grep -c 'file[0-9]*.txt is new created' "$one/install.log")" -ge 2000 ] || tessel_fail "the install wrote too few files"
diff -r "$one" "$four" >"$TESSEL_WORK/differences" ||
  { head -40 "$TESSEL_WORK/differences" >&2; tessel_fail "four workers left something other than one (see $TESSEL_WORK/differences)"; }
tessel_log "one worker and four: the same logs, exit codes, files, uninstall.exe and key in all $(ls "$one" | grep -c '\.code$') runs, and the same Copy All"
