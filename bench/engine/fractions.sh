#!/usr/bin/env bash
# Runs the engine's buffer loops on every kernel target beside memcpy and prints, per loop,
# target and output size, the bytes written per second and their fraction of memcpy's at the
# same size (the goal is at least half).
#
#   bench/engine/fractions.sh [path/to/engine_bench] [benchmark options]
#   bench/engine/fractions.sh build/bench/engine/engine_bench --benchmark_min_time=0.05
#
# With --benchmark_repetitions the medians are used. The rates are by CPU time, as Google
# Benchmark counts them.
set -euo pipefail
export LC_ALL=C

bench=build/bench/engine/engine_bench
if [ $# -gt 0 ] && [[ $1 != --* ]]; then
    bench=$1
    shift
fi
[ -x "$bench" ] || { echo "fractions.sh: no executable $bench (run scripts/build)" >&2; exit 2; }

"$bench" --benchmark_filter='Loop/|^Memcpy/' --benchmark_format=csv "$@" | awk -F, '
    NR == 1 {
        for (i = 1; i <= NF; ++i) {
            gsub(/"/, "", $i)
            column[$i] = i
        }
        if (!("written" in column)) { print "fractions.sh: no written counter" > "/dev/stderr"; exit 2 }
        next
    }
    {
        name = $1
        gsub(/"/, "", name)
        if ($column["error_occurred"] == "true") { failed[name] = $column["error_message"]; next }
        median = sub(/_median$/, "", name)
        if (name ~ /_[a-z]+$/) next # the other aggregates of repetitions
        if (!median && (name in fromMedian)) next
        if (median) fromMedian[name] = 1
        if (!(name in rate)) order[++count] = name
        rate[name] = $column["written"]
    }
    END {
        printf "%-18s %-9s %10s %14s %13s %9s\n", "loop", "target", "bytes", "written GiB/s", "memcpy GiB/s", "fraction"
        for (i = 1; i <= count; ++i) {
            n = split(order[i], part, "/")
            if (n != 3) continue
            copy = "Memcpy/" part[3]
            if (!(copy in rate)) continue
            printf "%-18s %-9s %10d %14.2f %13.2f %9.2f\n", part[1], part[2], part[3],
                rate[order[i]] / 2^30, rate[copy] / 2^30, rate[order[i]] / rate[copy]
        }
        for (name in failed) printf "%s: %s\n", name, failed[name]
    }'
