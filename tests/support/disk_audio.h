#pragma once

// Runs the engine on SDL's disk audio driver, which writes what the device would play into a
// file: how the playback tests hear the engine. Faster than real time.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/engine.h"

namespace testsupport {

class DiskAudio {
public:
    // Initialises and starts the engine at `rate` with its output going to `file`, taking
    // `delayMs` for each device buffer of 1024 frames (23 at 44.1 kHz: real time, for tests
    // that must hear no gap even on a busy machine).
    DiskAudio(const std::filesystem::path& file, std::uint32_t rate = 44100, int delayMs = 5);
    ~DiskAudio();
    DiskAudio(const DiskAudio&) = delete;
    DiskAudio& operator=(const DiskAudio&) = delete;

    // Frees the engine (which flushes the file) and returns what the device got: interleaved
    // stereo 16-bit samples.
    std::vector<std::int16_t> heard();

private:
    std::filesystem::path file_;
    bool running_ = true;
};

// Waits until the stream is no longer playing (ended, paused or stopped); false after `limit`.
bool waitWhilePlaying(engine::Handle stream,
                      std::chrono::milliseconds limit = std::chrono::seconds(30));

// The frames of interleaved stereo samples that are not silent on both sides: what was played,
// without the device's silence before, between and after.
std::vector<std::int16_t> withoutSilence(const std::vector<std::int16_t>& stereo);

// The interleaved 16-bit samples of a 44-byte-header WAV file.
std::vector<std::int16_t> wavSamples(const std::filesystem::path& file);

}  // namespace testsupport
