// The ID3v2 save on arbitrary bytes: read the tag, change its title, save, read again. Every
// other field and frame and the audio bytes must come back as they were, and a refused save must
// leave the file alone; anything else stops the run.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tags/id3v2.h"

namespace {

// The frames other than the title's.
std::vector<TID3v2::RawFrame> untitled(const TID3v2& tag) {
    std::vector<TID3v2::RawFrame> out;
    for (const auto& f : tag.frames())
        if (f.id != "TIT2" && f.id != "TT2") out.push_back(f);
    return out;
}

bool sameFields(const TID3v2& a, const TID3v2& b) {
    return a.artist() == b.artist() && a.album() == b.album() && a.year() == b.year() &&
           a.genre() == b.genre() && a.comment() == b.comment() && a.track() == b.track() &&
           a.composer() == b.composer() && a.encoder() == b.encoder() &&
           a.copyright() == b.copyright() && a.language() == b.language() && a.link() == b.link() &&
           a.sizeText() == b.sizeText() && a.originalArtist() == b.originalArtist();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = fuzzinput::asFile("save.mp3", data, size);
    const std::string before(reinterpret_cast<const char*>(data), size);
    TID3v2 tag;
    if (!tag.readFromFile(path)) return 0;
    const std::string audio = before.substr(static_cast<std::size_t>(tag.size()));

    TID3v2 edited = tag;
    const std::string title = tag.title() == "fuzz" ? "zzuf" : "fuzz";
    edited.setTitle(title);
    if (!edited.saveToFile(path)) {
        FUZZ_CHECK(fuzzinput::fileBytes(path) == before);
        return 0;
    }
    FUZZ_CHECK(tag.readWhole() || !tag.exists());

    TID3v2 back;
    FUZZ_CHECK(back.readFromFile(path));
    FUZZ_CHECK(back.readWhole());
    FUZZ_CHECK(back.title() == title);
    FUZZ_CHECK(sameFields(back, tag));
    FUZZ_CHECK(untitled(back) == untitled(tag));
    FUZZ_CHECK(back.saveVersion() == tag.saveVersion());
    FUZZ_CHECK(fuzzinput::fileBytes(path).substr(static_cast<std::size_t>(back.size())) == audio);
    return 0;
}
