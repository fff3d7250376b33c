/*
 * Tests lengthText, which turns seconds into a clock text, and sizeText, which turns a byte count
 * into bytes, kB or MB in Chinese or English.
 */
#include "core/length_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(LengthText, MinutesAndSecondsBelowAnHourHoursAbove) {
    // Minutes are zero-padded below an hour and hours are not padded above it (27:00:05); negative
    // and NaN lengths both show 00:00.
    const std::pair<double, const char*> cases[] = {
        {0, "00:00"},         {3 * 60 + 7.6, "03:07"},
        {59.9996, "01:00"},   {59 * 60 + 59.4, "59:59"},
        {3600, "1:00:00"},    {3600 + 2 * 60 + 5, "1:02:05"},
        {75 * 60, "1:15:00"}, {27 * 3600 + 5, "27:00:05"},
        {-5, "00:00"},        {std::nan(""), "00:00"},
    };
    for (auto [seconds, text] : cases) EXPECT_EQ(lengthText(seconds), text) << seconds;
}

TEST(SizeText, BytesKilobytesAndMegabytes) {
    // Up to 1024 bytes are shown as bytes, up to 1048576 as kB, beyond that as MB, with no larger
    // unit even above 4 GiB.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0字节"},
        {1024, "1024字节"},
        {1025, "1kB"},
        {1048576, "1024kB"},
        {1048577, "1.00MB"},
        {1572864, "1.5MB"},
        {3000000, "2.86MB"},
        {10485760, "10MB"},
        {15000000, "14.3MB"},
        {123456789, "117.MB"},
        {5ull << 30, "5120MB"},  // above 4 GiB: still megabytes from the whole value
        {(4ull << 30) + 1000, "4096MB"},
    };
    for (auto [bytes, text] : cases) EXPECT_EQ(sizeText(bytes, Language::Chinese), text) << bytes;
    EXPECT_EQ(sizeText(1024, Language::English), "1024 bytes");
    EXPECT_EQ(sizeText(1025, Language::English), "1kB");
}

}  // namespace
