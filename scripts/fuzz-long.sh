#!/usr/bin/env bash
# Long fuzz runs, for a reviewer who wants to repeat one: every fuzz target of a test build runs
# for the given time, seeded with the generated data tree's files of its format. The suite keeps
# its own short bounded runs (ctest -R fuzz).
#
# usage: scripts/fuzz-long.sh [seconds per target] [build dir] [parallel runs] [name filter]
#   defaults: 600 seconds, build-test, 2 at a time, every target
#   FUZZ_OUT     where each target keeps its corpus, findings and log (default <build>/fuzz-long);
#                the corpus is kept, so a second run goes on from where the first stopped
#   FUZZ_MAX_LEN the largest input tried (default 1 MiB; the world map seed is cut to it)
#   FUZZ_FORK    1 (default): each target fuzzes in a child process that libFuzzer restarts after
#                a finding, so a run goes on for its whole time and gathers every finding;
#                0: one process that stops at the first finding
#
# Each target runs in a temporary folder of its own: the sky-file and placement targets write
# scratch files into the folder they are started in. Exit status 1 when any target found
# something (its crash-, leak-, timeout- or oom- files are listed).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
build=$(cd "${2:-$root/build-test}" && pwd)
jobs=${3:-2}
filter=${4:-.}
out=${FUZZ_OUT:-$build/fuzz-long}
maxLen=${FUZZ_MAX_LEN:-1048576}
fork=${FUZZ_FORK:-1}
data=$build/data
mkdir -p "$out"

# name<TAB>executable, from the suite's own fuzz tests.
targets=$(cd "$build" && ctest --show-only=json-v1 -R '\.fuzz\.' | python3 -c '
import json, os, sys
for t in json.load(sys.stdin)["tests"]:
    name = t["name"].split(".fuzz.", 1)[1]
    exe = next(c for c in t["command"] if os.path.basename(c) == name)
    print(name + "\t" + exe)
' | grep -E -- "$filter" || true)
if [ -z "$targets" ]; then
    echo "no fuzz targets in $build (configured with ZK_TESTS and a clang test build?)" >&2
    exit 2
fi

# The data tree's files a target reads, as find -iname patterns; none for inputs that are not files.
seedPatterns() {
    case "$1" in
    ogg_*) echo '*.ogg' ;;
    wav_*) echo '*.wav' ;;
    *ArchiveReader* | *MissionFile*) echo '*.ypm' ;;
    *LanguageReader*) echo '*.zkl' ;;
    zkt_*) echo '*.zkt' ;;
    zkm_*) echo '*.zkm' ;;
    *ShipType*) echo '*.yps' ;;
    *FighterType*) echo '*.ypf' ;;
    *DefencePlacement*) echo '*.gtf' ;;
    *SkyFile*) echo '*.sky' ;;
    *WorldMap*) echo '*.nqw' ;;
    *Movie*) echo '*.avi' ;;
    *) ;;
    esac
}

runOne() {
    local name=$1 exe=$2
    local dir=$out/$name
    mkdir -p "$dir/corpus" "$dir/seeds"
    rm -f "$dir/seeds"/*
    local pattern
    for pattern in $(seedPatterns "$name"); do
        [ -d "$data" ] && find "$data" -type f -iname "$pattern" -exec cp --backup=numbered -t "$dir/seeds" {} +
    done
    local work
    work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-$name.XXXXXX")
    local keepGoing=()
    [ "$fork" = 1 ] && keepGoing=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
    (
        cd "$work"
        env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null \
            ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0 \
            LSAN_OPTIONS="suppressions=$root/cmake/lsan.supp:print_suppressions=0" \
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            nice "$exe" -max_total_time="$seconds" -max_len="$maxLen" -rss_limit_mb=2048 -timeout=30 \
            -print_final_stats=1 "${keepGoing[@]}" -artifact_prefix="$dir/" "$dir/corpus" "$dir/seeds"
    ) >"$dir/log" 2>&1 || true
    rm -rf "$work"
    local runs seeds found
    # The final statistics of one process, or the last progress line of a forking run.
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' | tail -1)
    [ -n "$runs" ] || runs=$(grep -oE '^#[0-9]+:? ' "$dir/log" | tr -dc '0-9\n' | tail -1)
    seeds=$(find "$dir/seeds" -type f | wc -l)
    found=$(find "$dir" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
        -o -name 'oom-*' \) | wc -l)
    printf '%-28s %10s runs in %ss (%s/s), %3s seeds, %s findings\n' "$name" "${runs:-?}" "$seconds" \
        "$(( ${runs:-0} / (seconds > 0 ? seconds : 1) ))" "$seeds" "$found" | tee "$dir/summary"
}

export -f runOne seedPatterns
export root out data seconds maxLen fork
echo "$targets" | xargs -P "$jobs" -L 1 bash -c 'runOne "$0" "$1"'

echo
status=0
while IFS=$'\t' read -r name exe; do
    for f in "$out/$name"/crash-* "$out/$name"/leak-* "$out/$name"/timeout-* "$out/$name"/oom-*; do
        [ -e "$f" ] || continue
        echo "finding: $f"
        status=1
    done
done <<<"$targets"
exit $status
