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

// The dialog's and `tag` command's save of a file whose fields came from its ID3v2 tag: the tag
// set into the ID3v2 tag, then what changed there into the file's ID3v1 tag when it has one, so
// that the two agree; the ID3v1 tag's other fields stay as they are.
bool writeId3TagsFromTagSet(TID3v1& id3v1, TID3v2& id3v2, const TagSet& tags,
                            const std::string& path, Host& host);

