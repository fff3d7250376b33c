#!/usr/bin/env bash
# Ogg Vorbis conversion through quillatone-cli against oggenc at the same quality, on the same
# one-minute and ten-minute 44.1 kHz stereo WAV files, in one run. Ours gets the combo index
# N - 1 ("bit" in the [ogg] section), which the writer hands to libvorbis as quality N / 10,
# the same as `oggenc -q N`. Runs alternate between the two tools; the best of RUNS (default 3)
# counts, by wall clock and by CPU time (user + system, the steadier figure on a busy machine).
# Prints a Markdown table.
# Usage: bench/ogg/run.sh [BUILD_DIR]   (default build/, from scripts/build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cli=$build/quillatone-cli
[ -x "$cli" ] || { echo "build first: scripts/build" >&2; exit 1; }
runs=${RUNS:-3}
qualities=${QUALITIES:-"4"}
work=$build/bench-ogg
mkdir -p "$work/in"
cd "$work"

# Music-like material: two sweeping tones, pink noise and a tremolo; the long file repeats it
# with the pitch moving, so the encoder cannot coast on silence or on a steady tone.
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

# Best wall and CPU seconds of a command over $runs, alternating with the other tool.
declare -A wall cpu size
time_once() {
  local key=$1; shift
  local line w c
  /usr/bin/time -o time.txt -f "%e %U %S" "$@" >/dev/null 2>&1
  line=$(tail -1 time.txt)
  w=$(echo "$line" | awk '{print $1}')
  c=$(echo "$line" | awk '{print $2 + $3}')
  if [ -z "${wall[$key]:-}" ] || awk -v a="$w" -v b="${wall[$key]}" 'BEGIN{exit !(a<b)}'; then
    wall[$key]=$w
  fi
  if [ -z "${cpu[$key]:-}" ] || awk -v a="$c" -v b="${cpu[$key]}" 'BEGIN{exit !(a<b)}'; then
    cpu[$key]=$c
  fi
}

# The fixed cost of our process (loading FFmpeg's and SDL's libraries, the engine, the list),
# from a tenth of a second of audio, alternating with oggenc on the same file.
[ -f in/tenth.wav ] || sox -R in/one.wav in/tenth.wav trim 0 0.1
printf '[ogg]\nbit=3\n' >startup.ini
for _ in $(seq "$runs"); do
  rm -rf out-startup && mkdir -p out-startup
  time_once "ours startup" "$cli" convert --to ogg --settings startup.ini --out out-startup \
    in/tenth.wav
  time_once "oggenc startup" oggenc --quiet -q 4 -o startup.ogg in/tenth.wav
done

echo "| file | quality | ours (s, wall / CPU) | oggenc (s, wall / CPU) | ours / oggenc (wall) | ours / oggenc (CPU) | size, ours / oggenc |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for q in $qualities; do
  printf '[ogg]\nbit=%d\nrate=1\nchannel=1\n' $((q - 1)) >"q$q.ini"
  for name in one ten; do
    for _ in $(seq "$runs"); do
      rm -rf "out-ours-$q" && mkdir -p "out-ours-$q"
      time_once "ours $name $q" "$cli" convert --to ogg --settings "q$q.ini" \
        --out "out-ours-$q" "in/$name.wav"
      rm -f "theirs-$name-$q.ogg"
      time_once "oggenc $name $q" oggenc --quiet -q "$q" -o "theirs-$name-$q.ogg" "in/$name.wav"
    done
    o="ours $name $q" t="oggenc $name $q"
    so=$(stat -c %s "out-ours-$q/$name.ogg")
    st=$(stat -c %s "theirs-$name-$q.ogg")
    label=$([ $name = one ] && echo "1 minute" || echo "10 minutes")
    printf '| %s | %d | %s / %s | %s / %s | %.3f | %.3f | %.3f |\n' "$label" "$q" \
      "${wall[$o]}" "${cpu[$o]}" "${wall[$t]}" "${cpu[$t]}" \
      "$(echo "${wall[$o]} / ${wall[$t]}" | bc -l)" "$(echo "${cpu[$o]} / ${cpu[$t]}" | bc -l)" \
      "$(echo "$so / $st" | bc -l)"
  done
done
echo
printf 'Start-up, 0.1 s of audio (s, wall / CPU): ours %s / %s, oggenc %s / %s\n' \
  "${wall[ours startup]}" "${cpu[ours startup]}" "${wall[oggenc startup]}" "${cpu[oggenc startup]}"
