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
