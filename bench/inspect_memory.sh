#!/usr/bin/env bash
# Peak memory and time of `tessel inspect` on a package of a million entries
# (bench/many_entries.cpp), in its four forms. The dump is printed as it is
# made, so the peak should not grow with the entries: the file table's text
# is the one thing of their size it holds.
#   bench/inspect_memory.sh [TESSEL] [COUNT]     (default: the build tree's, 1000000)
# Prints one Markdown table row per form; bench/inspect_memory.md keeps the latest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSEL_BUILD:-$root/build}
tool=${1:-$build/tools/tessel/tessel}
count=${2:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/tessel-bench-many-entries" "$work/many.exe" "$count"
bytes=$(stat -c %s "$work/many.exe")
echo "| form | entries | package bytes | output bytes | peak RSS | wall time |"
echo "|---|---|---|---|---|---|"
for form in "" "--verify" "--json" "--json --verify"; do
  # Exit 1 is expected under --verify: most entries have no block at all.
  /usr/bin/time -f "%M %e" -o "$work/time" "$tool" inspect $form "$work/many.exe" >"$work/out" || true
  read -r kb secs < <(tail -n 1 "$work/time")
  printf '| inspect %s | %s | %s | %s | %d MB | %s s |\n' "${form:-(text)}" "$count" "$bytes" \
    "$(stat -c %s "$work/out")" $((kb / 1024)) "$secs"
done
