#!/usr/bin/env bash
# Times the skalmo command line beside basenc and tr in one interleaved run, and measures
# how the time grows from 16 MiB to 64 MiB and the peak memory. Then times the six commands on
# Hungarian text, with --cp1250 and in the default UTF-8 mode, beside the machine's limit
# (cli_limit: read the input, write as many bytes as the command does, by memcpy), into
# /dev/null and into a pipe, with the peak memory of every run; given an older build, it runs
# in the same rounds.
#
#   bench/cli/compare.sh [path/to/skalmo] [rounds] [path/to/older/skalmo]
#   SKALMO_KERNELS=portable bench/cli/compare.sh [path/to/skalmo] [rounds]
#   SIZES="64 1024" bench/cli/compare.sh ...   # MiB of Hungarian text, 64 by default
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
old=${3:-}
limit=${LIMIT:-$(dirname "$skalmo")/../bench/cli/cli_limit}
sizes=${SIZES:-64}
dictionary=/usr/share/hunspell/hu_HU.dic
[ -x "$skalmo" ] || { echo "compare.sh: no executable $skalmo (run scripts/build)" >&2; exit 2; }
[ -z "$old" ] || [ -x "$old" ] || { echo "compare.sh: no executable $old" >&2; exit 2; }
[ -x "$limit" ] || { echo "compare.sh: no limit program $limit (build the cli_limit target)" >&2; exit 2; }
[ -r "$dictionary" ] || { echo "compare.sh: no $dictionary (Debian package hunspell-hu)" >&2; exit 2; }
for tool in basenc tr iconv /usr/bin/time; do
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

# --- The default mode against the limit, on Hungarian text ---

# Words of the Hungarian dictionary made only of letters of the alphabet, joined by spaces and
# now and then a punctuation mark: letters, accents, spaces, punctuation, no line break, so
# that no code loses a character. Written as UTF-8, made code page 1250 with iconv, cut to
# size, and the UTF-8 copy made back from it with iconv.
echo
echo "Preparing Hungarian text of $sizes MiB ..."
sed 's,/.*,,' "$dictionary" | LC_ALL=C.UTF-8 grep -xE '[a-zA-ZáéíóöőúüűÁÉÍÓÖŐÚÜŰ]+' >"$work/words"
LC_ALL=C awk -v total=$((64 * MiB + MiB)) 'BEGIN { srand(20) } { w[NR] = $0 } END {
    split(", .! ?! ; :", marks, "!")
    for (n = 0; n < total; n += length(line)) {
        line = ""
        for (k = 0; k < 64; k++)
            line = line w[int(rand() * NR) + 1] (rand() < 0.85 ? " " : marks[int(rand() * 5) + 1] " ")
        printf "%s", line
    }
}' "$work/words" | iconv -f UTF-8 -t CP1250 | head -c $((64 * MiB)) >"$work/hu.cp1250.64"
for n in $sizes; do
    f=$work/hu.cp1250.$n
    if [ "$n" != 64 ]; then
        for ((i = 0; i < n / 64; i++)); do cat "$work/hu.cp1250.64"; done >"$f"
    fi
    iconv -f CP1250 -t UTF-8 "$f" >"$work/hu.utf8.$n"
    head -c $((n * MiB / 8)) "$f" | "$skalmo" encode binary --cp1250 >"$work/hu.binary.$n"
    { head -c $((n * MiB / 5)) "$f" | "$skalmo" encode keypad --cp1250 || true; } | head -c $((n * MiB)) >"$work/hu.keypad.$n"
done
rm "$work/words"
letters=$(LC_ALL=C tr -d '\000-\177' <"$work/hu.cp1250.64" | wc -c)
echo "Two-byte letters in the UTF-8 copy: $(awk -v l="$letters" -v t=$((64 * MiB)) 'BEGIN { printf "%.1f%%", 100 * l / t }') of the characters"

# name | arguments | input with MODE for cp1250 or utf8 and SIZE
six=(
    "encode binary|encode binary|hu.MODE.SIZE"
    "decode binary|decode binary|hu.binary.SIZE"
    "encode shift|encode shift --key 9381|hu.MODE.SIZE"
    "decode shift|decode shift --key 9381|hu.MODE.SIZE"
    "encode keypad|encode keypad|hu.MODE.SIZE"
    "decode keypad|decode keypad|hu.keypad.SIZE"
)
programs=(new)
[ -n "$old" ] && programs+=(old)

