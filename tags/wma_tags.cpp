#include "tags/wma_tags.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include "core/binary_file.h"
#include "core/text_codec.h"
#include "tags/asf_attributes.h"

namespace {

using Type = AsfAttributeEditor::Type;

constexpr std::size_t kShortText = 255;

std::string* shortField(TTagsData& tags, const std::string& name) {
    const std::pair<const char*, std::string TTagsData::*> fields[] = {
        {"WM/ENCODEDBY", &TTagsData::encodedBy},
        {"WMFSDKVERSION", &TTagsData::sdkVersion},
        {"WM/GENRE", &TTagsData::genre},
        {"AUTHOR", &TTagsData::author},
        {"TITLE", &TTagsData::title},
        {"WM/ALBUMTITLE", &TTagsData::albumTitle},
        {"WM/COMPOSER", &TTagsData::composer},
        {"WM/URL", &TTagsData::url},
        {"WM/YEAR", &TTagsData::year},
        {"WM/TRACKNUMBER", &TTagsData::trackNumber},
        {"COPYRIGHT", &TTagsData::copyright},
    };
    for (const auto& [key, member] : fields)
        if (name == key) return &(tags.*member);
    return nullptr;
}

// The text a field shows in `tags`, null for a name readWmaTags does not fill.
const std::string* shownField(TTagsData& tags, const std::string& name) {
    const std::string upper = textcodec::upperAscii(name);
    if (upper == "DESCRIPTION") return &tags.description;
    if (upper == "WM/LYRICS") return &tags.lyrics;
    return shortField(tags, upper);
}

std::int32_t lengthOf(const TTagsData& tags) {
    if (tags.fileSizeBytes < 1 || tags.bitRateBps < 1) return 0;
    // Nearest, ties to even (the default rounding mode); a header's FileSize can claim anything.
    const double seconds =
        std::nearbyint(double(tags.fileSizeBytes) * 8 / (tags.bitRateBps / 1000.0) / 1000);
    return static_cast<std::int32_t>(std::min(seconds, double(INT32_MAX)));
}

// A WM/Picture value: the picture type, the data's size, the MIME type and the description
// (UTF-16, each ended by a zero), then the data.
std::string pictureValue(const TagPicture& p) {
    return std::string(1, '\x03') + bytes::le32Bytes(static_cast<std::uint32_t>(p.data.size())) +
           textcodec::toUtf16Le(p.mimeType, false) + std::string(2, '\0') +
           textcodec::toUtf16Le(p.description, false) + std::string(2, '\0') + p.data;
}

// The front covers give way to `cover` (to none when it has no data); pictures of other types
// and every other record stay.
bool setFrontCover(AsfAttributeEditor& editor, const TagPicture& cover) {
    for (int i = editor.findIndex("WM/Picture"); i >= 0; i = editor.findIndex("WM/Picture", i)) {
        const auto& a = editor.attribute(static_cast<std::size_t>(i));
        if (a.type == Type::Binary && !a.bytes.empty() && a.bytes[0] == 3) {
            if (!editor.remove(i)) return false;
        } else {
            ++i;
        }
    }
    return cover.data.empty() || editor.addBytes("WM/Picture", pictureValue(cover));
}

}  // namespace

bool WmaTagModule::readWmaTags(const std::string& path, TTagsData& tags) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    tags = TTagsData();

    AsfAttributeEditor editor;
    if (!editor.open(path)) return false;
    for (std::size_t i = 0; i < editor.count(); ++i) {
        const auto& a = editor.attribute(i);
        std::string name = textcodec::upperAscii(a.name);
        // Texts in another of the header's languages are translations, not the file's value.
        if (a.type == Type::String && a.language != 0) continue;
        if (a.type == Type::String) {
            if (std::string* field = shortField(tags, name))
                *field = textcodec::cutUtf8(a.text, kShortText);
            else if (name == "DESCRIPTION")
                tags.description = a.text;
            else if (name == "WM/LYRICS")
                tags.lyrics = a.text;
        } else if (a.type == Type::Bool && name == "ISVBR") {
            tags.isVbr = (a.number & 0xFF) != 0;
        } else if (a.type == Type::DWord && name == "BITRATE") {
            tags.bitRateBps = static_cast<std::uint32_t>(a.number);
        } else if (a.type == Type::QWord && name == "FILESIZE") {
            tags.fileSizeBytes = a.number;
        }
    }
    tags.lengthSeconds = lengthOf(tags);
    return true;
}

