#pragma once

// Test audio made in memory: sine tones as 16-bit PCM and the WAV files that hold them.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace testsupport {

// `frames` frames of a sine at `frequency` Hz with peak `amplitude` (1 = full scale), the same
// on every channel.
std::vector<std::int16_t> sineSamples(double frequency, std::uint32_t rate, std::uint16_t channels,
                                      std::size_t frames, double amplitude);

// A plain 44-byte-header PCM WAV file of interleaved 16-bit samples.
void writeWav(const std::filesystem::path& file, std::uint32_t rate, std::uint16_t channels,
              const std::vector<std::int16_t>& samples);

}  // namespace testsupport
