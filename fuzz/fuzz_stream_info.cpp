// One stream-info reader on arbitrary bytes, then everything the properties dialog collects for
// a file of its type. FUZZ_FORMAT names the reader (an AudioFormat value).

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "readers/format_table.h"
#include "tags/collect_tags.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TOggVorbis ogg;
    static ReaderSet readers(ogg);
    static TagSet tagSet;
    static RecordingHost host;
    static TID3v1 id3v1;
    static TID3v2 id3v2;
    static TAPEtag apeTag;
    static WmaTagModule wmaTags;
    const FormatEntry* entry = nullptr;
    for (const auto& e : kFormatTable)
        if (e.format == AudioFormat::FUZZ_FORMAT) entry = &e;
    const std::string name = "input." + std::string(entry->typeText);
    const auto path = fuzzinput::asFile(name.c_str(), data, size);

    StreamInfoReader& reader = readers.reader(entry->format);
    reader.readFile(path);
    if (reader.isValid()) {
        volatile double seconds = reader.durationSeconds();
        (void)seconds;
    }
    host.messages.clear();
    collectTags({tagSet, host, readers, id3v1, id3v2, apeTag, ogg, wmaTags}, path.string());
    return 0;
}
