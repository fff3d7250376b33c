// Tool for the Monkey's Audio benchmark: compresses a WAV file with our encoder, and makes the
// benchmark's music-like test signal.
//
//   ape_bench encode IN.wav OUT.ape LEVEL
//   ape_bench synth OUT.wav SECONDS

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "convert/ape_encoder.h"
#include "convert/wav_writer.h"
#include "core/binary_file.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Streams the "data" chunk of a PCM WAV file into the encoder in blocks of 19200 bytes, as
// a conversion does.
int encode(const char* in, const char* out, int level) {
    // The file is read as RIFF chunks: a 12-byte header whose bytes 8 to 11 must be WAVE, then
    // 8-byte chunk headers, each a four-letter id and a little-endian size.
    std::ifstream file(in, std::ios::binary);
    std::uint8_t riff[12];
    if (!file.read(reinterpret_cast<char*>(riff), 12) || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        std::fprintf(stderr, "%s: not a WAV file\n", in);
        return 1;
    }
    ApePcmLayout layout;
    std::uint8_t chunk[8];
    while (file.read(reinterpret_cast<char*>(chunk), 8)) {
        const std::uint32_t size = bytes::le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Chunk bodies are padded to an even length, so the pad byte is read too and the
            // stream stays at the next header; a size of 17 reads 18 bytes.
            std::vector<std::uint8_t> fmt(size + (size & 1));
            file.read(reinterpret_cast<char*>(fmt.data()),
                      static_cast<std::streamsize>(fmt.size()));
            // Channels, sample rate and bits per sample sit at byte offsets 2, 4 and 14 of the fmt
            // body.
            layout.channels = static_cast<int>(bytes::le16(&fmt[2]));
            layout.sampleRate = static_cast<int>(bytes::le32(&fmt[4]));
            layout.bitsPerSample = static_cast<int>(bytes::le16(&fmt[14]));
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            ApeEncoder encoder;
            if (!encoder.start(out, layout, level)) {
                std::fprintf(stderr, "%s\n", encoder.error().c_str());
                return 1;
            }
            std::vector<char> block(19200);
            std::uint64_t left = size;
            // Each read asks for at most the bytes left, e.g. 50000 data bytes go in as 19200,
            // 19200 and 11600.
            while (left > 0 &&
                   file.read(block.data(), std::min<std::uint64_t>(left, block.size()))) {
                encoder.addData(block.data(), static_cast<std::size_t>(file.gcount()));
                left -= static_cast<std::uint64_t>(file.gcount());
            }
            // A short read at end of file fails the loop condition, so the bytes it did get are
            // passed here and a truncated file still encodes what it holds.
            if (file.gcount() > 0 && left > 0)
                encoder.addData(block.data(), static_cast<std::size_t>(file.gcount()));
            if (!encoder.finish()) {
                std::fprintf(stderr, "%s\n", encoder.error().c_str());
                return 1;
            }
            return 0;
        } else {
            file.seekg(size + (size & 1), std::ios::cur);
        }
    }
    std::fprintf(stderr, "%s: no audio data\n", in);
    return 1;
}

// ---- The music-like signal: sections of pad chords, plucked strings, bass and drums with
// reverb, at changing loudness and stereo width. Deterministic.

