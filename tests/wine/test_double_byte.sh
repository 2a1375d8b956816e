#!/usr/bin/env bash
# Double-byte code pages under Wine set to them (LANG ja_JP / zh_TW: code
# pages 932 and 950), and one on a Western system: names whose last byte is 5C ("\": ソ 表 in 932, 功 許 in
# 950) as the install folder's last part, as a file's folder and as the
# application name. The files go inside the folder, not glued to its name
# beside it (a victim planted there stays), no stray folder of half a
# character appears, the uninstall removes the files and the key, and
# `tessel simulate` shows the same names.
source "$(dirname "$0")/lib.sh"

drive_c="$WINEPREFIX/drive_c"
uninstall_key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall'

check_case() {
  local lang=$1 codepage=$2 last=$3 sub=$4 keys=${5:-keys}
  export LANG=$lang LC_ALL=$lang
  locale -a 2>/dev/null | grep -qix "${lang/UTF-8/utf8}" || tessel_fail "the locale $lang is not installed (scripts/setup makes it)"
  local tag="$codepage-${lang%%.*}"
  local base="$drive_c/TesselDB$tag" folder_win="C:\\TesselDB$tag\\$last"
  rm -rf "$base"
  mkdir -p "$base"
  printf 'victim' >"$base/${last}a.txt"
  wine reg delete "$uninstall_key\\$last" /f >/dev/null 2>&1 || true

  local payload="$TESSEL_WORK/cp$tag/payload"
  mkdir -p "$payload/$sub"
  printf 'alpha\r\n' >"$payload/a.txt"
  printf 'gamma\r\n' >"$payload/$sub/c.txt"
  local pkg
  pkg=$(tessel_package "cp$tag" <<EOF_MANIFEST
codepage = $codepage
[window]
title = "Tessel $last"
[install]
folder = '$folder_win'
app_name = "$last"
[files]
source = "payload"
EOF_MANIFEST
)
  tessel_run 60 "$pkg" /a || tessel_fail "$lang: the install ended with $?"
  local folder="$base/$last"
  cmp -s "$folder/a.txt" "$payload/a.txt" || tessel_fail "$lang: no $folder/a.txt: $(cd "$base" && find . | tr '\n' ' ')"
  cmp -s "$folder/$sub/c.txt" "$payload/$sub/c.txt" || tessel_fail "$lang: no $sub/c.txt: $(cd "$base" && find . | tr '\n' ' ')"
  [ "$(cat "$base/${last}a.txt")" = victim ] || tessel_fail "$lang: the file beside the folder was written"
  local found
  found=$(cd "$folder" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
  [ "$found" = "./a.txt ./uninstall.exe ./$sub ./$sub/c.txt " ] || tessel_fail "$lang: the folder holds $found"
  if [ "$keys" = keys ]; then
    tessel_reg_query "$uninstall_key\\$last" uninstallstring | grep -q uninstallstring || tessel_fail "$lang: no uninstall key"
  fi
  tessel_log "$lang: the files are in $folder_win, the victim beside it stays"

  "$TESSEL_CLI" simulate "$pkg" -- /a >"$TESSEL_WORK/simulate-$tag.txt" || tessel_fail "$lang: tessel simulate"
  for name in "$folder_win\\a.txt" "$folder_win\\$sub\\c.txt"; do
    grep -qF "+ file $name" "$TESSEL_WORK/simulate-$tag.txt" ||
      tessel_fail "$lang: tessel simulate does not show $name: $(grep -F '+ ' "$TESSEL_WORK/simulate-$tag.txt")"
  done
  if grep -F '+ folder' "$TESSEL_WORK/simulate-$tag.txt" | grep -vF -e "$folder_win" -e "+ folder C:\\TesselDB$tag"; then
    tessel_fail "$lang: tessel simulate shows a folder the install does not make"
  fi

  tessel_run 60 "$folder/uninstall.exe" /u || tessel_fail "$lang: the uninstall ended with $?"
  [ ! -e "$folder/a.txt" ] && [ ! -e "$folder/$sub" ] || tessel_fail "$lang: the uninstall left $(cd "$folder" && find . | tr '\n' ' ')"
  if [ "$keys" = keys ] && tessel_reg_query "$uninstall_key\\$last" | grep -qi uninstallstring; then
    tessel_fail "$lang: the uninstall key stays"
  fi
  [ "$(cat "$base/${last}a.txt")" = victim ] || tessel_fail "$lang: the uninstall touched the file beside the folder"
  tessel_log "$lang: the uninstall removed the files and the key"
}

check_case ja_JP.UTF-8 932 "ソ" "表"
check_case zh_TW.UTF-8 950 "許" "成功"
# A package of code page 950 on a Western system (1252): the names are made
# through UTF-16 from the package's code page, so they come out as written.
# (Registry names still go through the system's code page.)
check_case C.UTF-8 950 "功" "許" no-keys
