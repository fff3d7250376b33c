/*
 * Parses an ASF header into memory as a list of objects and attribute records, edits those records
 * through AsfAttributeEditor's flat attribute list, and writes a rebuilt header back ahead of the
 * file's unchanged remainder. open checks the header with asfHeaderAddsUp, reads every byte up to
 * the header end and splits the top-level objects and the header extension's children by their own
 * sizes. It then adds read-only values from the file properties object. Edits change only Record
 * fields and clear raw, and Impl::records maps each list position to its record. flush renders
 * each top-level object, recursing into the extension, fixes the header and file properties sizes,
 * and replaces the file through FileRewrite.
 */
#include "tags/asf_attributes.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/asf_objects.h"
#include "core/file_rewrite.h"
#include "core/text_codec.h"
#include "tags/asf_header_check.h"

namespace {

using AsfType = AsfAttributeEditor::Type;

// Names of the five content description texts, in the order of their 16-bit lengths at offsets 24
// to 33 of the object; contentField compares them exactly, letter case included.
constexpr std::array<const char*, 5> kContentDescription = {"Title", "Author", "Copyright",
                                                            "Description", "Rating"};
// Size of the header extension object's own fields before its first child object.
constexpr std::size_t kExtensionHeadSize = 46;
// Largest value a 16-bit length or count can hold; renderObject refuses a larger one instead of
// truncating it.
constexpr std::size_t kMaxWord = 0xFFFF;

// Position of a content description field, -1 for an attribute of the extended description.
int contentField(const std::string& name) {
    for (std::size_t i = 0; i < kContentDescription.size(); ++i)
        if (name == kContentDescription[i]) return static_cast<int>(i);
    return -1;
}

std::uint16_t le16(const std::string& b, std::size_t at) {
    return bytes::le16(reinterpret_cast<const std::uint8_t*>(b.data()) + at);
}
std::uint64_t le64(const std::string& b, std::size_t at) {
    return bytes::le64(reinterpret_cast<const std::uint8_t*>(b.data()) + at);
}
// Keeps only the low 16 bits of v, so every caller writing a length or count checks it against
// kMaxWord first.
std::string le16Bytes(std::size_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8)};
}
// Little-endian 64 bits written as two 32-bit halves, low half first.
std::string le64Bytes(std::uint64_t v) {
    return bytes::le32Bytes(static_cast<std::uint32_t>(v)) +
           bytes::le32Bytes(static_cast<std::uint32_t>(v >> 32));
}

// A string shorter than a GUID never matches.
bool isGuid(const std::string& object, const asf::Guid& id) {
    return object.size() >= id.size() && std::memcmp(object.data(), id.data(), id.size()) == 0;
}

// A text as the header stores it: UTF-16 little-endian with a terminating zero unit.
std::string headerText(const std::string& utf8) {
    // The two appended zero bytes form the single UTF-16 zero unit.
    return textcodec::toUtf16Le(utf8, false) + std::string(2, '\0');
}

// The objects an attribute record can live in.
enum class Place { Content, Extended, Metadata, Library };

// One attribute record of the header, with the bytes it was read from so that a record nobody
// changed is written back exactly.
struct Record {
    Place place = Place::Extended;
    int object = -1;  // index into Header::objects
    int field = -1;   // Content: which of the five texts
    std::uint16_t language = 0;
    std::uint16_t stream = 0;
    std::uint16_t type = 0;  // as the file numbers it: 0 text, 1 bytes, 2 bool, 3 dword...
    std::string name;        // UTF-16 as in the file, terminator included
    std::string value;
    std::string raw;  // empty when new or changed
    // Set by remove for records outside the content description; the record stays in
    // Header::records so the indices held in Impl::records stay valid, and renderObject skips it.
    bool removed = false;
};

// A header object: kept as read unless it holds attribute records, which are rendered anew.
struct Object {
    // The whole object as read, its 24-byte head included; objectHead reuses its first 16 bytes,
    // the GUID.
    std::string bytes;
    int parent = -1;   // the header extension holding it, -1 at the top
    std::string tail;  // bytes after its records (kept)
};

