/*
 * Tests the helpers that turn a title into a file name. safeNameText replaces control bytes and
 * '/' with underscores and turns a bare "." or ".." into "_". fitNameBytes shortens only the stem,
 * at a whole UTF-8 character, so that stem, suffix and extension fit a byte limit. nameMaxBytes
 * gives that limit for a folder. The last test chains all three and really creates the file,
 * showing the result is usable.
 */
#include "convert/output_name_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/text_codec.h"
#include "support/test_support.h"

namespace {

TEST(OutputNameTextTest, ControlCharactersAndSeparatorsBecomeUnderscores) {
    // The NUL case is built with an explicit length of 8 so the embedded zero byte stays in the
    // string. DEL (0x7f) counts as a control byte, CR LF becomes two underscores, and only an
    // exact "." or ".." is replaced, so "..." passes unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"Plain title", "Plain title"},
        {"\x1b[31mred\x1b[0m", "_[31mred_[0m"},
        {"bell\a tab\t del\x7f", "bell_ tab_ del_"},
        {"line\r\nbreak", "line__break"},
        {std::string("nul\0byte", 8), "nul_byte"},
        {"AC/DC", "AC_DC"},
        {"../../etc/x", ".._.._etc_x"},
        {".", "_"},
        {"..", "_"},
        {"...", "..."},
        {"", ""},
        {"晚安 ~ é", "晚安 ~ é"},  // UTF-8 bytes are never control characters
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(safeNameText(text), expected);
    }
}

TEST(OutputNameTextTest, LongNamesAreCutAtACharacterKeepingSuffixAndExtension) {
    const std::string han = "晚";  // three bytes
    // Each case gives stem, suffix, extension and byte limit; the suffix and extension are kept
    // whole and only the stem gives way.
    struct Case {
        std::string stem, suffix, extension;
        std::size_t max;
        std::string expected;
    };
    // Worked numbers: 255 minus ".wav" leaves 251 bytes for the stem, and 255 minus " (12)" and
    // ".flac" leaves 245. In the limit-12 case, " (2)" and ".mp3" take 8 bytes, leaving 4: "ab"
    // fits but the 3-byte character after it would need 5, so it is dropped. With a limit of 5
    // there is no room at all, so the stem empties while suffix and extension stay, and the result
    // (8 bytes) exceeds the limit.
    const Case cases[] = {
        {"short", "", ".wav", 255, "short.wav"},
        {std::string(300, 'a'), "", ".wav", 255, std::string(251, 'a') + ".wav"},
        {std::string(300, 'a'), " (12)", ".flac", 255, std::string(245, 'a') + " (12).flac"},
        // 100 characters of 3 bytes: 251 bytes of room hold 83 whole ones.
        {[&] {
             std::string s;
             for (int i = 0; i < 100; ++i) s += han;
             return s;
         }(),
         "", ".wav", 255,
         [&] {
             std::string s;
             for (int i = 0; i < 83; ++i) s += han;
             return s + ".wav";
         }()},
        {"ab" + han, " (2)", ".mp3", 2 + 2 + 4 + 4, "ab (2).mp3"},
        {"abc", " (2)", ".mp3", 5, " (2).mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string name = fitNameBytes(c.stem, c.suffix, c.extension, c.max);
        EXPECT_EQ(name, c.expected);
        // Checking validity shows that no cut ever splits a multibyte character.
        EXPECT_TRUE(textcodec::isValidUtf8(name));
    }
}

// A 300-byte title plus an ESC byte is first cleaned (ESC becomes "_") and then fitted to the
// temporary folder's own limit. Creating the file proves the fitted name is accepted there.
TEST(OutputNameTextTest, AFittedNameOfAThreeHundredByteTitleCanBeCreated) {
    testsupport::TempDir dir;
    std::string title;
    for (int i = 0; i < 100; ++i) title += "晚";
    const std::size_t max = nameMaxBytes(dir.path().string());
    EXPECT_GE(max, 14u);
    const std::string name = fitNameBytes(safeNameText(title + "\x1b"), " (2)", ".wav", max);
    EXPECT_LE(name.size(), max);
    std::ofstream out(dir / name);
    EXPECT_TRUE(out.good()) << name;
    EXPECT_TRUE(std::filesystem::exists(dir / name));
}

}  // namespace
