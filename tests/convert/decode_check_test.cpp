#include "convert/decode_check.h"

#include <gtest/gtest.h>

namespace {

TEST(DecodeCheckTest, NothingOrFarLessThanPromisedFails) {
    const std::uint32_t second = 176400;  // 44.1 kHz stereo 16-bit
    const std::uint32_t frame = 4;
    struct Case {
        const char* name;
        std::uint64_t start, end, delivered;
        const char* shortfall;
        bool exact = false;  // a counted length, not an estimate from the bit rate
    };
    const Case cases[] = {
        {"whole", 0, 3 * second, 3 * second, ""},
        {"an estimate a little off", 0, 100 * second, 85 * second, ""},
        {"short by less than a second", 0, 2 * second, 2 * second - 1000, ""},
        {"more than promised", 0, second, 2 * second, ""},
        {"nothing promised, nothing given", 0, 0, 0, ""},
        {"no length known", 0, DecodeCheck::kUnknown, 5, ""},
        {"no length known, nothing given", 0, DecodeCheck::kUnknown, 0,
         "解码失败：在 00:00 处没有解码出任何音频"},
        {"nothing", 0, 3 * second, 0, "解码失败：在 00:00 处没有解码出任何音频"},
        {"nothing of a track", 60 * second, 90 * second, 0,
         "解码失败：在 01:00 处没有解码出任何音频"},
        {"a third", 0, 3 * second, second, "解码失败：解码在 00:01 处停止，文件头表明长度为 00:03"},
        {"a track cut short", 60 * second, 240 * second, 30 * second,
         "解码失败：解码在 01:30 处停止，文件头表明长度为 04:00"},
        // Counted lengths: no leeway beyond one codec frame.
        {"counted, whole", 0, 3 * second, 3 * second, "", true},
        {"counted, a frame short", 0, 3 * second, 3 * second - 8192 * frame, "", true},
        {"counted, more than a frame short", 0, 3 * second, 3 * second - 8193 * frame,
         "解码失败：解码在 00:02 处停止，文件头表明长度为 00:03", true},
        {"counted, cut to 81%", 0, 100 * second, 81 * second,
         "解码失败：解码在 01:21 处停止，文件头表明长度为 01:40", true},
        {"counted track cut short", 60 * second, 240 * second, 179 * second,
         "解码失败：解码在 03:59 处停止，文件头表明长度为 04:00", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeCheck check(c.start, c.end, 44100, frame, c.exact);
        check.delivered(c.delivered);
        // The message names the file before the reason.
        const auto said = check.shortfall("f.mp3");
        EXPECT_EQ(said ? renderMessage(*said, Language::Chinese) : std::string(),
                  *c.shortfall ? "f.mp3 " + std::string(c.shortfall) : std::string());
    }
    DecodeCheck broken(0, 3 * second, 44100, frame, true);
    broken.delivered(2 * second);
    EXPECT_EQ(renderMessage(broken.error("f.mp3"), Language::Chinese),
              "f.mp3 解码失败：解码在 00:02 处出错");
}

}  // namespace
