#!/usr/bin/env bash
# Times the skalmo command line beside basenc and tr in one interleaved run, and measures
# how the time grows from 16 MiB to 64 MiB and the peak memory.
#
#   bench/cli/compare.sh [path/to/skalmo] [rounds]
#   SKALMO_KERNELS=portable bench/cli/compare.sh [path/to/skalmo] [rounds]
#
# Every command reads a file and writes to /dev/null; skalmo runs with --cp1250. The last pair
# decodes binary code wrapped at 76 columns with -i. SKALMO_KERNELS (portable, avx2 or avx512)
# is passed to skalmo, which then runs that kernel target instead of the widest one the
# processor has; the header names it, "default" when unset. Each round
# runs every command once, in turn, so that a slow moment of the machine hits all of them;
# the figures are medians over the rounds.
set -euo pipefail
export LC_ALL=C

skalmo=${1:-build/cli/skalmo}
rounds=${2:-7}
[ -x "$skalmo" ] || { echo "compare.sh: no executable $skalmo (run scripts/build)" >&2; exit 2; }
for tool in basenc tr /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing" >&2; exit 2; }
done

# The kernel target skalmo runs, and the ones this processor could run.
case ${SKALMO_KERNELS:-} in
"")
    unset SKALMO_KERNELS
    kernels=default
    ;;
portable | avx2 | avx512)
    export SKALMO_KERNELS
    kernels=$SKALMO_KERNELS
    ;;
*)
    echo "compare.sh: SKALMO_KERNELS must be portable, avx2 or avx512, not $SKALMO_KERNELS" >&2
    exit 2
    ;;
esac
has_flags() { # flag...
    local f
    for f in "$@"; do grep -qw -- "$f" /proc/cpuinfo 2>/dev/null || return 1; done
}
processor=portable
has_flags avx2 bmi2 && processor+=" avx2"
has_flags avx512bw avx512vl avx512vbmi avx512_vbmi2 && processor+=" avx512"
echo "Kernels: SKALMO_KERNELS=$kernels (this processor has: $processor)"

