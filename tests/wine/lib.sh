# Shared by every tests/wine/test_*.sh: a private 32-bit Wine prefix under the
# build folder (made once, then reused), one persistent wineserver for the
# suite, a display, and helpers to build packages, run them, find their
# windows, take screenshots and read pixels.
#
# CTest passes TESSEL_BUILD, TESSEL_SOURCE, TESSEL_STUB and TESSEL_CLI.
set -euo pipefail

: "${TESSEL_BUILD:?TESSEL_BUILD must name the build folder}"
: "${TESSEL_SOURCE:=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
: "${TESSEL_STUB:=$TESSEL_BUILD/stub/tessel-stub.exe}"
: "${TESSEL_CLI:=$TESSEL_BUILD/tools/tessel/tessel}"

export WINEARCH=win32
export WINEPREFIX="$TESSEL_BUILD/wine-prefix"
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
export WINEDEBUG="${WINEDEBUG:--all}"
export HOME="$TESSEL_BUILD/wine-home"
mkdir -p "$HOME"

TESSEL_ARTIFACTS="$TESSEL_BUILD/wine-artifacts"
TESSEL_TEST=$(basename "$0" .sh)
TESSEL_WORK="$TESSEL_BUILD/wine-work/$TESSEL_TEST"
rm -rf "$TESSEL_WORK"
mkdir -p "$TESSEL_ARTIFACTS" "$TESSEL_WORK"

tessel_pids=()
tessel_xvfb_pid=""

tessel_log() { echo "[$TESSEL_TEST] $*" >&2; }
tessel_fail() {
  tessel_log "FAIL: $*"
  exit 1
}

# --- display --------------------------------------------------------------

# scripts/test provides one; alone, a test brings its own (:99, or a number
# the server picks when :99 is taken) and stops it again. TESSEL_SCREEN is
# the size of one a test brings.
: "${TESSEL_SCREEN:=1280x1024x24}"
tessel_display() {
  if [ -n "${DISPLAY:-}" ]; then return 0; fi
  local fd_file="$TESSEL_WORK/xvfb-display"
  if [ -e /tmp/.X11-unix/X99 ] || [ -e /tmp/.X99-lock ]; then
    Xvfb -displayfd 3 -screen 0 "$TESSEL_SCREEN" -nolisten tcp 3>"$fd_file" </dev/null >/dev/null 2>&1 &
  else
    echo 99 >"$fd_file"
    Xvfb :99 -screen 0 "$TESSEL_SCREEN" -nolisten tcp </dev/null >/dev/null 2>&1 &
  fi
  tessel_xvfb_pid=$!
  for _ in $(seq 100); do
    if [ -s "$fd_file" ]; then
      export DISPLAY=":$(head -n 1 "$fd_file")"
      xdpyinfo >/dev/null 2>&1 && return 0
    fi
    sleep 0.1
  done
  tessel_fail "Xvfb did not start"
}

# --- prefix and server ----------------------------------------------------

tessel_prefix() {
  # wineboot runs against the suite's server, so it must not be made twice at once.
  exec 9>"$TESSEL_BUILD/wine-prefix.lock"
  flock 9
  # The registry files appear only when the server saves them, so a marker
  # of our own tells that the prefix is complete.
  if [ ! -f "$WINEPREFIX/.tessel-ready" ]; then
    tessel_log "creating the Wine prefix in $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # Daemons must not hold the test's output open, or CTest waits for them.
    wineserver -p300 </dev/null >/dev/null 2>&1 || true  # 2 when one is already up
    wineboot -i </dev/null >/dev/null 2>&1
    # Wine draws its own frames (no window manager decides anything), and a
    # crash ends the process instead of opening the debugger's dialog.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    touch "$WINEPREFIX/.tessel-ready"
  fi
  # A no-op when the suite's server is already up.
  wineserver -p300 </dev/null >/dev/null 2>&1 || true
  flock -u 9
}

# --- packages -------------------------------------------------------------

