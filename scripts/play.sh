#!/usr/bin/env bash
# Installs what is missing, builds the game and its data, and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"

build="$root/build"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_SANITIZE=OFF -DZK_TESTS=OFF -DZK_BENCHMARKS=OFF
cmake --build "$build" -j "$(nproc)"

game="$build/game/app/corvane2"
if [ ! -x "$game" ]; then
  echo "Corvane II: the engine builds, but the game program is not part of this build yet."
  exit 0
fi
cd "$build/data"
exec "$game" "$@"
