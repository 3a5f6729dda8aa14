#!/usr/bin/env bash
# Builds qoca when needed and starts it, passing every argument on (for example: ./run.sh -LAR).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DQOCA_BUILD_TESTS=ON >/dev/null
cmake --build build --target qoca
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run.sh: no display found; on a machine without one run: xvfb-run ./run.sh $*" >&2
    exit 1
fi
exec ./build/src/qoca "$@"
