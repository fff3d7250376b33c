#!/usr/bin/env bash
# FLAC, Opus and M4A conversion through quillatone-cli against the reference tools at the same
# settings: `flac -5`, `opusenc --bitrate 160` and `ffmpeg -c:a aac -b:a 192k`, on the same
# one-minute and ten-minute 44.1 kHz stereo WAV files. Runs alternate between the two sides; the
# best of RUNS (default 3) counts, by wall clock and by CPU time (user + system, the steadier
# figure on a busy machine); the last column is the median of each pair's CPU ratio, which a
# shared machine's load shifts least. Prints a Markdown table.
# Usage: bench/formats/run.sh [BUILD_DIR]   (default build/, from scripts/build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cli=$build/quillatone-cli
[ -x "$cli" ] || { echo "build first: scripts/build" >&2; exit 1; }
runs=${RUNS:-3}
kinds=${KINDS:-"flac opus m4a"}
work=$build/bench-formats
mkdir -p "$work/in"
cd "$work"

# Music-like material: two sweeping tones, pink noise and a tremolo; the long file repeats it
# with the pitch moving, so no encoder can coast on silence or on a steady tone.
if [ ! -f in/.made ]; then
  sox -R -n -r 44100 -c 2 -b 16 in/one.wav synth 60 sine 110-880 sine 440-220 pinknoise \
    tremolo 2 60 gain -9
  for i in 0 1 2 3 4 5 6 7 8 9; do
    sox -R in/one.wav in/part$i.wav pitch $((i * 50 - 200))
  done
  sox in/part?.wav in/ten.wav
  rm in/part?.wav
  touch in/.made
fi

declare -A wall cpu
time_once() {
  local key=$1; shift
  local line w c
  /usr/bin/time -o time.txt -f "%e %U %S" "$@" >/dev/null 2>&1
  line=$(tail -1 time.txt)
  w=$(echo "$line" | awk '{print $1}')
  c=$(echo "$line" | awk '{print $2 + $3}')
  last_cpu=$c
  if [ -z "${wall[$key]:-}" ] || awk -v a="$w" -v b="${wall[$key]}" 'BEGIN{exit !(a<b)}'; then
    wall[$key]=$w
  fi
  if [ -z "${cpu[$key]:-}" ] || awk -v a="$c" -v b="${cpu[$key]}" 'BEGIN{exit !(a<b)}'; then
    cpu[$key]=$c
  fi
}

# The reference tool's command line for a kind, input and output, into the array `ref`.
reference() {
  case $1 in
    flac) ref=(flac --silent -f -5 -o "$3" "$2") ;;
    opus) ref=(opusenc --quiet --bitrate 160 "$2" "$3") ;;
    m4a) ref=(ffmpeg -nostdin -loglevel error -y -i "$2" -c:a aac -b:a 192k "$3") ;;
  esac
}
tool() {
  case $1 in flac) echo "flac -5" ;; opus) echo "opusenc --bitrate 160" ;;
    m4a) echo "ffmpeg -c:a aac -b:a 192k" ;; esac
}

# The settings the reference tools use: FLAC level 5, Opus 160 kbit/s, AAC 192 kbit/s.
printf '[flac]\nlevel=5\n[opus]\nbitrate=160\n[m4a]\nbitrate=192\n[misc]\npls=0\nm3u=0\n' >bench.ini

echo "| output | file | ours (s, wall / CPU) | reference (s, wall / CPU) | ours / reference (wall) | ours / reference (CPU) | size, ours / reference | CPU ratio, median of pairs |"
echo "|---|---|---:|---:|---:|---:|---:|---:|"
for kind in $kinds; do
  for name in one ten; do
    ratios=()
    for _ in $(seq "$runs"); do
      rm -rf out && mkdir -p out
      time_once "ours $kind $name" "$cli" convert --to "$kind" --settings bench.ini --out out \
        "in/$name.wav"
      ours_cpu=$last_cpu
      reference "$kind" "in/$name.wav" "ref-$name.$kind"
      time_once "ref $kind $name" "${ref[@]}"
      ratios+=("$(echo "$ours_cpu / $last_cpu" | bc -l)")
    done
    median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')
    o="ours $kind $name" t="ref $kind $name"
    so=$(stat -c %s "out/$name.$kind")
    st=$(stat -c %s "ref-$name.$kind")
    label=$([ $name = one ] && echo "1 minute" || echo "10 minutes")
    printf '| %s (vs `%s`) | %s | %s / %s | %s / %s | %.3f | %.3f | %.3f | %.3f |\n' "$kind" \
      "$(tool "$kind")" "$label" "${wall[$o]}" "${cpu[$o]}" "${wall[$t]}" "${cpu[$t]}" \
      "$(echo "${wall[$o]} / ${wall[$t]}" | bc -l)" "$(echo "${cpu[$o]} / ${cpu[$t]}" | bc -l)" \
      "$(echo "$so / $st" | bc -l)" "$median"
  done
done
