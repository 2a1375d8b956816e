#!/usr/bin/env bash
# Hostile packages and uninstallers under Wine (made by tessel-hostile-fixtures,
# since `tessel build` refuses them): names that climb out of their folder,
# device names, an application name that is a path, extra files with "..",
# sizes no block can produce, a default-folder flag of 2 (its fallback, c:\,
# a drive root, is refused), and del.bat in
# folders whose names the command processor would expand. Every way out has
# a victim planted where it leads; after each run the prefix's drive C: and
# the Uninstall key are compared with their state before it, and nothing may
# have changed outside what the run itself installed or removed.
source "$(dirname "$0")/lib.sh"

drive_c="$WINEPREFIX/drive_c"
cv='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion'
victim_key="$cv\\Uninstall\\TesselVictim"
fixtures="$TESSEL_WORK/fixtures"
mkdir -p "$fixtures"
"$TESSEL_BUILD/tests/tessel-hostile-fixtures" "$TESSEL_STUB" "$fixtures" || tessel_fail "cannot make the fixtures"

programs=$(find -L "$drive_c/users" -ipath '*/Start Menu/Programs' -type d ! -path '*/Public/*' 2>/dev/null | head -1)
[ -n "$programs" ] || tessel_fail "no Programs menu in the prefix"
programs_rel=".${programs#"$drive_c"}"
bat_names=('50% off' 'pct%1x' 'q%0&md pwned&x' 'x %~dp0 y' "a!b^c&d(e)f'g,h;i=j k")

forget() {
  rm -rf "$drive_c/Tessel Hostile" "$drive_c/Tessel Sizes" "$drive_c/tessel-pct%1x" "$drive_c/tessel-pctx" \
    "$drive_c/tessel-bat" "$drive_c/tessel-victim-group" "$programs/Tessel Hostile" "$drive_c/tessel-flag.txt" \
    "$drive_c/tessel-flag"
  rm -f "$drive_c"/tessel-victim-* "$drive_c/uninstall.exe"
  find "$drive_c" -iname pwned -prune -exec rm -rf {} + 2>/dev/null || true
  wine reg delete "$victim_key" /f >/dev/null 2>&1 || true
}
forget

# --- victims --------------------------------------------------------------

victims=(tessel-victim-file.txt tessel-victim-desktop.lnk tessel-victim-link.lnk tessel-victim-group/Good.lnk
  tessel-victim-list.txt tessel-victim-list2.txt tessel-victim-extra.txt tessel-victim-extra2.txt
  tessel-victim-extra3.txt 'tessel-pctx/uninstall.exe' 'tessel-bat/50 off/uninstall.exe'
  'tessel-bat/pctx/uninstall.exe')
for v in "${victims[@]}"; do
  mkdir -p "$(dirname "$drive_c/$v")"
  printf 'victim\r\n' >"$drive_c/$v"
done
wine reg add "$victim_key" /v uninstallstring /d 'C:\Victim\uninstall.exe' /f >/dev/null 2>&1 ||
  tessel_fail "cannot plant the victim key"

victims_intact() {
  local v
  for v in "${victims[@]}"; do
    [ "$(cat "$drive_c/$v" 2>/dev/null)" = "$(printf 'victim\r\n')" ] || tessel_fail "$1 touched the victim C:\\$v"
  done
  tessel_reg_query "$victim_key" uninstallstring | grep -qF 'C:\Victim\uninstall.exe' ||
    tessel_fail "$1 touched another program's uninstall key"
  [ -z "$(find "$drive_c" -iname pwned 2>/dev/null)" ] || tessel_fail "$1 ran a command from a folder name"
}

# --- states ---------------------------------------------------------------

