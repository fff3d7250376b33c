#include "tags/id3v1.h"

void TID3v1::reset() { *this = TID3v1(); }
bool TID3v1::readFromFile(const std::filesystem::path&) { reset(); return true; }
bool TID3v1::saveToFile(const std::filesystem::path&) { return false; }
std::string TID3v1::genreName(int) { return {}; }
const std::array<const char*, TID3v1::kGenreCount>& TID3v1::genreNames() {
    static const std::array<const char*, kGenreCount> names{};
    return names;
}
void TID3v1::setTitle(const std::string& t) { title_ = t; }
void TID3v1::setArtist(const std::string& t) { artist_ = t; }
void TID3v1::setAlbum(const std::string& t) { album_ = t; }
void TID3v1::setComment(const std::string& t) { comment_ = t; }
void TID3v1::setYear(const std::string& t) { year_ = t; }
void TID3v1::setLyrics(const std::string& t) { lyrics_ = t; }
std::int64_t TID3v1::lyrics3TotalSize() const { return lyrics3Size_ > 0 ? lyrics3Size_ + 15 : 0; }
std::int64_t TID3v1::totalSize() const { return lyrics3TotalSize() + (exists_ ? 128 : 0); }
