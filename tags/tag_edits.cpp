/*
 * Turns format-neutral TagEdits into the stored forms of Vorbis comment lists and RIFF INFO
 * subchunks, and bridges the tag model to the dialog's six fields. Both writers share one
 * replacement rule through put: every entry going by any of a field's names is removed. A nonblank
 * new value then takes the first removed entry's place, under the name that entry was stored with.
 * fieldsFromModel fills the dialog from the model, and editsAgainstModel later compares the dialog
 * against that same model, so only changed fields become edits. isNumberPair and coverFromBytes
 * check user input before it reaches TagEdits.
 */
#include "tags/tag_edits.h"

#include <algorithm>
#include <optional>

#include "core/binary_file.h"
#include "core/text_codec.h"

namespace {

namespace key = tagkey;
using Names = std::vector<const char*>;

// Names compare without regard to letter case, so a stored "Title" matches the name "TITLE".
bool named(std::string_view name, const Names& names) {
    return std::any_of(names.begin(), names.end(),
                       [&](const char* n) { return textcodec::equalsNoCase(name, n); });
}

// Entries of a list that `matches` selects give way to `entry` (at the first one's place, at the
// end when there was none); an empty entry only removes them.
template <typename Entry, typename Match>
void put(std::vector<Entry>& list, Match matches, std::optional<Entry> entry) {
    // The index is taken before erasing, and only matches at or after it are removed, so it still
    // marks the first match's place. For [A, T1, B, T2] it is 1; erasing leaves [A, B] and the new
    // entry goes between them. With no match it is the old size, which min clamps to the end.
    const auto at = std::find_if(list.begin(), list.end(), matches) - list.begin();
    list.erase(std::remove_if(list.begin(), list.end(), matches), list.end());
    if (entry) list.insert(list.begin() + std::min<std::ptrdiff_t>(at, list.size()), *entry);
}

std::string vorbisName(const std::string& field) {
    // The name is the trimmed text before the first '='; a field with no '=' is all name.
    return textcodec::trim(field.substr(0, field.find('=')));
}

// The field's first stored name keeps its letter case; a new field gets the first name given.
void putVorbis(std::vector<std::string>& fields, const Names& names, const std::string& value) {
    // Precondition: `names` holds at least one name, since its first element becomes the default.
    std::string name = *names.begin();
    for (const auto& f : fields)
        if (named(vorbisName(f), names)) {
            name = vorbisName(f);
            break;
        }
    // Values are trimmed, so an all-space value counts as empty and removes every field going by
    // these names.
    const std::string text = textcodec::trim(value);
    put<std::string>(
        fields, [&](const std::string& f) { return named(vorbisName(f), names); },
        text.empty() ? std::nullopt : std::optional<std::string>(name + "=" + text));
}

// "3/12" as its number and its total; a total may be missing.
std::pair<std::string, std::string> numberAndTotal(const std::string& value) {
    const std::string text = textcodec::trim(value);
    const auto slash = text.find('/');
    // "3" yields {"3", ""} and "3/12" yields {"3", "12"}; the parts are not trimmed, so "3 / 12"
    // keeps its inner spaces.
    if (slash == std::string::npos) return {text, {}};
    return {text.substr(0, slash), text.substr(slash + 1)};
}

bool frontCoverField(const std::string& field) {
    const std::string name = textcodec::upperAscii(vorbisName(field));
    // A COVERART field counts as a front cover without decoding; a METADATA_BLOCK_PICTURE field
    // counts only when it decodes and parses with the front cover type.
    if (name == "COVERART") return true;
    if (name != "METADATA_BLOCK_PICTURE") return false;
    std::string bytes;
    TagPicture p;
    return tagmodel::base64Decode(field.substr(field.find('=') + 1), bytes) &&
           tagmodel::parseFlacPictureBlock(bytes, p) && p.type == TagPicture::kFrontCover;
}

}  // namespace

