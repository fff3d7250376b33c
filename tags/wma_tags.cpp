#include "tags/wma_tags.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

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

std::int32_t lengthOf(const TTagsData& tags) {
    if (tags.fileSizeBytes < 1 || tags.bitRateBps < 1) return 0;
    // Nearest, ties to even (the default rounding mode); a header's FileSize can claim anything.
    const double seconds =
        std::nearbyint(double(tags.fileSizeBytes) * 8 / (tags.bitRateBps / 1000.0) / 1000);
    return static_cast<std::int32_t>(std::min(seconds, double(INT32_MAX)));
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
                                            Host& host) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        host.showMessage(MessageKind::Error, "文件\r\n" + path + "\r\n不存在！");
        return SaveResult::Missing;
    }
    AsfAttributeEditor editor;
    if (!editor.open(path)) return SaveResult::Refused;

    for (const auto& [name, value] : fields) {
        int index = editor.findIndex(name);
        bool ok = true;
        if (index >= 0)
            ok = value->empty() ? editor.remove(index) : editor.modify(index, *value);
        else if (!value->empty())
            ok = editor.add(name, *value);
        // Some writers store a value twice (ffmpeg: in both header objects, or in two letter
        // cases); a copy left behind would still show the old value.
        for (int copy = editor.findIndex(name, index + 1); ok && index >= 0 && copy >= 0;
             copy = editor.findIndex(name, index + 1))
            ok = editor.remove(copy);
        // Nothing reaches the file before flush(): a refused call leaves it as it was.
        if (!ok) return SaveResult::Refused;
    }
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
    return save(path, fields, host) == SaveResult::Saved;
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
    const Field fields[] = {
        {"WM/Genre", &genre},      {"Author", &author}, {"Title", &title},
        {"WM/AlbumTitle", &album}, {"WM/Year", &year},  {"Description", &description},
    };
    SaveResult result = save(path, fields, host);
    if (result == SaveResult::Refused)
        host.showMessage(MessageKind::Error, "不能保存标签！ (请检查该文件是否被其它程序打开！)");
    return result == SaveResult::Saved;
}
