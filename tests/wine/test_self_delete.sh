#!/usr/bin/env bash
# The batch file's command processor is started before del.bat exists, so
# its own start-up runs beside the uninstall. It may delete uninstall.exe
# only after a finished run: an uninstall that stops (del.bat cannot be
# written) or is declined ("n") must leave no command processor behind and
# uninstall.exe where it is; a finished one leaves neither.
source "$(dirname "$0")/lib.sh"

drive_c="$WINEPREFIX/drive_c"
title="Tessel Self Delete"
base="$drive_c/tessel-self-delete"
base_win='C:\tessel-self-delete'
rm -rf "$base"

tessel_display
tessel_prefix

pkg=$(tessel_package selfdelete <<EOF_MANIFEST
[window]
title = "$title"
[install]
folder = 'C:\\tessel-self-delete\\default\\'
[[file]]
path = "a.txt"
text = "installed\r\n"
EOF_MANIFEST
)

# The command processors of this prefix now running, one process id a line
# (a processor's first word is "cmd" or a path ending in cmd.exe).
processors() {
  local d
  for d in /proc/[0-9]*; do
    tr '\0' ' ' <"$d/cmdline" 2>/dev/null | grep -qiE '^([^ ]*[\\/])?cmd(\.exe)? ' &&
      grep -qz "^WINEPREFIX=$WINEPREFIX\$" "$d/environ" 2>/dev/null && echo "${d#/proc/}"
  done
  return 0
}
# new_processors BEFORE: those not in BEFORE (a list from processors).
new_processors() { processors | grep -vxF -e "${1:-none}" || true; }
# left_after BEFORE SECONDS: fails when a processor started since BEFORE is
# still running after SECONDS.
left_after() {
  local left
  for _ in $(seq $(($2 * 5))); do
    left=$(new_processors "$1")
    [ -z "$left" ] && return 0
    sleep 0.2
  done
  tessel_fail "$3: a command processor is still running ($(echo $left))"
}
install() {
  rm -rf "$base/$1"
  tessel_run 60 "$pkg" /a "/d=$base_win\\$1" || tessel_fail "the install into $1 failed"
  [ -f "$base/$1/a.txt" ] && [ -f "$base/$1/uninstall.exe" ] || tessel_fail "nothing installed into $1"
}

# --- a run that stops: del.bat cannot be written ---------------------------

install stopped
# A folder holding a file is where del.bat goes; the sweep leaves it.
mkdir -p "$base/stopped/del.bat"
printf 'victim\r\n' >"$base/stopped/del.bat/victim.txt"
before=$(processors)
rc=0
tessel_run 60 "$base/stopped/uninstall.exe" /u || rc=$?
[ "$rc" -eq 3 ] || tessel_fail "the stopped uninstall ended with $rc, not 3"
left_after "$before" 10 "after the stopped uninstall"
sleep 1
[ -f "$base/stopped/uninstall.exe" ] || tessel_fail "the stopped uninstall lost uninstall.exe"
[ "$(cat "$base/stopped/del.bat/victim.txt")" = $'victim\r' ] || tessel_fail "the folder del.bat was touched"
tessel_log "a stopped /u run leaves no command processor and keeps uninstall.exe"

# --- a declined run: "n" ----------------------------------------------------

install declined
before=$(processors)
tessel_start "$base/declined/uninstall.exe"
pid=$tessel_last_pid
tessel_window "$title---uninstall" 30 >/dev/null
tessel_settle 1
xdotool key --delay 80 Tab Return  # the Uninstall button
tessel_window "$title---uninstall" 20 2 >/dev/null  # the question box
tessel_settle 0.5
xdotool key --delay 80 Tab Return  # "n"
tessel_settle 1
[ "$(tessel_windows "$title---uninstall" | grep -c .)" -eq 1 ] || tessel_fail "the question box is still open"
kill -0 "$pid" 2>/dev/null || tessel_fail "the declined uninstaller ended"
[ -z "$(new_processors "$before")" ] || tessel_fail "a command processor runs beside the declined uninstaller"
kill "$pid" 2>/dev/null || true
left_after "$before" 10 "after the declined uninstaller"
[ -f "$base/declined/a.txt" ] && [ -f "$base/declined/uninstall.exe" ] && [ ! -e "$base/declined/del.bat" ] ||
  tessel_fail "the declined uninstall changed its folder"
tessel_log "\"n\": no command processor beside the uninstaller, nothing removed"

# --- a finished run ---------------------------------------------------------

install finished
before=$(processors)
tessel_run 60 "$base/finished/uninstall.exe" /u || tessel_fail "the finished uninstall failed"
left_after "$before" 20 "after the finished uninstall"
[ ! -e "$base/finished/uninstall.exe" ] && [ ! -e "$base/finished/del.bat" ] ||
  tessel_fail "the finished uninstall left $(ls "$base/finished")"
tessel_log "a finished /u run: uninstall.exe and del.bat gone, no command processor left"

rm -rf "$base"
tessel_log "PASS"
