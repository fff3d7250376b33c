// The CUE import on arbitrary sheets. The sheets name "a.wav" or "b.mp3", small valid sources
// made beside them, so that the import gets past the source checks.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "list/cue_import.h"
#include "tags/ogg_vorbis.h"

namespace {

std::string le32(std::uint32_t v) {
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

void makeSources() {
    // Ten seconds of 8-bit mono at 8000 Hz.
    const std::uint32_t rate = 8000, data = 10 * rate;
    std::string wav = "RIFF" + le32(36 + data) + "WAVEfmt " + le32(16) +
                      std::string("\x01\x00\x01\x00", 4) + le32(rate) + le32(rate) +
                      std::string("\x01\x00\x08\x00", 4) + "data" + le32(data) +
                      std::string(data, '\x80');
    fuzzinput::asFile("a.wav", reinterpret_cast<const std::uint8_t*>(wav.data()), wav.size());
    // Silent MPEG-1 layer III frames, 128 kbit/s at 44100 Hz.
    std::string frame("\xFF\xFB\x90\x00", 4);
    frame.resize(417, '\0');
    std::string mp3;
    for (int i = 0; i < 200; ++i) mp3 += frame;
    fuzzinput::asFile("b.mp3", reinterpret_cast<const std::uint8_t*>(mp3.data()), mp3.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TOggVorbis ogg;
    static ReaderSet readers(ogg);
    static bool made = (makeSources(), true);
    (void)made;
    auto path = fuzzinput::asFile("sheet.cue", data, size);
    CueTrackTable table;
    AudioList list;
    RecordingHost host;
    importCue(path.string(), table, list, host, readers);
    for (const auto& row : list.rows()) {
        // What a conversion computes from a row: sample positions at the highest rate.
        volatile auto start = CueTrack::toSample(row.cueTrack.startFrames, 768000);
        volatile auto end = CueTrack::toSample(row.cueTrack.endFrames, 768000);
        (void)start;
        (void)end;
    }
    return 0;
}
