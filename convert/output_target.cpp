#include "convert/output_target.h"

#include "core/file_rewrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iterator>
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

// Temporary names: ".quillatone-<machine>-<pid>-<random>.part". The machine is a hash of the
// host name, so that a run removes only what dead processes of its own machine left, never
// what another machine is writing into a shared folder.
constexpr char kTemporaryPrefix[] = ".quillatone-";
constexpr char kTemporarySuffix[] = ".part";
constexpr const char* kUndoSuffix = kTagUndoSuffix;

unsigned machineTag() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return 0;
    unsigned hash = 2166136261u;  // FNV-1a
    for (const char* c = name; *c; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    return hash;
}

std::string temporaryName(unsigned machine, long pid, unsigned random) {
    char name[80];
    std::snprintf(name, sizeof name, "%s%08x-%ld-%08x%s", kTemporaryPrefix, machine, pid, random,
                  kTemporarySuffix);
    return name;
}

// The pid in a temporary name this machine made (an undo link beside it included); 0 otherwise.
long temporaryOwner(std::string name, unsigned machine) {
    if (name.size() > std::size(kTagUndoSuffix) - 1 && name.ends_with(kUndoSuffix))
        name.resize(name.size() - (std::size(kTagUndoSuffix) - 1));
    unsigned tag = 0, random = 0;
    long pid = 0;
    if (!name.starts_with(kTemporaryPrefix) ||
        std::sscanf(name.c_str() + std::size(kTemporaryPrefix) - 1, "%8x-%ld-%8x", &tag, &pid,
                    &random) != 3)
        return 0;
    // Only the exact spelling counts: nothing else that happens to start the same way.
    if (tag != machine || pid <= 0 || temporaryName(tag, pid, random) != name) return 0;
    return pid;
}

bool processGone(long pid) {
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

void removeStaleTemporaries(const std::string& folder) {
    const unsigned machine = machineTag();
    const std::string dir = folder.empty() ? std::string("./") : folder;
    DIR* listing = ::opendir(dir.c_str());
    if (!listing) return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing)) {
        long pid = temporaryOwner(entry->d_name, machine);
        if (pid == 0 || pid == ::getpid() || !processGone(pid)) continue;
        // Our own regular files only: never a link, never another user's file.
        struct stat st {};
        std::string path = dir + entry->d_name;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            stale.push_back(path);
    }
    ::closedir(listing);
    for (const auto& path : stale) ::unlink(path.c_str());
}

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
    // What a killed run left in this folder goes before this run adds its own.
    removeStaleTemporaries(folder);
    const unsigned machine = machineTag();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = folder + temporaryName(machine, static_cast<long>(::getpid()),
                                                  static_cast<unsigned>(random()));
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
    copy_ = path + kTagUndoSuffix;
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
