// libFuzzer targets for the tag saves: the input is read as a tagged file, its title is changed
// and saved, and the file is read again. Every other field must read back as before and the
// audio bytes must be unchanged; a save that fails must leave the file byte for byte as it was.
// Any difference aborts.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/asf_objects.h"
#include "core/binary_file.h"
#include "core/mp4_boxes.h"
#include "fuzz/fuzz_input.h"
#include "tags/ape_tag.h"
#include "tags/asf_attributes.h"
#include "tags/mp4_atom_save.h"
#include "tags/ogg_vorbis.h"
#include "tags/tag_model_read.h"

#define SAVE_ape 1
#define SAVE_vorbis 2
#define SAVE_asf 3
#define SAVE_mp4 4
#define SELECTED(kind) (FUZZ_SAVE == SAVE_##kind)

namespace {

const char kTitle[] = "Fuzzed title 标题";

#if SELECTED(ape)
bool sameItems(const std::vector<TAPEtag::RawItem>& a, const std::vector<TAPEtag::RawItem>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].flags != b[i].flags || a[i].key != b[i].key || a[i].value != b[i].value)
            return false;
    return true;
}

void saveApe(const std::filesystem::path& path, const std::string& before) {
    TAPEtag tag;
    if (!tag.readFromFile(path)) return;
    const TAPEtag read = tag;
    const bool footerAtEnd =
        before.size() >= 32 && before.compare(before.size() - 32, 8, "APETAGEX") == 0;
    const bool id3v1 =
        !footerAtEnd && before.size() >= 128 && before.compare(before.size() - 128, 3, "TAG") == 0;
    const std::size_t tagStart =
        before.size() - (id3v1 ? 128 : 0) - static_cast<std::size_t>(tag.totalSize());
    tag.setTitle(kTitle);
    if (!tag.saveToFile(path)) {
        FUZZ_CHECK(fuzzinput::fileBytes(path) == before);
        return;
    }
    TAPEtag again;
    FUZZ_CHECK(again.readFromFile(path));
    FUZZ_CHECK(again.title() == kTitle);
    FUZZ_CHECK(again.artist() == read.artist() && again.album() == read.album() &&
               again.year() == read.year() && again.genre() == read.genre() &&
               again.comment() == read.comment() && again.copyright() == read.copyright() &&
               again.track() == read.track());
    FUZZ_CHECK(sameItems(again.otherItems(), read.otherItems()));
    FUZZ_CHECK(fuzzinput::fileBytes(path).compare(0, tagStart, before, 0, tagStart) == 0);
}
#endif

#if SELECTED(vorbis)
// The fields without the title's.
std::vector<std::string> untitled(const std::vector<std::string>& fields) {
    std::vector<std::string> out;
    for (const std::string& f : fields) {
        std::string name = f.substr(0, f.find('='));
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::size_t b = name.find_first_not_of(" \t\r\n"), e = name.find_last_not_of(" \t\r\n");
        if (b == std::string::npos || name.substr(b, e - b + 1) != "TITLE") out.push_back(f);
    }
    return out;
}

// Every page's serial and packet bytes, but for the first stream's header pages (the pages up
// to the end of its third packet): what a comment save must leave as it was.
std::vector<std::string> audioPages(const std::string& file) {
    std::vector<std::string> pages;
    std::uint32_t serial = 0;
    int packets = 0;
    bool first = true;
    for (std::size_t at = file.find("OggS"); at != std::string::npos && at + 27 <= file.size();) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(file.data() + at);
        const std::size_t segments = p[26];
        if (at + 27 + segments > file.size()) break;
        std::size_t body = 0;
        int ends = 0;
        for (std::size_t i = 0; i < segments; ++i) {
            body += p[27 + i];
            ends += p[27 + i] < 255;
        }
        const std::size_t size = 27 + segments + body;
        if (at + size > file.size()) break;
        const std::uint32_t pageSerial = bytes::le32(p + 14);
        if (first) serial = pageSerial;
        first = false;
        if (pageSerial == serial && packets < 3)
            packets += ends;
        else
            pages.push_back(file.substr(at + 14, 4) + file.substr(at + 26, size - 26));
        at = file.find("OggS", at + size);
    }
    return pages;
}

void saveVorbis(const std::filesystem::path& path, const std::string& before) {
    TOggVorbis ogg;
    if (!ogg.readFromFile(path)) return;
    const std::vector<std::string> fields = ogg.fields();
    const std::string vendor = ogg.vendor();
    ogg.setTitle(kTitle);
    if (!ogg.saveTag(path)) {
        FUZZ_CHECK(fuzzinput::fileBytes(path) == before);
        return;
    }
    TOggVorbis again;
    FUZZ_CHECK(again.readFromFile(path));
    FUZZ_CHECK(again.title() == kTitle);
    FUZZ_CHECK(untitled(again.fields()) == untitled(fields));
    FUZZ_CHECK(again.vendor() == vendor);
    FUZZ_CHECK(audioPages(fuzzinput::fileBytes(path)) == audioPages(before));
}
#endif

