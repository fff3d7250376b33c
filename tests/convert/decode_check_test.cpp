/*
 * Checks how DecodeCheck judges the bytes a decode delivered against the byte range it promised,
 * in a 44.1 kHz stereo 16-bit layout. Each case builds a checker from start and end byte positions
 * and reports the delivered count. It then reads shortfall(), which gives no message,
 * DecodeNothing, or DecodeShort, with times written as mm:ss. A last check covers error().
 */
#include "convert/decode_check.h"

#include <gtest/gtest.h>

#include "support/message_checks.h"

namespace {

using testsupport::isMessage;

TEST(DecodeCheckTest, NothingOrFarLessThanPromisedFails) {
    const std::uint32_t second = 176400;  // 44.1 kHz stereo 16-bit
    // Bytes per sample frame in this layout (2 channels × 2 bytes). The counted cases measure
    // their one-codec-frame leeway as 8192 of these, which is 32768 bytes.
    const std::uint32_t frame = 4;
    struct Case {
        const char* name;
        std::uint64_t start, end, delivered;
        // The shortfall said: none (an empty time), nothing decoded at `time`, or stopped at
        // `time` of `length`.
        const char* time = "";
        const char* length = "";
        bool exact = false;  // a counted length, not an estimate from the bit rate
    };
    // The reported time is start plus delivered, cut to whole seconds: 3 s less 8193 frames is
    // 2.81 s, shown as 00:02, and 60 s plus 30 s is 01:30. The length is the end position, so 240
    // s shows as 04:00.
    const Case cases[] = {
        {"whole", 0, 3 * second, 3 * second},
        {"an estimate a little off", 0, 100 * second, 85 * second},
        {"short by less than a second", 0, 2 * second, 2 * second - 1000},
        {"more than promised", 0, second, 2 * second},
        {"nothing promised, nothing given", 0, 0, 0},
        {"no length known", 0, DecodeCheck::kUnknown, 5},
        {"no length known, nothing given", 0, DecodeCheck::kUnknown, 0, "00:00"},
        {"nothing", 0, 3 * second, 0, "00:00"},
        {"nothing of a track", 60 * second, 90 * second, 0, "01:00"},
        {"a third", 0, 3 * second, second, "00:01", "00:03"},
        {"a track cut short", 60 * second, 240 * second, 30 * second, "01:30", "04:00"},
        // Counted lengths: no leeway beyond one codec frame.
        {"counted, whole", 0, 3 * second, 3 * second, "", "", true},
        {"counted, a frame short", 0, 3 * second, 3 * second - 8192 * frame, "", "", true},
        {"counted, more than a frame short", 0, 3 * second, 3 * second - 8193 * frame, "00:02",
         "00:03", true},
        {"counted, cut to 81%", 0, 100 * second, 81 * second, "01:21", "01:40", true},
        {"counted track cut short", 60 * second, 240 * second, 179 * second, "03:59", "04:00",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeCheck check(c.start, c.end, 44100, frame, c.exact);
        check.delivered(c.delivered);
        const auto said = check.shortfall("f.mp3");
        if (!*c.time) {
            // The streamed value is evaluated only when the expectation fails, which is only when
            // said holds a message.
            EXPECT_FALSE(said) << testing::PrintToString(*said);
        } else if (!*c.length) {
            ASSERT_TRUE(said);
            EXPECT_TRUE(
                isMessage(*said, MessageId::DecodeNothing, {{"file", "f.mp3"}, {"time", c.time}}));
        } else {
            ASSERT_TRUE(said);
            EXPECT_TRUE(isMessage(*said, MessageId::DecodeShort,
                                  {{"file", "f.mp3"}, {"time", c.time}, {"length", c.length}}));
        }
    }
    // error() reports where decoding stopped: 2 s delivered from position 0 gives 00:02.
    DecodeCheck broken(0, 3 * second, 44100, frame, true);
    broken.delivered(2 * second);
    EXPECT_TRUE(isMessage(broken.error("f.mp3"), MessageId::DecodeError,
                          {{"file", "f.mp3"}, {"time", "00:02"}}));
}

}  // namespace
