/*
 * Makes test audio without any codec: sineSamples computes one rounded, clamped 16-bit value per
 * frame and copies it to each channel, and writeWav puts such interleaved samples behind a plain
 * 44-byte RIFF/WAVE header.
 */
#include "support/tone_wav.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>

namespace testsupport {

std::vector<std::int16_t> sineSamples(double frequency, std::uint32_t rate, std::uint16_t channels,
                                      std::size_t frames, double amplitude) {
    std::vector<std::int16_t> samples(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        double v = amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate);
        // Clamping keeps an amplitude above 1 from wrapping in the cast, and lrint rounds to
        // nearest: amplitude 0.5 at the peak gives 0.5 × 32767 = 16383.5, which becomes 16384.
        auto s = static_cast<std::int16_t>(std::lrint(std::clamp(v * 32767.0, -32768.0, 32767.0)));
        for (std::uint16_t c = 0; c < channels; ++c) samples[i * channels + c] = s;
    }
    return samples;
}

void writeWav(const std::filesystem::path& file, std::uint32_t rate, std::uint16_t channels,
              const std::vector<std::int16_t>& samples) {
    // Appends the low `bytes` bytes of v, least significant first, as every RIFF number is stored.
    auto le = [](std::string& out, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    };
    std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string h = "RIFF";
    // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus
    // the data.
    le(h, 36 + dataBytes, 4);
    h += "WAVEfmt ";
    le(h, 16, 4);
    le(h, 1, 2);
    le(h, channels, 2);
    le(h, rate, 4);
    // Byte rate, then block align: 44100 Hz stereo gives 176400 and 4.
    le(h, rate * channels * 2, 4);
    le(h, channels * 2u, 2);
    le(h, 16, 2);
    h += "data";
    le(h, dataBytes, 4);
    std::ofstream out(file, std::ios::binary);
    out.write(h.data(), static_cast<std::streamsize>(h.size()));
    out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
}

}  // namespace testsupport
