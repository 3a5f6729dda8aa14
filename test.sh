#!/usr/bin/env bash
# Builds qoca and every test in build/ and runs the whole suite; exits non-zero on any failure.
# With --one-process it then also runs each test program once as one process, its tests shuffled
# (tests/tools/one_process_runs.cmake), while the test pcscd still runs.
set -euo pipefail
cd "$(dirname "$0")"
one_process=false
case "${1:-}" in
"") ;;
--one-process) one_process=true ;;
*)
    echo "usage: $0 [--one-process]" >&2
    exit 2
    ;;
esac
./scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DQOCA_BUILD_TESTS=ON
cmake --build build -j "$jobs"

# The PC/SC tests need pcscd with the test's virtual readers. When no pcscd answers, start one for the run and
# stop it by its pid at the end, whatever happens in between.
pcscd_pid=""
stop_pcscd() {
    if [ -n "$pcscd_pid" ]; then
        kill "$pcscd_pid" 2>/dev/null || true
        wait "$pcscd_pid" 2>/dev/null || true
        pcscd_pid=""
    fi
}
trap stop_pcscd EXIT
if ! build/tests/qoca_pcsc_probe; then
    pcscd_program=$(command -v pcscd || echo /usr/sbin/pcscd)
    "$pcscd_program" -f -c "$PWD/tests/support/pcsc/reader.conf.d" >build/pcscd.log 2>&1 &
    pcscd_pid=$!
    if build/tests/qoca_pcsc_probe "qoca Virtual Reader 00 00"; then
        export QOCA_REQUIRE_PCSC=1
    else
        echo "test.sh: the test pcscd did not start (see build/pcscd.log); the PC/SC tests will skip" >&2
        stop_pcscd
    fi
fi

cd build
status=0
ctest --output-on-failure -j "$jobs" --timeout 300 || status=$?
if $one_process; then
    cmake -P ../tests/tools/one_process_runs.cmake || status=1
fi
exit "$status"
