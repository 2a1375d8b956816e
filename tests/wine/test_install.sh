#!/usr/bin/env bash
# A silent install under Wine: a package of a few hundred files in nested
# folders, installed with "/a" and "/log=..." into C:\Program Files\...; every
# installed file must be the source's bytes, and the /log= file must hold
# exactly the lines the install run writes. A second "/a" run over the
# untouched folder logs the skip line for every file and rewrites none.
source "$(dirname "$0")/lib.sh"

drive_c="$WINEPREFIX/drive_c"
app_win='C:\Program Files\Tessel Install Test\'
app="$drive_c/Program Files/Tessel Install Test"
log_win='C:\tessel-install-test.log'
log="$drive_c/tessel-install-test.log"

# Left from an earlier run of this test, which may have stopped half-way.
rm -rf "$app" "$log"

# --- the package ----------------------------------------------------------

# 320 files, up to four folders deep, of sizes from 0 bytes to a few hundred
# KiB, text and binary; names with blanks, dots and upper case.
payload="$TESSEL_WORK/install/payload"
mkdir -p "$payload"
python3 - "$payload" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(20261222)
folders = [""]
for a in ["bin", "Data Files", "docs"]:
    folders.append(a)
    for b in ["x86", "en.US", "deep"]:
        folders.append(os.path.join(a, b))
        folders.append(os.path.join(a, b, "level3", "level4"))
words = [b"install ", b"folder ", b"file ", b"the ", b"\r\n", b"Tessel "]
for i in range(320):
    folder = rng.choice(folders)
    os.makedirs(os.path.join(root, folder), exist_ok=True)
    name = rng.choice(["file%03d.dat", "Read Me %03d.txt", "lib.%03d.DLL", "x%03d"]) % i
    kind = i % 4
    if kind == 0:
        data = b""
    elif kind == 1:
        data = b"".join(rng.choice(words) for _ in range(rng.randrange(1, 40000)))
    elif kind == 2:
        data = bytes(rng.getrandbits(8) for _ in range(rng.randrange(1, 3000)))
    else:
        data = os.urandom(rng.randrange(1, 300000))
    with open(os.path.join(root, folder, name), "wb") as f:
        f.write(data)
PY
count=$(find "$payload" -type f | wc -l)
[ "$count" -ge 300 ] || tessel_fail "the payload has only $count files"

pkg=$(tessel_package install <<EOF
[window]
title = "Tessel Install Test"

[install]
folder = '$app_win'
check_crc = true

[files]
source = "payload"
EOF
)

# The packaged paths in file-table order, as the package itself lists them.
"$TESSEL_CLI" inspect --json "$pkg" >"$TESSEL_WORK/inspect.json" || tessel_fail "tessel inspect"
python3 - "$TESSEL_WORK/inspect.json" >"$TESSEL_WORK/paths.txt" <<'PY'
import json, sys
for f in json.load(open(sys.argv[1]))["files"]:
    print(f["path"])
PY
[ "$(wc -l <"$TESSEL_WORK/paths.txt")" -eq "$count" ] || tessel_fail "the package does not list every file"

# expected_log FILE LINE-SUFFIX: the log of an "/a" run with one line pair
# (or one line) per file, CR LF ends, the heading left out.
expected_log() {
  python3 - "$TESSEL_WORK/paths.txt" "$app_win" "$count" "$2" >"$1" <<'PY'
import sys
paths, folder, count, mode = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
out = ["total %s files to extract..." % count]
for p in open(paths, encoding="utf-8").read().splitlines():
    if mode == "new":
        out += [folder + p + " is new created", folder + p + " extracted,crc is correctly"]
    else:
        out += [folder + p + " crc is same with the install app included,skip extract"]
out += ["create uninstall app"]
out += [folder + "uninstall.exe" + (" created" if mode == "new" else " crc is same,skip write")]
sys.stdout.buffer.write("".join(l + "\r\n" for l in out).encode("utf-8"))
PY
}

# check_log EXPECTED: the /log= file is the heading line and then exactly EXPECTED.
check_log() {
  [ -f "$log" ] || tessel_fail "no log file at $log_win"
  local heading
  heading=$(head -n 1 "$log")
  case "$heading" in
    "install logs by tessel installer -15.0"[0-9]*" "[0-9]*$'\r') ;;
    *) tessel_fail "unexpected heading: $heading" ;;
  esac
  tail -n +2 "$log" >"$TESSEL_WORK/log-body.txt"
  if ! cmp -s "$1" "$TESSEL_WORK/log-body.txt"; then
    diff <(tr -d '\r' <"$1") <(tr -d '\r' <"$TESSEL_WORK/log-body.txt") | head -20 >&2
    tessel_fail "the log differs from the expected lines ($1)"
  fi
}

# state FILE: every installed file with its size and modification time.
state() {
  (cd "$app" && find . -type f ! -name uninstall.exe -printf '%p %s %T@\n' | LC_ALL=C sort) >"$1"
}

# --- first install --------------------------------------------------------

tessel_run 300 "$pkg" /a "/log=$log_win" || tessel_fail "the install ended with $?"
[ -f "$app/uninstall.exe" ] || tessel_fail "no uninstall.exe in $app"
diff -r -x uninstall.exe "$payload" "$app" >"$TESSEL_WORK/bytes.diff" ||
  { head -20 "$TESSEL_WORK/bytes.diff" >&2; tessel_fail "the installed files differ from the source"; }
expected_log "$TESSEL_WORK/expected-first.txt" new
check_log "$TESSEL_WORK/expected-first.txt"
state "$TESSEL_WORK/state-first.txt"

# --- second install over the untouched folder -----------------------------

sleep 1  # a rewrite would show in the modification times
rm -f "$log"
tessel_run 300 "$pkg" /a "/log=$log_win" || tessel_fail "the second install ended with $?"
expected_log "$TESSEL_WORK/expected-second.txt" skip
check_log "$TESSEL_WORK/expected-second.txt"
state "$TESSEL_WORK/state-second.txt"
cmp -s "$TESSEL_WORK/state-first.txt" "$TESSEL_WORK/state-second.txt" ||
  { diff "$TESSEL_WORK/state-first.txt" "$TESSEL_WORK/state-second.txt" | head >&2; tessel_fail "the second run rewrote files"; }

# The simulated platform must tell the package's author the same story.
"$TESSEL_CLI" simulate "$pkg" --root "$TESSEL_WORK/sim-c" -- /a '/log=C:\sim.log' >"$TESSEL_WORK/simulate.txt" ||
  tessel_fail "tessel simulate"
cmp -s <(tail -n +2 "$TESSEL_WORK/sim-c/sim.log") "$TESSEL_WORK/expected-first.txt" ||
  tessel_fail "tessel simulate logs another install than the real one"

rm -rf "$app" "$log"
tessel_log "PASS"
