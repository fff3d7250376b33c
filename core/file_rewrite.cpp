#include "core/file_rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

bool writeAll(int fd, const char* p, std::size_t n, off_t offset) {
    while (n > 0) {
        ssize_t w = pwrite(fd, p, n, offset);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
        offset += w;
    }
    return true;
}

bool readAll(int fd, char* p, std::size_t n, off_t offset) {
    while (n > 0) {
        ssize_t r = pread(fd, p, n, offset);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
        offset += r;
    }
    return true;
}

// Copies `length` bytes from the start of one open file to the start of another.
bool copyRange(int from, int to, std::uint64_t length) {
    std::vector<char> buffer(1 << 16);
    for (std::uint64_t at = 0; at < length;) {
        std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - at, buffer.size()));
        if (!readAll(from, buffer.data(), n, static_cast<off_t>(at)) ||
            !writeAll(to, buffer.data(), n, static_cast<off_t>(at)))
            return false;
        at += n;
    }
    return true;
}

// A new file beside `target` (hidden, same folder and so the same file system); -1 on failure.
int createBeside(const std::filesystem::path& target, std::filesystem::path& created) {
    std::filesystem::path pattern = target;
    pattern.replace_filename("." + target.filename().string() + ".XXXXXX");
    std::string name = pattern.string();
    int fd = mkstemp(name.data());
    if (fd >= 0) created = name;
    return fd;
}

