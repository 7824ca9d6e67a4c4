#!/usr/bin/env bash
# Installs, builds and runs every test:
#  1. the normal build, every test as the invoking user;
#  2. run as root, every test again as an unprivileged user (nobody), so that nothing passes
#     only because root may read and write any file; an ordinary user skips this pass;
#  3. the engine's tests under AddressSanitizer and UBSan, any finding fatal;
#  4. a Release build (as the benchmarks are built) with warnings as errors.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

BUILD_DIR=$top/build bash "$top/scripts/build.sh"
(cd "$top/build" && ctest --output-on-failure -j"$jobs")

if [ "$(id -u)" -eq 0 ]; then
  user=nobody
  group=$(id -gn "$user")
  as_user() { setpriv --reuid="$user" --regid="$group" --clear-groups "$@"; }
  # The sources and the build must be readable by that user: folders above the tree get
  # only the right to pass through, and only when they lack it.
  if ! as_user test -r "$top/build/CTestTestfile.cmake"; then
    dir=$top
    while [ "$dir" != / ]; do
      dir=$(dirname "$dir")
      as_user test -x "$dir" || chmod o+x "$dir"
    done
    as_user test -r "$top/build/CTestTestfile.cmake" || chmod -R o+rX "$top"
  fi
  # What the tests and ctest write: the test home, ctest's log folder, the discovered lists.
  chown -R "$user:$group" "$top/build/test-home" "$top/build/Testing"
  chown "$user:$group" "$top"/build/tests/*_tests.cmake "$top/build/tests"
  home=$(mktemp -d)
  chown "$user:$group" "$home"
  echo "Running every test again as $user"
  status=0
  (cd "$top/build" && as_user env HOME="$home" USER="$user" LOGNAME="$user" \
     ctest --output-on-failure -j"$jobs") || status=$?
  rm -rf "$home"
  chown -R "$(id -u):$(id -g)" "$top/build/test-home" "$top/build/Testing" "$top/build/tests"
  [ "$status" -eq 0 ]
fi

BUILD_DIR=$top/build-asan bash "$top/scripts/build.sh" -DPLOTDESK_ASAN=ON -DPLOTDESK_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
(cd "$top/build-asan" && ctest --output-on-failure -j"$jobs")

BUILD_DIR=$top/build-release bash "$top/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release -DPLOTDESK_WERROR=ON
