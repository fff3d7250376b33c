#!/usr/bin/env bash
# MP3 conversion through quillatone-cli against lame at the same settings, on the same one-minute
# and ten-minute 44.1 kHz stereo WAV files, in one run.
# Usage: bench/mp3/run.sh [BUILD_DIR]   (default build/, from scripts/build)
# Prints a Markdown table: best of 5 runs each by wall clock and by CPU time (user + system),
# and ours / lame's.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cli=$build/quillatone-cli
[ -x "$cli" ] || { echo "build first: scripts/build" >&2; exit 1; }
work=$build/bench-mp3
mkdir -p "$work/in"
cd "$work"
. "$root/bench/common.sh"

make_one_and_ten_minutes

# Our settings: 44100 Hz, joint stereo, quality "中" (LAME's -q 5), no tags; lame is told the
# same, with strict ISO as we set it and without the ReplayGain analysis we do not run.
cat >cbr.ini <<'INI'
[option]
mp3rate=7
mp3mode=2
mp3quality=1
encodemode=0
mp3bit=11
INI
cat >vbr.ini <<'INI'
[option]
mp3rate=7
mp3mode=2
mp3quality=1
encodemode=2
mp3vbrquality=2
INI
lameCommon=(--quiet --noreplaygain --strictly-enforce-ISO -m j -q 5)

# Best of 5: "wall cpu" in seconds.
best2() {
  local bw=999999 bc=999999 w c
  for _ in 1 2 3 4 5; do
    rm -rf out-ours lame-*.mp3
    read -r w c < <(/usr/bin/time -f '%e %U %S' "$@" 2>&1 >/dev/null | tail -1 |
      awk '{printf "%s %.2f\n", $1, $2 + $3}')
    if (( $(echo "$w < $bw" | bc -l) )); then bw=$w; fi
    if (( $(echo "$c < $bc" | bc -l) )); then bc=$c; fi
  done
  echo "$bw $bc"
}

echo "| input | settings | ours wall (s) | lame wall (s) | ours / lame (wall) | ours CPU (s) | lame CPU (s) | ours / lame (CPU) |"
echo "|---|---|---:|---:|---:|---:|---:|---:|"
for input in one ten; do
  for mode in cbr vbr; do
    if [ $mode = cbr ]; then lameMode=(-b 128); label="CBR 128"; else lameMode=(-V 2); label="VBR quality 2"; fi
    read -r ow oc < <(best2 "$cli" convert --to mp3 --settings $mode.ini --out out-ours "in/$input.wav")
    read -r lw lc < <(best2 lame "${lameCommon[@]}" "${lameMode[@]}" "in/$input.wav" "lame-$input.mp3")
    name=$([ $input = one ] && echo "1 min" || echo "10 min")
    printf '| %s | %s | %s | %s | %.2f | %s | %s | %.2f |\n' "$name" "$label" "$ow" "$lw" \
      "$(echo "$ow / $lw" | bc -l)" "$oc" "$lc" "$(echo "$oc / $lc" | bc -l)"
  done
done