struct Header {
    std::string head;  // the header object's own 30 bytes
    // File offset where the header ends; flush copies everything from here on unchanged.
    std::uint64_t end = 0;
    std::vector<Object> objects;
    std::vector<Record> records;
    // Indices into objects of the first top-level content description, extended description and
    // header extension, and of the first metadata library inside the extension; -1 when absent.
    int content = -1, extended = -1, extension = -1, library = -1;
};

AsfAttributeEditor::Attribute attributeOf(const Record& r) {
    AsfAttributeEditor::Attribute a;
    a.name = r.place == Place::Content ? kContentDescription[r.field]
                                       : textcodec::fromUtf16(r.name, false);
    a.language = r.language;
    std::uint64_t number = 0;
    // Reads up to the first eight value bytes little-endian, from the last byte down: value bytes
    // 01 02 give 0x0201 = 513. It is computed for every type but kept only for the numeric ones.
    for (std::size_t i = std::min<std::size_t>(r.value.size(), 8); i-- > 0;)
        number = number << 8 | static_cast<std::uint8_t>(r.value[i]);
    // Indexed by the file's type number, which differs from the Type enum's own numbering: file
    // type 0 is text, while Type::String is 1.
    static constexpr AsfType kTypes[] = {AsfType::String, AsfType::Binary, AsfType::Bool,
                                         AsfType::DWord,  AsfType::QWord,  AsfType::Word,
                                         AsfType::Guid};
    // Content description texts are always strings, and type numbers above 6 are shown as binary.
    a.type = r.place == Place::Content ? AsfType::String
             : r.type > 6              ? AsfType::Binary
                                       : kTypes[r.type];
    if (a.type == AsfType::String)
        a.text = textcodec::fromUtf16(r.value, false);
    else if (a.type == AsfType::Binary || a.type == AsfType::Guid)
        a.bytes = r.value;
    else
        a.number = number;
    return a;
}

// The records of an extended description, metadata or metadata library object at `index`.
bool readRecords(Header& h, int index, Place place) {
    const std::string& o = h.objects[index].bytes;
    // 26 is the 24-byte object head plus the 16-bit record count at offset 24.
    if (o.size() < 26) return false;
    std::size_t pos = 26;
    for (std::uint16_t n = le16(o, 24); n > 0; --n) {
        Record r;
        r.place = place;
        r.object = index;
        const std::size_t start = pos;
        std::size_t nameSize = 0, valueSize = 0;
        if (place == Place::Extended) {
            // Each check subtracts from o.size() only while earlier steps have kept pos within o,
            // so the difference cannot wrap; a record running past the object fails the whole
            // read.
            if (o.size() - pos < 2) return false;
            nameSize = le16(o, pos);
            // Room for the name plus the 16-bit type and value length that follow it.
            if (o.size() - pos - 2 < nameSize + 4) return false;
            r.name = o.substr(pos + 2, nameSize);
            pos += 2 + nameSize;
            r.type = le16(o, pos);
            valueSize = le16(o, pos + 2);
            pos += 4;
        } else {
            // Twelve bytes of fixed fields: language, stream, name length, type and a 32-bit value
            // length; the name and then the value follow them.
            if (o.size() - pos < 12) return false;
            r.language = le16(o, pos);
            r.stream = le16(o, pos + 2);
            nameSize = le16(o, pos + 4);
            r.type = le16(o, pos + 6);
            valueSize = bytes::le32(o, pos + 8);
            pos += 12;
            if (o.size() - pos < nameSize) return false;
            r.name = o.substr(pos, nameSize);
            pos += nameSize;
        }
        if (o.size() - pos < valueSize) return false;
        r.value = o.substr(pos, valueSize);
        pos += valueSize;
        // The record's exact bytes, which renderObject copies back for an unchanged record.
        r.raw = o.substr(start, pos - start);
        h.records.push_back(std::move(r));
    }
    // Any bytes after the last counted record are kept and appended after the records when the
    // object is rendered again.
    h.objects[index].tail = o.substr(pos);
    return true;
}

