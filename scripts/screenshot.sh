#!/usr/bin/env bash
# Runs plotdesk's real start-up in a temporary home on a virtual X server (Qt's xcb platform),
# saves the screen as a PNG for the developers to look at, and fails when the main frame does
# not cover the screen. Usage: scripts/screenshot.sh [PNG]; the build folder is $BUILD_DIR
# (default build/), where the test program is built first.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
out=$(realpath -m "${1:-$build/screenshot.png}")
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" -j4 --target test_mainwin
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/home" "$home/tmp" "$home/runtime"
chmod 700 "$home/runtime"
env HOME="$home/home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp" \
  QT_QPA_PLATFORM=xcb PLOTDESK_SCREENSHOT="$out" \
  xvfb-run -a -s "-screen 0 1280x800x24" \
  "$build/tests/test_mainwin" --gtest_also_run_disabled_tests \
  --gtest_filter=Screenshot.DISABLED_FrameCoversTheScreen
echo "screenshot: $out"