// Gives the new file `fd` everything of the old one that a rename would otherwise lose: owner,
// group, mode and extended attributes (ACLs among them). False when any of it cannot be given.
bool takeOver(const std::filesystem::path& old, const struct stat& st, int fd) {
    if (fchown(fd, st.st_uid, st.st_gid) != 0 || fchmod(fd, st.st_mode & 07777) != 0) return false;
    ssize_t size = listxattr(old.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::string names(static_cast<std::size_t>(size), '\0');
    size = listxattr(old.c_str(), names.data(), names.size());
    if (size < 0) return false;
    names.resize(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const char* name = names.c_str() + at;
        ssize_t length = getxattr(old.c_str(), name, nullptr, 0);
        std::string value(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
        if (length < 0 ||
            (length > 0 && getxattr(old.c_str(), name, value.data(), value.size()) != length) ||
            fsetxattr(fd, name, value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

void syncFolder(const std::filesystem::path& file) {
    int fd = open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

FileRewrite::FileRewrite(const std::filesystem::path& target) {
    // A link is saved through: the file it names is the one rewritten, the link stays.
    std::error_code ec;
    target_ = std::filesystem::canonical(target, ec);
    if (ec || !fileio::isWritable(target_)) return;
    fd_ = createBeside(target_, temp_);
}

FileRewrite::~FileRewrite() {
    if (fd_ >= 0) close(fd_);
    if (!committed_ && !temp_.empty()) unlink(temp_.c_str());
}

bool FileRewrite::write(const void* data, std::size_t size) {
    if (!ok()) return false;
    if (!writeAll(fd_, static_cast<const char*>(data), size, static_cast<off_t>(written_)))
        failed_ = true;
    else
        written_ += size;
    return !failed_;
}

bool FileRewrite::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
    if (!ok() || offset + size > written_) return false;
    if (!writeAll(fd_, static_cast<const char*>(data), size, static_cast<off_t>(offset)))
        failed_ = true;
    return !failed_;
}

bool FileRewrite::readAt(std::uint64_t offset, void* data, std::size_t size) {
    if (!ok() || offset + size > written_) return false;
    return readAll(fd_, static_cast<char*>(data), size, static_cast<off_t>(offset));
}

bool FileRewrite::copyFrom(const std::filesystem::path& source, std::uint64_t offset,
                           std::uint64_t length) {
    if (!ok()) return false;
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        failed_ = true;
        return false;
    }
    std::vector<char> buffer(1 << 16);
    while (length > 0 && !failed_) {
        std::size_t n = length < buffer.size() ? static_cast<std::size_t>(length) : buffer.size();
        if (!readAll(in, buffer.data(), n, static_cast<off_t>(offset)))
            failed_ = true;
        else
            write(buffer.data(), n);
        offset += n;
        length -= n;
    }
    close(in);
    return !failed_;
}

bool FileRewrite::commit() {
    if (!ok()) return false;
    struct stat st {};
    if (stat(target_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        failed_ = true;
        return false;
    }
    // A rename would leave other hard links with the old content, and a copy that cannot take
    // the file's owner or attributes would lose them: such a file is rewritten in place. The
    // undo link a tag step keeps beside a new output is ours, not the user's.
    auto links = st.st_nlink;
    struct stat undo {};
    if (links == 2 && stat((target_.string() + kTagUndoSuffix).c_str(), &undo) == 0 &&
        undo.st_ino == st.st_ino && undo.st_dev == st.st_dev)
        links = 1;
    if (links != 1 || !takeOver(target_, st, fd_)) return commitInPlace(st);
    bool good = fsync(fd_) == 0;
    good = close(fd_) == 0 && good;
    fd_ = -1;
    if (!good || rename(temp_.c_str(), target_.c_str()) != 0) {
        failed_ = true;
        return false;
    }
    syncFolder(target_);
    committed_ = true;
    return true;
}

bool FileRewrite::commitInPlace(const struct stat& st) {
    // The old content goes to a second copy first: a write that fails halfway (a full disk)
    // puts it back, so the file is either wholly new or wholly as it was.
    std::filesystem::path backupPath;
    int backup = createBeside(target_, backupPath);
    int file = open(target_.c_str(), O_RDWR | O_CLOEXEC);
    const auto oldSize = static_cast<std::uint64_t>(st.st_size);
    // The copy's size as it is on disk: a library may have rewritten it by its name.
    struct stat copy {};
    bool good = fstat(fd_, &copy) == 0 && backup >= 0 && file >= 0 &&
                copyRange(file, backup, oldSize) && fsync(backup) == 0;
    if (good) {
        const auto newSize = static_cast<std::uint64_t>(copy.st_size);
        good = copyRange(fd_, file, newSize) && ftruncate(file, static_cast<off_t>(newSize)) == 0 &&
               fsync(file) == 0;
        if (!good) {
            copyRange(backup, file, oldSize);
            if (ftruncate(file, static_cast<off_t>(oldSize)) == 0) fsync(file);
        }
    }
    if (file >= 0) close(file);
    if (backup >= 0) close(backup);
    if (!backupPath.empty()) unlink(backupPath.c_str());
    failed_ = !good;
    return good;
}

namespace fileio {

bool isWritable(const std::filesystem::path& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The owner's write bit counts even for a user that could override it: a read-only file
    // stays untouched.
    return (st.st_mode & S_IWUSR) != 0 && access(path.c_str(), W_OK) == 0;
}

std::int64_t fileSize(const std::filesystem::path& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

bool readAt(const std::filesystem::path& path, std::uint64_t offset, void* data, std::size_t size) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = readAll(fd, static_cast<char*>(data), size, static_cast<off_t>(offset));
    close(fd);
    return ok;
}

bool readAt(const std::filesystem::path& path, std::uint64_t offset, std::size_t size,
            std::string& out) {
    out.assign(size, '\0');
    return readAt(path, offset, out.data(), size);
}

bool writeAt(const std::filesystem::path& path, std::uint64_t offset, const std::string& data) {
    if (!isWritable(path)) return false;
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = writeAll(fd, data.data(), data.size(), static_cast<off_t>(offset));
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    return ok;
}

bool appendTo(const std::filesystem::path& path, const std::string& data) {
    std::int64_t size = fileSize(path);
    return size >= 0 && writeAt(path, static_cast<std::uint64_t>(size), data);
}

bool truncateTo(const std::filesystem::path& path, std::uint64_t newSize) {
    if (!isWritable(path)) return false;
    return truncate(path.c_str(), static_cast<off_t>(newSize)) == 0;
}

bool replaceTail(const std::filesystem::path& path, std::uint64_t offset, const std::string& data) {
    const std::int64_t size = fileSize(path);
    std::string old;
    if (size < 0 || offset > static_cast<std::uint64_t>(size) || !isWritable(path) ||
        !readAt(path, offset, static_cast<std::size_t>(size - offset), old))
        return false;
    if (writeAt(path, offset, data) && truncateTo(path, offset + data.size())) return true;
    writeAt(path, offset, old);
    truncateTo(path, static_cast<std::uint64_t>(size));
    return false;
}

bool overwriteAt(const std::filesystem::path& path, std::uint64_t offset, const std::string& data) {
    const std::int64_t size = fileSize(path);
    std::string old;
    if (size < 0 || offset + data.size() > static_cast<std::uint64_t>(size) || !isWritable(path) ||
        !readAt(path, offset, data.size(), old))
        return false;
    if (writeAt(path, offset, data)) return true;
    writeAt(path, offset, old);
    return false;
}

}  // namespace fileio
