#!/usr/bin/env bash
# WAV conversion of a batch through quillatone-cli against ffmpeg writing WAV from the same
# files, one ffmpeg run per file as a user would script it.
# Usage: bench/convert/wav_convert.sh [BUILD_DIR]   (default build/, from scripts/build)
# Prints a Markdown table: best wall time of 5 runs each, and ours / ffmpeg's.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cli=$build/quillatone-cli
[ -x "$cli" ] || { echo "build first: scripts/build" >&2; exit 1; }
work=$build/bench-convert
mkdir -p "$work/in"
cd "$work"
. "$root/bench/common.sh"

# A batch of one-minute 44.1 kHz stereo files of several types (the default WAV target, so
# both sides write the decoded samples as they are).
if [ ! -f in/.made ]; then
  sox -R -n -r 44100 -c 2 -b 16 in/a.wav synth 60 sine 110-880 sine 440-220 pinknoise \
    tremolo 2 60 gain -9
  lame --quiet -b 192 in/a.wav in/b.mp3
  oggenc --quiet -q 5 -o in/c.ogg in/a.wav
  flac --silent -f -o in/d.flac in/a.wav
  wavpack -q -y in/a.wav -o in/e.wv
  jmac c2 in/a.wav in/f.ape >/dev/null
  ff -i in/a.wav -c:a wmav2 -b:a 160k in/g.wma
  touch in/.made
fi
files=(in/a.wav in/b.mp3 in/c.ogg in/d.flac in/e.wv in/f.ape in/g.wma)
: >empty.ini

ours() {
  rm -rf out-ours
  "$cli" convert --to wav --settings empty.ini --out out-ours "${files[@]}" >/dev/null
}
theirs() {
  rm -rf out-ff && mkdir -p out-ff
  for f in "${files[@]}"; do
    b=${f##*/}
    ff -i "$f" -f wav "out-ff/${b%.*}.wav"
  done
}
o=$(best ours)
t=$(best theirs)
echo "| batch | quillatone-cli (s) | ffmpeg (s) | ours / ffmpeg |"
echo "|---|---:|---:|---:|"
printf '| %d one-minute files (wav mp3 ogg flac wv ape wma) | %s | %s | %.2f |\n' \
  "${#files[@]}" "$o" "$t" "$(echo "$o / $t" | bc -l)"
