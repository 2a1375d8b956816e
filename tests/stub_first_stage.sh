#!/usr/bin/env bash
# The stub's first stage (libtessel-boot.a) runs before the second stage is
# expanded, so it may take from outside itself only what is in place by
# then: imports (the loader fills the import table), the archives' code that
# stub.ld stores with it (C runtime thunks, compiler helpers), the stage
# table, and TesselMain, the one call into the second stage, made once it
# is expanded.
set -euo pipefail
dir=$1
nm=i686-w64-mingw32-nm
lib=$dir/libtessel-boot.a
[ -f "$lib" ] || { echo "no $lib"; exit 1; }
symbols() { "$nm" "$@" 2>/dev/null | awk 'NF >= 2 {print $NF}' | sort -u; }
own=$(symbols --defined-only "$lib")
archives=$(for a in /usr/i686-w64-mingw32/lib/libmsvcrt.a "$(i686-w64-mingw32-gcc -print-libgcc-file-name)"; do
  symbols --defined-only "$a"; done | sort -u)
bad=$(symbols -u "$lib" | grep -v -e '^__imp_' -e '^_TesselMain$' -e '^_tessel_stub_stages$' |
  comm -23 - <(printf '%s\n' "$own") | comm -23 - <(printf '%s\n' "$archives") || true)
if [ -n "$bad" ]; then
  echo "the first stage takes these from the second stage, which is not expanded yet:"
  echo "$bad"
  exit 1
fi
echo "the first stage takes only imports, archive code and TesselMain"
