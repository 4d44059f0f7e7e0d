#!/usr/bin/env bash
# Installs what is missing, builds the game and its data, and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"

build="$root/build"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_SANITIZE=OFF -DZK_TESTS=OFF -DZK_BENCHMARKS=OFF
cmake --build "$build" -j "$(nproc)"

# The game runs in its data tree; its switches pass through (see README.md, "How to play").
cd "$build/data"
exec "$build/game/program/corvane2" "$@"
