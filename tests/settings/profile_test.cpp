/*
 * Tests Profile against a Windows-style INI reader, working only through files on disk. Section
 * and key names match case-insensitively, keys and values are trimmed, and quotes are removed only
 * when they come in pairs. For a repeated key or section, only the first is read, and a missing
 * file reads as empty. Integer parsing takes decimal, 0x and $ hex, and each write rereads the
 * file, rewrites one line and keeps the existing line ends.
 */
#include "settings/profile.h"

#include <gtest/gtest.h>

#include "settings/text_files.h"
#include "support/test_support.h"

namespace {

TEST(ProfileTest, ReadsValuesTheWayWindowsProfilesDo) {
    testsupport::TempDir dir;
    writeText(dir / "a.ini",
              "\xEF\xBB\xBF; a comment=1\r\n"
              "[Output]\r\n"
              "  OutFolder =  /music/out/  \r\n"
              "quoted=\"  spaced  \"\r\n"
              "half=\"open\r\n"
              "empty=\r\n"
              "dup=first\r\n"
              "dup=second\r\n"
              ";hidden=1\r\n"
              "[other]\r\n"
              "outfolder=wrong section\r\n"
              "[output]\r\n"
              "late=second section of the same name is not read\r\n");
    Profile p(dir / "a.ini");
    // Spaces around the key and the value are trimmed, but the trailing slash stays part of the
    // value.
    EXPECT_EQ(p.value("output", "outfolder"), "/music/out/");
    EXPECT_EQ(p.value("OUTPUT", "OUTFOLDER"), "/music/out/");
    EXPECT_EQ(p.value("output", "quoted"), "  spaced  ");
    // A quote with no closing partner is kept as part of the value.
    EXPECT_EQ(p.value("output", "half"), "\"open");
    EXPECT_EQ(p.value("output", "empty"), "");
    // For a repeated key, the first occurrence wins.
    EXPECT_EQ(p.value("output", "dup"), "first");
    EXPECT_EQ(p.value("output", "hidden"), std::nullopt);
    // Only the first section named output, in any case, is searched; the later [output] is never
    // read.
    EXPECT_EQ(p.value("output", "late"), std::nullopt);
    EXPECT_EQ(p.value("other", "outfolder"), "wrong section");
    EXPECT_EQ(p.readString("output", "missing", "fallback"), "fallback");
    // The fallback applies only to an absent key; a key that is present but empty gives "".
    EXPECT_EQ(p.readString("output", "empty", "fallback"), "");
}

TEST(ProfileTest, MissingFileReadsAsEmpty) {
    testsupport::TempDir dir;
    Profile p(dir / "none.ini");
    EXPECT_EQ(p.readInteger("a", "b", 7), 7);
    EXPECT_TRUE(p.readBool("a", "b", true));
    // Reading never creates the file.
    EXPECT_FALSE(std::filesystem::exists(dir / "none.ini"));
}

TEST(ProfileTest, IntegerTexts) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    // Hex texts fill 32 bits and wrap into int, so 0xFFFFFFFF is 4294967295 - 2^32 = -1. Decimal
    // beyond INT32_MAX and hex beyond 32 bits are rejected. Surrounding spaces are allowed, but
    // trailing text is not.
    const Case cases[] = {
        {"12", 12},
        {"-5", -5},
        {"+3", 3},
        {" 7 ", 7},
        {"0x1F", 31},
        {"0X1f", 31},
        {"$10", 16},
        {"0xFFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"0x100000000", std::nullopt},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"1.5", std::nullopt},
        {"0x1G", std::nullopt},
    };
    // Streaming the text names the failing case in the report.
    for (const auto& c : cases) EXPECT_EQ(parseProfileInteger(c.text), c.value) << c.text;
}

TEST(ProfileTest, IntegersAndBooleansFallBackWhenMalformed) {
    testsupport::TempDir dir;
    writeText(dir / "a.ini", "[s]\nhex=0x10\nbad=ten\ntwo=2\nzero=0\n");
    Profile p(dir / "a.ini");
    EXPECT_EQ(p.readInteger("s", "hex", 1), 16);
    EXPECT_EQ(p.readInteger("s", "bad", 1), 1);
    // Any nonzero integer reads as true and 0 as false; text that is not an integer gives the
    // default.
    EXPECT_TRUE(p.readBool("s", "two", false));
    EXPECT_FALSE(p.readBool("s", "zero", true));
    EXPECT_TRUE(p.readBool("s", "bad", true));
    EXPECT_FALSE(p.readBool("s", "bad", false));
}

TEST(ProfileTest, WritesTouchOnlyTheirLine) {
    testsupport::TempDir dir;
    writeText(dir / "a.ini",
              "; keep me\n"
              "[wav]\n"
              "Freq=3\n"
              "other=x\n"
              "\n"
              "[misc]\n"
              "pls=1\n");
    Profile p(dir / "a.ini");
    p.writeInteger("WAV", "freq", 5);     // replaced where it stands
    p.writeInteger("wav", "channel", 1);  // after the section's last line, before the blank
    p.writeString("ogg", "rate", "1");    // a new section at the end
    // The key takes the caller's spelling ("freq" replaces "Freq"), while the section header keeps
    // the file's spelling.
    EXPECT_EQ(readText(dir / "a.ini"),
              "; keep me\n"
              "[wav]\n"
              "freq=5\n"
              "other=x\n"
              "channel=1\n"
              "\n"
              "[misc]\n"
              "pls=1\n"
              "[ogg]\n"
              "rate=1\n");
    EXPECT_EQ(p.readInteger("wav", "freq", 0), 5);
}

TEST(ProfileTest, WritesPickUpChangesMadeMeanwhileAndKeepLineEnds) {
    testsupport::TempDir dir;
    writeText(dir / "a.ini", "[a]\r\nx=1\r\n");
    Profile first(dir / "a.ini");
    Profile second(dir / "a.ini");
    first.writeBool("a", "y", true);
    second.writeBool("b", "z", false);
    // The second profile was opened before the first one wrote, yet y=1 survives, so each write
    // rereads the file; the new lines also take its CRLF ends.
    EXPECT_EQ(readText(dir / "a.ini"), "[a]\r\nx=1\r\ny=1\r\n[b]\r\nz=0\r\n");
}

TEST(ProfileTest, RefusedWriteThrowsNamingTheFile) {
    testsupport::TempDir dir;
    // The parent folders do not exist, so the write cannot create the file.
    Profile p(dir / "no" / "such" / "folder.ini");
    try {
        p.writeString("a", "b", "c");
        FAIL() << "no error";
    } catch (const ProfileWriteError& e) {
        EXPECT_NE(std::string(e.what()).find("folder.ini"), std::string::npos);
    }
}

}  // namespace
