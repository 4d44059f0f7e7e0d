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

# The first <cores> processors of those this shell may run on.
allowed=$(taskset -cp $$ | sed 's/.*: //')
cpus=$(python3 - "$allowed" "$cores" <<'EOF'
import sys
spec, n = sys.argv[1], int(sys.argv[2])
ids = []
for part in spec.split(','):
    if '-' in part:
        a, b = part.split('-')
        ids.extend(range(int(a), int(b) + 1))
    else:
        ids.append(int(part))
if len(ids) < n:
    sys.exit(f"only {len(ids)} processors are allowed here ({spec})")
print(','.join(str(i) for i in ids[:n]))
EOF
)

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
  printf 'Tests: %.0f s; installing and building: %.0f s\n' "$tests_s" "$(echo "$total - $tests_s" | bc -l)"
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