# tessel_package NAME < manifest-text: builds $TESSEL_WORK/NAME.exe from the
# manifest on stdin (paths in it are relative to $TESSEL_WORK/NAME/) and
# prints the package's path.
tessel_package() {
  local name=$1 dir="$TESSEL_WORK/$1"
  mkdir -p "$dir"
  cat >"$dir/tessel.toml"
  "$TESSEL_CLI" build "$dir/tessel.toml" -o "$TESSEL_WORK/$name.exe" --stub "$TESSEL_STUB" >"$dir/build.log" 2>&1 ||
    { cat "$dir/build.log" >&2; tessel_fail "tessel build $name"; }
  echo "$TESSEL_WORK/$name.exe"
}

# tessel_set_byte FILE OFFSET VALUE: patches one byte in place (header flags).
tessel_set_byte() {
  printf "$(printf '\\%03o' "$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# --- running --------------------------------------------------------------

# tessel_start EXE [ARGS...]: starts the package in the background; the
# process is ended by tessel_cleanup. Prints nothing.
tessel_start() {
  local exe=$1
  shift
  (cd "$(dirname "$exe")" && exec wine "$exe" "$@") >>"$TESSEL_WORK/wine.log" 2>&1 &
  tessel_pids+=($!)
  tessel_last_pid=$!
  disown "$!"  # ended by tessel_cleanup without a job-control notice
}

# tessel_run SECONDS EXE [ARGS...]: runs the package to its end; returns its
# exit code, or fails the test when it is still running after SECONDS.
tessel_run() {
  local seconds=$1 exe=$2 rc=0
  shift 2
  (cd "$(dirname "$exe")" && exec timeout -s KILL "$seconds" wine "$exe" "$@") >>"$TESSEL_WORK/wine.log" 2>&1 || rc=$?
  [ "$rc" -eq 137 ] && tessel_fail "$(basename "$exe") still running after ${seconds}s"
  return "$rc"
}

# tessel_windows TITLE: ids of the visible windows whose title is exactly TITLE.
tessel_windows() {
  xdotool search --onlyvisible --name "^$(printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$" 2>/dev/null || true
}

# tessel_window TITLE [SECONDS] [MIN_COUNT]: waits until at least MIN_COUNT
# (default 1) visible windows have the title; prints their ids.
tessel_window() {
  local title=$1 seconds=${2:-30} count=${3:-1} ids end=$((SECONDS + ${2:-30}))
  while :; do
    ids=$(tessel_windows "$title")
    [ "$(printf '%s' "$ids" | grep -c .)" -ge "$count" ] && { echo "$ids"; return 0; }
    [ "$SECONDS" -ge "$end" ] && tessel_fail "no window \"$title\" after ${seconds}s"
    sleep 0.2
  done
}

# tessel_geometry WID: sets X, Y, W, H to the window's outer rectangle.
tessel_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  W=$WIDTH
  H=$HEIGHT
}

# tessel_client_origin WID CLIENT_W CLIENT_H: sets CX, CY to the screen
# position of the client area of a window with Wine's frame around it (the
# same thickness left, right and below; the caption on top).
tessel_client_origin() {
  tessel_geometry "$1"
  local frame=$(((W - $2) / 2))
  CX=$((X + frame))
  CY=$((Y + H - frame - $3))
}

# Lets pending painting finish before a screenshot.
tessel_settle() { sleep "${1:-1}"; }

# tessel_screenshot NAME: the whole screen to $TESSEL_ARTIFACTS/NAME.png; prints the path.
tessel_screenshot() {
  local png="$TESSEL_ARTIFACTS/$1.png"
  import -window root "$png"
  echo "$png"
}

# tessel_pixel PNG X Y: prints "R,G,B" in 0..255.
tessel_pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r+0.5)],%[fx:int(255*p{$2,$3}.g+0.5)],%[fx:int(255*p{$2,$3}.b+0.5)]" info:
}

# tessel_expect_pixel PNG X Y R,G,B WHAT: fails unless the pixel has that colour.
tessel_expect_pixel() {
  local got
  got=$(tessel_pixel "$1" "$2" "$3")
  [ "$got" = "$4" ] || tessel_fail "$5: pixel ($2,$3) is $got, expected $4 (see $1)"
}

