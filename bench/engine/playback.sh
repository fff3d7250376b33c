#!/usr/bin/env bash
# Playback cost and start latency: one minute of a 44.1 kHz stereo MP3 played with the ten
# equalizer bands on and the spectrum read every 33 ms, then 30 starts.
# Usage: bench/engine/playback.sh [BUILD_DIR]   (a Release build with -DQUILLATONE_BENCH=ON)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bench=$build/bench/engine/playback_bench
[ -x "$bench" ] || { echo "build with -DQUILLATONE_BENCH=ON first" >&2; exit 1; }
work=$build/bench-audio
mkdir -p "$work"
cd "$work"
if [ ! -f minute.mp3 ]; then
  sox -R -n -r 44100 -c 2 -b 16 minute.wav synth 60 sine 110-880 sine 440-220 pinknoise \
    tremolo 2 60 gain -9
  lame --quiet -b 192 minute.wav minute.mp3
fi
"$bench" minute.mp3 60