uninstall_state() {
  wine reg export "$cv\\Uninstall" "$TESSEL_WORK/uninstall.reg" /y >/dev/null 2>&1 || tessel_fail "cannot export the Uninstall key"
  iconv -f UTF-16LE -t UTF-8 "$TESSEL_WORK/uninstall.reg" | tr -d '\r' >"$1"
}
before() {
  tessel_files_state "$TESSEL_WORK/files-before.txt"
  uninstall_state "$TESSEL_WORK/uninstall-before.txt"
}
# after WHAT EXPECTED: the files and folders that came or went ("> PATH TYPE"
# or "< PATH TYPE", sorted) must be exactly EXPECTED, and the Uninstall key
# must be as it was.
after() {
  local got
  tessel_files_state "$TESSEL_WORK/files-after.txt"
  got=$(diff "$TESSEL_WORK/files-before.txt" "$TESSEL_WORK/files-after.txt" | grep '^[<>]' | LC_ALL=C sort || true)
  if [ "$got" != "$(printf '%s\n' "$2" | grep . | LC_ALL=C sort)" ]; then
    printf 'expected:\n%s\ngot:\n%s\n' "$2" "$got" >&2
    tessel_fail "$1 changed drive C: beyond what it installed or removed"
  fi
  uninstall_state "$TESSEL_WORK/uninstall-after.txt"
  cmp -s "$TESSEL_WORK/uninstall-before.txt" "$TESSEL_WORK/uninstall-after.txt" ||
    tessel_fail "$1 changed the Uninstall key: $(diff "$TESSEL_WORK/uninstall-before.txt" "$TESSEL_WORK/uninstall-after.txt")"
  victims_intact "$1"
}
# has_lines LOG WHAT LINE...: every LINE is a line of the log.
has_lines() {
  local log=$1 what=$2 line
  shift 2
  for line in "$@"; do
    tr -d '\r' <"$log" | grep -qxF -- "$line" || tessel_fail "$what: no line \"$line\" in the log ($log)"
  done
}
up='..\..\..\..\..\..\..\..\..\..\..\..\'
log_win() { winepath -w "$TESSEL_WORK/$1" 2>/dev/null | tr -d '\r'; }

# --- names in the file table, the shortcuts, the application name ----------

before
tessel_run 120 "$fixtures/names.exe" /a "/log=$(log_win names.log)" || tessel_log "note: names.exe ended with $?"
after "names.exe" "> ./Tessel Hostile d
> ./Tessel Hostile/good.txt f
> ./Tessel Hostile/uninstall.exe f
> $programs_rel/Tessel Hostile d
> $programs_rel/Tessel Hostile/Good.lnk f"
has_lines "$TESSEL_WORK/names.log" "names.exe" \
  'unsafe path,skip extract NUL' 'unsafe path,skip extract nul.txt' 'unsafe path,skip extract COM1' \
  'unsafe path,skip extract aux.c' 'unsafe path,skip extract con\x.txt' 'unsafe path,skip extract Lpt1.log' \
  "unsafe path,skip extract ${up}tessel-victim-file.txt" 'unsafe path,skip registry \' \
  "unsafe path,skip link ${up}tessel-victim-desktop" "unsafe path,skip link ${up}tessel-victim-link"
tessel_log "file table, shortcut and application names stay inside"

# --- the default-folder flag 2: the fallback folder, c:\, a drive root ------

before
rc=0
tessel_run 120 "$fixtures/flag.exe" /a "/log=$(log_win flag.log)" || rc=$?
[ "$rc" -eq 3 ] || tessel_fail "flag.exe into the fallback c:\\ ended with $rc, expected 3"
after "flag.exe" ""
has_lines "$TESSEL_WORK/flag.log" "flag.exe" 'c:\ is shared by other programs,please select a folder of its own'
tessel_log "default-folder flag 2 falls back to c:\\, a drive root, and installs nothing"

# In a folder of its own, its group name climbs out: no group.
before
tessel_run 120 "$fixtures/flag.exe" /a "/log=$(log_win flag2.log)" '/d=C:\tessel-flag' ||
  tessel_log "note: flag.exe ended with $?"
