#!/usr/bin/env bash
# Installs, builds and runs every test: the normal build, then the engine's
# corruption tests again under AddressSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$top/build bash "$top/scripts/build.sh"
(cd "$top/build" && ctest --output-on-failure -j"$(nproc)")
BUILD_DIR=$top/build-asan bash "$top/scripts/build.sh" -DPLOTDESK_ASAN=ON -DPLOTDESK_BENCH=OFF -DPLOTDESK_GUI=OFF -DCMAKE_BUILD_TYPE=Debug
(cd "$top/build-asan" && ctest --output-on-failure -j"$(nproc)" -L xbase)