# tessel_dark_pixels PNG X Y W H: how many pixels of the rectangle are near black.
tessel_dark_pixels() {
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -colorspace Gray -threshold 25% -negate \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}

# tessel_click X Y: a left click at screen coordinates.
tessel_click() {
  xdotool mousemove "$1" "$2" click 1
}

# tessel_reg_query KEY [VALUE]: the registry as the package left it.
tessel_reg_query() {
  if [ $# -ge 2 ]; then wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r'; else wine reg query "$1" 2>/dev/null | tr -d '\r'; fi
}

# tessel_desktop: the user's desktop folder; Wine links it to a host folder,
# outside drive C:'s own tree.
tessel_desktop() {
  local d
  d=$(find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -name Desktop ! -path '*/Public/*' | head -1)
  [ -n "$d" ] || tessel_fail "no Desktop folder in the prefix"
  echo "$d"
}

# tessel_files_state OUT: the files and folders of drive C: and of the
# desktop ("PATH TYPE" lines, sorted), without the places Wine itself churns.
tessel_files_state() {
  local desktop
  desktop=$(tessel_desktop)
  {
    (cd "$WINEPREFIX/drive_c" && find . \( -path ./windows/temp -o -path './users/*/Temp' -o -path './users/*/AppData/Local/Temp' \
        -o -path ./windows/logs -o -name '*.log' -path './windows/*' \) -prune -o -printf '%p %y\n')
    (cd "$desktop" && find -L . -mindepth 1 -maxdepth 1 -printf 'desktop/%P %y\n')
  } | LC_ALL=C sort >"$1"
}

# tessel_reg_value KEY [VALUE]: the data of a REG_SZ value, or of the default value.
tessel_reg_value() {
  local out
  if [ $# -ge 2 ]; then out=$(tessel_reg_query "$1" "$2"); else out=$(wine reg query "$1" /ve 2>/dev/null | tr -d '\r'); fi
  printf '%s\n' "$out" | sed -n 's/^ *[^ ].*    REG_SZ    //p' | head -1
}

# tessel_expect_value KEY DATA [VALUE]: fails unless the value (default: the
# key's default value) holds exactly DATA.
tessel_expect_value() {
  local got
  got=$(tessel_reg_value "$1" ${3:+"$3"})
  [ "$got" = "$2" ] || tessel_fail "$1 ${3:-(default)} is \"$got\", expected \"$2\""
}

# --- clean-up -------------------------------------------------------------

# Ends the processes this test started (and what they started), by id.
# tessel_hold_program: builds $TESSEL_WORK/hold.exe. "hold.exe FILE MARKER
# [share-delete]" holds FILE open for reading (sharing reading, and deleting
# with a third argument), writes MARKER once it has it, and waits to be ended
# (five minutes at most).
tessel_hold_program() {
  cat >"$TESSEL_WORK/hold.c" <<'EOF_C'
#include <windows.h>
int main(int argc, char** argv) {
  DWORD share = FILE_SHARE_READ | (argc > 3 ? FILE_SHARE_DELETE : 0);
  HANDLE h = CreateFileA(argv[1], GENERIC_READ, share, 0, OPEN_EXISTING, 0, 0);
  if (h == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(CreateFileA(argv[2], GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0));
  Sleep(300000);
  return 0;
}
EOF_C
  i686-w64-mingw32-gcc -Os -s -o "$TESSEL_WORK/hold.exe" "$TESSEL_WORK/hold.c" || tessel_fail "cannot build hold.exe"
}

tessel_cleanup() {
  local pid kids
  for pid in "${tessel_pids[@]}"; do
    kids=$(pgrep -P "$pid" 2>/dev/null || true)
    kill -KILL "$pid" $kids 2>/dev/null || true
  done
  tessel_pids=()
}
tessel_exit() {
  tessel_cleanup
  if [ -n "$tessel_xvfb_pid" ]; then kill "$tessel_xvfb_pid" 2>/dev/null || true; fi
}
trap tessel_exit EXIT

tessel_display
tessel_prefix
