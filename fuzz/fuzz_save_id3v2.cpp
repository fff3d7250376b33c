// The ID3v2 save on arbitrary bytes: read the tag, change its title, save, read again. Every
// other field and frame and the audio bytes must come back as they were, and a refused save must
// leave the file alone; anything else stops the run.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tags/id3v2.h"

namespace {

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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

// Names the failed check, for the crash report.
#define check(condition)                                                 \
    do {                                                                 \
        if (!(condition)) {                                              \
            std::fprintf(stderr, "check failed at line %d\n", __LINE__); \
            std::abort();                                                \
        }                                                                \
    } while (false)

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
        check(contents(path) == before);
        return 0;
    }
    check(tag.readWhole() || !tag.exists());

    TID3v2 back;
    check(back.readFromFile(path));
    check(back.readWhole());
    check(back.title() == title);
    check(sameFields(back, tag));
    check(untitled(back) == untitled(tag));
    check(back.saveVersion() == tag.saveVersion());
    check(contents(path).substr(static_cast<std::size_t>(back.size())) == audio);
    return 0;
}
