#include "tags/ogg_vorbis.h"

void TVorbisComment::clear() { *this = TVorbisComment(); }
bool TVorbisComment::loadFromStream(std::istream&) { clear(); return false; }
void TOggVorbis::reset() { *this = TOggVorbis(); }
bool TOggVorbis::readFromFile(const std::filesystem::path&) { reset(); return false; }
bool TOggVorbis::isValid() const { return false; }
double TOggVorbis::durationSeconds() const { return 0; }
int TOggVorbis::bitRateKbps() const { return 0; }
std::string TOggVorbis::channelModeName() const { return {}; }
bool TOggVorbis::saveTag(const std::filesystem::path&) { return false; }
