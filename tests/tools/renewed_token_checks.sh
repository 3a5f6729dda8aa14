# Checks of the demo's token and log after a renewal, sourced by the tests that run scripts/demo.sh. They read
# the variables of the demo's demo.env (SOFTHSM2_CONF exported) and call the caller's `fail MESSAGE` on a fault.

# Reads the token's object of that type and CKA_ID (hexadecimal) into a DER file; an empty file when there is none.
read_token_object() {
    local type="$1" id="$2" der="$3"
    : >"$der"
    pkcs11-tool --module "$PKCS11_MODULE" --token-label "$TOKEN_LABEL" --login --pin "$USER_PIN" \
        --read-object --type "$type" --id "$id" -o "$der" >/dev/null 2>&1 || true
}

sha1_of() { openssl x509 -inform DER -in "$1" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g'; }

# The token, read through PKCS#11: a new DS and CNS certificate, each issued under the fake's CAs and carrying the
# public key of the token's key pair with its id. Sets `renewed` to their SHA-1s. check_renewed_token SCRATCH_DIR
check_renewed_token() {
    local scratch="$1" id sha1 initial
    for name in PKCS11_MODULE TOKEN_LABEL USER_PIN CA_FILE INITIAL_CERT_SHA1 LOG_FILE; do
        [ -n "${!name:-}" ] || fail "demo.env lacks $name"
    done
    [ -f "$CA_FILE" ] || fail "no CA file $CA_FILE"
    read -r -a initial <<<"$INITIAL_CERT_SHA1"
    [ "${#initial[@]}" -eq 2 ] || fail "INITIAL_CERT_SHA1 names ${#initial[@]} certificates"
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
}

# The log tells the renewal and holds neither the PIN nor the account's key.
check_renewal_log() {
    grep -q "Processo completamento con successo" "$LOG_FILE" || fail "the log $LOG_FILE does not tell the renewal"
    [ -n "${ACCOUNT_KEY:-}" ] || fail "demo.env lacks ACCOUNT_KEY"
    for secret in "$USER_PIN" "$ACCOUNT_KEY"; do
        if grep -q "$secret" "$LOG_FILE"; then fail "a secret is in the log"; fi
    done
}