declare -A wall user rss outsize
# Bash's time for the seconds (to the millisecond), /usr/bin/time inside it for the peak memory.
timed() { # key into command...
    local key=$1 into=$2 t
    shift 2
    if [ "$into" = null ]; then
        t=$({ time /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null; } 2>&1)
    else
        # Only the command is timed: its report leaves through the group's error stream.
        { time /usr/bin/time -f '%M' -o "$work/rss" "$@"; } 2>"$work/t" | cat >/dev/null
        t=$(<"$work/t")
    fi
    read -r real u s <<<"$t"
    wall[$key]+="$real "
    user[$key]+="$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.3f ", u + s }')"
    rss[$key]+="$(tail -n 1 "$work/rss") "
}
echo "Timing $rounds interleaved rounds of the six commands ..."
for n in $sizes; do
    for entry in "${six[@]}"; do
        IFS='|' read -r name args input <<<"$entry"
        f=$work/${input//SIZE/$n}
        # shellcheck disable=SC2086 # the arguments are words
        outsize[$name@$n]=$("$skalmo" $args --cp1250 "${f//MODE/cp1250}" | wc -c)
    done
done
for ((r = 1; r <= rounds; r++)); do
    for n in $sizes; do
        for entry in "${six[@]}"; do
            IFS='|' read -r name args input <<<"$entry"
            f=$work/${input//SIZE/$n}
            for into in null pipe; do
                timed "limit|$name|$n|$into" "$into" "$limit" "${outsize[$name@$n]}" "${f//MODE/cp1250}"
                for p in "${programs[@]}"; do
                    exe=$skalmo
                    [ "$p" = old ] && exe=$old
                    # shellcheck disable=SC2086
                    timed "$p cp1250|$name|$n|$into" "$into" "$exe" $args --cp1250 "${f//MODE/cp1250}"
                    # shellcheck disable=SC2086
                    timed "$p utf8|$name|$n|$into" "$into" "$exe" $args "${f//MODE/utf8}"
                done
            done
        done
    done
done

for n in $sizes; do
    echo
    echo "$n MiB of Hungarian text, medians over $rounds rounds: wall and CPU (user + system)"
    echo "seconds into /dev/null and into a pipe, and the peak resident memory in MiB:"
    printf '  %-14s %-11s %8s %8s %8s %8s %9s\n' command run "wall" "cpu" "wall|" "cpu|" "peak MiB"
    for entry in "${six[@]}"; do
        name=${entry%%|*}
        runs=(limit)
        for p in "${programs[@]}"; do runs+=("$p cp1250" "$p utf8"); done
        for run in "${runs[@]}"; do
            k="$run|$name|$n"
            printf '  %-14s %-11s %8.3f %8.3f %8.3f %8.3f %9.1f\n' "$name" "$run" \
                "$(median "${wall[$k|null]}")" "$(median "${user[$k|null]}")" \
                "$(median "${wall[$k|pipe]}")" "$(median "${user[$k|pipe]}")" \
                "$(awk -v k="$(median "${rss[$k|null]}")" 'BEGIN { print k / 1024 }')"
        done
    done
    echo
    echo "Ratios by CPU time (by wall time), into /dev/null | into a pipe; goals: UTF-8 / --cp1250 at"
    echo "most 1.3, --cp1250 / limit at most 1.5, peak memory of the streaming commands (all but"
    echo "the two decoders, which hold their result) at most 16 MiB:"
    q() { # numerator-run denominator-run name into table
        local -n t=$5
        awk -v a="$(median "${t[$1|$3|$n|$4]}")" -v b="$(median "${t[$2|$3|$n|$4]}")" 'BEGIN { printf "%.2f", a / b }'
    }
    for p in "${programs[@]}"; do
        printf '  %s:\n' "$p"
        printf '    %-14s %-28s %-28s %s\n' command "utf8 / cp1250" "cp1250 / limit" "peak MiB utf8"
        for entry in "${six[@]}"; do
            name=${entry%%|*}
            printf '    %-14s %-28s %-28s %s\n' "$name" \
                "$(q "$p utf8" "$p cp1250" "$name" null user) ($(q "$p utf8" "$p cp1250" "$name" null wall)) | $(q "$p utf8" "$p cp1250" "$name" pipe user)" \
                "$(q "$p cp1250" limit "$name" null user) ($(q "$p cp1250" limit "$name" null wall)) | $(q "$p cp1250" limit "$name" pipe user)" \
                "$(awk -v k="$(median "${rss[$p utf8|$name|$n|null]}")" 'BEGIN { printf "%.1f", k / 1024 }')"
        done
    done
done
