#!/usr/bin/env bash
# Installs, builds and starts plotdesk. Arguments go to the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$top/build bash "$top/scripts/build.sh"
exec "$top/build/src/mainwin/plotdesk" "$@"
