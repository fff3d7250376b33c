#!/usr/bin/env bash
# Compares our Monkey's Audio encoder at every level with flac -8, wavpack -hh and jmac (the
# Java port of the codec) on the same inputs: every fixture decoded to 16-bit PCM, plus four
# minutes of music-like synthetic signal. Prints a Markdown table.
#
# usage: bench/ape/run.sh BUILD_DIR
#   BUILD_DIR: a Release build configured with -DQUILLATONE_BENCH=ON
set -euo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
work=$build/bench-ape
tool=$build/bench/ape/ape_bench
runs=${RUNS:-3}

cmake --build "$build" --target ape_bench >/dev/null
mkdir -p "$work/in" "$work/out"

# Inputs, made once.
if [ ! -f "$work/in/.made" ]; then
    "$src/tests/fixtures/make_fixtures.sh" "$work/fixtures" >/dev/null 2>&1
    for f in "$work"/fixtures/*; do
        info=$(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels \
            -of csv=p=0 "$f" 2>/dev/null) || continue
        [ -n "$info" ] || continue
        rate=${info%,*} channels=${info#*,}
        [ "$channels" -gt 2 ] && channels=2
        # Plain 44-byte-header WAV files, which every tool reads.
        ffmpeg -nostdin -v error -i "$f" -map 0:a:0 -ac "$channels" -f s16le - |
            sox -t raw -r "$rate" -e signed -b 16 -c "$channels" - \
                "$work/in/fixture_$(basename "$f" | tr . _).wav"
    done
    "$tool" synth "$work/in/music.wav" 240
    touch "$work/in/.made"
fi

inputs=("$work"/in/*.wav)
seconds() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
music_seconds=$(seconds "$work/in/music.wav")
pcm_bytes=0
for f in "${inputs[@]}"; do pcm_bytes=$((pcm_bytes + $(stat -c %s "$f") - 44)); done

# A command with IN and OUT replaced by the quoted file names.
expand() { local c=${1//IN/\"$2\"}; echo "${c//OUT/\"$3\"}"; }
run() { bash -c "$(expand "$@")" </dev/null; }

# Runs a tool on every input ("IN" and "OUT" in the command stand for the files), sums the
# output sizes, and times the music file alone (best of $runs, wall and CPU seconds).
declare -A size music_size wall cpu
measure() {
    local name=$1 ext=$2 command=$3 total=0 f out
    for f in "${inputs[@]}"; do
        out="$work/out/$(basename "$f" .wav).$ext"
        rm -f "$out"
        run "$command" "$f" "$out" >/dev/null 2>&1 || true
        [ -f "$out" ] || { echo "$name failed on $f" >&2; continue; }
        total=$((total + $(stat -c %s "$out")))
    done
    size[$name]=$total
    music_size[$name]=$(stat -c %s "$work/out/music.$ext")
    local best_wall=999999 best_cpu=999999 line
    for _ in $(seq "$runs"); do
        f="$work/in/music.wav"
        out="$work/out/music.$ext"
        line=$({ /usr/bin/time -f "%e %U %S" bash -c "$(expand "$command" "$f" "$out") >/dev/null 2>&1" || true; } 2>&1 | tail -1)
        best_wall=$(awk -v a="$best_wall" -v b="$(echo "$line" | awk '{print $1}')" 'BEGIN{print (b<a)?b:a}')
        best_cpu=$(awk -v a="$best_cpu" -v b="$(echo "$line" | awk '{print $2+$3}')" 'BEGIN{print (b<a)?b:a}')
    done
    wall[$name]=$best_wall
    cpu[$name]=$best_cpu
}

order=()
for level in 1000 2000 3000 4000 5000; do
    order+=("ours $level")
    measure "ours $level" "q$level.ape" "\"$tool\" encode IN OUT $level"
done
order+=("flac -8")
measure "flac -8" flac "flac -8 --silent -f -o OUT IN"
order+=("wavpack -hh")
measure "wavpack -hh" wv "wavpack -q -hh -y IN -o OUT"
for n in 1 2 3 4 5; do
    order+=("jmac c$n")
    measure "jmac c$n" "j$n.ape" "jmac c$n IN OUT"
done

# Our level 3000 must decode to the input exactly.
for f in "${inputs[@]}"; do
    out="$work/out/$(basename "$f" .wav).q3000.ape"
    if [ "$(ffmpeg -v error -i "$out" -f s16le - | md5sum)" != "$(ffmpeg -v error -i "$f" -f s16le - | md5sum)" ]; then
        echo "NOT LOSSLESS: $out" >&2
        exit 1
    fi
done

echo "Inputs: ${#inputs[@]} files, $pcm_bytes bytes of PCM; music: ${music_seconds%.*} s."
echo
echo "| encoder | mixed set, bytes | % of PCM | % of flac -8 | music, % of flac -8 | music, x real time (wall) | music, x real time (CPU) |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for name in "${order[@]}"; do
    awk -v n="$name" -v s="${size[$name]}" -v p="$pcm_bytes" -v f="${size[flac -8]}" \
        -v ms="${music_size[$name]}" -v mf="${music_size[flac -8]}" -v sec="$music_seconds" \
        -v w="${wall[$name]}" -v c="${cpu[$name]}" 'BEGIN {
        printf "| %s | %d | %.1f | %.1f | %.1f | %.0f | %.0f |\n", n, s, 100*s/p, 100*s/f, 100*ms/mf,
               sec/(w>0?w:0.01), sec/(c>0?c:0.01) }'
done
