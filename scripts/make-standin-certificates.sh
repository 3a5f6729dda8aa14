#!/usr/bin/env bash
# Makes the stand-in certificates of resources/certificates/ once. The certification authority's own
# certificates are not ours to ship: an installation replaces these files with the real ones before building.
# The keys are thrown away, so the stand-ins can sign nothing; they are never used as TLS anchors.
set -euo pipefail

target="${1:-$(dirname "$0")/../resources/certificates}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Serials of 8 bytes, as the certification authority's own (the PDF-signer serials of the installation are
# 16 hexadecimal digits): a first byte from 0x10 to 0x7F keeps the number positive and 8 bytes long.
make_certificate() { # name subject
    local serial
    serial="$(printf '%02X' $((0x10 + RANDOM % 0x70)))$(openssl rand -hex 7)"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/$1.key" -sha256 -days 7300 -set_serial "0x$serial" \
        -subj "$2" -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -outform DER -out "$target/$1.der" 2>/dev/null
}

make_certificate CA_CERT "/O=Quillora Stand-in/CN=Stand-in CA"
make_certificate CAPKI_CERT "/O=Quillora Stand-in/CN=Stand-in PKI CA"
make_certificate CAPKI_CERT_TEST "/O=Quillora Stand-in/CN=Stand-in PKI CA Test"
make_certificate BRS_ISSUER_CERT_TEST "/O=Quillora Stand-in/CN=Stand-in Issuer Test"
make_certificate FIRMA_QUALIFICATA_TEST_CERT "/O=Quillora Stand-in/CN=Stand-in Qualified Signature Test"
