#!/usr/bin/env bash
# Tries the certificate renewal without a card and without the certification authority: a SoftHSM2 token holds
# a signature (DS) and an authentication (CNS) key pair with certificates of a demo PKI, and qoca-fake-ra (the
# tests' fake registration service) renews them over HTTPS on 127.0.0.1. Everything lives in a temporary home
# and XDG tree: the machine hive pins the fake's TLS certificate and names a default self-service account, the
# user's hive points the service addresses and the device settings at the fake and the token.
#
#   scripts/demo.sh [--lar] [--workdir DIR]
#       starts qoca (under xvfb-run when there is no display) and prints the PIN; --lar starts it in
#       registration-office mode. Everything started is stopped when qoca closes, and the demo ends with qoca's
#       exit status; the temporary tree is removed, or kept in DIR (DIR/demo.env as below).
#   scripts/demo.sh --unattended [--lar] --workdir DIR
#       the same set-up in DIR (kept), then the device selection and the renewal run headless through the main
#       window's state with a scripted user interface (qoca-demo-driver); DIR/demo.env describes the token, the
#       CA and the log. Exits 0 only when the renewal completed.
#
# QOCA_BUILD_DIR names a build folder whose programs are used as they are (the test run does so); without it the
# programs are built in build/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/lib/software_token.sh"

usage() {
    echo "usage: scripts/demo.sh [--lar] [--workdir DIR] | scripts/demo.sh --unattended [--lar] --workdir DIR" >&2
    exit 2
}

unattended=false
lar=false
workdir=""
while [ $# -gt 0 ]; do
    case "$1" in
    --unattended) unattended=true ;;
    --lar) lar=true ;;
    --workdir)
        [ $# -ge 2 ] || usage
        workdir="$2"
        shift
        ;;
    *) usage ;;
    esac
    shift
done
if $unattended && [ -z "$workdir" ]; then usage; fi

if [ -n "${QOCA_BUILD_DIR:-}" ]; then
    build="$(cd "$QOCA_BUILD_DIR" && pwd)"
else
    build="$root/build"
    "$root/scripts/install-deps.sh"
    cmake -S "$root" -B "$build" -G Ninja -DQOCA_BUILD_TESTS=ON >/dev/null
    cmake --build "$build" --target qoca qoca-fake-ra qoca-demo-driver
fi
qoca="$build/src/qoca"
fake_ra="$build/tests/qoca-fake-ra"
driver="$build/tests/qoca-demo-driver"
for program in "$qoca" "$fake_ra" "$driver"; do
    [ -x "$program" ] || { echo "demo: $program is missing (build the tests)" >&2; exit 1; }
done

if [ -n "$workdir" ]; then
    mkdir -p "$workdir"
    work="$(cd "$workdir" && pwd)"
    if [ -n "$(ls -A "$work")" ]; then
        echo "demo: $work is not empty; give a new or empty folder" >&2
        exit 2
    fi
else
    work="$(mktemp -d)"
fi

fake_pid=""
cleanup() {
    if [ -n "$fake_pid" ]; then
        kill -TERM "$fake_pid" 2>/dev/null || true
        wait "$fake_pid" 2>/dev/null || true
        fake_pid=""
    fi
    if [ -z "$workdir" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT

use_temp_environment "$work"
module="$(softhsm_module)"
token_label="Demo"
so_pin=87654321
user_pin=12345678
account_user="demo"
account_key="$(openssl rand -hex 16)"
log_file="$work/qoca.log"

# The registration service first: its PKI (made in the work folder) issues the token's first certificates too.
# It prints PORT=, TLS_SHA1= and CA_FILE= once it serves; the pipe is read until then.
mkfifo "$work/fake-ra.out"
"$fake_ra" --pki-dir "$work/pki" --port 0 --user "$account_user" --password "$account_key" \
    >"$work/fake-ra.out" 2>"$work/fake-ra.log" &
fake_pid=$!
exec 3<"$work/fake-ra.out"
port="" tls_sha1="" root_ca=""
while [ -z "$port" ] || [ -z "$tls_sha1" ] || [ -z "$root_ca" ]; do
    if ! IFS= read -r line <&3; then
        echo "demo: qoca-fake-ra did not start:" >&2
        cat "$work/fake-ra.log" >&2
        exit 1
    fi
    case "$line" in
    PORT=*) port="${line#PORT=}" ;;
    TLS_SHA1=*) tls_sha1="${line#TLS_SHA1=}" ;;
    CA_FILE=*) root_ca="${line#CA_FILE=}" ;;
    esac
done
# The CAs the fake issues under: its issuing CA and the root above it.
ca_file="$work/ca.pem"
cat "$work/pki/issuing-ca.pem" "$root_ca" >"$ca_file"

