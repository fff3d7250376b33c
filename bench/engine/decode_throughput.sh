#!/usr/bin/env bash
# Decoding throughput of the engine against ffmpeg's own command line, per input type.
# Usage: bench/engine/decode_throughput.sh [BUILD_DIR]   (default build/, from scripts/build)
# Prints a Markdown table: seconds of the best of 5 runs each, and ours / ffmpeg's.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
bench=$build/bench/engine/decode_bench
[ -x "$bench" ] || { echo "build first: scripts/build" >&2; exit 1; }
work=$build/bench-audio
mkdir -p "$work"
cd "$work"
. "$root/bench/common.sh"

# Two minutes of music-like sound: gliding tones, a beat, and some noise.
if [ ! -f music.wav ]; then
  sox -R -n -r 44100 -c 2 -b 16 music.wav synth 120 sine 110-880 sine 440-220 pinknoise \
    tremolo 2 60 gain -9
  lame --quiet -b 192 music.wav music.mp3
  oggenc --quiet -q 5 -o music.ogg music.wav
  ff -i music.wav -c:a wmav2 -b:a 160k music.wma
  jmac c2 music.wav music.ape >/dev/null
  mpcenc --silent --overwrite --quality 5 music.wav music.mpc
  sox music.wav -r 16000 -c 1 speech.wav && speexenc --quiet speech.wav music.spx
  flac --silent -f -o music.flac music.wav
  ff -i music.wav -c:a aac -b:a 160k -f adts music.aac
  ff -i music.wav -c:a aac -b:a 160k music.mp4
  wavpack -q -y music.wav -o music.wv
fi


echo "| type | file | ours (s) | ffmpeg (s) | ours / ffmpeg |"
echo "|---|---|---:|---:|---:|"
for f in music.wav music.mp3 music.ogg music.wma music.ape music.mpc music.spx music.flac music.aac music.mp4 music.wv; do
  ours=$(best "$bench" "$f")
  theirs=$(best ffmpeg -nostdin -v error -i "$f" -f s16le -y /dev/null)
  printf '| %s | %s | %s | %s | %.2f |\n' "${f##*.}" "$f" "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"
done
