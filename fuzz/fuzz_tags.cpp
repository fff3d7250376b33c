// One tag parser on arbitrary bytes; FUZZ_TAG names it.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/fuzz_input.h"
#include "tags/ape_tag.h"
#include "tags/asf_attributes.h"
#include "tags/id3v1.h"
#include "tags/id3v2.h"
#include "tags/ogg_vorbis.h"
#include "tags/wma_tags.h"

// One build tests one parser: FUZZ_TAG must equal one of these values, or the #error at the end
// stops the build.
#define TAG_id3v1 1
#define TAG_id3v2 2
#define TAG_ape 3
#define TAG_vorbis 4
#define TAG_asf 5
#define SELECTED(tag) (FUZZ_TAG == TAG_##tag)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#if SELECTED(id3v1)
    // ID3v1 and the Lyrics3 tag in front of it.
    static TID3v1 tag;
    // The tag object is static, so one object reads input after input, and any state a read leaves
    // carries into the next.
    auto path = fuzzinput::asFile("input.mp3", data, size);
    if (tag.readFromFile(path)) {
        // The results go into a volatile so that each field's read is kept, not dropped as unused.
        volatile auto n = tag.title().size() + tag.comment().size() + tag.lyrics().size() +
                          std::size_t(tag.totalSize());
        (void)n;
    }
#elif SELECTED(id3v2)
    static TID3v2 tag;
    auto path = fuzzinput::asFile("input.mp3", data, size);
    tag.readFromFile(path);
    // The size is measured from the path alone, apart from the tag object just read.
    volatile auto n = TID3v2::sizeInFile(path);
    (void)n;
#elif SELECTED(ape)
    static TAPEtag tag;
    auto path = fuzzinput::asFile("input.ape", data, size);
    tag.readFromFile(path);
#elif SELECTED(vorbis)
    // The comment packet alone, and inside an Ogg stream.
    {
        TVorbisComment comment;
        // Fed from memory, the comment parser sees the bytes with no Ogg framing around them.
        std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
        comment.loadFromStream(stream);
    }
    static TOggVorbis ogg;
    auto path = fuzzinput::asFile("input.ogg", data, size);
    ogg.readFromFile(path);
    if (ogg.isValid()) {
        volatile double seconds = ogg.durationSeconds() + ogg.bitRateKbps();
        (void)seconds;
    }
#elif SELECTED(asf)
    auto path = fuzzinput::asFile("input.wma", data, size);
    {
        // Scoped so that the editor is gone before the module reads the same file.
        AsfAttributeEditor editor;
        if (editor.open(path)) {
            volatile std::size_t n = 0;
            for (std::size_t i = 0; i < editor.count(); ++i) n += editor.attribute(i).text.size();
        }
    }
    static WmaTagModule module;
    TTagsData tags;
    module.readWmaTags(path.string(), tags);
#else
#error "FUZZ_TAG names no tag parser"
#endif
    return 0;
}
