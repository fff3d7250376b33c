#pragma once

// An INI file read and written the way Windows profile functions do it: sections and keys
// compared without regard to letter case, the first match wins, values trimmed and unquoted.
// A write touches only the line of its key; the file is replaced whole through a temporary
// file and a rename, so that a refused write leaves the old file as it was.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/messages.h"

// A profile write the file system refused; its message names the file (what() in Chinese).
class ProfileWriteError : public std::runtime_error {
public:
    explicit ProfileWriteError(Message message)
        : std::runtime_error(renderMessage(message, Language::Chinese)),
          message_(std::move(message)) {}
    const Message& message() const { return message_; }

private:
    Message message_;
};

class Profile {
public:
    // Larger files are no settings file: they are neither read nor replaced.
    static constexpr std::uintmax_t kMaxBytes = 1024 * 1024;

    // Reads the file now; a missing or unreadable file reads as empty.
    explicit Profile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    // The file was larger than kMaxBytes and was not read.
    bool oversized() const { return oversized_; }

    // The key's value, or nothing when the section or the key is absent.
    std::optional<std::string> value(const std::string& section, const std::string& key) const;

    std::string readString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;
    // Decimal, or hexadecimal after "0x"/"0X"; absent or malformed gives the fallback.
    int readInteger(const std::string& section, const std::string& key, int fallback) const;
    // Read as an integer; anything but 0 is true.
    bool readBool(const std::string& section, const std::string& key, bool fallback) const;

    // Sets the key in memory (adding the section or key where missing, at the end of the
    // section or file). A key or value holding a line break would add lines: it throws
    // ProfileWriteError and nothing changes.
    void set(const std::string& section, const std::string& key, const std::string& value);
    void setInteger(const std::string& section, const std::string& key, int value);
    void setBool(const std::string& section, const std::string& key, bool value);
    // Replaces the file with the lines in memory. Throws ProfileWriteError; the old file stays.
    void save();

    // Re-reads the file, sets the key and saves: one key at a time, as profile writers do.
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void writeInteger(const std::string& section, const std::string& key, int value);
    void writeBool(const std::string& section, const std::string& key, bool value);

private:
    void load();

    std::filesystem::path path_;
    std::vector<std::string> lines_;  // without their line ends
    bool crlf_ = false;               // the file's own line ends, kept when it is rewritten
    bool oversized_ = false;
};

// Integer text as profile readers take it: optional sign, decimal digits, or "0x"/"0X"/"$"
// followed by hexadecimal digits (up to 32 bits, which wrap to negative as in a signed int).
std::optional<int> parseProfileInteger(const std::string& text);
