#!/usr/bin/env bash
# The installer at 96, 144 and 192 DPI (the prefix's LogPixels): the main
# window's client area, the setup panel and the accept check box grow by the
# ratio to the pixel, every text grows with its font and still ends inside its
# control, and the background's title and copyright line grow too, the
# copyright still on the screen. With TESSEL_REFERENCE_STUB naming an older
# stub, the screen at 96 DPI must be that stub's, pixel for pixel.
#
# A screen of its own, large enough for the window at 192 DPI (1326 x 906
# client pixels); Wine's desktop process is restarted on it, and again after.
unset DISPLAY
TESSEL_SCREEN=2560x1600x24
source "$(dirname "$0")/lib.sh"

set_dpi() { wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }
restart_wine() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -p300 </dev/null >/dev/null 2>&1 || true
}
# The other tests expect 96 DPI and their own display.
trap 'set_dpi 96; tessel_exit; wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
restart_wine

title="Tessel DPI Check"
recipe() {
  cat <<EOF_MANIFEST
[window]
title = "$title"
copyright = "Copyright line of the DPI check"
red = 0
green = 0
blue = 128
[install]
folder = 'C:\\dpi-test\\'
[[file]]
path = "a.txt"
text = "dpi test\r\n"
EOF_MANIFEST
}
pkg=$(recipe | tessel_package dpi)

# shoot PACKAGE NAME: runs the package and takes a screenshot; sets MAIN to
# the main window's outer rectangle "X Y W H" and SHOT to the picture.
shoot() {
  local id
  MAIN=""
  tessel_start "$1"
  for id in $(tessel_window "$title" 90 2); do  # a restarted server starts its desktop first
    tessel_geometry "$id"
    [ "$W" -ge 2560 ] || MAIN="$X $Y $W $H"
  done
  [ -n "$MAIN" ] || tessel_fail "no main window"
  tessel_settle 1
  SHOT=$(tessel_screenshot "$2")
  tessel_cleanup
}

# measure DPI PNG X Y W H: the sizes the checks compare, one "name value..."
# line each, in screen pixels; fails on what can be judged at one DPI alone.
measure() {
  python3 - "$@" <<'PY'
import subprocess, sys
dpi, png = int(sys.argv[1]), sys.argv[2]
wx, wy, ww, wh = map(int, sys.argv[3:7])
raw = subprocess.run(["convert", png, "ppm:-"], check=True, capture_output=True).stdout
head = raw.split(b"\n", 3)
sw, sh = map(int, head[1].split())
data = head[3]
def scale(v): return (v * dpi + 48) // 96

def px(x, y): return data[3 * (y * sw + x):3 * (y * sw + x) + 3]
def bbox(colour, x0, y0, x1, y1):
    """Smallest rectangle [x0, x1) x [y0, y1) holding every pixel of the colour."""
    c = bytes(colour)
    found = None
    for y in range(max(y0, 0), min(y1, sh)):
        row = data[3 * (y * sw + x0):3 * (y * sw + x1)]
        i = row.find(c)
        while i >= 0 and i % 3: i = row.find(c, i + 1)
        if i < 0: continue
        j = row.rfind(c)
        while j % 3: j = row.rfind(c, 0, j + 2)
        l, r = x0 + i // 3, x0 + j // 3 + 1
        found = [l, y, r, y + 1] if not found else [min(found[0], l), found[1], max(found[2], r), y + 1]
    return found
def light(x0, y0, x1, y1):
    """The same for the pixels at least half covered by a white text on the dark blue."""
    found = None
    for y in range(max(y0, 0), min(y1, sh)):
        row = data[3 * (y * sw + x0) + 1:3 * (y * sw + x1):3]  # green
        xs = [i for i, g in enumerate(row) if g >= 128]
        if not xs: continue
        l, r = x0 + xs[0], x0 + xs[-1] + 1
        found = [l, y, r, y + 1] if not found else [min(found[0], l), found[1], max(found[2], r), y + 1]
    return found
def fail(what):
    print("FAIL " + what)
    sys.exit(0)
LIME, BLACK, RED, FUCHSIA = (0, 255, 0), (0, 0, 0), (255, 0, 0), (255, 0, 255)

# The info label and the setup panel are lime inside a one-pixel edge, from
# the client area's top left to its bottom right.
lime = bbox(LIME, wx, wy, wx + ww, wy + wh)
if not lime: fail("no lime in the main window")
cx, cy = lime[0] - 1, lime[1] - 1
cw, ch = lime[2] - lime[0] + 2, lime[3] - lime[1] + 2
print("client", cw, ch)
# The panel: the lime run up from the client area's bottom, left of every control.
y = lime[3] - 1
while px(cx + 3, y - 1) == bytes(LIME): y -= 1
panel = y - 1
print("panel", ch - (panel - cy))
accept = bbox(BLACK, cx, panel, cx + scale(330), panel + scale(30))
if not accept: fail("no accept check box")
print("accept", accept[0] - cx, accept[1] - panel, accept[2] - accept[0], accept[3] - accept[1])
text = bbox(RED, *accept)
if not text: fail("no text in the accept check box")
# A cut text ends at the control's edge; a whole one leaves black after it.
if text[2] > accept[2] - 3 or text[1] <= accept[1] or text[3] >= accept[3]:
    fail("the accept check box's text touches its edge: %s in %s" % (text, accept))
print("accept-text", text[2] - text[0], text[3] - text[1])
skip = bbox(FUCHSIA, cx, panel + scale(55), cx + scale(141), panel + scale(90))
if not skip: fail("no skip-CRC text")
print("skip-text", skip[2] - skip[0], skip[3] - skip[1])
good = bbox(RED, cx + scale(455), panel + scale(60), cx + cw, panel + scale(100))
if not good: fail("no CRC-good text")
print("crc-good-text", good[2] - good[0], good[3] - good[1])
info = bbox(RED, cx, cy, cx + cw, cy + scale(23))
if not info: fail("no info label text")
if info[2] >= cx + cw - 2: fail("the info label's text runs to its edge")
print("info-text", info[2] - info[0], info[3] - info[1])
# The background's texts, white, above and below the main window.
big = light(0, scale(24), sw - scale(100), wy)
if not big: fail("no background title")
print("title-text", big[3] - big[1])
small = light(0, wy + wh, sw, sh)
if not small: fail("no copyright line")
if small[3] >= sh - 1: fail("the copyright line runs off the screen")
print("copyright-text", small[3] - small[1])
PY
}