template <std::size_t N>
WmaTagModule::SaveResult WmaTagModule::save(const std::string& path, const Field (&fields)[N],
                                            const std::optional<TagPicture>& frontCover,
                                            Host& host) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        host.showMessage(MessageKind::Error,
                         Message(MessageId::FileMissingLines, {{"file", path}}));
        return SaveResult::Missing;
    }
    TTagsData shown;
    AsfAttributeEditor editor;
    if (!readWmaTags(path, shown) || !editor.open(path)) return SaveResult::Refused;

    for (const auto& [name, value] : fields) {
        if (!value) continue;
        // A field that still shows what the file has is not touched: its records keep their
        // values, types and order (a multi-value composer, a genre in two records).
        if (const std::string* before = shownField(shown, name); before && *before == *value)
            continue;
        int index = editor.findIndex(name);
        while (index >= 0 && editor.attribute(index).language != 0)
            index = editor.findIndex(name, index + 1);
        bool ok = true;
        if (index >= 0)
            ok = value->empty() ? editor.remove(index) : editor.modify(index, *value);
        else if (!value->empty())
            ok = editor.add(name, *value);
        // Some writers store a value twice (ffmpeg: in both header objects, or in two letter
        // cases); a copy left behind would still show the old value.
        // Texts in other languages stay.
        int copy = index < 0 ? -1 : editor.findIndex(name, value->empty() ? index : index + 1);
        while (ok && copy >= 0) {
            if (editor.attribute(copy).language == 0)
                ok = editor.remove(copy);
            else
                ++copy;
            copy = editor.findIndex(name, copy);
        }
        // Nothing reaches the file before flush(): a refused call leaves it as it was.
        if (!ok) return SaveResult::Refused;
    }
    if (frontCover && !setFrontCover(editor, *frontCover)) return SaveResult::Refused;
    return editor.flush() ? SaveResult::Saved : SaveResult::Refused;
}

bool WmaTagModule::saveWmaTags(const std::string& path, const TTagsData& tags, Host& host) {
    const Field fields[] = {
        {"WM/EncodedBy", &tags.encodedBy},
        {"WM/Genre", &tags.genre},
        {"Author", &tags.author},
        {"WM/Composer", &tags.composer},
        {"Title", &tags.title},
        {"WM/AlbumTitle", &tags.albumTitle},
        {"WM/Year", &tags.year},
        {"WM/TrackNumber", &tags.trackNumber},
        {"WM/URL", &tags.url},
        {"Copyright", &tags.copyright},
        {"Description", &tags.description},
        {"WM/Lyrics", &tags.lyrics},
    };
    return save(path, fields, std::nullopt, host) == SaveResult::Saved;
}

bool WmaTagModule::saveWmaTagsFromTagSet(const std::string& path, const TagSet& tagSet,
                                         Host& host) {
    const std::string title = textcodec::cutUtf8(tagSet.title, kShortText);
    const std::string author = textcodec::cutUtf8(tagSet.artist, kShortText);
    const std::string album = textcodec::cutUtf8(tagSet.album, kShortText);
    const std::string year = textcodec::cutUtf8(tagSet.year, kShortText);
    const std::string genre = textcodec::cutUtf8(tagSet.genreText(), kShortText);
    // Collection ends the comment in a line break; writing it back would add one per save.
    std::string description = tagSet.comment;
    while (!description.empty() && (description.back() == '\n' || description.back() == '\r'))
        description.pop_back();
    // The further fields only when given: a field not given keeps its records and types.
    const TagEdits& e = tagSet.extras;
    const std::string track = e.track.value_or(std::string());
    const std::string disc = e.disc.value_or(std::string());
    const std::string albumArtist = e.albumArtist.value_or(std::string());
    const std::string* const keep = nullptr;
    const Field fields[] = {
        {"WM/Genre", &genre},
        {"Author", &author},
        {"Title", &title},
        {"WM/AlbumTitle", &album},
        {"WM/Year", &year},
        {"Description", &description},
        {"WM/TrackNumber", e.track ? &track : keep},
        {"WM/PartOfSet", e.disc ? &disc : keep},
        {"WM/AlbumArtist", e.albumArtist ? &albumArtist : keep},
    };
    const SaveResult result = save(path, fields, e.frontCover, host);
    if (result == SaveResult::Refused)
        host.showMessage(MessageKind::Error, MessageId::CannotSaveTagsInUse);
    return result == SaveResult::Saved;
}
