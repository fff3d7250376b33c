#include "tags/asf_attributes.h"

#include <taglib/asffile.h>
#include <taglib/asftag.h>

#include <algorithm>
#include <array>
#include <optional>

#include "core/asf_objects.h"
#include "core/file_rewrite.h"
#include "core/text_codec.h"
#include "tags/asf_header_check.h"

namespace {

using AsfType = AsfAttributeEditor::Type;

constexpr std::array<const char*, 5> kContentDescription = {"Title", "Author", "Copyright",
                                                            "Description", "Rating"};

// Position of a content description field, -1 for an attribute of the extended description.
int contentField(const std::string& name) {
    for (std::size_t i = 0; i < kContentDescription.size(); ++i)
        if (name == kContentDescription[i]) return static_cast<int>(i);
    return -1;
}

std::string utf8(const TagLib::String& s) {
    return s.to8Bit(true);
}

TagLib::String fromUtf8(const std::string& s) {
    return TagLib::String(s, TagLib::String::UTF8);
}

struct FileProperties {
    bool found = false;
    std::uint64_t fileSize = 0;
    std::uint64_t playDuration = 0;  // 100 ns
    std::uint64_t preroll = 0;       // ms
    std::uint32_t maxBitRate = 0;
};

FileProperties readFileProperties(const std::filesystem::path& path) {
    FileProperties props;
    BinaryFile file(path);
    asf::walkHeader(file, [&](const asf::Object& object) {
        if (object.id != asf::kFilePropertiesObject) return true;
        std::uint8_t data[104];
        if (object.size >= sizeof data && file.readExact(object.offset, data, sizeof data)) {
            props.found = true;
            props.fileSize = bytes::le64(data + 40);
            props.playDuration = bytes::le64(data + 64);
            props.preroll = bytes::le64(data + 80);
            props.maxBitRate = bytes::le32(data + 100);
        }
        return false;
    });
    return props;
}

// The size of the header object at the start of an ASF file, -1 when it cannot be read.
std::int64_t headerSize(const std::filesystem::path& path) {
    std::uint8_t bytes[24];
    if (!fileio::readAt(path, 0, bytes, sizeof bytes)) return -1;
    const std::uint64_t size = bytes::le64(bytes + 16);
    return size > static_cast<std::uint64_t>(INT64_MAX) ? -1 : static_cast<std::int64_t>(size);
}

AsfAttributeEditor::Attribute stringAttribute(const std::string& name, const std::string& text) {
    AsfAttributeEditor::Attribute a;
    a.name = name;
    a.text = text;
    return a;
}

AsfAttributeEditor::Attribute fromTagLib(const std::string& name, const TagLib::ASF::Attribute& a) {
    AsfAttributeEditor::Attribute out;
    out.name = name;
    switch (a.type()) {
        case TagLib::ASF::Attribute::UnicodeType:
            out.type = AsfType::String;
            out.text = utf8(a.toString());
            break;
        case TagLib::ASF::Attribute::BytesType:
        case TagLib::ASF::Attribute::GuidType: {
            out.type =
                a.type() == TagLib::ASF::Attribute::GuidType ? AsfType::Guid : AsfType::Binary;
            auto v = a.toByteVector();
            out.bytes.assign(v.data(), v.size());
            break;
        }
        case TagLib::ASF::Attribute::BoolType:
            out.type = AsfType::Bool;
            out.number = a.toBool();
            break;
        case TagLib::ASF::Attribute::DWordType:
            out.type = AsfType::DWord;
            out.number = a.toUInt();
            break;
        case TagLib::ASF::Attribute::QWordType:
            out.type = AsfType::QWord;
            out.number = a.toULongLong();
            break;
        case TagLib::ASF::Attribute::WordType:
            out.type = AsfType::Word;
            out.number = a.toUShort();
            break;
    }
    return out;
}

}  // namespace

struct AsfAttributeEditor::Impl {
    std::filesystem::path path;
    std::unique_ptr<TagLib::ASF::File> file;
    // What TagLib read for each attribute of the extended description, so that values this
    // editor does not change are written back exactly; empty for new or changed values.
    std::vector<std::optional<TagLib::ASF::Attribute>> originals;
};

AsfAttributeEditor::AsfAttributeEditor() = default;
AsfAttributeEditor::~AsfAttributeEditor() = default;

bool AsfAttributeEditor::open(const std::filesystem::path& path) {
    close();
    if (!asfHeaderAddsUp(path)) return false;
    auto file = std::make_unique<TagLib::ASF::File>(path.c_str(), false);
    if (!file->isValid() || !file->tag()) return false;
    impl_ = std::make_unique<Impl>();
    TagLib::ASF::Tag* tag = file->tag();

    const TagLib::String content[] = {tag->title(), tag->artist(), tag->copyright(), tag->comment(),
                                      tag->rating()};
    for (std::size_t i = 0; i < kContentDescription.size(); ++i) {
        if (content[i].isEmpty()) continue;
        attributes_.push_back(stringAttribute(kContentDescription[i], utf8(content[i])));
        impl_->originals.emplace_back();
    }
    for (const auto& [name, values] : tag->attributeListMap()) {
        for (const auto& value : values) {
            if (value.stream() != 0) continue;  // stream-level, not the file's
            attributes_.push_back(fromTagLib(utf8(name), value));
            impl_->originals.emplace_back(value);
        }
    }

    FileProperties props = readFileProperties(path);
    if (props.found) {
        auto header = [&](const char* name, Type type, std::uint64_t value) {
            Attribute a;
            a.name = name;
            a.type = type;
            a.number = value;
            a.readOnly = true;
            attributes_.push_back(a);
            impl_->originals.emplace_back();
        };
        std::uint64_t prerollUnits = props.preroll * 10000;
        header("Duration", Type::QWord,
               props.playDuration > prerollUnits ? props.playDuration - prerollUnits : 0);
        header("Bitrate", Type::DWord, props.maxBitRate);
        header("FileSize", Type::QWord, props.fileSize);
        if (findIndex("IsVBR") < 0) header("IsVBR", Type::Bool, 0);
    }
    impl_->path = path;
    impl_->file = std::move(file);
    return true;
}

