#pragma once

// The APE converter's tag step: the collected tags into a finished APE output.

#include <string>

class Host;
class TAPEtag;
struct TagSet;

// Sets the tag object's texts from the tag set (genre "other" when none is chosen) and saves it
// into `path`; a failure is shown as "无法保存标记到文件: " + shownPath (the output's final
// name, while `path` may be its temporary one) and gives false.
bool writeApeTag(TAPEtag& tag, const TagSet& tags, Host& host, const std::string& path,
                 const std::string& shownPath);
