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

# Reads the token's object of that type and CKA_ID (hexadecimal) into a DER file; an empty file when there is none.
read_token_object() {
    local type="$1" id="$2" der="$3"
    : >"$der"
    pkcs11-tool --module "$PKCS11_MODULE" --token-label "$TOKEN_LABEL" --login --pin "$USER_PIN" \
        --read-object --type "$type" --id "$id" -o "$der" >/dev/null 2>&1 || true
}

sha1_of() { openssl x509 -inform DER -in "$1" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g'; }

# The SHA-1s of the page's rows that the driver printed with that mark, sorted, space-separated.
listed() { awk -F '\t' -v when="$1" '$1 == when && NF == 4 { print $4 }' "$output" | sort | tr '\n' ' '; }

for mode in self-service lar; do
    work="$scratch/$mode"
    arguments=(--unattended --workdir "$work")
    if [ "$mode" = lar ]; then arguments+=(--lar); fi
    output="$scratch/$mode.out"
    status=0
    "$source_dir/scripts/demo.sh" "${arguments[@]}" >"$output" 2>&1 || status=$?
    cat "$output"
    [ "$status" -eq 0 ] || fail "the demo ended with $status"

    # shellcheck disable=SC1091
    . "$work/demo.env"
    export SOFTHSM2_CONF
    for name in PKCS11_MODULE TOKEN_LABEL USER_PIN CA_FILE INITIAL_CERT_SHA1 LOG_FILE; do
        [ -n "${!name:-}" ] || fail "demo.env lacks $name"
    done
    [ -f "$CA_FILE" ] || fail "no CA file $CA_FILE"

    read -r -a initial <<<"$INITIAL_CERT_SHA1"
    [ "${#initial[@]}" -eq 2 ] || fail "INITIAL_CERT_SHA1 names ${#initial[@]} certificates"
    [ "$(listed before)" = "$(printf '%s\n' "${initial[@]}" | sort | tr '\n' ' ')" ] ||
        fail "the selection listed [$(listed before)], not the certificates written at set-up"

    # The token, read through PKCS#11: a new DS and CNS certificate, each issued under the fake's CAs and
    # carrying the public key of the token's key pair with its id; the page lists exactly them.
    renewed=()
    for id in 4453 434e5330; do # "DS", "CNS0"
        read_token_object cert "$id" "$scratch/cert.der"
        [ -s "$scratch/cert.der" ] || fail "no certificate with the id $id"
        sha1="$(sha1_of "$scratch/cert.der")"
        case " ${initial[*]} " in *" $sha1 "*) fail "the certificate with the id $id was not renewed" ;; esac
        renewed+=("$sha1")
        openssl x509 -inform DER -in "$scratch/cert.der" -out "$scratch/cert.pem"
        openssl verify -CAfile "$CA_FILE" "$scratch/cert.pem" >/dev/null || fail "the $id certificate does not verify"
        read_token_object pubkey "$id" "$scratch/public.der"
        [ -s "$scratch/public.der" ] || fail "no public key with the id $id"
        cmp -s <(openssl x509 -in "$scratch/cert.pem" -noout -pubkey | openssl pkey -pubin -outform DER) \
            <(openssl pkey -pubin -inform DER -in "$scratch/public.der" -outform DER) ||
            fail "the $id certificate does not carry the token's public key"
    done
    [ "$(listed after)" = "$(printf '%s\n' "${renewed[@]}" | sort | tr '\n' ' ')" ] ||
        fail "the page listed [$(listed after)] after the renewal, the token holds [${renewed[*]}]"

    # The log tells the renewal and holds neither the PIN nor the account's key.
    grep -q "Processo completamento con successo" "$LOG_FILE" || fail "the log $LOG_FILE does not tell the renewal"
    account_key="$(sed -n 's/^"DefaultSelfServiceKey"="\(.*\)"$/\1/p' "$work/etc/orvanta/registry/HKEY_LOCAL_MACHINE.reg")"
    [ -n "$account_key" ] || fail "no default account in the machine hive"
    for secret in "$USER_PIN" "$account_key"; do
        if grep -q "$secret" "$LOG_FILE"; then fail "a secret is in the log"; fi
    done
done
echo "demo_unattended: both modes passed"
