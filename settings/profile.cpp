/*
 * Keeps a settings file in memory as its lines without their line ends, so lookups scan those
 * lines and edits change single lines while comments, blank lines and other keys stay. load fills
 * the lines and records whether the file used CRLF ends and whether it was too large to read. save
 * joins the lines with those ends and replaces the file through a temporary file in the same
 * folder and a rename. The write functions reread the file before each change, so each one starts
 * from what is on disk rather than from an earlier load.
 */
#include "settings/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "core/system_error.h"

namespace {

// Only spaces, tabs and CR count as blanks; an all-blank text gives an empty string.
std::string trim(const std::string& text) {
    const char* blanks = " \t\r";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Letter case is folded for ASCII letters only; texts of different lengths never match because
// std::equal compares both ranges.
bool sameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The section a line opens, if it is a section line.
std::optional<std::string> sectionOf(const std::string& line) {
    auto text = trim(line);
    if (text.empty() || text.front() != '[') return std::nullopt;
    auto close = text.find(']');
    // A header without ']' takes the rest of the line as its name, so "[Main" opens the section
    // "Main".
    return trim(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

// The key a line sets, if it is a key line (comment lines start with ';').
std::optional<std::string> keyOf(const std::string& line) {
    auto text = trim(line);
    if (text.empty() || text.front() == ';' || text.front() == '[') return std::nullopt;
    auto eq = text.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return trim(text.substr(0, eq));
}

struct Location {
    std::optional<std::size_t> section;  // the line of the section header
    std::size_t end = 0;                 // one past the section's last non-blank line
    std::optional<std::size_t> key;      // the line of the key
};

// Only the first section with a matching name is searched. end skips trailing blank lines, so for
// "[A]", "x=1", "", "[B]" end is 2 and a new key lands before the blank line that separates the
// sections.
Location locate(const std::vector<std::string>& lines, const std::string& section,
                const std::string& key) {
    Location where;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto name = sectionOf(lines[i]);
        if (!where.section) {
            if (name && sameName(*name, section)) {
                where.section = i;
                where.end = i + 1;
            }
            continue;
        }
        if (name) break;  // the next section begins
        if (!trim(lines[i]).empty()) where.end = i + 1;
        auto k = keyOf(lines[i]);
        // The !where.key test keeps the first matching key, so later duplicates are never read or
        // changed.
        if (k && !where.key && sameName(*k, key)) where.key = i;
    }
    return where;
}

}  // namespace

std::optional<int> parseProfileInteger(const std::string& raw) {
    auto text = trim(raw);
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    int base = 10;
    if (text.compare(pos, 2, "0x") == 0 || text.compare(pos, 2, "0X") == 0) {
        base = 16;
        pos += 2;
    } else if (pos < text.size() && text[pos] == '$') {
        base = 16;
        pos += 1;
    }
    // A text holding only a sign or a prefix, such as "-" or "0x", has no digits and gives
    // nothing.
    if (pos >= text.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (; pos < text.size(); ++pos) {
        char c = text[pos];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : 99;
        if (digit >= base) return std::nullopt;
        value = value * base + digit;
        // Checking after every digit keeps value within 32 bits, so the 64-bit multiplication
        // above cannot overflow.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    // Decimal text must fit a signed int, with "-2147483648" still allowed. Hexadecimal may use
    // all 32 bits and wraps below, so "0xFFFFFFFF" gives -1.
    if (base == 10 && value > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return std::nullopt;
    // Negation happens in 64 bits and is then cut to 32. For "-5", 0 - 5 keeps the low bits
    // 0xFFFFFFFB, which read as -5.
    auto bits = static_cast<std::uint32_t>(negative ? 0 - value : value);
    return static_cast<int>(bits);
}

Profile::Profile(std::filesystem::path path) : path_(std::move(path)) {
    load();
}

void Profile::load() {
    lines_.clear();
    crlf_ = false;
    oversized_ = false;
    std::error_code error;
    // If the size cannot be read, for example because the file is missing, oversized_ stays false
    // and loading goes on.
    const auto size = std::filesystem::file_size(path_, error);
    if (!error && size > kMaxBytes) {
        oversized_ = true;
        return;
    }
    // Only a regular file is read: a FIFO or a device at the name would block or never end.
    if (std::filesystem::exists(path_, error) && !std::filesystem::is_regular_file(path_, error))
        return;
    // Binary mode keeps the CR bytes, so the line-end check below can see them.
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    // Drops a three-byte prefix so it does not become part of the first line's text.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::size_t start = 0;
    // A final newline adds no empty last line, because start then equals the text size. One
    // CR-ended line is enough to make the file count as CRLF.
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            crlf_ = true;
        }
        lines_.push_back(std::move(line));
        start = end + 1;
    }
}

std::optional<std::string> Profile::value(const std::string& section,
                                          const std::string& key) const {
    auto where = locate(lines_, section, key);
    if (!where.key) return std::nullopt;
    const auto& line = lines_[*where.key];
    // A located key line always holds '=', because keyOf returns a key only when one is found.
    auto text = trim(line.substr(line.find('=') + 1));
    // Quotes come off only when the same quote character opens and closes a value of at least two
    // characters: "'x'" gives x, but "\"x" is kept as it is.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return text;
}

std::string Profile::readString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
    return value(section, key).value_or(fallback);
}

int Profile::readInteger(const std::string& section, const std::string& key, int fallback) const {
    auto text = value(section, key);
    if (!text) return fallback;
    return parseProfileInteger(*text).value_or(fallback);
}

bool Profile::readBool(const std::string& section, const std::string& key, bool fallback) const {
    // Text that does not parse, such as "yes", gives the fallback rather than false.
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void Profile::set(const std::string& section, const std::string& key, const std::string& value) {
    // The joined text is checked, so a line break in the section name also throws before any line
    // changes.
    if ((section + key + value).find_first_of("\r\n") != std::string::npos)
        throw ProfileWriteError(
            Message(MessageId::SettingHasLineBreak, {{"key", key}, {"file", path_.string()}}));
    std::string line = key + "=" + value;
    auto where = locate(lines_, section, key);
    if (where.key) {
        // The line keeps its position but is rewritten with the caller's spelling of the key and
        // no spaces around '='.
        lines_[*where.key] = line;
    } else if (where.section) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(where.end), line);
    } else {
        // A missing section is appended at the end of the file, followed by its one key.
        lines_.push_back("[" + section + "]");
        lines_.push_back(line);
    }
}

void Profile::setInteger(const std::string& section, const std::string& key, int value) {
    set(section, key, std::to_string(value));
}

void Profile::setBool(const std::string& section, const std::string& key, bool value) {
    set(section, key, value ? "1" : "0");
}

namespace {

// Partial writes are continued and EINTR is retried. A zero return counts as failure, so the loop
// cannot spin.
bool writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t n = text.size();
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

void Profile::save() {
    // An oversized file was never read and lines_ is empty, so writing now would replace the
    // file's contents with nothing.
    if (oversized_)
        throw ProfileWriteError(
            Message(MessageId::SettingsFileTooLargeNotWritten, {{"file", path_.string()}}));
    std::string text;
    const char* eol = crlf_ ? "\r\n" : "\n";
    for (const auto& l : lines_) text += l + eol;

    // A link keeps pointing at the file it named: the file it leads to is replaced.
    std::error_code error;
    std::filesystem::path target = path_;
    // Resolving the link makes the rename replace the file it points to, not the link itself.
    if (std::filesystem::is_symlink(path_, error)) {
        auto resolved = std::filesystem::weakly_canonical(path_, error);
        if (!error) target = resolved;
    }
    std::string temporary =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    // The temporary file sits in the target's folder, so the rename stays within one file system.
    int fd = mkstemp(temporary.data());
    auto refused = [&](int cause) {
        return ProfileWriteError(Message(MessageId::CannotWriteSettings, {{"file", path_.string()}})
                                     .part("reason", systemErrorMessage(cause)));
    };
    // After a failed close, fd is set to -1 before fail runs, so the descriptor is not closed
    // twice.
    auto fail = [&](int cause) {
        if (fd >= 0) close(fd);
        unlink(temporary.c_str());
        throw refused(cause);
    };
    if (fd < 0) throw refused(errno);
    struct stat old {};
    mode_t mode = 0644;
    // The old file's permission bits carry over. A new file gets 0666 minus the umask, which can
    // only be read by setting it and then restoring it.
    if (stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
        // Without the right to give a file away it stays ours, as a new file would be.
        [[maybe_unused]] const int owned = fchown(fd, old.st_uid, old.st_gid);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // fsync runs before the rename, so the new name never points at contents that are not yet on
    // disk.
    if (!writeAll(fd, text) || fchmod(fd, mode) != 0 || fsync(fd) != 0) fail(errno);
    if (close(fd) != 0) {
        fd = -1;
        fail(errno);
    }
    fd = -1;
    if (rename(temporary.c_str(), target.c_str()) != 0) fail(errno);
}

void Profile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) {
    // Rereading drops any set() changes made in memory but not saved.
    load();
    set(section, key, value);
    save();
}

void Profile::writeInteger(const std::string& section, const std::string& key, int value) {
    writeString(section, key, std::to_string(value));
}

void Profile::writeBool(const std::string& section, const std::string& key, bool value) {
    writeString(section, key, value ? "1" : "0");
}
