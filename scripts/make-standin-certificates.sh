#!/usr/bin/env bash
# Makes the stand-in certificates of resources/certificates/ once. The certification authority's own
# certificates are not ours to ship: an installation replaces these files with the real ones before building.
# The keys are thrown away, so the stand-ins can sign nothing; they are never used as TLS anchors.
set -euo pipefail

target="${1:-$(dirname "$0")/../resources/certificates}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

make_certificate() { # name subject
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/$1.key" -sha256 -days 7300 \
        -subj "$2" -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -outform DER -out "$target/$1.der" 2>/dev/null
}

make_certificate CA_CERT "/O=Quillora Stand-in/CN=Stand-in CA"
make_certificate CAPKI_CERT "/O=Quillora Stand-in/CN=Stand-in PKI CA"
make_certificate CAPKI_CERT_TEST "/O=Quillora Stand-in/CN=Stand-in PKI CA Test"
make_certificate BRS_ISSUER_CERT_TEST "/O=Quillora Stand-in/CN=Stand-in Issuer Test"
make_certificate FIRMA_QUALIFICATA_TEST_CERT "/O=Quillora Stand-in/CN=Stand-in Qualified Signature Test"
