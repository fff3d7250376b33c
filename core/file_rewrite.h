#pragma once

// Safe rewriting of a file: the new content goes to a uniquely named temporary file in the same
// folder, which replaces the target by rename only when everything was written and flushed. A
// symbolic link is written through to its target; a file with other hard links, or whose owner
// or extended attributes the copy cannot take, is rewritten in place with an undo instead.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

struct stat;

// The name a tag step's undo link gets beside an output: path + suffix.
inline constexpr char kTagUndoSuffix[] = ".tags-undo";

class FileRewrite {
public:
    // Creates the temporary file beside `target`; check ok() before writing.
    explicit FileRewrite(const std::filesystem::path& target);
    // Removes the temporary file unless commit() succeeded.
    ~FileRewrite();
    FileRewrite(const FileRewrite&) = delete;
    FileRewrite& operator=(const FileRewrite&) = delete;

    bool ok() const { return fd_ >= 0 && !failed_; }
    bool write(const void* data, std::size_t size);
    bool write(const std::string& bytes) { return write(bytes.data(), bytes.size()); }
    // Copies `length` bytes of `source` starting at `offset`.
    bool copyFrom(const std::filesystem::path& source, std::uint64_t offset, std::uint64_t length);
    // Overwrites bytes already written (for a checksum known only later).
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size);
    bool readAt(std::uint64_t offset, void* data, std::size_t size);
    std::uint64_t position() const { return written_; }
    // Flushes, gives the temporary file the target's owner, mode and extended attributes and
    // renames it over the target (or copies it into the target, see above).
    bool commit();

    const std::filesystem::path& temporaryPath() const { return temp_; }

private:
    bool commitInPlace(const struct stat& st);

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    bool failed_ = false;
    bool committed_ = false;
    std::uint64_t written_ = 0;
};

// Small helpers for whole-range file access. Each opens and closes the file.
namespace fileio {
// A regular file this process may change; a file without the owner's write permission counts
// as read-only.
bool isWritable(const std::filesystem::path& path);
// Size of a regular file, -1 when it cannot be read.
std::int64_t fileSize(const std::filesystem::path& path);
// Reads exactly `size` bytes at `offset`; false on a short read or an error.
bool readAt(const std::filesystem::path& path, std::uint64_t offset, void* data, std::size_t size);
bool readAt(const std::filesystem::path& path, std::uint64_t offset, std::size_t size,
            std::string& out);
// Writes `data` at `offset` of an existing file (no truncation).
bool writeAt(const std::filesystem::path& path, std::uint64_t offset, const std::string& data);
bool appendTo(const std::filesystem::path& path, const std::string& data);
// Cuts the file to `newSize` bytes.
bool truncateTo(const std::filesystem::path& path, std::uint64_t newSize);
// Puts `data` in place of the bytes from `offset` to the end of the file (a tag at the end).
// When a write fails (a full disk, a size limit) the old bytes are put back, so that a failed
// save leaves the file as it was.
bool replaceTail(const std::filesystem::path& path, std::uint64_t offset, const std::string& data);
// Puts `data` over the bytes at `offset` without changing the size; a failed write puts the
// old bytes back.
bool overwriteAt(const std::filesystem::path& path, std::uint64_t offset, const std::string& data);
}  // namespace fileio
