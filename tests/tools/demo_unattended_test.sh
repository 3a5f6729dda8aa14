#!/usr/bin/env bash
# Runs `scripts/demo.sh --unattended` in self-service and in registration-office mode with the programs of this
# build, then reads the demo's token through PKCS#11 itself and checks what the run left there and in the log.
# Usage: demo_unattended_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir="$1"
export QOCA_BUILD_DIR="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL ($mode): $*" >&2
    exit 1
}

# The SHA-1 of the token's certificate with that CKA_ID (hexadecimal), upper case; empty when there is none.
token_certificate_sha1() {
    local id="$1" der="$scratch/read.der"
    rm -f "$der"
    pkcs11-tool --module "$PKCS11_MODULE" --token-label "$TOKEN_LABEL" --login --pin "$USER_PIN" \
        --read-object --type cert --id "$id" -o "$der" >/dev/null 2>&1 || true
    [ -s "$der" ] && openssl x509 -inform DER -in "$der" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g'
}

for mode in self-service lar; do
    work="$scratch/$mode"
    arguments=(--unattended --workdir "$work")
    if [ "$mode" = lar ]; then arguments+=(--lar); fi
    "$source_dir/scripts/demo.sh" "${arguments[@]}" >"$scratch/$mode.out" 2>&1 ||
        { cat "$scratch/$mode.out" >&2; fail "the demo ended with $?"; }
    cat "$scratch/$mode.out"

    # shellcheck disable=SC1091
    . "$work/demo.env"
    export SOFTHSM2_CONF
    for name in PKCS11_MODULE TOKEN_LABEL USER_PIN CA_FILE INITIAL_CERT_SHA1 LOG_FILE; do
        [ -n "${!name:-}" ] || fail "demo.env lacks $name"
    done
    [ -f "$CA_FILE" ] || fail "no CA file $CA_FILE"

    # The token holds the DS and CNS certificates written at set-up, and the page listed exactly those.
    read -r -a initial <<<"$INITIAL_CERT_SHA1"
    [ "${#initial[@]}" -eq 2 ] || fail "INITIAL_CERT_SHA1 names ${#initial[@]} certificates"
    on_token=("$(token_certificate_sha1 4453)" "$(token_certificate_sha1 434e5330)")
    [ "${on_token[*]}" = "${initial[*]}" ] || fail "the token holds ${on_token[*]}, not ${initial[*]}"
    listed="$(awk -F '\t' 'NF == 3 { print $3 }' "$scratch/$mode.out" | sort | tr '\n' ' ')"
    expected="$(printf '%s\n' "${initial[@]}" | sort | tr '\n' ' ')"
    [ "$listed" = "$expected" ] || fail "the page listed [$listed], not [$expected]"
    grep -q "Device code : " "$LOG_FILE" || fail "the log $LOG_FILE has no device code line"
    if grep -q "$USER_PIN" "$LOG_FILE"; then fail "the PIN is in the log"; fi
done
echo "demo_unattended: both modes passed"