bool AsfAttributeEditor::isOpen() const {
    return impl_ && impl_->file;
}

void AsfAttributeEditor::close() {
    impl_.reset();
    attributes_.clear();
}

int AsfAttributeEditor::findIndex(const std::string& name, int from) const {
    for (std::size_t i = std::max(from, 0); i < attributes_.size(); ++i)
        if (textcodec::equalsNoCase(attributes_[i].name, name)) return static_cast<int>(i);
    return -1;
}

bool AsfAttributeEditor::modify(int index, const std::string& text) {
    if (!isOpen() || index < 0 || static_cast<std::size_t>(index) >= attributes_.size() ||
        attributes_[index].readOnly)
        return false;
    Attribute& a = attributes_[index];
    a.type = Type::String;
    a.text = text;
    a.number = 0;
    a.bytes.clear();
    impl_->originals[index].reset();
    return true;
}

bool AsfAttributeEditor::add(const std::string& name, const std::string& text) {
    if (!isOpen() || name.empty()) return false;
    attributes_.push_back(stringAttribute(name, text));
    impl_->originals.emplace_back();
    return true;
}

bool AsfAttributeEditor::remove(int index) {
    if (!isOpen() || index < 0 || static_cast<std::size_t>(index) >= attributes_.size() ||
        attributes_[index].readOnly)
        return false;
    attributes_.erase(attributes_.begin() + index);
    impl_->originals.erase(impl_->originals.begin() + index);
    return true;
}

bool AsfAttributeEditor::flush() {
    if (!isOpen()) return false;
    // TagLib rewrites a header that grows in place, moving the audio behind it: it works on a
    // copy, which replaces the file only when all of it was written. A failure at any point
    // leaves the file as it was.
    const std::int64_t size = fileio::fileSize(impl_->path);
    FileRewrite rewrite(impl_->path);
    if (size < 0 || !rewrite.copyFrom(impl_->path, 0, static_cast<std::uint64_t>(size)))
        return false;
    auto copy = std::make_unique<TagLib::ASF::File>(rewrite.temporaryPath().c_str(), false);
    if (!copy->isValid() || !copy->tag()) return false;
    TagLib::ASF::Tag* tag = copy->tag();

    std::array<std::string, kContentDescription.size()> content;
    std::array<bool, kContentDescription.size()> seen{};
    for (const auto& a : attributes_) {
        int field = contentField(a.name);
        if (field >= 0 && !seen[field] && a.type == Type::String) {
            content[field] = a.text;
            seen[field] = true;
        }
    }
    tag->setTitle(fromUtf8(content[0]));
    tag->setArtist(fromUtf8(content[1]));
    tag->setCopyright(fromUtf8(content[2]));
    tag->setComment(fromUtf8(content[3]));
    tag->setRating(fromUtf8(content[4]));

    // The file-level values are rebuilt from this list; stream-level ones stay as they were.
    std::vector<TagLib::String> names;
    for (const auto& [name, values] : tag->attributeListMap()) names.push_back(name);
    for (const auto& name : names) {
        TagLib::ASF::AttributeList kept;
        for (const auto& value : tag->attribute(name))
            if (value.stream() != 0) kept.append(value);
        if (kept.isEmpty())
            tag->removeItem(name);
        else
            tag->setAttribute(name, kept);
    }
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
        const Attribute& a = attributes_[i];
        if (a.readOnly || contentField(a.name) >= 0) continue;
        if (impl_->originals[i])
            tag->addAttribute(fromUtf8(a.name), *impl_->originals[i]);
        else
            tag->addAttribute(fromUtf8(a.name), TagLib::ASF::Attribute(fromUtf8(a.text)));
    }
    // TagLib's own handle is closed before the copy is synced and renamed. TagLib does not see
    // a failed write (a full disk): the copy must still hold all of the audio behind its header.
    const bool saved = copy->save();
    copy.reset();
    const std::int64_t oldHeader = headerSize(impl_->path);
    const std::int64_t newHeader = headerSize(rewrite.temporaryPath());
    const std::int64_t newSize = fileio::fileSize(rewrite.temporaryPath());
    if (!saved || oldHeader < 0 || newHeader < 0 || newSize - newHeader != size - oldHeader ||
        !asfHeaderAddsUp(rewrite.temporaryPath()))
        return false;
    return rewrite.commit();
}
