#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#
#   scripts/fuzz.sh [SECONDS]    each target for SECONDS (default 20), all targets side by side
#
# The corpus of a target lives in fuzz-corpus/<target>/ and grows from run to run; it is seeded
# from the real-shaped replies in tests/data and from the inputs kept in
# tests/data/fuzz-regressions/<target>/. A crash or a broken invariant stops the script with the
# input left in fuzz-corpus/<target>-crashes/: once the fault is fixed, keep that input in
# tests/data/fuzz-regressions/<target>/, where tests/reliability/tst_fuzzregressions replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
    echo "usage: scripts/fuzz.sh [SECONDS]" >&2
    exit 2
fi
jobs=$(nproc)
build=build-fuzz
data=tests/data
regressions=$data/fuzz-regressions

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DBRIMVALE_FUZZ=ON -DBRIMVALE_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target fuzzers

targets=()
for src in fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$src" .cpp)")
done

reply_prefix() { printf '\377\377\377\377\001print\n'; }

# Seeds, written afresh each run; what the fuzzer found before stays beside them.
seed() { # target name: the bytes on stdin
    mkdir -p "fuzz-corpus/$1"
    cat >"fuzz-corpus/$1/seed-$2"
}

seed_datagram() {
    local f
    for f in "$data"/status-*.txt; do
        { printf '\000'; reply_prefix; cat "$f"; } | seed fuzz_datagram "$(basename "$f" .txt)"
    done
    for f in "$data"/getstatus-*.txt; do
        { printf '\001\377\377\377\377'; cat "$f"; } | seed fuzz_datagram "$(basename "$f" .txt)"
    done
    # The output about to reach its bound, so the reply empties it first.
    { printf '\002'; reply_prefix; cat "$data/status-typical.txt"; } | seed fuzz_datagram bound
    # A reply cut in the middle of a row.
    { printf '\000'; reply_prefix; head -c 300 "$data/status-typical.txt"; } | seed fuzz_datagram cut
}

seed_scans() {
    # Eight setting bytes (all rules on), then scans separated by a line of "~~~"; each scan
    # begins with a byte: the low bit picks "getStatus", the rest is seconds that pass before it.
    local header='\377\377\003\002\144\001\001\000'
    { printf "$header"; printf '\000'; cat "$data/status-typical.txt"; printf '\n~~~\n\051'
      cat "$data/getstatus-typical.txt"; printf '\n~~~\n\050'; cat "$data/status-zombie.txt"; } | seed fuzz_scans typical
    { printf "$header"; printf '\000'; cat "$data/status-duplicate.txt"; printf '\n~~~\n\177'
      cat "$data/getstatus-duplicate.txt"; printf '\n~~~\n\176'; cat "$data/status-duplicate.txt"; } | seed fuzz_scans duplicate
    { printf "$header"; printf '\000'; cat "$data/status-typical.txt"; printf '\n~~~\n\024'
      cat "$data/status-empty.txt"; printf '\n~~~\n\024'; cat "$data/status-typical.txt"; } | seed fuzz_scans empty
}