bool readContent(Header& h, int index) {
    const std::string& o = h.objects[index].bytes;
    // 34 is the 24-byte head plus five 16-bit lengths; each text follows in field order and
    // becomes one record, even when it is empty.
    if (o.size() < 34) return false;
    std::size_t pos = 34;
    for (int i = 0; i < 5; ++i) {
        const std::size_t size = le16(o, 24 + 2 * i);
        if (o.size() - pos < size) return false;
        Record r;
        r.place = Place::Content;
        r.object = index;
        r.field = i;
        r.value = o.substr(pos, size);
        r.raw = r.value;
        pos += size;
        h.records.push_back(std::move(r));
    }
    h.objects[index].tail = o.substr(pos);
    return true;
}

// The objects of [begin, end) of `data`, walked by their own sizes.
bool readObjects(Header& h, const std::string& data, std::size_t begin, std::size_t end,
                 int parent) {
    for (std::size_t at = begin; at < end;) {
        if (end - at < asf::kObjectHeadSize) return false;
        const std::uint64_t size = le64(data, at + 16);
        // A size smaller than an object head or reaching past `end` stops the read, so the walk
        // always moves forward and stays inside its range.
        if (size < asf::kObjectHeadSize || size > end - at) return false;
        const int index = static_cast<int>(h.objects.size());
        h.objects.push_back({data.substr(at, size), parent, {}});
        // A copy: the header extension's children are added to the same list.
        const std::string o = h.objects.back().bytes;
        bool good = true;
        // Only the first top-level object of each of these kinds is parsed; a later duplicate is
        // kept as opaque bytes and written back unchanged.
        if (parent < 0 && isGuid(o, asf::kContentDescriptionObject) && h.content < 0) {
            h.content = index;
            good = readContent(h, index);
        } else if (parent < 0 && isGuid(o, asf::kExtendedContentDescriptionObject) &&
                   h.extended < 0) {
            h.extended = index;
            good = readRecords(h, index, Place::Extended);
        } else if (parent < 0 && isGuid(o, asf::kHeaderExtensionObject) && h.extension < 0) {
            h.extension = index;
            // The extension's 32-bit data size at offset 42 must equal exactly the bytes after its
            // 46-byte head; its children then go into the same list with this object as their
            // parent.
            good = o.size() >= kExtensionHeadSize &&
                   bytes::le32(o, 42) == o.size() - kExtensionHeadSize &&
                   readObjects(h, o, kExtensionHeadSize, o.size(), index);
        } else if (parent >= 0 && isGuid(o, asf::kMetadataObject)) {
            good = readRecords(h, index, Place::Metadata);
        } else if (parent >= 0 && isGuid(o, asf::kMetadataLibraryObject)) {
            if (h.library < 0) h.library = index;
            good = readRecords(h, index, Place::Library);
        }
        if (!good) return false;
        at += size;
    }
    return true;
}

bool readHeader(const std::filesystem::path& path, Header& h) {
    BinaryFile file(path);
    h.end = asf::headerEnd(file);
    // Refuses a header too short for its own head or larger than kMaxTagBytes, so the whole header
    // can be held in one string.
    if (h.end < asf::kHeaderHeadSize || h.end > kMaxTagBytes) return false;
    std::string data(h.end, '\0');
    if (!file.readExact(0, data.data(), data.size())) return false;
    h.head = data.substr(0, asf::kHeaderHeadSize);
    return readObjects(h, data, asf::kHeaderHeadSize, data.size(), -1);
}

std::string objectHead(const std::string& old, std::size_t bodySize) {
    // Keeps the old 16-byte GUID and writes the size of the head plus the body, so bodySize must
    // cover everything from offset 24 on.
    return old.substr(0, 16) + le64Bytes(asf::kObjectHeadSize + bodySize);
}

