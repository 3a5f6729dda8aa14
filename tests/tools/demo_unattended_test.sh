#!/usr/bin/env bash
# Runs `scripts/demo.sh --unattended` in self-service and in registration-office mode with the programs of this
# build, then reads the demo's token through PKCS#11 itself and checks what the run left there and in the log.
# Usage: demo_unattended_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir="$1"
export QOCA_BUILD_DIR="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=renewed_token_checks.sh
. "$source_dir/tests/tools/renewed_token_checks.sh"

fail() {
    echo "FAIL ($mode): $*" >&2
    exit 1
}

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
    read -r -a initial <<<"$INITIAL_CERT_SHA1"
    [ "$(listed before)" = "$(printf '%s\n' "${initial[@]}" | sort | tr '\n' ' ')" ] ||
        fail "the selection listed [$(listed before)], not the certificates written at set-up"
    check_renewed_token "$scratch"
    # The page lists exactly the renewed certificates.
    [ "$(listed after)" = "$(printf '%s\n' "${renewed[@]}" | sort | tr '\n' ' ')" ] ||
        fail "the page listed [$(listed after)] after the renewal, the token holds [${renewed[*]}]"

    check_renewal_log
done
echo "demo_unattended: both modes passed"