# The token: DS and CNS key pairs with the ids and labels a renewal writes, and certificates that expire soon.
software_token_init "$work/softhsm" "$token_label" "$so_pin" "$user_pin"
initial_sha1=()
issue_and_write() { # PURPOSE ID_HEX BITS SUBJECT KEY_USAGE
    local purpose="$1" id="$2" bits="$3" subject="$4" usage="$5"
    local base="$work/pki/demo-$purpose"
    openssl req -new -newkey "rsa:$bits" -nodes -keyout "$base-key.pem" -out "$base.csr" -subj "$subject" \
        2>/dev/null
    printf 'keyUsage = critical, %s\nbasicConstraints = CA:FALSE\n' "$usage" >"$base.ext"
    openssl x509 -req -in "$base.csr" -CA "$work/pki/issuing-ca.pem" -CAkey "$work/pki/issuing-ca-key.pem" \
        -set_serial "0x$(openssl rand -hex 8)" -days 20 -sha256 -extfile "$base.ext" -out "$base.pem" 2>/dev/null
    software_token_write "$module" "$token_label" "$user_pin" "$base.pem" "$base-key.pem" "$id" \
        "$purpose User Certificate" "$purpose User Private key" "$purpose User Public key"
    # Upper-case hexadecimal without separators, as the program writes thumbprints.
    initial_sha1+=("$(openssl x509 -in "$base.pem" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')")
}
issue_and_write DS "$(printf DS | od -An -tx1 | tr -d ' \n')" 2048 "/CN=Mario Rossi/SN=Rossi/GN=Mario" \
    nonRepudiation
issue_and_write CNS "$(printf CNS0 | od -An -tx1 | tr -d ' \n')" 1024 "/CN=RSSMRA80A01H501U/SN=Rossi/GN=Mario" \
    "digitalSignature, keyEncipherment"

# The machine hive: the pin of the fake's TLS certificate, its CA as a trusted one, the default account.
write_hive "$XDG_CONFIG_DIRS/orvanta/registry/HKEY_LOCAL_MACHINE.reg" <<REG
[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Quillora\\Installation]
"ServicePin1"="$tls_sha1"
"TrustedCaFile"="$root_ca"
"DefaultSelfServiceUser"="$account_user"
"DefaultSelfServiceKey"="$account_key"

REG

# The user's hive: SoftHSM2 as the middleware, both service addresses at the fake, one log for qoca and the
# driver.
user_hive="$XDG_CONFIG_HOME/orvanta/registry/HKEY_CURRENT_USER.reg"
{
    middleware_hive_key "$module"
    printf '[HKEY_CURRENT_USER\\Software\\Orvanta\\Quillora\\Url]\n'
    printf '"DeviceManagerSelf"="https://127.0.0.1:%s/RAWS/SelfServices/services/"\n' "$port"
    printf '"DeviceManager"="https://127.0.0.1:%s/RAWS/RAOEnrollServices/"\n\n' "$port"
    for program in qoca qoca-demo-driver; do
        printf '[HKEY_CURRENT_USER\\Software\\Orvanta\\Quillora\\%s]\n"LogFilename"="%s"\n\n' "$program" "$log_file"
    done
} | write_hive "$user_hive"
chmod 600 "$user_hive"

cat >"$work/demo.env" <<ENV
SOFTHSM2_CONF=$SOFTHSM2_CONF
PKCS11_MODULE=$module
TOKEN_LABEL=$token_label
USER_PIN=$user_pin
CA_FILE=$ca_file
INITIAL_CERT_SHA1="${initial_sha1[*]}"
LOG_FILE=$log_file
ACCOUNT_USER=$account_user
ACCOUNT_KEY=$account_key
ENV

reader="$(software_token_reader "$module" "$token_label")"
if $unattended; then
    driver_arguments=(--reader "$reader")
    if $lar; then driver_arguments+=(--lar); fi
    status=0
    QOCA_DEMO_PIN="$user_pin" QOCA_DEMO_USER="$account_user" QOCA_DEMO_PASSWORD="$account_key" \
        "$driver" "${driver_arguments[@]}" || status=$?
    exit "$status"
fi

qoca_arguments=()
if $lar; then qoca_arguments+=(-LAR); fi
echo "demo: the token \"$token_label\" is offered as \"$reader\"; its PIN is $user_pin"
if $lar; then
    echo "demo: \"Dati di accesso al servizio\": user $account_user, password $account_key"
else
    echo "demo: tick both clauses and press \"Avanti >\""
fi
echo "demo: press \"Selezione dispositivo\", then \"Rinnovo certificati\"; the program log is $log_file"
status=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    xvfb-run -a "$qoca" "${qoca_arguments[@]}" || status=$?
else
    "$qoca" "${qoca_arguments[@]}" || status=$?
fi
exit "$status"
