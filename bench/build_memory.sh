#!/usr/bin/env bash
# Peak memory and time of `tessel build` for one big file: 50 MB of generated
# text-like bytes and a 2 GB sparse file (zeros; it takes no disk). The writer
# reads big files a piece at a time, so the peak should not grow with the file.
#   bench/build_memory.sh [TESSEL] [STUB]     (default: the build tree's)
# Prints one Markdown table row per file; bench/build_memory.md keeps the latest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSEL_BUILD:-$root/build}
tool=${1:-$build/tools/tessel/tessel}
stub=${2:-$build/stub/tessel-stub.exe}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/text" <<'PY'
import os, random, sys
os.makedirs(sys.argv[1])
rng = random.Random(50)
words = [b"alpha ", b"beta ", b"gamma\r\n", b"delta ", b"tessel ", b"package ", b"\x00\x01", b"zz "]
with open(os.path.join(sys.argv[1], "text.bin"), "wb") as f:
    left = 50 * 1000 * 1000
    while left > 0:
        chunk = b"".join(rng.choice(words) for _ in range(100000))[:left]
        f.write(chunk)
        left -= len(chunk)
PY
mkdir -p "$work/sparse"
truncate -s 2G "$work/sparse/sparse.bin"

echo "| file | bytes | package bytes | peak RSS | wall time |"
echo "|---|---|---|---|---|"
for kind in text sparse; do
  printf '[install]\nfolder = "Bench"\n[files]\nsource = "%s"\n' "$kind" >"$work/$kind.toml"
  /usr/bin/time -f '%M %e' -o "$work/time.txt" "$tool" build "$work/$kind.toml" -o "$work/$kind.exe" --stub "$stub" --quiet >/dev/null
  read -r kb seconds <"$work/time.txt"
  bytes=$(stat -c %s "$work/$kind"/*)
  echo "| $kind | $bytes | $(stat -c %s "$work/$kind.exe") | $((kb / 1024)) MiB | ${seconds} s |"
done
echo
echo "$(nproc) cores; $(date -u +%Y-%m-%d)"
