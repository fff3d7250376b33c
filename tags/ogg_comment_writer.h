#pragma once

// The Ogg Vorbis converter's tag step: the collected tags into a finished Ogg output as Vorbis
// comments.

#include <string>

class Host;
class TOggVorbis;
struct TagSet;

// Sets the comment object's texts from the tag set (the genre only when one is chosen, the
// comment followed by the converter's credit; the track stays as collected) and saves it into
// `path`. A failure is shown as "无法保存标记到文件: " + `shownPath` and gives false.
bool writeOggComments(TOggVorbis& comments, const TagSet& tags, Host& host, const std::string& path,
                      const std::string& shownPath);
