#pragma once

// What the engine finds out from a file's own bytes where FFmpeg cannot tell it: formats no open
// decoder reads, DRM-protected WMA, and the exact sample count of Musepack 8 streams.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace engine::detail {

enum class Sniffed { Other, OptimFrog, ProtectedWma, Unreadable };

Sniffed sniffFile(const std::filesystem::path& path);

// Samples of a Musepack 8 stream as its stream header counts them (leading silence excluded);
// nothing when the file has no readable stream header.
std::optional<std::uint64_t> musepack8SampleCount(const std::filesystem::path& path);

}  // namespace engine::detail
