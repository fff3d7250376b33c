/*
 * Runs the engine on a file-backed audio device and turns what it wrote, and WAV files, into
 * interleaved stereo sample vectors. The constructor sets the driver's environment and starts the
 * engine. heard() frees the engine and then reads the file, and the destructor frees it only if
 * heard() has not.
 */
#include "support/disk_audio.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace testsupport {

DiskAudio::DiskAudio(const std::filesystem::path& file, std::uint32_t rate, int delayMs)
    : file_(file) {
    // The variables are set before engineInit, so the device opened there sees them; the
    // destructor clears them for the next test.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    // Milliseconds per device buffer of 1024 frames: 5 is about five times real time at 44.1 kHz.
    setenv("SDL_DISKAUDIODELAY", std::to_string(delayMs).c_str(), 1);
    engine::engineInit(-1, rate, 0);
    engine::engineStart();
}

DiskAudio::~DiskAudio() {
    if (running_) engine::engineFree();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
}

std::vector<std::int16_t> DiskAudio::heard() {
    if (running_) engine::engineFree();
    running_ = false;
    std::ifstream in(file_, std::ios::binary);
    std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
    // Only whole 4-byte frames are kept: a 10-byte file gives 2 frames, 4 samples and 8 bytes
    // copied.
    std::vector<std::int16_t> samples(bytes.size() / 4 * 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

bool waitWhilePlaying(engine::Handle stream, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (engine::channelIsActive(stream) == engine::kActivePlaying) {
        if (std::chrono::steady_clock::now() > until) return false;
        // Polls every 2 ms; the limit is checked only while the stream is still playing.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::vector<std::int16_t> withoutSilence(const std::vector<std::int16_t>& stereo) {
    std::vector<std::int16_t> kept;
    // A trailing odd sample is never kept, since each step needs both sides of a frame.
    for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
        if (stereo[i] == 0 && stereo[i + 1] == 0) continue;
        kept.push_back(stereo[i]);
        kept.push_back(stereo[i + 1]);
    }
    return kept;
}

std::vector<std::int16_t> wavSamples(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
    // Files shorter than the header give no samples, and an odd trailing byte is dropped.
    if (bytes.size() < 44) return {};
    std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

}  // namespace testsupport