scale() { echo $((($1 * dpi + 48) / 96)); }  # as the stub rounds
declare -A at96
for dpi in 96 144 192; do
  set_dpi "$dpi"
  shoot "$pkg" "dpi-$dpi"
  shot=$SHOT
  [ "$dpi" -eq 96 ] && shot96=$SHOT
  # shellcheck disable=SC2086
  out=$(measure "$dpi" "$shot" $MAIN)
  case $out in *FAIL*) tessel_fail "$dpi DPI: ${out##*FAIL } (see $shot)" ;; esac
  while read -r name a b c d; do
    case $name in
      client) want="$(scale 663) $(scale 453)"; got="$a $b" ;;
      panel) want=$(scale 147); got=$a ;;
      accept) want="$(scale 29) $(scale 5) $(scale 233) $(scale 22)"; got="$a $b $c $d" ;;
      *-text)
        # Texts grow with their fonts, within 15 % of the ratio (small
        # sizes are hinted: the copyright line is 13, 18 and 23 rows high).
        if [ "$dpi" -eq 96 ]; then at96[$name]="$a $b"; continue; fi
        read -r w96 h96 <<<"${at96[$name]}"
        for pair in "$a $w96" "${b:-} ${h96:-}"; do
          read -r v v96 <<<"$pair"
          [ -n "$v" ] || continue
          [ $((v * 9600)) -ge $((v96 * dpi * 85)) ] && [ $((v * 9600)) -le $((v96 * dpi * 115)) ] ||
            tessel_fail "$dpi DPI: $name is $a x ${b:-} against $w96 x ${h96:-} at 96 DPI (see $shot)"
        done
        continue ;;
    esac
    [ "$got" = "$want" ] || tessel_fail "$dpi DPI: $name is $got, expected $want (see $shot)"
  done <<<"$out"
  tessel_log "$dpi DPI: $(tr '\n' ';' <<<"$out")"
done

# --- the view layout at 192 DPI: the viewer bar is the bottom strip --------
# The main window is maximized, its client area the screen's bottom rows.
tessel_start "$pkg" /v
for _ in $(seq 100); do
  for id in $(tessel_windows "$title"); do
    tessel_geometry "$id"
    [ "$W" -ge 2560 ] && break 2
  done
  sleep 0.2
done
[ "$W" -ge 2560 ] || tessel_fail "no maximized main window in view mode"
tessel_settle 1
shot=$(tessel_screenshot dpi-192-view)
tessel_cleanup
# Between its raised edges, one colour from the bottom row up.
rows=$(convert "$shot" -crop 1x200+2540+1400 +repage -depth 8 txt:- | tac |
  awk -F'[ ,:()]+' 'NR == 2 { face = $3 "," $4 "," $5 } NR >= 2 { if ($3 "," $4 "," $5 != face) exit; n++ } END { print n }')
[ "$rows" -eq $(($(scale 31) - 2)) ] || tessel_fail "192 DPI: the viewer bar has $rows rows inside its edges, expected $(($(scale 31) - 2)) (see $shot)"
tessel_log "192 DPI: the viewer bar is $(scale 31) rows high"

# --- 96 DPI against an older stub --------------------------------------------
if [ -n "${TESSEL_REFERENCE_STUB:-}" ]; then
  set_dpi 96
  reference=$(recipe | TESSEL_STUB=$TESSEL_REFERENCE_STUB tessel_package dpi-reference)
  shoot "$reference" dpi-96-reference
  differ=$(compare -metric AE "$shot96" "$SHOT" null: 2>&1 || true)
  [ "$differ" = "0" ] || tessel_fail "at 96 DPI $differ pixels differ from $TESSEL_REFERENCE_STUB (see $shot96, $SHOT)"
  tessel_log "96 DPI: the screen is the reference stub's, pixel for pixel"
fi
tessel_log "PASS"