seed_listfile() {
    local f
    for f in "$data"/*.txt; do
        seed fuzz_listfile "$(basename "$f" .txt)" <"$f"
    done
    printf '\r\nBadGuy\r\n  Spaced Name  \r\n10.0.0.7\r\n' | seed fuzz_listfile appended
    printf 'Welcome to %%serverip%%\n\nMap %%map%%, %%players%% players\n   \nbye' | seed fuzz_listfile handwritten
    printf 'cheat\xe9\r\nfoo\xff\r\n\t\r\n\000x\r' | seed fuzz_listfile latin1
}

seed_variables() {
    # Pieces behind their lengths (one byte; two for the message): name, address, ping, map,
    # host; four-byte numbers; one byte for the player; the message; then replaceText triples.
    piece() { printf "\\$(printf '%03o' "${#1}")%s" "$1"; }
    numbers='\003\000\000\000\004\000\000\000\012\000\000\000\100\040\116\000\000\003\000\000\000\253\057\000\000\005\000\000\000\000\000\000\000'
    message() { printf "\\$(printf '%03o' $((${#1} % 256)))\\$(printf '%03o' $((${#1} / 256)))%s" "$1"; }
    { piece 'Bad;"Guy'; piece '10.0.0.7'; piece '999'; piece 'obj/obj_team2'; piece '127.0.0.1'
      printf "$numbers"; printf '\001'
      message '%name% [%ip%] pinged %ping% on %map%; limit %pinglimit% for %pingtime% s'
      piece '%map%'; piece 'x'; piece 'a %map% b'; } | seed fuzz_variables kick-notice
    { piece ''; piece ''; piece ''; piece '%players%'; piece '%map%'; printf "$numbers"; printf '\000'
      message '%pingkicks%%bankicks% %uptime% since %startdate% %starttime% (%checks% checks, %numbanip%/%numbanname%)'
    } | seed fuzz_variables announcement
    { piece '%name%%name%'; piece '%ip%'; piece '%ping%'; piece '%map%'; piece '%serverip%'; printf "$numbers"
      printf '\001'; message '%name% %Map% %MAP% %map'; } | seed fuzz_variables chained
}

seed_datagram
seed_scans
seed_listfile
seed_variables

# The largest input each target takes: a datagram of up to 64 KiB, a few such scans.
max_len() {
    case "$1" in
        fuzz_datagram) echo 66000 ;;
        fuzz_scans) echo 200000 ;;
        fuzz_listfile) echo 65536 ;;
        *) echo 8192 ;;
    esac
}

# The targets' working files, memory-backed where the machine has it; gone after the run.
scratch=$(mktemp -d "$([ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/brimvale-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failed=0
declare -A pids
for t in "${targets[@]}"; do
    mkdir -p "fuzz-corpus/$t" "fuzz-corpus/$t-crashes"
    # The inputs of fixed faults first: each must pass before the fuzzing starts.
    if [ -d "$regressions/$t" ] && [ -n "$(ls -A "$regressions/$t")" ]; then
        if ! BRIMVALE_FUZZ_TMP="$scratch/$t" "$build/fuzz/$t" -runs=1 "$regressions/$t"/* >"fuzz-corpus/$t-regressions.log" 2>&1; then
            echo "$t: a kept regression input fails again:" >&2
            tail -n 30 "fuzz-corpus/$t-regressions.log" >&2
            failed=1
            continue
        fi
        cp -n "$regressions/$t"/* "fuzz-corpus/$t/"
    fi
    dict=()
    case "$t" in fuzz_datagram | fuzz_scans) dict=(-dict=fuzz/replies.dict) ;; esac
    BRIMVALE_FUZZ_TMP="$scratch/$t" "$build/fuzz/$t" "${dict[@]}" -max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=20 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="fuzz-corpus/$t-crashes/" "fuzz-corpus/$t" \
        >"fuzz-corpus/$t.log" 2>&1 &
    pids[$t]=$!
done

printf '\n%-16s %12s %14s %10s\n' target "exec/s" executions corpus
for t in "${targets[@]}"; do
    [ -n "${pids[$t]:-}" ] || continue
    status=0
    wait "${pids[$t]}" || status=$?
    log="fuzz-corpus/$t.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    corpus=$(find "fuzz-corpus/$t" -type f | wc -l)
    printf '%-16s %12s %14s %10s\n' "$t" "${rate:-?}" "${runs:-?}" "$corpus"
    if [ "$status" -ne 0 ]; then
        echo "$t failed (exit $status); the input is in fuzz-corpus/$t-crashes/:" >&2
        grep -E 'ERROR|invariant broken|SUMMARY|runtime error' "$log" | head -n 5 >&2 || true
        echo "full report: $log" >&2
        failed=1
    fi
done
exit "$failed"
