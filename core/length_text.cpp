/*
 * Formats a duration as a clock text and a byte count as a short size text in bytes, kB or MB.
 */
#include "core/length_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

std::string lengthText(double seconds) {
    // Whole milliseconds first, as a clock would show them: 59.9996 s reads 01:00.
    double ms = std::isfinite(seconds) && seconds > 0 ? std::round(seconds * 1000) : 0;
    // NaN, infinite and non-positive inputs are already 0 here and read 00:00. The 1e18 ms cap
    // keeps the cast in range.
    auto total = static_cast<std::uint64_t>(std::min(ms, 1e18) / 1000);
    unsigned minutes = total / 60 % 60, secs = total % 60;
    std::uint64_t hours = total / 3600;
    char text[40];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(hours),
                      minutes, secs);
    else
        std::snprintf(text, sizeof text, "%02u:%02u", minutes, secs);
    return text;
}

std::string sizeText(std::uint64_t bytes, Language language) {
    if (bytes <= 1024)
        return renderMessage(Message(MessageId::SizeInBytes, {{"count", std::to_string(bytes)}}),
                             language);
    // Whole kibibytes, rounded down: 1025 bytes reads 1kB and exactly 1 MiB reads 1024kB.
    if (bytes <= 1048576) return std::to_string(bytes / 1024) + "kB";
    // Shortest general form with up to 15 significant digits, then its first four characters.
    char digits[64];
    // Example: 123456789 bytes is 117.7375… MiB, which is cut to "117." and reads "117.MB".
    // Exactly 2 MiB prints "2", which reads "2MB".
    auto result = std::to_chars(digits, digits + sizeof digits, double(bytes) / 1048576,
                                std::chars_format::general, 15);
    std::string text(digits, result.ptr);
    return text.substr(0, 4) + "MB";
}
