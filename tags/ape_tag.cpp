#include "tags/ape_tag.h"

void TAPEtag::reset() { *this = TAPEtag(); }
bool TAPEtag::readFromFile(const std::filesystem::path&) { reset(); return true; }
bool TAPEtag::removeFromFile(const std::filesystem::path&) { return false; }
bool TAPEtag::saveToFile(const std::filesystem::path&) { return false; }
void TAPEtag::setTitle(const std::string& t) { title_ = t; }
void TAPEtag::setArtist(const std::string& t) { artist_ = t; }
void TAPEtag::setAlbum(const std::string& t) { album_ = t; }
void TAPEtag::setYear(const std::string& t) { year_ = t; }
void TAPEtag::setGenre(const std::string& t) { genre_ = t; }
void TAPEtag::setComment(const std::string& t) { comment_ = t; }
void TAPEtag::setCopyright(const std::string& t) { copyright_ = t; }
