#!/usr/bin/env bash
# Fails on any include that points up the layers, or between two folders of
# one layer, and on a folder the list below does not place.
#
#   include_layers.sh [ROOT]
#
# LAYERS is the order, lowest first; the folders on one line are peers. A
# file may include its own folder's headers and those of the layers below
# its own. SIDES sit beside the layer they build on (FOLDER:BASE): they see
# what BASE sees, and only their own files and the wiring (from `stub` up)
# include them, so nothing in the core reaches a backend or the writer.
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2

LAYERS='
platform
package
run
tail
installer uninstaller viewer
app
stub tools/tessel tools/stub_pack
tests/support
tests/unit tests/wine tests/crc_kernel fuzz bench
'
SIDES='platform/sim:platform platform/win32:platform package/writer:package'
WIRING=stub

declare -A rank side
n=0
while read -r line; do
  [ -n "$line" ] || continue
  for folder in $line; do rank[$folder]=$n; done
  n=$((n + 1))
done <<<"$LAYERS"
for pair in $SIDES; do
  rank[${pair%%:*}]=${rank[${pair#*:}]}
  side[${pair%%:*}]=1
done

# The folder a file belongs to: its path without src/ and the file name.
folder_of() {
  local d=${1%/*}
  echo "${d#src/}"
}

failed=0
while IFS= read -r file; do
  from=$(folder_of "$file")
  if [ -z "${rank[$from]+x}" ]; then
    echo "$file: folder $from is not in the layer list (tests/include_layers.sh)"
    failed=1
    continue
  fi
  while IFS= read -r name; do
    # Found the way the compiler looks: beside the file, then in the include
    # folders the builds give (src/, tests/, tools/tessel/).
    target=
    for base in "${file%/*}" src tests tools/tessel; do
      if [ -f "$base/$name" ]; then
        target=$base/$name
        break
      fi
    done
    [ -n "$target" ] || continue  # generated or from outside the tree
    to=$(folder_of "$target")
    [ "$to" = "$from" ] && continue
    why=
    if [ -z "${rank[$to]+x}" ]; then
      why="folder $to is not in the layer list"
    elif [ -n "${side[$to]:-}" ]; then
      [ -z "${side[$from]:-}" ] && [ "${rank[$from]}" -ge "${rank[$WIRING]}" ] || why="$to is included only by the wiring"
    elif [ "${rank[$to]}" -gt "${rank[$from]}" ] || { [ -z "${side[$from]:-}" ] && [ "${rank[$to]}" = "${rank[$from]}" ]; }; then
      why="$from may not include $to (same layer or above)"
    fi
    if [ -n "$why" ]; then
      echo "$file: #include \"$name\": $why"
      failed=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find src stub tools tests fuzz bench -type f \( -name "*.h" -o -name "*.cpp" \) | sort)

[ "$failed" = 0 ] && echo "includes point down"
exit "$failed"
