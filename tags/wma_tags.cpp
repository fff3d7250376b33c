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
    lastPath_ = path;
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

WmaTagModule::SaveResult WmaTagModule::save(const TTagsData& tags, Host& host) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(lastPath_, ec)) {
        host.showMessage(MessageKind::Error, "文件\r\n" + lastPath_ + "\r\n不存在！");
        return SaveResult::Missing;
    }
    AsfAttributeEditor editor;
    if (!editor.open(lastPath_)) return SaveResult::Refused;

    const std::pair<const char*, const std::string*> order[] = {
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
    bool ok = true;
    for (const auto& [name, value] : order) {
        int index = editor.findIndex(name);
        if (index >= 0)
            ok = value->empty() ? editor.remove(index) : editor.modify(index, *value);
        else if (!value->empty())
            ok = editor.add(name, *value);
        // Some writers store a value twice (ffmpeg: in both header objects, or in two letter
        // cases); a copy left behind would still show the old value.
        for (int copy = editor.findIndex(name, index + 1); ok && index >= 0 && copy >= 0;
             copy = editor.findIndex(name, index + 1))
            ok = editor.remove(copy);
        if (!ok) break;
    }
    // What was changed before a refused call is still written, as the editor would.
    bool flushed = editor.flush();
    return ok && flushed ? SaveResult::Saved : SaveResult::Refused;
}

bool WmaTagModule::saveWmaTags(const TTagsData& tags, Host& host) {
    return save(tags, host) == SaveResult::Saved;
}

bool WmaTagModule::saveWmaTagsFromTagSet(const TagSet& tagSet, Host& host) {
    TTagsData tags;
    tags.title = textcodec::cutUtf8(tagSet.title, kShortText);
    tags.author = textcodec::cutUtf8(tagSet.artist, kShortText);
    tags.albumTitle = textcodec::cutUtf8(tagSet.album, kShortText);
    tags.year = textcodec::cutUtf8(tagSet.year, kShortText);
    tags.genre = textcodec::cutUtf8(tagSet.genreText(), kShortText);
    tags.description = tagSet.comment;
    SaveResult result = save(tags, host);
    if (result == SaveResult::Refused)
        host.showMessage(MessageKind::Error, "不能保存标签！ (请检查该文件是否被其它程序打开！)");
    return result == SaveResult::Saved;
}
