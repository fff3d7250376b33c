#pragma once

// The Ogg Vorbis converter's tag step: the collected tags into a finished Ogg output as Vorbis
// comments.

#include <string>

#include "tags/tag_set.h"

class Host;
class TOggVorbis;

// Sets the comment object's texts from the tag set and saves it into `path`. An output gets the
// genre only when one is chosen and the converter's credit after the comment; an edited file gets
// the fields as they are. The track stays as collected. A failure is shown as "无法保存标记到文件:
// " + `shownPath` and gives false.
bool writeOggComments(TOggVorbis& comments, const TagSet& tags, Host& host, const std::string& path,
                      const std::string& shownPath, TagTarget target = TagTarget::Output);
