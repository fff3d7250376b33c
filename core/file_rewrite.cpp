#include "core/file_rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

FileRewrite::FileRewrite(const std::filesystem::path& target) : target_(target) {
    if (!fileio::isWritable(target)) return;
    std::filesystem::path pattern = target;
    pattern.replace_filename("." + target.filename().string() + ".XXXXXX");
    std::string name = pattern.string();
    fd_ = mkstemp(name.data());
    if (fd_ >= 0) temp_ = name;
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
    if (stat(target_.c_str(), &st) == 0) fchmod(fd_, st.st_mode & 07777);
    bool good = fsync(fd_) == 0;
    good = close(fd_) == 0 && good;
    fd_ = -1;
    if (!good || rename(temp_.c_str(), target_.c_str()) != 0) {
        failed_ = true;
        return false;
    }
    committed_ = true;
    return true;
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