// The object at `index` as it is to be written; false when a value no longer fits its field.
bool renderObject(const Header& h, int index, std::string& out) {
    const Object& o = h.objects[index];
    std::string body;
    if (index == h.content) {
        std::string lengths, texts;
        // The five content records were pushed in field order, so the lengths and texts come out
        // in that order; a text over 65535 bytes fails the save.
        for (const Record& r : h.records) {
            if (r.object != index) continue;
            if (r.value.size() > kMaxWord) return false;
            lengths += le16Bytes(r.value.size());
            texts += r.value;
        }
        body = lengths + texts;
    } else if (index == h.extension) {
        // Copies the 18 bytes between the object head and the 32-bit data size at offset 42, then
        // writes the children's new total length there.
        body = o.bytes.substr(asf::kObjectHeadSize, kExtensionHeadSize - 4 - asf::kObjectHeadSize);
        std::string children;
        // Children are rendered in their order in objects, including ones addRecord appended, each
        // through this same function.
        for (std::size_t i = 0; i < h.objects.size(); ++i) {
            std::string child;
            if (h.objects[i].parent != index) continue;
            if (!renderObject(h, static_cast<int>(i), child)) return false;
            children += child;
        }
        body += bytes::le32Bytes(static_cast<std::uint32_t>(children.size())) + children;
    } else {
        std::string records;
        std::size_t count = 0;
        bool holdsRecords = false;
        for (const Record& r : h.records) {
            if (r.object != index) continue;
            holdsRecords = true;
            if (r.removed) continue;
            ++count;
            // An unchanged record is copied as read; a changed or new one is encoded from its
            // fields, with 16-bit lengths for the extended description and a 32-bit value length
            // elsewhere, the name before the value as readRecords expects.
            if (!r.raw.empty()) {
                records += r.raw;
            } else if (r.place == Place::Extended) {
                if (r.name.size() > kMaxWord || r.value.size() > kMaxWord) return false;
                records += le16Bytes(r.name.size()) + r.name + le16Bytes(r.type) +
                           le16Bytes(r.value.size()) + r.value;
            } else {
                if (r.name.size() > kMaxWord) return false;
                records += le16Bytes(r.language) + le16Bytes(r.stream) + le16Bytes(r.name.size()) +
                           le16Bytes(r.type) +
                           bytes::le32Bytes(static_cast<std::uint32_t>(r.value.size())) + r.name +
                           r.value;
            }
        }
        // Objects holding no records, such as unknown objects, are returned unchanged; the
        // extended description and the library are rendered even without records, so a newly added
        // one gets its count.
        const bool recordObject = holdsRecords || index == h.extended || index == h.library;
        if (!recordObject) {
            out = o.bytes;
            return true;
        }
        // count includes only the records that were not removed.
        if (count > kMaxWord) return false;
        body = le16Bytes(count) + records;
    }
    body += o.tail;
    out = objectHead(o.bytes, body.size()) + body;
    return true;
}

