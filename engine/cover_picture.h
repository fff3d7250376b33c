#pragma once

// The picture a file carries for its cover (an ID3v2 APIC frame, a FLAC picture block, an MP4
// "covr" atom...), as FFmpeg shows it: the packet of an attached-picture stream.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace engine {

struct CoverPicture {
    std::vector<std::uint8_t> bytes;
    std::string extension;  // ".jpg", ".png", ... from the picture's codec
};

// False when the file has no picture or cannot be read.
bool readCoverPicture(const std::filesystem::path& path, CoverPicture& picture);

}  // namespace engine