work=$(mktemp -d /tmp/skalmo-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

MiB=$((1 << 20))

# The 97 characters of the cipher alphabet as code page 1250 bytes, in their order.
alphabet=$(printf 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\341\351\355\363\366\365\372\374\373\301\311\315\323\326\325\332\334\3330123456789 .,;:!?()"'"'"'+*/=|-')
[ ${#alphabet} -eq 97 ] || { echo "compare.sh: alphabet has ${#alphabet} bytes" >&2; exit 2; }
# tr reads "x-y" as a range: "-" stands only first or last in its sets.
plain=${alphabet:0:96}
# Every byte value onto an alphabet character, near uniformly.
all_bytes="-$plain$plain${plain:0:63}"
# The same bytes mapped as a shift by 3 would (the "-" onto itself). tr's speed does not depend
# on the mapping, so this one row is the peer of every shift row, decode included.
rotated="${plain:3}${plain:0:3}-"
# A long key, so that the key digit of a position is not a short repeat. It has the digits 1 to
# 9 only: a forward shift by 0 fails on a character outside the alphabet, so without a 0 the
# shift cannot fail on these texts (nor on any other). Every text of alphabet characters is
# also a valid code for decoding, so the shift decoders read the same texts.
long_key=3141592653589793238462643383279592884
[[ ${#long_key} -eq 37 && $long_key =~ ^[1-9]+$ ]] || { echo "compare.sh: bad long key" >&2; exit 2; }

echo "Preparing the inputs in $work ..."
head -c $((64 * MiB)) /dev/urandom | tr '\000-\377' "$all_bytes" >"$work/text64"
head -c $((16 * MiB)) "$work/text64" >"$work/text16"
# Codes of the same sizes: the binary code of an eighth, the keypad code cut at 64 MiB.
for n in 16 64; do
    head -c $((n * MiB / 8)) "$work/text64" >"$work/part"
    { "$skalmo" encode binary --cp1250 "$work/part" || true; } | head -c $((n * MiB)) >"$work/binary$n"
    head -c $((n * MiB / 5)) "$work/text64" >"$work/part"
    { "$skalmo" encode keypad --cp1250 "$work/part" || true; } | head -c $((n * MiB)) >"$work/keypad$n"
done
# The binary code wrapped at 76 columns, as basenc writes it, for decoding with -i: cut after a
# whole number of line pairs, so that the digits stay a multiple of 8.
for n in 16 64; do
    head -c $((n * MiB / 8)) "$work/text64" >"$work/part"
    { basenc --base2msbf -w76 "$work/part" || true; } | head -c $((n * MiB / 154 * 154)) >"$work/wrapped$n"
done
rm "$work/part"
for f in binary16 keypad16 binary64 keypad64; do
    [ "$(stat -c %s "$work/$f")" -eq $((${f//[a-z]/} * MiB)) ] || { echo "compare.sh: $f is short" >&2; exit 2; }
done

# name | command (with SIZE for 16 or 64)
commands=(
    "skalmo binary encode|$skalmo encode binary --cp1250 $work/textSIZE"
    "basenc encode|basenc --base2msbf -w0 $work/textSIZE"
    "skalmo binary decode|$skalmo decode binary --cp1250 $work/binarySIZE"
    "basenc decode|basenc -d --base2msbf $work/binarySIZE"
    "skalmo shift encode|$skalmo encode shift --key 9381 --cp1250 $work/textSIZE"
    "skalmo shift decode|$skalmo decode shift --key 9381 --cp1250 $work/textSIZE"
    "skalmo shift encode 37|$skalmo encode shift --key $long_key --cp1250 $work/textSIZE"
    "skalmo shift decode 37|$skalmo decode shift --key $long_key --cp1250 $work/textSIZE"
    "tr|tr $alphabet $rotated"
    "skalmo keypad encode|$skalmo encode keypad --cp1250 $work/textSIZE"
    "skalmo keypad decode|$skalmo decode keypad --cp1250 $work/keypadSIZE"
    "skalmo binary decode -i|$skalmo decode binary -i --cp1250 $work/wrappedSIZE"
    "basenc decode -i|basenc -d -i --base2msbf $work/wrappedSIZE"
)

declare -A times cpu
TIMEFORMAT='%3R %3U %3S'
run_one() { # name command size
    local name=$1 cmd=${2//SIZE/$3} t
    if [ "$name" = tr ]; then
        t=$({ time tr "$alphabet" "$rotated" <"$work/text$3" >/dev/null; } 2>&1)
    else
        t=$({ time $cmd >/dev/null; } 2>&1)
    fi
    read -r real user sys <<<"$t"
    times["$name@$3"]+="$real "
    cpu["$name@$3"]+="$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f ", u + s }')"
}

echo "Timing $rounds interleaved rounds ..."
for ((r = 1; r <= rounds; r++)); do
    for size in 64 16; do
        for entry in "${commands[@]}"; do
            run_one "${entry%%|*}" "${entry#*|}" "$size"
        done
    done
done

median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
declare -A med medcpu
for key in "${!times[@]}"; do
    med[$key]=$(median "${times[$key]}")
    medcpu[$key]=$(median "${cpu[$key]}")
done

echo
echo "Kernels: SKALMO_KERNELS=$kernels"
echo "Medians over $rounds rounds, in seconds: wall time, and CPU time (user + system), which"
echo "a machine busy with other work disturbs less:"
printf '  %-23s %9s %9s %9s %9s\n' command "wall 64M" "wall 16M" "cpu 64M" "cpu 16M"
for entry in "${commands[@]}"; do
    name=${entry%%|*}
    printf '  %-23s %9.3f %9.3f %9.3f %9.3f\n' "$name" "${med[$name@64]}" "${med[$name@16]}" \
        "${medcpu[$name@64]}" "${medcpu[$name@16]}"
done

ratio() { # ours peer table
    local -n t=$3
    awk -v peer="${t[$2@64]}" -v ours="${t[$1@64]}" 'BEGIN { printf "%.2f", peer / ours }'
}
check() { # label goal ours peer
    local w c
    w=$(ratio "$3" "$4" med)
    c=$(ratio "$3" "$4" medcpu)
    printf '  %-46s %6sx %6sx  (goal >= %s)  %s\n' "$1" "$w" "$c" "$2" \
        "$(awk -v r="$w" -v g="$2" 'BEGIN { print (r >= g) ? "met" : "MISSED" }')"
}
echo
echo "Speed ratios (peer time / skalmo time, 64 MiB inputs), by wall time and by CPU time:"
printf '  %-46s %7s %7s\n' "" wall cpu
check "binary encode vs basenc --base2msbf -w0" 10 'skalmo binary encode' 'basenc encode'
check "binary decode vs basenc -d --base2msbf" 10 'skalmo binary decode' 'basenc decode'
check "shift encode (key 9381) vs tr" 3 'skalmo shift encode' tr
check "shift decode (key 9381) vs tr" 3 'skalmo shift decode' tr
check "shift encode (37-digit key) vs tr" 3 'skalmo shift encode 37' tr
check "shift decode (37-digit key) vs tr" 3 'skalmo shift decode 37' tr
check "keypad encode vs basenc encode" 8 'skalmo keypad encode' 'basenc encode'
check "keypad decode vs basenc decode, per code byte" 4 'skalmo keypad decode' 'basenc decode'
check "binary decode -i vs basenc -d -i (wrapped)" 1 'skalmo binary decode -i' 'basenc decode -i'

echo
echo "Linearity (64 MiB time / 16 MiB time, goal <= 4.6), by wall time and by CPU time:"
for entry in "${commands[@]}"; do
    name=${entry%%|*}
    case $name in skalmo*) ;; *) continue ;; esac
    r=$(awk -v a="${med[$name@64]}" -v b="${med[$name@16]}" 'BEGIN { printf "%.2f", a / b }')
    c=$(awk -v a="${medcpu[$name@64]}" -v b="${medcpu[$name@16]}" 'BEGIN { printf "%.2f", a / b }')
    printf '  %-23s %6s %6s  %s\n' "$name" "$r" "$c" \
        "$(awk -v r="$r" 'BEGIN { print (r <= 4.6) ? "met" : "MISSED" }')"
done

echo
echo "Peak memory (maximum resident set, /usr/bin/time -v), 64 MiB inputs, output to /dev/null:"
printf '  %-23s %10s %10s %10s %8s\n' command "peak MiB" "input" "output" "budget"
for entry in "${commands[@]}"; do
    name=${entry%%|*}
    case $name in skalmo*) ;; *) continue ;; esac
    cmd=${entry#*|}
    cmd=${cmd//SIZE/64}
    input=${cmd##* }
    read -ra argv <<<"$cmd"
    kib=$(/usr/bin/time -v "${argv[@]}" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }')
    out_bytes=$("${argv[@]}" | wc -c)
    in_bytes=$(stat -c %s "$input")
    awk -v k="$kib" -v i="$in_bytes" -v o="$out_bytes" -v n="$name" 'BEGIN {
        peak = k / 1024; inp = i / 1048576; outp = o / 1048576; budget = inp + outp + 64
        printf "  %-23s %10.1f %10.1f %10.1f %8.1f  %s\n", n, peak, inp, outp, budget, (peak <= budget) ? "met" : "MISSED"
    }'
done
