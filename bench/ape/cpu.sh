#!/usr/bin/env bash
# CPU time of our Monkey's Audio encoder at every level against `flac -8`, on one-minute and
# ten-minute 44.1 kHz stereo music-like signal. Runs are paired (each round runs every encoder
# once, in turn, so load swings hit them alike); the table gives the median of the rounds.
# With a second encoder tool (an older build's ape_bench), it is measured in the same rounds.
#
# usage: bench/ape/cpu.sh BUILD_DIR [OTHER_APE_BENCH]
#   BUILD_DIR: a Release build configured with -DQUILLATONE_BENCH=ON
#   ROUNDS (environment): rounds per input, 5 by default
set -euo pipefail

build=$(cd "${1:?usage: cpu.sh BUILD_DIR [OTHER_APE_BENCH]}" && pwd)
other=${2:-}
tool=$build/bench/ape/ape_bench
work=$build/bench-ape-cpu
rounds=${ROUNDS:-5}

cmake --build "$build" --target ape_bench >/dev/null
mkdir -p "$work"
[ -f "$work/one.wav" ] || "$tool" synth "$work/one.wav" 60
[ -f "$work/ten.wav" ] || "$tool" synth "$work/ten.wav" 600

# User + system seconds of one run.
cpu() { /usr/bin/time -f "%U %S" "$@" 2>&1 >/dev/null | tail -1 | awk '{print $1 + $2}'; }
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "| input | level | ours CPU (s) | flac -8 CPU (s) | ours / flac -8 |${other:+ other CPU (s) | other / flac -8 |}"
echo "|---|---:|---:|---:|---:|${other:+---:|---:|}"
for input in one ten; do
    wav=$work/$input.wav
    label=$([ "$input" = one ] && echo "1 min" || echo "10 min")
    declare -A times=()
    for _ in $(seq "$rounds"); do
        times[flac]+="$(cpu flac -8 --silent -f -o "$work/out.flac" "$wav") "
        for level in 1000 2000 3000 4000 5000; do
            times[$level]+="$(cpu "$tool" encode "$wav" "$work/out.ape" "$level") "
            if [ -n "$other" ]; then
                times[other$level]+="$(cpu "$other" encode "$wav" "$work/other.ape" "$level") "
                cmp -s "$work/out.ape" "$work/other.ape" || echo "level $level: the files differ" >&2
            fi
        done
    done
    flac=$(echo "${times[flac]}" | tr ' ' '\n' | grep . | median)
    for level in 1000 2000 3000 4000 5000; do
        ours=$(echo "${times[$level]}" | tr ' ' '\n' | grep . | median)
        line="| $label | $level | $ours | $flac | $(awk -v a="$ours" -v b="$flac" 'BEGIN{printf "%.2f", a / b}') |"
        if [ -n "$other" ]; then
            theirs=$(echo "${times[other$level]}" | tr ' ' '\n' | grep . | median)
            line+=" $theirs | $(awk -v a="$theirs" -v b="$flac" 'BEGIN{printf "%.2f", a / b}') |"
        fi
        echo "$line"
    done
    unset times
done
