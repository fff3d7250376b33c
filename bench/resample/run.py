#!/usr/bin/env python3
"""48 kHz -> 44.1 kHz over ten minutes: quillatone-cli's two resampler modes against
`sox ... rate -v` and `ffmpeg -af aresample=resampler=soxr`.

Usage: bench/resample/run.py [BUILD_DIR]   (default build/, from scripts/build)
Prints a Markdown table: CPU time (user + system, best of 3), the ratio to sox, and the
signal to noise and distortion of a 1 kHz tone and a 10 kHz tone in the output.
"""
import math
import os
import resource
import struct
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build"))
cli = os.path.join(build, "quillatone-cli")
if not os.access(cli, os.X_OK):
    sys.exit("build first: scripts/build")
work = os.path.join(build, "bench-resample")
os.makedirs(work, exist_ok=True)
os.chdir(work)


def run(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def cpu_seconds(args, runs=3):
    best = None
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        run(args)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        t = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        best = t if best is None else min(best, t)
    return best


def sinad(x, rate, hz):
    """Signal against everything else, after fitting the tone at `hz` (and DC)."""
    n = len(x)
    mean = sum(x) / n
    s = [math.sin(2 * math.pi * hz * i / rate) for i in range(n)]
    c = [math.cos(2 * math.pi * hz * i / rate) for i in range(n)]
    ss = sum(v * v for v in s); cc = sum(v * v for v in c); sc = sum(a * b for a, b in zip(s, c))
    sx = sum(a * (b - mean) for a, b in zip(s, x)); cx = sum(a * (b - mean) for a, b in zip(c, x))
    det = ss * cc - sc * sc
    a = (sx * cc - cx * sc) / det
    b = (cx * ss - sx * sc) / det
    signal = noise = 0.0
    for i in range(n):
        fit = a * s[i] + b * c[i]
        signal += fit * fit
        noise += (x[i] - mean - fit) ** 2
    return 10 * math.log10(signal / noise)


# Ten minutes of two tones on two channels: 1 kHz left, 10 kHz right, at -1 dBFS (dithered).
if not os.path.exists("in/.made"):
    os.makedirs("in", exist_ok=True)
    run(["sox", "-R", "-n", "-r", "48000", "-c", "2", "-b", "16", "in/tones.wav",
         "synth", "600", "sine", "1000", "sine", "10000", "gain", "-1"])
    open("in/.made", "w").close()

with open("fast.ini", "w") as f:
    f.write("[misc]\nresampler=fast\n")
with open("quality.ini", "w") as f:
    f.write("[misc]\nresampler=quality\n")

contenders = [
    ("quillatone-cli, fast", "out-fast/tones.wav",
     [cli, "convert", "--to", "wav", "--settings", "fast.ini", "--out", "out-fast", "in/tones.wav"]),
    ("quillatone-cli, quality", "out-quality/tones.wav",
     [cli, "convert", "--to", "wav", "--settings", "quality.ini", "--out", "out-quality",
      "in/tones.wav"]),
    ("sox rate -v", "sox.wav", ["sox", "in/tones.wav", "-b", "16", "sox.wav", "rate", "-v", "44100"]),
    ("ffmpeg aresample=soxr", "ffmpeg.wav",
     ["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", "in/tones.wav", "-af",
      "aresample=resampler=soxr", "-ar", "44100", "-c:a", "pcm_s16le", "ffmpeg.wav"]),
]

results = []
for name, out, args in contenders:
    t = cpu_seconds(args)
    raw = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", out, "-f", "s16le", "-"],
                         check=True, capture_output=True).stdout
    frames = len(raw) // 4
    seg = raw[44100 * 300 * 4:44100 * 301 * 4]  # one second from the middle
    pairs = list(struct.iter_unpack("<hh", seg))
    s1 = sinad([p[0] for p in pairs], 44100, 1000)
    s10 = sinad([p[1] for p in pairs], 44100, 10000)
    results.append((name, t, s1, s10, frames))

sox_time = next(r[1] for r in results if r[0].startswith("sox"))
print("| 48 kHz -> 44.1 kHz, 10 min stereo | CPU (s) | / sox | SINAD 1 kHz (dB) | SINAD 10 kHz (dB) | frames |")
print("|---|---:|---:|---:|---:|---:|")
for name, t, s1, s10, frames in results:
    print(f"| {name} | {t:.2f} | {t / sox_time:.2f} | {s1:.1f} | {s10:.1f} | {frames} |")
