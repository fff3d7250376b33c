/*
 * Checks conversions between UTF-8, a process-wide legacy code page and UTF-16, and the cutting of
 * byte strings at character boundaries. The code page set by setLegacyCodePage stays in force for
 * later calls and later tests, so the guard puts GB18030 back.
 */
#include "core/text_codec.h"

#include <gtest/gtest.h>

namespace {

// Restores the default code page after a test that changes it.
struct CodePageGuard {
    // Runs on every exit from the scope, including an ASSERT's early return.
    ~CodePageGuard() { textcodec::setLegacyCodePage("GB18030"); }
};

TEST(TextCodecTest, LegacyTextIsUtf8WhenValidElseTheCodePage) {
    CodePageGuard guard;
    struct Case {
        const char* codePage;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"GB18030", "\xD6\xD0\xCE\xC4", "中文"},
        {"GB18030", "中文", "中文"},  // already UTF-8
        {"GB18030", "plain", "plain"},
        {"BIG5", "\xA4\xA4\xA4\xE5", "中文"},
        {"CP1252", "caf\xE9", "café"},
        {"GB18030",
         "a\xFF"
         "b",
         "a?b"},                                   // a byte no character starts with
        {"NO-SUCH-CODE-PAGE", "caf\xE9", "café"},  // falls back to ISO-8859-1
    };
    for (const Case& c : cases) {
        textcodec::setLegacyCodePage(c.codePage);
        // fromLegacy keeps bytes that are already valid UTF-8 and converts the rest from the
        // current code page.
        EXPECT_EQ(textcodec::fromLegacy(c.bytes), c.text) << c.codePage;
    }
    // An empty name restores GB18030.
    textcodec::setLegacyCodePage("");
    EXPECT_EQ(textcodec::legacyCodePage(), "GB18030");
    EXPECT_EQ(textcodec::toLegacy("中文"), "\xD6\xD0\xCE\xC4");
}

TEST(TextCodecTest, CutsKeepCharactersWhole) {
    const std::string gb = textcodec::toLegacy("a中文");  // 1 + 2 + 2 bytes
    // "a中文" is 1 + 2 + 2 bytes; a 4-byte cut would split the second character, so only 3 bytes
    // remain.
    EXPECT_EQ(textcodec::cutLegacy(gb, 4), gb.substr(0, 3));
    EXPECT_EQ(textcodec::cutLegacy(gb, 5), gb);
    // In UTF-8 the same text is 1 + 3 + 3 bytes: 5 keeps "a中" (4 bytes) and 3 keeps only "a".
    EXPECT_EQ(textcodec::cutUtf8("a中文", 5), "a中");
    EXPECT_EQ(textcodec::cutUtf8("a中文", 3), "a");
}

TEST(TextCodecTest, Utf16BothOrdersAndSurrogates) {
    const std::string le = textcodec::toUtf16Le("中𝄞", true);
    EXPECT_EQ(le, std::string("\xFF\xFE\x2D\x4E\x34\xD8\x1E\xDD", 8));
    EXPECT_EQ(textcodec::fromUtf16(le, true), "中𝄞");  // the mark decides the order
    // With the mark asked for but absent, the byte order taken is the reverse of the one false
    // gives below; decoding stops at the zero unit, so the unit after it is lost.
    EXPECT_EQ(textcodec::fromUtf16(std::string("\x4E\x2D\0\0\x41\0", 6), true), "中");
    EXPECT_EQ(textcodec::fromUtf16(std::string("\x2D\x4E", 2), false), "中");
}

TEST(TextCodecTest, LeadingNumber) {
    EXPECT_EQ(textcodec::leadingNumber("7/12"), 7u);
    EXPECT_EQ(textcodec::leadingNumber(" 12 "), 12u);
    EXPECT_EQ(textcodec::leadingNumber("x"), 0u);
    EXPECT_EQ(textcodec::leadingNumber("7a/12"), 0u);
    EXPECT_EQ(textcodec::leadingNumber(""), 0u);
}

}  // namespace
