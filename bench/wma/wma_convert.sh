#!/usr/bin/env bash
# WMA encoding through quillatone-cli against ffmpeg's own wmav2 encoder at the same settings
# (44.1 kHz stereo, 128 kbit/s) on the same one-minute and ten-minute WAV files, in one run.
# Usage: bench/wma/wma_convert.sh [BUILD_DIR]   (default build/, from scripts/build)
# Prints a Markdown table: best wall time and best CPU time (user + system) of 5 runs each, and
# ours / ffmpeg's for both (CPU time is the steadier figure on a shared machine).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cli=$build/quillatone-cli
[ -x "$cli" ] || { echo "build first: scripts/build" >&2; exit 1; }
work=$build/bench-wma
mkdir -p "$work/in"
cd "$work"
. "$root/bench/common.sh"

make_one_and_ten_minutes
# The defaults: 44100 Hz, stereo, 128 kbit/s.
: >empty.ini

ours() {
  rm -rf out-ours
  "$cli" convert --to wma --settings empty.ini --out out-ours "$1" >/dev/null
}
theirs() {
  mkdir -p out-ff
  ff -i "$1" -c:a wmav2 -b:a 128k "out-ff/$(basename "${1%.*}").wma"
}

# Best CPU time (user + system of the command and its children) of 5 runs, in seconds.
best_cpu() {
  local best=999999 t
  for _ in 1 2 3 4 5; do
    t=$( { TIMEFORMAT='%U %S'; time "$@" >/dev/null 2>&1; } 2>&1 | awk '{print $1 + $2}')
    if (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
  done
  printf '%.3f' "$best"
}

echo "| source | ours, wall (s) | ffmpeg, wall (s) | wall ratio | ours, CPU (s) | ffmpeg, CPU (s) | CPU ratio |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for f in in/one.wav in/ten.wav; do
  ow=$(best ours "$f")
  tw=$(best theirs "$f")
  oc=$(best_cpu ours "$f")
  tc=$(best_cpu theirs "$f")
  label=$([ "$f" = in/one.wav ] && echo "1 min WAV" || echo "10 min WAV")
  printf '| %s | %s | %s | %.2f | %s | %s | %.2f |\n' "$label" "$ow" "$tw" \
    "$(echo "$ow / $tw" | bc -l)" "$oc" "$tc" "$(echo "$oc / $tc" | bc -l)"
done
