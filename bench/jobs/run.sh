#!/usr/bin/env bash
# Rows side by side: 40 one-minute 44.1 kHz stereo WAV files converted to APE, WAV, MP3 and Ogg
# by quillatone-cli with --jobs 1 and --jobs 2, against the bare tools at the same settings run
# two at a time by `xargs -P2` (flac -8 for APE, sox for WAV, lame, oggenc). Runs are paired:
# every round runs each command once, in turn, so that the machine's load falls on all of them
# alike; the median of RUNS rounds (default 3) counts, by wall clock and by CPU time (user +
# system, the steadier figure on a shared machine). Then the start-up cost (`--version`) and
# the peak resident memory of one row against its input's length and against --jobs 2.
# Usage: bench/jobs/run.sh [BUILD_DIR]   (default build/, from scripts/build)
#        OLD_CLI=/path/to/an/older/quillatone-cli adds its --version cost for comparison.
#        KINDS="ape mp3" limits the outputs; PARTS="speed" (any of speed, startup, memory)
#        limits what is measured.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cli=$build/quillatone-cli
[ -x "$cli" ] || { echo "build first: scripts/build" >&2; exit 1; }
runs=${RUNS:-3}
kinds=${KINDS:-ape wav mp3 ogg}
parts=${PARTS:-speed startup memory}
wants() { [[ " $parts " == *" $1 "* ]]; }
work=$build/bench-jobs
mkdir -p "$work/in"
cd "$work"

# Forty different minutes of music-like signal: sweeping tones, pink noise and a tremolo, each
# file at its own pitch.
if [ ! -f in/.made ]; then
  sox -R -n -r 44100 -c 2 -b 16 base.wav synth 60 sine 110-880 sine 440-220 pinknoise \
    tremolo 2 60 gain -9
  for i in $(seq -w 1 40); do sox -R base.wav "in/f$i.wav" pitch $((10#$i * 20 - 400)); done
  rm base.wav
  touch in/.made
fi

# The default settings but for the playlists, which the bare tools do not write.
printf '[misc]\npls=0\nm3u=0\n' >bench.ini

# One timed run: "wall cpu" in seconds.
timed() {
  /usr/bin/time -o time.txt -f "%e %U %S" "$@" >/dev/null 2>&1
  awk '{printf "%s %.2f\n", $1, $2 + $3}' time.txt
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

ours() { rm -rf out && "$cli" convert --settings bench.ini --to "$1" --jobs "$2" --out out in; }
theirs() {
  rm -rf theirs && mkdir -p theirs/in
  case $1 in
    ape) ls in/*.wav | xargs -P2 -I{} flac -8 --silent -f -o theirs/{}.flac {} ;;
    wav) ls in/*.wav | xargs -P2 -I{} sox {} theirs/{}.wav ;;
    mp3) ls in/*.wav | xargs -P2 -I{} lame --quiet --noreplaygain --strictly-enforce-ISO -m j -q 5 -b 128 {} theirs/{}.mp3 ;;
    ogg) ls in/*.wav | xargs -P2 -I{} oggenc --quiet -q 4 -o theirs/{}.ogg {} ;;
  esac
}
declare -A wall cpu
if wants speed; then
for kind in $kinds; do
  for _ in $(seq "$runs"); do
    for who in j1 j2 theirs; do
      case $who in
        j1) read -r w c < <(timed bash -c "$(declare -f ours); cli=$cli; ours $kind 1") ;;
        j2) read -r w c < <(timed bash -c "$(declare -f ours); cli=$cli; ours $kind 2") ;;
        theirs) read -r w c < <(timed bash -c "$(declare -f theirs); theirs $kind") ;;
      esac
      wall[$kind $who]+="$w "
      cpu[$kind $who]+="$c "
    done
  done
done

m() { echo "$1" | tr ' ' '\n' | grep . | median; }
echo "| output | --jobs 1 wall / CPU (s) | --jobs 2 wall / CPU (s) | speed-up (wall) | bare tools -P2 wall / CPU (s) | ours --jobs 2 / bare (wall) | ours / bare (CPU) |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for kind in $kinds; do
  w1=$(m "${wall[$kind j1]}") c1=$(m "${cpu[$kind j1]}")
  w2=$(m "${wall[$kind j2]}") c2=$(m "${cpu[$kind j2]}")
  wt=$(m "${wall[$kind theirs]}") ct=$(m "${cpu[$kind theirs]}")
  awk -v k="$kind" -v w1="$w1" -v c1="$c1" -v w2="$w2" -v c2="$c2" -v wt="$wt" -v ct="$ct" \
    'BEGIN {printf "| %s | %s / %s | %s / %s | %.2f | %s / %s | %.2f | %.2f |\n",
            k, w1, c1, w2, c2, w1 / w2, wt, ct, w2 / wt, c2 / ct}'
done
fi

# Start-up: CPU of twenty `--version` runs, per run.
startup() {
  local total=0 c
  for _ in $(seq 20); do
    read -r _ c < <(timed "$1" --version)
    total=$(awk -v a="$total" -v b="$c" 'BEGIN {print a + b}')
  done
  awk -v t="$total" 'BEGIN {printf "%.3f", t / 20}'
}
if wants startup; then
echo
printf 'quillatone-cli --version, CPU per run (s): %s' "$(startup "$cli")"
[ -n "${OLD_CLI:-}" ] && printf '; older build: %s' "$(startup "$OLD_CLI")"
printf '; shared libraries loaded: %s\n' "$(ldd "$cli" | wc -l)"
fi
wants memory || exit 0

# Memory: one row of one minute and of sixty, and --jobs 2 over the forty files.
[ -f long.wav ] || sox in/f*.wav in/f01.wav in/f02.wav in/f03.wav in/f04.wav in/f05.wav \
  in/f06.wav in/f07.wav in/f08.wav in/f09.wav in/f10.wav in/f11.wav in/f12.wav in/f13.wav \
  in/f14.wav in/f15.wav in/f16.wav in/f17.wav in/f18.wav in/f19.wav in/f20.wav long.wav
peak() { rm -rf out; /usr/bin/time -o mem.txt -f "%M" "$cli" convert --settings bench.ini "$@" --out out >/dev/null 2>&1; tail -1 mem.txt; }
echo
echo "| output | one row, 1 min (KiB) | one row, 60 min (KiB) | 60 / 1 | --jobs 2, 40 files (KiB) | --jobs 2 / one row |"
echo "|---|---:|---:|---:|---:|---:|"
for kind in $kinds; do
  one=$(peak --to $kind --jobs 1 in/f01.wav)
  sixty=$(peak --to $kind --jobs 1 long.wav)
  two=$(peak --to $kind --jobs 2 in)
  awk -v k="$kind" -v a="$one" -v b="$sixty" -v c="$two" \
    'BEGIN {printf "| %s | %d | %d | %.2f | %d | %.2f |\n", k, a, b, b / a, c, c / a}'
done
