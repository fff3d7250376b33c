#pragma once

// The tag set written into an MP3 file as an ID3v1 or an ID3v2 tag: the MP3 converter's tag step
// (with our credit in the comment) and the properties dialog's Apply (without).

#include <string>

class Host;
class TID3v1;
class TID3v2;
struct TagSet;

// Appended to the comment of converted files.
inline constexpr char kConverterCredit[] = "转换器: Quillatone";

// The tag set's texts go into `tag`; what the tag set has no place for (track, Lyrics3 fields)
// stays as `tag` holds it. A missing file or a failed save is shown as
// "无法保存标记到文件: " + `shownPath` (`path` when empty) and gives false.
bool writeId3v1FromTagSet(TID3v1& tag, const TagSet& tags, const std::string& path, bool withCredit,
                          Host& host, const std::string& shownPath = {});
// The same as an ID3v2 tag; the track, composer, encoder, copyright, language, link and the
// frames the class does not manage stay as `tag` holds them.
bool writeId3v2FromTagSet(TID3v2& tag, const TagSet& tags, const std::string& path, bool withCredit,
                          Host& host, const std::string& shownPath = {});

// The MP3 converter's tag step: ID3v1 when `writeId3v1`, then ID3v2 when `writeId3v2`, each
// with the credit, on copies of the collected tag objects. False when a chosen tag could not be
// saved (the message has been shown).
bool writeMp3Tags(bool writeId3v1, bool writeId3v2, const TID3v1& id3v1, const TID3v2& id3v2,
                  const TagSet& tags, const std::string& path, Host& host,
                  const std::string& shownPath = {});
