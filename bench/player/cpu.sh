#!/usr/bin/env bash
# CPU of the desktop program while its player plays with the spectrum and the equalizer on,
# under a virtual X server: the program is driven by keys and clicks as a user drives it, then
# its CPU time is sampled from /proc over a stretch of playing.
#   bench/player/cpu.sh PROGRAM AUDIO_FILE [SECONDS]
# Needs Xvfb, openbox and xdotool. Sound goes to SDL's disk driver in real time (into /dev/null),
# as a sound card would take it.
set -euo pipefail

program=$(realpath "${1:?usage: cpu.sh PROGRAM AUDIO_FILE [SECONDS]}")
audio=$(realpath "${2:?usage: cpu.sh PROGRAM AUDIO_FILE [SECONDS]}")
seconds=${3:-30}
display=:$((90 + RANDOM % 100))
home=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$home"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 2
export DISPLAY=$display HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null ASAN_OPTIONS=detect_leaks=0
unset DBUS_SESSION_BUS_ADDRESS
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
"$program" >/dev/null 2>&1 &
app=$!
pids+=($app)

xdotool search --sync --onlyvisible --name Quillatone >/dev/null
sleep 3
xdotool key ctrl+o
sleep 2
xdotool type --delay 20 "$audio"
xdotool key Return
sleep 2
xdotool key Down
sleep 0.5
xdotool key alt+a p
sleep 3

# The player and then the equalizer: the 275 x 105 faces.
face() {
  for w in $(xdotool search --onlyvisible --name Quillatone); do
    if xdotool getwindowgeometry "$w" | grep -q "Geometry: 275x105"; then echo "$w"; fi
  done
}
player=$(face | head -1)
eval "$(xdotool getwindowgeometry --shell "$player")"
xdotool mousemove $((X + 229)) $((Y + 85)) click 1  # EQCheck
sleep 2
eqwin=$(face | grep -v "^$player$" | head -1)
eval "$(xdotool getwindowgeometry --shell "$eqwin")"
xdotool mousemove $((X + 30)) $((Y + 70)) click 1  # EqOnCheck
xdotool mousemove 1200 1000
sleep 3

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$app/stat"; }
main() { awk '{print $14 + $15}' "/proc/$app/task/$app/stat"; }
c0=$(cpu) m0=$(main) t0=$(date +%s.%N)
sleep "$seconds"
c1=$(cpu) m1=$(main) t1=$(date +%s.%N)
awk -v c="$((c1 - c0))" -v m="$((m1 - m0))" -v t0="$t0" -v t1="$t1" -v hz="$ticks" 'BEGIN {
  s = t1 - t0
  printf "whole program: %.2f%% of a core; interface thread: %.2f%% (%.0f s of playing)\n",
         100 * c / hz / s, 100 * m / hz / s, s
}'