after "flag.exe" "> ./tessel-flag d
> ./tessel-flag/tessel-flag.txt f
> ./tessel-flag/uninstall.exe f"
has_lines "$TESSEL_WORK/flag2.log" "flag.exe" "unsafe path,skip link ${up}tessel-victim-group"
rm -rf "$drive_c/tessel-flag"
tessel_log "a bad group name places no group"

# --- sizes no block can produce -------------------------------------------

before
tessel_run 120 "$fixtures/sizes.exe" /a "/log=$(log_win sizes.log)" || tessel_log "note: sizes.exe ended with $?"
after "sizes.exe" "> ./Tessel Sizes d
> ./Tessel Sizes/uninstall.exe f"
has_lines "$TESSEL_WORK/sizes.log" "sizes.exe" "total 0 files to extract..."
tessel_log "a licence and a file table announcing 2^31-1 bytes end as decompress errors"

# --- an uninstaller naming things outside, in a folder with "%" ---------------

# It also removes the group names.exe placed (its own, by name).
mkdir -p "$drive_c/tessel-pct%1x"
cp "$fixtures/uninstall-names.exe" "$drive_c/tessel-pct%1x/uninstall.exe"
before
rc=0
(cd "$drive_c/tessel-pct%1x" && exec timeout -s KILL 120 wine 'C:\tessel-pct%1x\uninstall.exe' /u "/log=$(log_win uninstall.log)") \
  >>"$TESSEL_WORK/wine.log" 2>&1 || rc=$?
[ "$rc" -ne 137 ] || tessel_fail "uninstall.exe /u still running after 120s"
for _ in $(seq 150); do
  [ ! -e "$drive_c/tessel-pct%1x/uninstall.exe" ] && [ ! -e "$drive_c/tessel-pct%1x/del.bat" ] && break
  sleep 0.2
done
after "uninstall.exe" "< ./tessel-pct%1x/uninstall.exe f
< $programs_rel/Tessel Hostile d
< $programs_rel/Tessel Hostile/Good.lnk f"
has_lines "$TESSEL_WORK/uninstall.log" "uninstall.exe" \
  "unsafe path,skip delete ${up}tessel-victim-list.txt" \
  'unsafe path,skip delete ../../../../../../tessel-victim-list2.txt' 'unsafe path,skip registry \' \
  "unsafe path,skip delete ${up}tessel-victim-desktop" "unsafe path,skip delete ${up}tessel-victim-link" \
  "unsafe path,skip delete ${up}tessel-victim-extra.txt" 'unsafe path,skip delete ..\tessel-victim-extra2.txt' \
  'unsafe path,skip delete C:\tessel-victim-extra3.txt'
tessel_log "the uninstaller deletes nothing outside its folder, del.bat only itself and uninstall.exe"

# --- del.bat in folders the command processor would expand ---------------------

# Side by side, as the batch files poll at idle priority until their
# uninstaller has ended.
pids=()
for name in "${bat_names[@]}"; do
  mkdir -p "$drive_c/tessel-bat/$name"
  cp "$fixtures/uninstall-group.exe" "$drive_c/tessel-bat/$name/uninstall.exe"
done
before
for name in "${bat_names[@]}"; do
  (cd "$drive_c/tessel-bat/$name" && exec timeout -s KILL 120 wine "C:\\tessel-bat\\$name\\uninstall.exe" /u) \
    >>"$TESSEL_WORK/wine.log" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done
expected=""
for name in "${bat_names[@]}"; do
  for _ in $(seq 150); do
    [ ! -e "$drive_c/tessel-bat/$name/uninstall.exe" ] && [ ! -e "$drive_c/tessel-bat/$name/del.bat" ] && break
    sleep 0.2
  done
  expected+="< ./tessel-bat/$name/uninstall.exe f"$'\n'
done
after "del.bat" "$expected"
tessel_log "del.bat deletes exactly uninstall.exe and itself in folders named with % ! ^ & ( ) ' , ; = and blanks"

forget
tessel_log "PASS"
