#!/usr/bin/env bash
# Times the README's test command (scripts/test.sh) on a fresh clone of this repository's HEAD,
# pinned to the first <cores> processors the caller may use, and prints the whole time, the
# build's and the tests' share, and the twenty slowest CTest entries.
#
#   benchmarks/suite-time.sh <cores> [<clone dir>]
#
# The clone dir must not exist yet (default: a new folder under /tmp); it is kept afterwards, its
# build-test/Testing holds CTest's log. A fresh machine has no compiler cache: the build runs
# without ccache unless ZK_BENCH_CCACHE=1 is set. The figure is the command's, failures included:
# the script exits with the test command's status.
set -euo pipefail
if [ $# -lt 1 ] || ! [[ $1 =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 <cores> [<clone dir>]" >&2
  exit 2
fi
cores=$1
repo=$(cd "$(dirname "$0")/.." && pwd)
dir=${2:-$(mktemp -d /tmp/zk-suite-time.XXXXXX)/clone}
if [ -e "$dir" ]; then
  echo "$dir exists: give a new folder" >&2
  exit 2
fi

# The first <cores> processors of those this shell may run on ("0-3,8,10-11" as taskset lists them).
allowed=$(taskset -cp $$ | sed 's/.*: //')
ids=()
IFS=, read -ra parts <<<"$allowed"
for part in "${parts[@]}"; do
  if [[ $part == *-* ]]; then
    for ((i = ${part%-*}; i <= ${part#*-}; i++)); do ids+=("$i"); done
  else
    ids+=("$part")
  fi
done
if [ "${#ids[@]}" -lt "$cores" ]; then
  echo "only ${#ids[@]} processors are allowed here ($allowed)" >&2
  exit 2
fi
cpus=$(IFS=,; echo "${ids[*]:0:$cores}")

git clone --quiet --no-local "$repo" "$dir"
git -C "$dir" checkout --quiet "$(git -C "$repo" rev-parse HEAD)"
echo "Clone of $(git -C "$dir" rev-parse --short HEAD) in $dir, on processors $cpus"

if [ "${ZK_BENCH_CCACHE:-0}" != 1 ]; then export CCACHE_DISABLE=1; fi
log="$dir/suite-time.log"
start=$(date +%s)
set +e
taskset -c "$cpus" bash "$dir/scripts/test.sh" >"$log" 2>&1
status=$?
set -e
end=$(date +%s)

testing="$dir/build-test/Testing"
# CTest's summary line gives the tests' own wall time; the rest is installing and building.
tests_s=$(sed -n 's/^Total Test time (real) = *\([0-9.]*\) sec.*/\1/p' "$log" | head -n1)
total=$((end - start))
printf 'Whole command: %d min %02d s (exit status %d)\n' $((total / 60)) $((total % 60)) "$status"
if [ -n "$tests_s" ]; then
  awk -v t="$tests_s" -v all="$total" 'BEGIN { printf "Tests: %.0f s; installing and building: %.0f s\n", t, all - t }'
fi
grep -E '^[0-9]+% tests passed' "$log" || true
grep -E '^\s+[0-9]+ - .* \((Failed|Timeout|Not Run|SEGFAULT|Subprocess aborted|Exception)\)' "$log" || true

# The slowest twenty, from the lines CTest printed as each test ended
# ("  12/456 Test  #34: app.Foo ....   Passed   12.34 sec").
echo "Slowest twenty entries:"
grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$log" |
  sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec.*$/\2 \1/' |
  sort -rn | head -n 20 | awk '{ printf "  %8.1f s  %s\n", $1, $2 }'
echo "Log: $log"
exit "$status"
