#pragma once

// Skin archives: a zip holding "skin.ini" (our own format), an optional Qt style sheet and the
// pictures it names. Unpacking is careful because a skin may come from anywhere.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skin {

// Limits that keep a hostile archive (zip bomb) from filling the disk.
inline constexpr std::uint64_t kMaxUnpackedBytes = 64ull * 1024 * 1024;
inline constexpr std::int64_t kMaxEntries = 4096;
// skin.ini and the style sheet are read up to this size; a skin names at most kMaxFontFamilies.
inline constexpr std::int64_t kMaxSkinTextBytes = 1024 * 1024;
inline constexpr std::size_t kMaxFontFamilies = 16;

enum class UnpackResult {
    Unpacked,
    Missing,  // no archive at that path
    Damaged,  // not a zip, or an entry failed to read
    Refused,  // unsafe entry (absolute path, "..", link) or too big
    WriteFailed,
};

// Unpacks the whole archive into unpackFolder, replacing what the previous skin left there.
// The archive goes into a fresh sibling folder first and is swapped in only when all of it
// came out, so on any failure the folder stays exactly as it was.
UnpackResult unpackSkinArchive(const std::string& zipPath, const std::string& unpackFolder);

// A colour as 0xRRGGBB.
using Rgb = std::uint32_t;

struct SkinColors {
    std::optional<Rgb> window, windowText, base, alternateBase, text, button, buttonText, highlight,
        highlightedText, toolTipBase, toolTipText, link, placeholderText;
};

struct SkinData {
    SkinColors colors;
    std::vector<std::string> fontFamilies;  // first choice first; empty: keep the current ones
    int fontPixelSize = 0;                  // 0: keep the current size
    std::string styleSheetPath;             // full path of the sheet inside the folder; empty: none
};

// Reads folder's "skin.ini". Nothing when the file is missing; unknown keys and bad values are
// skipped so a half-right skin still applies what it can.
std::optional<SkinData> readSkinIni(const std::string& folder);

// "#rrggbb" (or "rrggbb") to a colour; nothing for anything else.
std::optional<Rgb> parseSkinColor(const std::string& text);

}  // namespace skin
