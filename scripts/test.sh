#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"

build="$root/build-test"
jobs=$(nproc)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DZK_SANITIZE=ON -DZK_TESTS=ON -DZK_BENCHMARKS=ON
cmake --build "$build" -j "$jobs"
cd "$build"
log="$build/Testing/last-run.txt"
mkdir -p "$build/Testing"
set +e
ctest --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
if [ "$status" -eq 0 ]; then exit 0; fi
# LeakSanitizer's own tracer thread now and then crashes while it stops a busy process's threads
# ("Tracer caught signal 11"); that is the checker failing, not a verdict on our code. Only then
# are the failed tests run once more, alone, and their second run decides.
if grep -q "LeakSanitizer has encountered a fatal error" "$log"; then
  echo "The leak checker itself crashed in this run; running the failed tests once more."
  ctest --output-on-failure --rerun-failed
else
  exit "$status"
fi
