# Shell helpers the benchmark scripts share; source it.

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# Best wall time of 5 runs of a command (its output thrown away), in seconds.
best() {
  local best=999999 t0 t1 t
  for _ in 1 2 3 4 5; do
    t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N)
    t=$(echo "$t1 - $t0" | bc -l)
    if (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
  done
  printf '%.3f' "$best"
}

# in/one.wav (one minute) and in/ten.wav (ten minutes) of 44.1 kHz stereo music-like signal,
# made once in the current folder.
make_one_and_ten_minutes() {
  mkdir -p in
  [ -f in/.made ] && return
  sox -R -n -r 44100 -c 2 -b 16 in/one.wav synth 60 sine 110-880 sine 440-220 pinknoise \
    tremolo 2 60 gain -9
  sox in/one.wav in/one.wav in/one.wav in/one.wav in/one.wav in/one.wav in/one.wav in/one.wav \
    in/one.wav in/one.wav in/ten.wav
  touch in/.made
}