struct Random {
    // A fixed seed makes every run produce the same signal.
    std::uint32_t state = 12345;
    double next() {  // uniform in [-1, 1)
        // A linear congruential step; the unsigned arithmetic wraps modulo 2^32.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^23 give [0, 2), shifted to [-1, 1).
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

struct Section {
    double pad, pluck, bass, drums;  // voice levels
    double width;                    // 0: mono, 1: wide
    double gain;                     // final level
    int root;                        // MIDI note of the key
    double tempo;                    // beats per minute
    bool fastLead;
};

// The eight rows play in order, each over an equal share of the length.
constexpr Section kSections[] = {
    {0.5, 0.4, 0.0, 0.0, 1.0, 0.12, 57, 96, false},  // quiet intro
    {0.3, 0.5, 0.6, 0.5, 0.7, 0.45, 57, 96, false},  // verse
    {0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 57, 96, false},  // loud chorus
    {0.0, 0.0, 0.8, 1.0, 0.0, 0.7, 57, 96, false},   // break: bass and drums in the middle
    {0.3, 0.7, 0.6, 0.6, 0.6, 0.5, 62, 120, true},   // solo in another key
    {0.5, 0.6, 0.7, 0.9, 1.0, 1.0, 62, 120, false},  // loud chorus
    {0.6, 0.3, 0.3, 0.2, 0.8, 0.3, 62, 80, false},   // calm
    {0.7, 0.2, 0.0, 0.0, 1.0, 0.2, 57, 80, false},   // outro, fading
};

double noteHz(int midi) {
    // MIDI 69 is 440 Hz and each semitone is a factor of 2^(1/12); MIDI 57 gives 220 Hz.
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

void addPluck(std::vector<float>& left, std::vector<float>& right, std::size_t start, double hz,
              double level, double pan, int rate, Random& random) {
    // A delay line one period long, filled with noise; at 220 Hz and 44100 Hz that is 200 samples.
    // Periods under 2 samples are skipped.
    const auto period = static_cast<std::size_t>(rate / hz);
    if (period < 2) return;
    std::vector<double> line(period);
    for (auto& v : line) v = random.next();
    const std::size_t length =
        std::min<std::size_t>(rate * 3 / 2, left.size() - std::min(start, left.size()));
    for (std::size_t i = 0, k = 0; i < length; ++i) {
        const std::size_t next = (k + 1) % period;
        const double v = line[k];
        // Each pass replaces a sample by just under the average of it and its neighbour, so the
        // tone loses highs and dies away.
        line[k] = 0.498 * (v + line[next]);
        k = next;
        // A positive pan weights the right channel, a negative one the left.
        left[start + i] += static_cast<float>(v * level * (1 - pan));
        right[start + i] += static_cast<float>(v * level * (1 + pan));
    }
}

int synth(const char* out, double seconds) {
    constexpr int rate = 44100;
    const auto total = static_cast<std::size_t>(seconds * rate);
    std::vector<float> left(total), right(total);
    Random random;
    const int chords[4][3] = {{0, 4, 7}, {-3, 0, 4}, {5, 9, 12}, {7, 11, 14}};
    // One extra sample per section makes the eight sections cover every sample, with the last
    // clipped to total: 10 s gives 441000 samples and sections of 55126.
    const std::size_t sectionLength = total / std::size(kSections) + 1;

    for (std::size_t s = 0; s < std::size(kSections); ++s) {
        const Section& sec = kSections[s];
        const std::size_t begin = s * sectionLength, end = std::min(total, begin + sectionLength);
        // Seconds per beat; at 96 bpm that is 0.625 s.
        const double beat = 60.0 / sec.tempo;
        double hatState = 0, snareState = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const double t = static_cast<double>(i - begin) / rate;
            const int beatIndex = static_cast<int>(t / beat);
            const double inBeat = t - beatIndex * beat;
            const int bar = beatIndex / 4;
            // A bar is four beats, and the chords repeat every four bars.
            const int* chord = chords[bar % 4];
            double l = 0, r = 0;
            // Pad: saw-like tones, a little detuned between the channels.
            if (sec.pad > 0) {
                const double barTime = t - bar * 4 * beat;
                // Rises over the first 0.4 s of each bar, then decays.
                const double envelope = std::min(1.0, barTime / 0.4) * std::exp(-barTime * 0.3);
                for (int n = 0; n < 3; ++n) {
                    // Chord notes an octave below the key, each with six harmonics at 1/h; the
                    // right channel is 0.3% sharper and phase-shifted.
                    const double hz = noteHz(sec.root + chord[n] - 12);
                    for (int h = 1; h <= 6; ++h) {
                        l += std::sin(2 * kPi * hz * h * t) / h;
                        r += std::sin(2 * kPi * hz * 1.003 * h * t + h) / h;
                    }
                }
                l *= sec.pad * 0.08 * envelope;
                r *= sec.pad * 0.08 * envelope;
            }
            // Bass on every beat.
            if (sec.bass > 0) {
                // Two octaves below the chord's first note, with its octave added, decaying within
                // each beat.
                const double hz = noteHz(sec.root + chord[0] - 24);
                const double v = sec.bass * 0.35 * std::exp(-inBeat * 4) *
                                 (std::sin(2 * kPi * hz * t) + 0.3 * std::sin(4 * kPi * hz * t));
                l += v;
                r += v;
            }
            // Drums: kick on 1 and 3, snare on 2 and 4, hats on eighths.
            if (sec.drums > 0) {
                double d = 0;
                // The kick's phase rate is 45 + 240·e^(-20t) Hz, falling from 285 Hz toward 45 Hz
                // within the beat.
                if (beatIndex % 2 == 0)
                    d += 0.8 *
                         std::sin(2 * kPi * (45 * inBeat + 12 * (1 - std::exp(-inBeat * 20)))) *
                         std::exp(-inBeat * 8);
                // The filtered noise is updated on every sample, so it is already running when a
                // snare beat starts.
                snareState += 0.5 * (random.next() - snareState);
                if (beatIndex % 2 == 1)
                    d += 0.5 * (snareState + 0.4 * std::sin(2 * kPi * 180 * inBeat)) *
                         std::exp(-inBeat * 14);
                const double eighth = std::fmod(t, beat / 2);
                const double n = random.next();
                hatState += 0.3 * (n - hatState);
                // Subtracting the smoothed noise leaves its high part, restarted at each eighth by
                // the decay on the time since that eighth began.
                d += 0.15 * (n - hatState) * std::exp(-eighth * 60);
                l += sec.drums * d;
                r += sec.drums * d * 0.95;
            }
            left[i] += static_cast<float>(l);
            right[i] += static_cast<float>(r);
        }
        // Plucked notes from the chord, on eighths or sixteenths, moving across the stereo field.
        if (sec.pluck > 0) {
            const double step = (sec.fastLead ? 0.25 : 0.5) * beat;
            int k = 0;
            for (double t = 0; begin + t * rate < end; t += step, ++k) {
                const int bar = static_cast<int>(t / beat) / 4;
                // k walks the chord's three notes, and every seventh note from k = 3 is an octave
                // higher.
                const int note = sec.root + chords[bar % 4][k % 3] + (k % 7 == 3 ? 12 : 0);
                // Pan swings with sin(0.7k), up to 0.7 times the section's width.
                const double pan = sec.width * 0.7 * std::sin(k * 0.7);
                // A pluck rings up to 1.5 s, past the section end, where the next section's width
                // and gain loop later scales its tail.
                addPluck(left, right, begin + static_cast<std::size_t>(t * rate), noteHz(note),
                         sec.pluck * 0.3, pan, rate, random);
            }
        }
        // Width and level of the section.
        for (std::size_t i = begin; i < end; ++i) {
            // Side is scaled by width: 0 makes both channels the mid, and 1 leaves them as they
            // were.
            const double mid = 0.5 * (left[i] + right[i]),
                         side = 0.5 * (left[i] - right[i]) * sec.width;
            left[i] = static_cast<float>((mid + side) * sec.gain);
            right[i] = static_cast<float>((mid - side) * sec.gain);
        }
    }

    // Reverb: parallel feedback combs per channel (other lengths left and right), then mixed in.
    auto reverb = [&](std::vector<float>& x, const std::vector<int>& delays) {
        std::vector<float> wet(x.size());
        // All combs write into one wet buffer, so each comb's feedback also carries the echoes of
        // the combs before it.
        for (int d : delays)
            for (std::size_t i = d; i < x.size(); ++i)
                wet[i] += 0.2f * (x[i - d] + 0.75f * wet[i - d] - 0.2f * x[i - d]);
        for (std::size_t i = 0; i < x.size(); ++i) x[i] += 0.15f * wet[i];
    };
    reverb(left, {1557, 1617, 1491, 1422});
    reverb(right, {1277, 1356, 1188, 1116});

    // The starting peak keeps the division finite for a silent or empty signal.
    float peak = 1e-9f;
    for (std::size_t i = 0; i < total; ++i)
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    // Scales the loudest sample to 97% of full scale; a peak of 2.0 gives about 15892.
    const double scale = 0.97 * 32767 / peak;

    const auto header = makeWavHeader(describeFormat(16, rate, 2));
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.resize(header.size() + total * 4);
    auto put = [&](std::size_t at, std::uint32_t v, int n) {
        for (int k = 0; k < n; ++k) bytes[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    // The RIFF size is 36 plus the data bytes, and the data size sits at byte 40, as in a 44-byte
    // header; 1 s of audio is 176400 data bytes and a RIFF size of 176436.
    put(4, static_cast<std::uint32_t>(36 + total * 4), 4);
    put(40, static_cast<std::uint32_t>(total * 4), 4);
    // Frames are interleaved left then right, as little-endian 16-bit samples of two bytes each,
    // clamped before rounding.
    for (std::size_t i = 0; i < total; ++i) {
        const auto l =
            static_cast<std::int16_t>(std::lround(std::clamp(left[i] * scale, -32768.0, 32767.0)));
        const auto r =
            static_cast<std::int16_t>(std::lround(std::clamp(right[i] * scale, -32768.0, 32767.0)));
        put(44 + 4 * i, static_cast<std::uint16_t>(l), 2);
        put(46 + 4 * i, static_cast<std::uint16_t>(r), 2);
    }
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "encode")
        return encode(argv[2], argv[3], std::atoi(argv[4]));
    if (argc == 4 && std::string(argv[1]) == "synth") return synth(argv[2], std::atof(argv[3]));
    // Any other argument count or command prints the usage and returns 2.
    std::fprintf(stderr, "usage: ape_bench encode IN.wav OUT.ape LEVEL | synth OUT.wav SECONDS\n");
    return 2;
}
