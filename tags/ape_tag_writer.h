#pragma once

// The APE converter's tag step: the collected tags into a finished APE output.

#include <string>

#include "tags/tag_set.h"

class Host;
class TAPEtag;

// Sets the tag object's texts from the tag set and saves it into `path`. An output gets genre
// "other" when none is chosen; an edited file gets no Genre item then. A failure is shown as
// "无法保存标记到文件: " + shownPath (the output's final name, while `path` may be its temporary
// one) and gives false.
bool writeApeTag(TAPEtag& tag, const TagSet& tags, Host& host, const std::string& path,
                 const std::string& shownPath, TagTarget target = TagTarget::Output);
