#pragma once

// Where a batch's outputs land. The names are decided in list order before the rows start:
// unique within the batch and never the file of one of its inputs (by file identity, so an
// alias of a folder changes nothing), with " (2)", " (3)" ... before the extension. Each row
// writes under a temporary name in the output folder and the file takes its name when the row
// ends, so a symlink standing at the name is replaced, never followed, and two programs
// writing the same name each leave a whole file.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class OutputNames {
public:
    // `inputs`: the paths of every file the batch reads.
    explicit OutputNames(const std::vector<std::string>& inputs);

    // The name to use for `wanted` (folder + name): the first of "a.wav", "a (2).wav", ...
    // that is neither an input nor claimed before in this batch, nor, with `avoidExisting`,
    // the name of anything already there.
    std::string claim(const std::string& wanted, bool avoidExisting = false);

private:
    bool isInput(const std::string& path) const;

    std::set<std::pair<std::uint64_t, std::uint64_t>> inputs_;  // device, inode
    std::set<std::string> claimed_;                             // resolved spellings
};

// Removes from `folder` (ending in a separator) the temporary files of rows whose process is
// gone (killed, or the machine lost power): those of this machine, owned by this user.
void removeStaleTemporaries(const std::string& folder);

// The temporary file a row writes before its output takes the final name; its name carries the
// machine and the process, so that a later run can tell whether its writer is still alive.
class PendingOutput {
public:
    PendingOutput() = default;
    // Removes the temporary file unless it was given its name.
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Creates an empty file of a new name in the folder of `finalPath`; false with errno set.
    bool create(const std::string& finalPath);
    const std::string& path() const { return temporary_; }
    const std::string& finalPath() const { return final_; }

    // Renames the file to its final name, replacing whatever stands there; false with errno.
    bool commit();
    // Removes the file (a row whose output must not stay).
    void discard();

private:
    std::string temporary_;
    std::string final_;
};

// The output as it stood before the tag step: its length and first bytes, enough to undo the
// tag writers (they append, patch the header, or replace the whole file by rename).
class TagStepGuard {
public:
    explicit TagStepGuard(const std::string& path);
    ~TagStepGuard();
    TagStepGuard(const TagStepGuard&) = delete;
    TagStepGuard& operator=(const TagStepGuard&) = delete;
    // Puts the file back as it was; false when that failed too.
    bool restore();

private:
    std::string path_;
    bool taken_ = false;
    std::uint64_t length_ = 0;
    std::uint64_t inode_ = 0;
    std::vector<char> head_;
    std::string copy_;  // a hard link to the untouched file, for a writer that replaces it
};
