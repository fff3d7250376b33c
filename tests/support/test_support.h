#pragma once

// Shared helpers of the tests: where the fixtures are, temporary folders, running tools.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "list/audio_list.h"

namespace testsupport {

// Path of a fixture made by tests/fixtures/make_fixtures.sh; fails the test when missing.
std::filesystem::path fixture(const std::string& name);

// A fresh empty folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Runs a shell command and returns what it wrote to standard output; `status` gets the exit code.
std::string runCommand(const std::string& command, int* status = nullptr);
// Checks a batch's PLS and M3U with Python (tests/support/check_playlists.py): configparser
// reads the PLS, the M3U lists the same existing files, each ending in `extension` when given.
// Returns the script's output: the entry count and a line break, or the failure.
std::string checkPlaylists(const std::filesystem::path& pls, const std::filesystem::path& m3u,
                           const std::string& extension = "");
// Quotes a text for the shell.
std::string shellQuote(const std::string& text);

// The interleaved 16-bit PCM that `ffmpeg -i FILE -f s16le` decodes from a file
// (two channels when the source has more, like the engine).
std::vector<std::int16_t> ffmpegDecode(const std::filesystem::path& file);

std::vector<std::uint8_t> readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

// A copy of an ASF (WMA) file whose header also holds a content encryption object, as a
// DRM-protected file has.
std::vector<std::uint8_t> protectedWma(const std::vector<std::uint8_t>& wma);

// An Ogg file's bytes with every page's stream serial and checksum zeroed: the serial is
// random, everything else comparable.
std::vector<std::uint8_t> withoutOggSerials(std::vector<std::uint8_t> bytes);

// A list row for a file as the probe makes it (texts the tests do not need stay empty).
AudioListRow fileRow(const std::filesystem::path& file, bool ticked = true);

}  // namespace testsupport
