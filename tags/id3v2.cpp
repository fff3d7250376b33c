#include "tags/id3v2.h"

void TID3v2::reset() { *this = TID3v2(); }
bool TID3v2::readFromFile(const std::filesystem::path&) { reset(); return true; }
bool TID3v2::saveToFile(const std::filesystem::path&) { return false; }
void TID3v2::setTitle(const std::string& t) { title_ = t; }
void TID3v2::setArtist(const std::string& t) { artist_ = t; }
void TID3v2::setAlbum(const std::string& t) { album_ = t; }
void TID3v2::setYear(const std::string& t) { year_ = t; }
void TID3v2::setGenre(const std::string& t) { genre_ = t; }
void TID3v2::setComment(const std::string& t) { comment_ = t; }
void TID3v2::setComposer(const std::string& t) { composer_ = t; }
void TID3v2::setEncoder(const std::string& t) { encoder_ = t; }
void TID3v2::setCopyright(const std::string& t) { copyright_ = t; }
void TID3v2::setLanguage(const std::string& t) { language_ = t; }
void TID3v2::setLink(const std::string& t) { link_ = t; }
