#include "readers/format_table.h"

#include <algorithm>

#include "tags/ogg_vorbis.h"

const FormatEntry* findFormat(std::string_view typeText) {
    auto it = std::find_if(kFormatTable.begin(), kFormatTable.end(),
                           [&](const FormatEntry& e) { return e.typeText == typeText; });
    return it == kFormatTable.end() ? nullptr : &*it;
}

std::string typeTextOf(std::string_view path) {
    auto slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return "";
    std::string type(name.substr(dot + 1, 5));
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); });
    return type;
}

bool OggVorbisReader::readFile(const std::filesystem::path& path) {
    return ogg_.readFromFile(path);
}
bool OggVorbisReader::isValid() const {
    return ogg_.isValid();
}
double OggVorbisReader::durationSeconds() const {
    return ogg_.durationSeconds();
}
std::uint64_t OggVorbisReader::fileSize() const {
    return ogg_.fileSize() > 0 ? static_cast<std::uint64_t>(ogg_.fileSize()) : 0;
}

StreamInfoReader& ReaderSet::reader(AudioFormat format) {
    switch (format) {
        case AudioFormat::Wav:
            return wav;
        case AudioFormat::Ofr:
            return ofr;
        case AudioFormat::Wv:
            return wv;
        case AudioFormat::Ape:
            return ape;
        case AudioFormat::Mp3:
            return mp3;
        case AudioFormat::Wma:
            return wma;
        case AudioFormat::Ogg:
            return ogg;
        case AudioFormat::Mpc:
            return mpc;
        case AudioFormat::Spx:
            return spx;
        case AudioFormat::Flac:
            return flac;
        case AudioFormat::Aac:
            return aac;
    }
    return wav;
}
