#!/usr/bin/env python3
"""The two resampler modes against `sox ... rate -v` and `ffmpeg -af aresample=resampler=soxr`.

Usage: bench/resample/run.py BUILD_DIR   (a Release build configured with -DQUILLATONE_BENCH=ON)
Prints two Markdown tables:
- quality: tones through each resampler (ours by the conversion's audio path, block by block),
  the signal to noise and distortion, or for a tone above the new Nyquist what is left of it,
  and the frame count against round(n x out / in);
- speed: 48 kHz -> 44.1 kHz over ten minutes through quillatone-cli and the two tools, CPU time
  (user + system, best of 3), the ratio to sox, and the SINAD of a 1 kHz and a 10 kHz tone.
"""
import math
import os
import resource
import struct
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
if len(sys.argv) != 2:
    sys.exit(__doc__)
build = os.path.abspath(sys.argv[1])
cli = os.path.join(build, "quillatone-cli")
subprocess.run(["cmake", "--build", build, "--target", "quillatone-cli", "resample_tool"],
               check=True, stdout=subprocess.DEVNULL)
tool = os.path.join(build, "bench", "resample", "resample_tool")
work = os.path.join(build, "bench-resample")
os.makedirs(work, exist_ok=True)
os.chdir(work)


def run(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def cpu_seconds(args, runs=int(os.environ.get("RUNS", "3"))):
    best = None
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        run(args)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        t = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        best = t if best is None else min(best, t)
    return best


def sinad(x, rate, hz):
    """Signal against everything else, after fitting the tone at `hz` and an offset."""
    n = len(x)
    s = [math.sin(2 * math.pi * hz * i / rate) for i in range(n)]
    c = [math.cos(2 * math.pi * hz * i / rate) for i in range(n)]
    basis = (s, c, [1.0] * n)
    m = [[sum(a * b for a, b in zip(p, q)) for q in basis] for p in basis]
    v = [sum(a * b for a, b in zip(p, x)) for p in basis]

    def det(a):
        return (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1])
                - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
                + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]))

    d = det(m)
    w = [det([[v[r] if col == k else m[r][col] for col in range(3)] for r in range(3)]) / d
         for k in range(3)]
    signal = noise = 0.0
    for i in range(n):
        tone = w[0] * s[i] + w[1] * c[i]
        signal += tone * tone
        noise += (x[i] - tone - w[2]) ** 2
    return 10 * math.log10(signal / noise)


def tone(rate, hz, seconds, amplitude=0.5):
    frames = []
    for i in range(int(rate * seconds)):
        v = round(amplitude * 32767 * math.sin(2 * math.pi * hz * i / rate))
        frames.append(struct.pack("<hh", v, v))
    return b"".join(frames)


def left(raw):
    return [p[0] for p in struct.iter_unpack("<hh", raw[:len(raw) // 4 * 4])]


def resamplers(src, dst):
    raw_in = ["-t", "raw", "-r", str(src), "-e", "signed", "-b", "16", "-c", "2", "-"]
    return [
        ("ours, fast", [tool, str(src), str(dst), "fast"]),
        ("ours, quality", [tool, str(src), str(dst), "quality"]),
        ("sox rate -v", ["sox"] + raw_in + ["-t", "raw", "-b", "16", "-", "rate", "-v", str(dst)]),
        ("ffmpeg soxr", ["ffmpeg", "-nostdin", "-v", "error", "-f", "s16le", "-ar", str(src),
                         "-ac", "2", "-i", "-", "-af", "aresample=resampler=soxr", "-ar",
                         str(dst), "-f", "s16le", "-"]),
    ]


cases = [(44100, 22050, 1000), (44100, 48000, 1000), (44100, 8000, 1000), (48000, 44100, 1000),
         (48000, 44100, 10000), (22050, 44100, 5000), (96000, 44100, 30000)]
names = [r[0] for r in resamplers(1, 1)]
print("| tone | " + " | ".join(names) + " |")
print("|---|" + "---:|" * len(names))
for src, dst, hz in cases:
    seconds = 2.5
    pcm = tone(src, hz, seconds)
    expected = round(len(pcm) // 4 * dst / src)
    cells = []
    for name, args in resamplers(src, dst):
        out = subprocess.run(args, input=pcm, check=True, capture_output=True).stdout
        x = left(out)
        middle = x[dst // 10:len(x) - dst // 10]  # the edges of the stream left out
        if hz * 2 > dst:
            rms = math.sqrt(sum(v * v for v in middle) / len(middle))
            value = 20 * math.log10(max(rms, 1e-9) / (0.5 * 32767 / math.sqrt(2)))
            cell = f"{value:.1f} dB left"
        else:
            cell = f"{sinad(middle, dst, hz):.1f} dB"
        if len(x) != expected:
            cell += f" ({len(x) - expected:+d} frames)"
        cells.append(cell)
    print(f"| {hz / 1000:g} kHz, {src / 1000:g} -> {dst / 1000:g} kHz | " + " | ".join(cells) + " |")
print()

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
