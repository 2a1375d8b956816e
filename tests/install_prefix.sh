#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: the tool lands in bin/, the stub in
# share/tessel/, and the installed tool finds that stub by itself, also after
# the prefix moves; without it the tool falls back to the build tree's stub,
# and --stub overrides both.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/prefix"
tool=$work/prefix/bin/tessel
stub=$work/prefix/share/tessel/tessel-stub.exe
[ -x "$tool" ] || fail "no bin/tessel"
[ -f "$stub" ] || fail "no share/tessel/tessel-stub.exe"

# Marks the installed stub, so its packages tell which stub they carry.
printf 'INSTALLED' | dd of="$stub" bs=1 seek=64 conv=notrunc status=none
size=$(stat -c %s "$stub")
"$tool" --version >"$work/version.txt"
grep -qx "tessel [0-9]*\.[0-9]*\.[0-9]*" <(head -n 1 "$work/version.txt") || fail "no version line: $(cat "$work/version.txt")"
grep -qxF "stub: $stub ($size bytes)" "$work/version.txt" || fail "--version names another stub: $(cat "$work/version.txt")"

cat >"$work/m.toml" <<'TOML'
[install]
folder = 'Prefix Test'
[[file]]
path = "a.txt"
text = "a"
TOML
carries() { [ "$(dd if="$1" bs=1 skip=64 count=9 status=none)" = "$2" ]; }
(cd "$work" && "$tool" build m.toml -o installed.exe >/dev/null) || fail "build with the installed stub"
carries "$work/installed.exe" INSTALLED || fail "the package does not carry the installed stub"

# --stub wins over the installed one. (Same file names: the version
# resource names the output.)
mkdir -p "$work/given" "$work/tree"
"$tool" build "$work/m.toml" -o "$work/given/setup.exe" --stub "$build/stub/tessel-stub.exe" >/dev/null
carries "$work/given/setup.exe" INSTALLED && fail "--stub was not used"

# Without the installed stub, the build tree's.
rm "$stub"
"$tool" --version | grep -qxF "stub: $build/stub/tessel-stub.exe ($(stat -c %s "$build/stub/tessel-stub.exe") bytes)" ||
  fail "no fall-back to the build tree: $("$tool" --version)"
"$tool" build "$work/m.toml" -o "$work/tree/setup.exe" >/dev/null
cmp -s "$work/given/setup.exe" "$work/tree/setup.exe" || fail "the build tree's stub was not used"
echo "PASS"
