#pragma once

// An INI file read and written the way Windows profile functions do it: sections and keys
// compared without regard to letter case, the first match wins, values trimmed and unquoted,
// and every write goes straight to the file, touching only the line of its key.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A profile write the file system refused; what() names the file.
class ProfileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Profile {
public:
    // Reads the file now; a missing or unreadable file reads as empty.
    explicit Profile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    // The key's value, or nothing when the section or the key is absent.
    std::optional<std::string> value(const std::string& section, const std::string& key) const;

    std::string readString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;
    // Decimal, or hexadecimal after "0x"/"0X"; absent or malformed gives the fallback.
    int readInteger(const std::string& section, const std::string& key, int fallback) const;
    // Read as an integer; anything but 0 is true.
    bool readBool(const std::string& section, const std::string& key, bool fallback) const;

    // Re-reads the file, sets the key (adding the section or key where missing, at the end of
    // the section or file) and writes the file back. Throws ProfileWriteError.
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void writeInteger(const std::string& section, const std::string& key, int value);
    void writeBool(const std::string& section, const std::string& key, bool value);

private:
    void load();

    std::filesystem::path path_;
    std::vector<std::string> lines_;  // without their line ends
    bool crlf_ = false;               // the file's own line ends, kept when it is rewritten
};

// Integer text as profile readers take it: optional sign, decimal digits, or "0x"/"0X"/"$"
// followed by hexadecimal digits (up to 32 bits, which wrap to negative as in a signed int).
std::optional<int> parseProfileInteger(const std::string& text);
