#!/usr/bin/env bash
# Installs, builds and starts plotdesk. Arguments go to the program. Only the program is
# built, not the tests and benchmarks.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$top/build BUILD_TARGET=plotdesk bash "$top/scripts/build.sh"
exec "$top/build/src/mainwin/plotdesk" "$@"