namespace tagedit {

std::vector<std::string> vorbisFields(const std::vector<std::string>& in, const TagEdits& e,
                                      bool picturesAsFields) {
    // Works on a copy. An edit left without a value leaves its fields alone, while a value of
    // empty text removes them.
    std::vector<std::string> fields = in;
    const std::pair<const std::optional<std::string>&, Names> texts[] = {
        {e.title, {"TITLE"}},
        {e.artist, {"ARTIST"}},
        {e.album, {"ALBUM"}},
        {e.year, {"DATE", "YEAR"}},
        {e.genre, {"GENRE"}},
        {e.comment, {"COMMENT", "DESCRIPTION"}},
        {e.albumArtist, {"ALBUMARTIST", "ALBUM ARTIST", "ALBUM_ARTIST"}},
    };
    for (const auto& [value, names] : texts)
        if (value) putVorbis(fields, names, *value);
    // A number given alone has no total: an old total would belong to another numbering.
    if (e.track) {
        // Track "3/12" puts TRACKNUMBER=3 and TRACKTOTAL=12, while an empty track removes both.
        const auto [number, total] = numberAndTotal(*e.track);
        putVorbis(fields, {"TRACKNUMBER"}, number);
        putVorbis(fields, {"TRACKTOTAL", "TOTALTRACKS", "TRACKS"}, total);
    }
    if (e.disc) {
        const auto [number, total] = numberAndTotal(*e.disc);
        putVorbis(fields, {"DISCNUMBER"}, number);
        putVorbis(fields, {"DISCTOTAL", "TOTALDISCS", "DISCS"}, total);
    }
    if (picturesAsFields && e.frontCover) {
        std::optional<std::string> field;
        // A cover with empty data removes every front cover field and adds none; pictures of other
        // types stay.
        if (!e.frontCover->data.empty())
            field = "METADATA_BLOCK_PICTURE=" +
                    tagmodel::base64Encode(tagmodel::flacPictureBlock(*e.frontCover));
        put(fields, frontCoverField, field);
    }
    return fields;
}

std::string riffInfo(std::string_view info, const TagEdits& e) {
    struct Sub {
        std::string id;
        std::string data;  // without the pad byte
    };
    std::vector<Sub> subs;
    // Walks subchunks as a four-byte id, a little-endian size and data padded to even length; a
    // size running past the end stops the walk, dropping that subchunk and all after it.
    for (std::size_t at = 0; at + 8 <= info.size();) {
        const std::uint32_t size =
            bytes::le32(reinterpret_cast<const std::uint8_t*>(info.data() + at + 4));
        if (size > info.size() - at - 8) break;
        subs.push_back({std::string(info.substr(at, 4)), std::string(info.substr(at + 8, size))});
        // Example: a size of 5 advances 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    const std::pair<const std::optional<std::string>&, Names> texts[] = {
        {e.title, {"INAM"}}, {e.artist, {"IART"}},  {e.album, {"IPRD"}},         {e.year, {"ICRD"}},
        {e.genre, {"IGNR"}}, {e.comment, {"ICMT"}}, {e.track, {"ITRK", "IPRT"}},
    };
    for (const auto& entry : texts) {
        // Named, not a structured binding: clang before 16 cannot capture one in a lambda.
        const auto& value = entry.first;
        const Names& names = entry.second;
        if (!value) continue;
        std::string id = *names.begin();
        for (const auto& s : subs)
            if (named(s.id, names)) {
                id = s.id;
                break;
            }
        const std::string text = textcodec::trim(*value);
        // Text gets a terminating NUL: "Song" is stored as five bytes, size 5, and the loop below
        // adds one pad byte.
        put<Sub>(
            subs, [&](const Sub& s) { return named(s.id, names); },
            text.empty() ? std::nullopt : std::optional<Sub>(Sub{id, text + '\0'}));
    }
    std::string out;
    for (const auto& s : subs) {
        out += s.id + bytes::le32Bytes(static_cast<std::uint32_t>(s.data.size())) + s.data;
        // Odd sizes get a pad byte so the next subchunk starts at an even offset.
        if (s.data.size() & 1) out += '\0';
    }
    return out;
}

void fieldsFromModel(TagSet& t, TagKind kind) {
    const TagModel& m = t.model;
    t.title = m.first(key::kTitle);
    t.artist = m.first(key::kArtist);
    t.album = m.first(key::kAlbum);
    t.year = m.first(key::kDate);
    t.selectGenre(m.first(key::kGenre));
    // Cleared first so that a model without a comment leaves the field empty; only the first
    // comment value is shown.
    t.comment.clear();
    if (m.has(key::kComment)) t.addCommentLine(m.first(key::kComment));
    t.tagKind = kind;
}

TagEdits editsAgainstModel(const TagSet& t) {
    // Starts from the extras, so fields the dialog cannot show still travel with the edits.
    TagEdits e = t.extras;
    const TagModel& m = t.model;
    // Surrounding spaces are ignored, so "Song " against a stored "Song" is no edit.
    auto differs = [](const std::string& now, const std::string& was) {
        return textcodec::trim(now) != textcodec::trim(was);
    };
    const std::pair<const std::string&, const char*> texts[] = {
        {t.title, key::kTitle},
        {t.artist, key::kArtist},
        {t.album, key::kAlbum},
        {t.year, key::kDate},
    };
    // Entries line up with texts by index, so both arrays must keep the same order.
    std::optional<std::string>* const targets[] = {&e.title, &e.artist, &e.album, &e.year};
    for (std::size_t i = 0; i < std::size(texts); ++i)
        if (differs(texts[i].first, m.first(texts[i].second))) *targets[i] = texts[i].first;
    if (differs(t.genreText(), m.first(key::kGenre))) e.genre = t.genreText();
    if (differs(t.comment, m.first(key::kComment))) e.comment = textcodec::trim(t.comment);
    return e;
}

bool isNumberPair(std::string_view text) {
    auto digits = [](std::string_view s) {
        return !s.empty() && s.size() <= 9 &&
               std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Each side must be one to nine digits: "3/12" and "123456789" pass, while "3/", "/12" and
    // "3a" fail.
    if (text.empty()) return true;
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) return digits(text);
    return digits(text.substr(0, slash)) && digits(text.substr(slash + 1));
}

bool coverFromBytes(std::string bytes, TagPicture& picture) {
    const std::string type = tagmodel::sniffImageType(bytes);
    if (type != "image/jpeg" && type != "image/png") return false;
    // Resetting the picture keeps no earlier description or type; only the MIME type and data are
    // set.
    picture = TagPicture();
    picture.mimeType = type;
    picture.data = std::move(bytes);
    return true;
}

}  // namespace tagedit
