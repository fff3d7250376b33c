// The engine's decoder and the player's stream on arbitrary bytes, read as the converter and
// the player read them. The seeds are streams whose layout, sample format or rate changes
// midway (concatenated MP3 files, chained Ogg), so mutations keep changing formats mid-stream.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/decode_stream.h"
#include "engine/engine.h"
#include "engine/playback_stream.h"
#include "fuzz/fuzz_input.h"

namespace {

// Bounds the work of one input: a few bytes of FLAC may promise minutes of samples.
constexpr std::uint64_t kMaxFrames = 1 << 21;

void decodeAll(const std::filesystem::path& path, std::uint8_t control) {
    auto stream = engine::detail::DecodeStream::open(path, engine::kStreamDecode);
    if (!stream) return;
    const std::uint32_t frameBytes = stream->frameBytes();
    std::vector<std::uint8_t> block(64 * 1024);
    // Odd block sizes: reads that end inside a decoded frame.
    const std::uint32_t size = (1u + control % 61u) * 211u;
    std::uint64_t total = 0;
    while (stream->hasData() && total < kMaxFrames * frameBytes) {
        std::int32_t n = stream->read(block.data(), size);
        if (n <= 0) break;
        total += static_cast<std::uint64_t>(n);
    }
    // Back to a point inside what was decoded, and on from there.
    if (total > 0 && stream->seek(total * (control >> 4) / 16)) stream->read(block.data(), size);
}

void play(const std::filesystem::path& path) {
    auto decoder = engine::detail::DecodeStream::open(path, 0);
    if (!decoder) return;
    engine::detail::PlaybackStream stream(std::move(decoder), 48000);
    stream.play();
    std::vector<float> mix(2 * 1024), scratch(2 * 1024);
    bool ended = false;
    for (std::uint64_t round = 1, played = 0; played < kMaxFrames && !ended; ++round, played += 1024) {
        while (stream.decodeAhead()) {
        }
        std::fill(mix.begin(), mix.end(), 0.0f);
        stream.mixInto(mix.data(), scratch.data(), 1024, 1.0f, round, ended);
    }
    stream.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto path = fuzzinput::asFile("input", data + 1, size - 1);
    decodeAll(path, data[0]);
    if (data[0] & 1) play(path);
    return 0;
}