#if SELECTED(asf)
bool sameAttribute(const AsfAttributeEditor::Attribute& a, const AsfAttributeEditor::Attribute& b) {
    return a.name == b.name && a.type == b.type && a.text == b.text && a.number == b.number &&
           a.bytes == b.bytes && a.language == b.language;
}

// The picture the save adds beside the title: a front cover of four bytes, no MIME type.
const std::string kPicture = std::string("\x03\x04\0\0\0\0\0\0\0", 9) + "abcd";

// The attributes that the title's change must leave alone: all but the file properties' values,
// the texts named Title and pictures like the one added.
std::vector<AsfAttributeEditor::Attribute> kept(const AsfAttributeEditor& editor) {
    std::vector<AsfAttributeEditor::Attribute> out;
    for (std::size_t i = 0; i < editor.count(); ++i) {
        const auto& a = editor.attribute(i);
        if (!a.readOnly && a.name != "Title" && a.bytes != kPicture) out.push_back(a);
    }
    return out;
}

std::uint64_t headerEnd(const std::filesystem::path& path) {
    BinaryFile file(path);
    return asf::headerEnd(file);
}

void saveAsf(const std::filesystem::path& path, const std::string& before) {
    AsfAttributeEditor editor;
    if (!editor.open(path)) return;
    const auto others = kept(editor);
    const std::uint64_t end = headerEnd(path);
    const int title = editor.findIndex("Title");
    const bool changed = title >= 0 && editor.attribute(title).name == "Title"
                             ? editor.modify(title, kTitle)
                             : editor.add("Title", kTitle);
    FUZZ_CHECK(changed);
    // Bytes go where texts go, and beyond 64 KiB to the metadata library when there is one.
    const bool pictured = editor.addBytes("WM/Picture", kPicture);
    FUZZ_CHECK(pictured);
    if (!editor.flush()) {
        FUZZ_CHECK(fuzzinput::fileBytes(path) == before);
        return;
    }
    AsfAttributeEditor again;
    FUZZ_CHECK(again.open(path));
    const auto now = kept(again);
    FUZZ_CHECK(now.size() == others.size());
    for (std::size_t i = 0; i < now.size(); ++i) FUZZ_CHECK(sameAttribute(now[i], others[i]));
    bool titled = false, withPicture = false;
    for (std::size_t i = 0; i < again.count(); ++i) {
        const auto& a = again.attribute(i);
        titled = titled || (a.name == "Title" && a.text == kTitle);
        withPicture = withPicture || (a.name == "WM/Picture" && a.bytes == kPicture);
    }
    FUZZ_CHECK(titled && withPicture);
    FUZZ_CHECK(fuzzinput::fileBytes(path).substr(headerEnd(path)) == before.substr(end));
}
#endif

#if SELECTED(mp4)
// The model's fields other than the title, as key and values, sorted: TagLib writes the items
// in an order of its own, which means nothing to readers.
std::vector<std::pair<std::string, std::vector<std::string>>> untitledFields(
    const TagModel& model) {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const auto& f : model.fields())
        if (f.key != tagkey::kTitle) out.emplace_back(f.key, f.values);
    std::sort(out.begin(), out.end());
    return out;
}

// The bodies of the file's top-level media data boxes, in order.
std::vector<std::string> mediaData(const std::filesystem::path& path) {
    std::vector<std::string> out;
    BinaryFile file(path);
    mp4::walk(file, 0, file.length(), [&](const mp4::Box& box) {
        if (!box.is("mdat")) return true;
        std::string body(static_cast<std::size_t>(box.bodySize()), '\0');
        out.push_back(file.readExact(box.bodyOffset(), body.data(), body.size()) ? body : "");
        return true;
    });
    return out;
}

void saveMp4(const std::filesystem::path& path, const std::string& before) {
    const TagModel read = tagread::fromFile(path.string());
    const std::vector<std::string> media = mediaData(path);
    TagEdits edits;
    edits.title = kTitle;
    if (!saveMp4AtomEdits(path.string(), edits)) {
        FUZZ_CHECK(fuzzinput::fileBytes(path) == before);
        return;
    }
    const TagModel again = tagread::fromFile(path.string());
    FUZZ_CHECK(again.first(tagkey::kTitle) == kTitle);
    FUZZ_CHECK(untitledFields(again) == untitledFields(read));
    FUZZ_CHECK(again.pictures == read.pictures);
    FUZZ_CHECK(mediaData(path) == media);
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string before(reinterpret_cast<const char*>(data), size);
#if SELECTED(ape)
    saveApe(fuzzinput::asFile("save.ape", data, size), before);
#elif SELECTED(vorbis)
    saveVorbis(fuzzinput::asFile("save.ogg", data, size), before);
#elif SELECTED(asf)
    saveAsf(fuzzinput::asFile("save.wma", data, size), before);
#elif SELECTED(mp4)
    saveMp4(fuzzinput::asFile("save.m4a", data, size), before);
#else
#error "FUZZ_SAVE names no tag save"
#endif
    return 0;
}
