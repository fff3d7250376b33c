/*
 * Holds the rows in one vector and answers the list's commands on them: a path check, removing the
 * selected rows, and ticking.
 */
#include "list/audio_list.h"

#include <algorithm>

bool AudioList::isNewPath(const std::string& path) const {
    return std::none_of(rows_.rbegin(), rows_.rend(),
                        [&](const AudioListRow& row) { return row.fullPath() == path; });
}

std::size_t AudioList::deleteSelected() {
    auto before = rows_.size();
    // Remaining rows keep their order; the count is the drop in size, so five rows with two
    // selected return 2.
    std::erase_if(rows_, [](const AudioListRow& row) { return row.selected; });
    return before - rows_.size();
}

bool AudioList::tickAll() {
    for (auto& row : rows_) row.ticked = true;
    // True even when every row was already ticked.
    return !rows_.empty();
}

bool AudioList::untickAll() {
    for (auto& row : rows_) row.ticked = false;
    return !rows_.empty();
}

bool AudioList::invertTicks() {
    for (auto& row : rows_) row.ticked = !row.ticked;
    return !rows_.empty();
}

std::size_t AudioList::tickedCount() const {
    return static_cast<std::size_t>(std::count_if(
        rows_.begin(), rows_.end(), [](const AudioListRow& row) { return row.ticked; }));
}
