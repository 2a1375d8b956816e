#!/usr/bin/env bash
# A package signed with `tessel sign` (a certificate made here by openssl):
# osslsigncode verifies it; under Wine it passes its own CRC check with
# stop-on-mismatch set, installs, and writes the very uninstall.exe its
# unsigned form writes; one changed byte before the certificate table makes
# it end by itself, before any window.
source "$(dirname "$0")/lib.sh"

command -v osslsigncode >/dev/null || tessel_fail "osslsigncode is not installed"
drive_c="$WINEPREFIX/drive_c"
app="$drive_c/tessel-sign-test"
rm -rf "$app"

pkg=$(tessel_package sign <<'EOF_MANIFEST'
[window]
title = "Tessel Sign Test"
copyright = "sign test"
[install]
folder = 'C:\tessel-sign-test\'
app_name = "TesselSignTest"
check_crc = true
stop_on_bad_crc = true
[[file]]
path = "a.txt"
text = "signed and sealed\r\n"
[[file]]
path = 'sub\b.bin'
text = "\u0001\u0002\u0003"
[desktop]
name = "Tessel Sign Test"
target = "a.txt"
EOF_MANIFEST
)

keys="$TESSEL_WORK/keys"
mkdir -p "$keys"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tessel Wine Test" \
  -addext extendedKeyUsage=codeSigning -keyout "$keys/key.pem" -out "$keys/cert.pem" >/dev/null 2>&1 ||
  tessel_fail "openssl could not make a certificate"
signed="$TESSEL_WORK/sign-signed.exe"
"$TESSEL_CLI" sign "$pkg" --cert "$keys/cert.pem" --key "$keys/key.pem" -o "$signed" >&2 || tessel_fail "tessel sign"
osslsigncode verify -CAfile "$keys/cert.pem" -in "$signed" >"$TESSEL_WORK/verify.txt" 2>&1 ||
  { cat "$TESSEL_WORK/verify.txt" >&2; tessel_fail "osslsigncode verify"; }
tessel_log "osslsigncode verifies the signature"

# The PKCS#12 password comes from the environment or standard input, never
# from tessel's own command line.
openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -out "$keys/cert.p12" \
  -passout pass:wine-s3cret >/dev/null 2>&1 || tessel_fail "openssl could not make a PKCS#12 file"
TESSEL_TEST_PASS=wine-s3cret "$TESSEL_CLI" sign "$pkg" --pkcs12 "$keys/cert.p12" --pass-env TESSEL_TEST_PASS \
  -o "$TESSEL_WORK/sign-env.exe" >&2 || tessel_fail "tessel sign --pass-env"
echo wine-s3cret | "$TESSEL_CLI" sign "$pkg" --pkcs12 "$keys/cert.p12" --pass-stdin \
  -o "$TESSEL_WORK/sign-stdin.exe" >&2 || tessel_fail "tessel sign --pass-stdin"
rc=0
"$TESSEL_CLI" sign "$pkg" --pkcs12 "$keys/cert.p12" --pass wine-s3cret -o "$TESSEL_WORK/sign-arg.exe" \
  2>"$TESSEL_WORK/sign-arg.txt" || rc=$?
[ "$rc" -eq 64 ] && [ ! -e "$TESSEL_WORK/sign-arg.exe" ] || tessel_fail "tessel sign --pass ended with $rc"
grep -q -- "--pass-env" "$TESSEL_WORK/sign-arg.txt" || tessel_fail "the refused --pass does not say what to give"
tessel_log "the password comes from --pass-env or --pass-stdin; --pass is refused"

# The unsigned package's uninstaller, to compare with.
tessel_run 60 "$pkg" /a || tessel_fail "the unsigned install ended with $?"
cp "$app/uninstall.exe" "$TESSEL_WORK/unsigned-uninstall.exe"
rm -rf "$app"

# With the check on and stop-on-mismatch set, a window means the check passed.
tessel_start "$signed"
tessel_window "Tessel Sign Test" 30 >/dev/null
tessel_settle
tessel_screenshot sign-started >/dev/null
tessel_cleanup
tessel_log "the signed package passes its CRC check"

tessel_run 60 "$signed" /a || tessel_fail "the signed install ended with $?"
[ "$(cat "$app/a.txt")" = $'signed and sealed\r' ] || tessel_fail "a.txt is not what was packed"
cmp "$app/uninstall.exe" "$TESSEL_WORK/unsigned-uninstall.exe" ||
  tessel_fail "the signed package wrote another uninstall.exe than the unsigned one"
tessel_log "the signed package installs; its uninstall.exe is the unsigned package's, byte for byte"

# The uninstaller is a valid unsigned program: it runs and removes the install.
tessel_run 60 "$app/uninstall.exe" /u || true
[ ! -e "$app/a.txt" ] || tessel_fail "the uninstaller left a.txt"

# One changed byte before the certificate table.
table=$("$TESSEL_CLI" inspect --json "$signed" | python3 -c 'import json,sys; print(json.load(sys.stdin)["signature"]["certificate_table"])')
for offset in 100 $((table - 1)); do
  bad="$TESSEL_WORK/sign-bad-$offset.exe"
  cp "$signed" "$bad"
  old=$(od -An -tu1 -j "$offset" -N1 "$bad" | tr -d ' ')
  tessel_set_byte "$bad" "$offset" $(((old + 1) % 256))
  tessel_run 20 "$bad" || true
  [ -z "$(tessel_windows "Tessel Sign Test")" ] || tessel_fail "a window appeared with byte $offset changed"
done
tessel_log "a byte changed before the certificate table fails the check: the process ends by itself"