// A new object of `id` with an empty body, for records that need one.
int addObject(Header& h, const asf::Guid& id, int parent, const std::string& body) {
    // GUID, then the 64-bit size, then the body; the body must already be a valid empty body for
    // that kind, as addRecord passes. The object is appended after every existing one.
    std::string bytes(id.begin(), id.end());
    bytes += le64Bytes(asf::kObjectHeadSize + body.size()) + body;
    h.objects.push_back({bytes, parent, {}});
    return static_cast<int>(h.objects.size()) - 1;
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
    // Returning false stops the walk at the first file properties object, while true walks past
    // other objects.
    asf::walkHeader(file, [&](const asf::Object& object) {
        if (object.id != asf::kFilePropertiesObject) return true;
        std::uint8_t data[104];
        // Reads the object's first 104 bytes, head included: file size at 40, play duration at 64,
        // preroll at 80, maximum bit rate at 100. A shorter object leaves found false.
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

}  // namespace

// records runs parallel to the editor's attributes_: entry i names the Header::records index
// behind attributes_[i], and every edit keeps both vectors the same length and order.
struct AsfAttributeEditor::Impl {
    std::filesystem::path path;
    Header header;
    // The record behind each attribute of the list; -1 for the read-only ones.
    std::vector<int> records;
};

AsfAttributeEditor::AsfAttributeEditor() = default;
AsfAttributeEditor::~AsfAttributeEditor() = default;

bool AsfAttributeEditor::open(const std::filesystem::path& path) {
    // Closing first means a failed open leaves the editor closed with an empty list rather than
    // showing the previous file.
    close();
    auto impl = std::make_unique<Impl>();
    // impl_ is assigned only after both the consistency check and the parse succeed, so isOpen
    // stays false on failure.
    if (!asfHeaderAddsUp(path) || !readHeader(path, impl->header)) return false;
    impl_ = std::move(impl);
    const Header& h = impl_->header;
    // The content description's texts, then every other attribute of the file in header order;
    // stream-level records are not the file's and stay out of the list (and as they are).
    for (std::size_t i = 0; i < h.records.size(); ++i) {
        const Record& r = h.records[i];
        // Content texts shorter than one UTF-16 unit, or that decode to empty text, stay out of
        // the list but keep their record, so a later add can fill that field.
        if (r.stream != 0 || (r.place == Place::Content && r.value.size() < 2)) continue;
        Attribute a = attributeOf(r);
        if (r.place == Place::Content && a.text.empty()) continue;
        attributes_.push_back(std::move(a));
        impl_->records.push_back(static_cast<int>(i));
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
            impl_->records.push_back(-1);
        };
        // Preroll is in milliseconds and play duration in 100 ns units: a preroll of 3000 ms is
        // 30,000,000 units, so a duration of 2,000,000,000 shows as 1,970,000,000. A preroll
        // longer than the duration gives 0.
        std::uint64_t prerollUnits = props.preroll * 10000;
        header("Duration", Type::QWord,
               props.playDuration > prerollUnits ? props.playDuration - prerollUnits : 0);
        header("Bitrate", Type::DWord, props.maxBitRate);
        header("FileSize", Type::QWord, props.fileSize);
        // IsVBR is added as false only when no attribute of that name, in any letter case, came
        // from the header.
        if (findIndex("IsVBR") < 0) header("IsVBR", Type::Bool, 0);
    }
    impl_->path = path;
    return true;
}

bool AsfAttributeEditor::isOpen() const {
    return impl_ != nullptr;
}

void AsfAttributeEditor::close() {
    impl_.reset();
    attributes_.clear();
}

int AsfAttributeEditor::findIndex(const std::string& name, int from) const {
    // A negative `from` starts the search at 0.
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
    // The record keeps its object, language and stream; only its value changes.
    Record& r = impl_->header.records[impl_->records[index]];
    r.type = 0;
    r.value = headerText(text);
    r.raw.clear();
    return true;
}

bool AsfAttributeEditor::add(const std::string& name, const std::string& text) {
    return addRecord(name, 0, headerText(text));
}

bool AsfAttributeEditor::addBytes(const std::string& name, const std::string& bytes) {
    // The content description holds texts only.
    return contentField(name) < 0 && addRecord(name, 1, bytes);
}

bool AsfAttributeEditor::addRecord(const std::string& name, std::uint16_t type,
                                   const std::string& value) {
    // Language and stream stay 0, so a new record is file-level and is listed like one read from
    // the file.
    if (!isOpen() || name.empty()) return false;
    Header& h = impl_->header;
    Record r;
    r.type = type;
    r.value = value;
    if (int field = contentField(name); field >= 0) {
        if (h.content < 0) {
            // A new content description goes after all existing top-level objects, with ten zero
            // bytes as its five zero lengths, and gets five empty slots so each field has a
            // record.
            h.content = addObject(h, asf::kContentDescriptionObject, -1, std::string(10, '\0'));
            for (int i = 0; i < 5; ++i) {
                Record empty;
                empty.place = Place::Content;
                empty.object = h.content;
                empty.field = i;
                h.records.push_back(empty);
            }
        }
        // Adding a content name overwrites that field's slot, replacing any text it held, and
        // lists it as a new attribute.
        for (std::size_t i = 0; i < h.records.size(); ++i) {
            Record& slot = h.records[i];
            if (slot.place != Place::Content || slot.field != field) continue;
            slot.value = r.value;
            slot.raw.clear();
            attributes_.push_back(attributeOf(slot));
            impl_->records.push_back(static_cast<int>(i));
            return true;
        }
        return false;
    }
    // Values too long for the extended description's 16-bit lengths go to the metadata library.
    const bool large = r.value.size() > kMaxWord;
    // The name is stored in file form, UTF-16 with its terminator. For example, a 70000-byte value
    // goes to the library.
    r.name = headerText(name);
    if (large) {
        // A large value needs the header extension; when there is none, the add fails and no
        // extension is created.
        if (h.extension < 0) return false;
        if (h.library < 0)
            h.library =
                addObject(h, asf::kMetadataLibraryObject, h.extension, std::string(2, '\0'));
        r.place = Place::Library;
        r.object = h.library;
    } else {
        if (h.extended < 0)
            h.extended =
                addObject(h, asf::kExtendedContentDescriptionObject, -1, std::string(2, '\0'));
        r.place = Place::Extended;
        r.object = h.extended;
    }
    h.records.push_back(std::move(r));
    attributes_.push_back(attributeOf(h.records.back()));
    impl_->records.push_back(static_cast<int>(h.records.size()) - 1);
    return true;
}

// A content field is emptied and saved with length 0, while other records are only marked removed;
// erasing both list entries moves every later index down by one.
bool AsfAttributeEditor::remove(int index) {
    if (!isOpen() || index < 0 || static_cast<std::size_t>(index) >= attributes_.size() ||
        attributes_[index].readOnly)
        return false;
    Record& r = impl_->header.records[impl_->records[index]];
    if (r.place == Place::Content) {
        r.value.clear();
        r.raw.clear();
    } else {
        r.removed = true;
    }
    attributes_.erase(attributes_.begin() + index);
    impl_->records.erase(impl_->records.begin() + index);
    return true;
}

bool AsfAttributeEditor::flush() {
    if (!isOpen()) return false;
    const Header& h = impl_->header;
    std::string children;
    std::uint32_t count = 0;
    // Children of the extension are skipped here because rendering the extension writes them.
    for (std::size_t i = 0; i < h.objects.size(); ++i) {
        if (h.objects[i].parent >= 0) continue;
        std::string object;
        if (!renderObject(h, static_cast<int>(i), object)) return false;
        children += object;
        ++count;
    }
    // The count is the objects written: a count that promised more than the header held is
    // mended, never acted on.
    std::string header = h.head.substr(0, 16) + le64Bytes(asf::kHeaderHeadSize + children.size()) +
                         bytes::le32Bytes(count) + h.head.substr(28, 2) + children;

    // The file must still reach at least the header end read at open; what follows it is copied as
    // it is.
    const std::int64_t size = fileio::fileSize(impl_->path);
    if (size < 0 || static_cast<std::uint64_t>(size) < h.end) return false;
    const std::uint64_t audio = static_cast<std::uint64_t>(size) - h.end;
    // The file properties' size follows the file when it was right before.
    const std::uint64_t newSize = header.size() + audio;
    // Walks the new top-level objects and replaces the file properties size at offset 40 only when
    // it held the old file size: 1,000,000 with a header grown by 500 bytes becomes 1,000,500. A
    // malformed size ends the walk.
    for (std::size_t at = asf::kHeaderHeadSize; at + 48 <= header.size();) {
        const std::uint64_t objectSize = le64(header, at + 16);
        if (objectSize < asf::kObjectHeadSize || objectSize > header.size() - at) break;
        if (isGuid(header.substr(at, 16), asf::kFilePropertiesObject) &&
            le64(header, at + 40) == static_cast<std::uint64_t>(size))
            header.replace(at + 40, 8, le64Bytes(newSize));
        at += objectSize;
    }

    // The new header and the untouched rest of the file go to a copy that replaces the file
    // only when all of it was written: a failure at any point leaves the file as it was.
    FileRewrite rewrite(impl_->path);
    // The steps run in order and stop at the first failure, so commit happens only after the
    // header and the remainder were both written.
    return rewrite.write(header) && rewrite.copyFrom(impl_->path, h.end, audio) && rewrite.commit();
}
