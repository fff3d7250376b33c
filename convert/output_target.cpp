#include "convert/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include "convert/output_name_text.h"
#include "core/path_text.h"

namespace fs = std::filesystem;

namespace {

bool identity(const std::string& path, std::pair<std::uint64_t, std::uint64_t>& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

// One spelling for every way of writing the same place ("./", "..", a folder's symlink).
std::string resolved(const std::string& path) {
    std::error_code error;
    fs::path p = fs::weakly_canonical(fs::path(path), error);
    return error ? fs::absolute(fs::path(path), error).lexically_normal().string() : p.string();
}

// "a.wav" -> "a (n).wav", the stem shortened when the name would not fit the file system.
std::string numbered(const std::string& path, int n) {
    const std::string folder = pathtext::folder(path);
    const std::string suffix = n < 2 ? std::string() : " (" + std::to_string(n) + ")";
    return folder + fitNameBytes(pathtext::stem(path), suffix, pathtext::extension(path),
                                 nameMaxBytes(folder));
}

}  // namespace

OutputNames::OutputNames(const std::vector<std::string>& inputs) {
    for (const auto& input : inputs) {
        std::pair<std::uint64_t, std::uint64_t> id;
        if (identity(input, id)) inputs_.insert(id);
    }
}

bool OutputNames::isInput(const std::string& path) const {
    std::pair<std::uint64_t, std::uint64_t> id;
    return identity(path, id) && inputs_.count(id) != 0;
}

std::string OutputNames::claim(const std::string& wanted, bool avoidExisting) {
    for (int n = 1;; ++n) {
        std::string candidate = numbered(wanted, n);
        std::string key = resolved(candidate);
        if (claimed_.count(key) != 0 || isInput(candidate)) continue;
        struct stat st {};
        if (avoidExisting && ::lstat(candidate.c_str(), &st) == 0) continue;
        claimed_.insert(key);
        return candidate;
    }
}

PendingOutput::~PendingOutput() {
    discard();
}

bool PendingOutput::create(const std::string& finalPath) {
    discard();
    final_ = finalPath;
    const std::string folder = pathtext::folder(finalPath);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".quillatone-%d-%08x.part", static_cast<int>(::getpid()),
                      static_cast<unsigned>(random()));
        std::string path = folder + name;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            temporary_ = path;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool PendingOutput::commit() {
    if (temporary_.empty()) return false;
    if (std::rename(temporary_.c_str(), final_.c_str()) != 0) return false;
    temporary_.clear();
    return true;
}

void PendingOutput::discard() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

TagStepGuard::TagStepGuard(const std::string& path) : path_(path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        length_ = static_cast<std::uint64_t>(st.st_size);
        inode_ = static_cast<std::uint64_t>(st.st_ino);
        head_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length_, 64 * 1024)));
        ssize_t got = ::pread(fd, head_.data(), head_.size(), 0);
        taken_ = got == static_cast<ssize_t>(head_.size());
    }
    ::close(fd);
    // A second name for the untouched file, should a tag writer replace it by rename.
    copy_ = path + ".tags-undo";
    if (::link(path.c_str(), copy_.c_str()) != 0) copy_.clear();
}

TagStepGuard::~TagStepGuard() {
    if (!copy_.empty()) ::unlink(copy_.c_str());
}

bool TagStepGuard::restore() {
    struct stat st {};
    bool replaced =
        ::stat(path_.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_ino) != inode_;
    if (replaced) {
        if (copy_.empty() || std::rename(copy_.c_str(), path_.c_str()) != 0) return false;
        copy_.clear();
        return true;
    }
    // Cut below the saved length: what lay beyond the saved head is gone.
    const auto now = static_cast<std::uint64_t>(st.st_size);
    if (!taken_ || (now < length_ && length_ > head_.size())) return false;
    int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::ftruncate(fd, static_cast<off_t>(length_)) == 0 &&
              ::pwrite(fd, head_.data(), head_.size(), 0) == static_cast<ssize_t>(head_.size());
    ok = ::close(fd) == 0 && ok;
    return ok;
}
