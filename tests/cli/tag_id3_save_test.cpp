// `tag` on MP3 files whose ID3v2 tags another library wrote: a save given only a title changes
// the title frame alone, as that library reads the file back, and leaves the audio alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tag_cli.h"
#include "support/test_support.h"
#include "tags/tag_test_helpers.h"

namespace {

namespace fs = std::filesystem;
using tagtest::readFile;

class TagId3SaveTest : public TagCommandTest {
protected:
    // Runs tests/tags/id3_cases.py with `args`; the test fails when it does.
    std::string cases(const std::string& args) {
        int status = 0;
        std::string out = testsupport::runCommand(
            "/usr/bin/python3 " +
                testsupport::shellQuote(std::string(QUILLATONE_SOURCE_DIR) +
                                        "/tests/tags/id3_cases.py") +
                " " + args + " 2>&1",
            &status);
        EXPECT_EQ(status, 0) << args << "\n" << out;
        return out;
    }

    fs::path make(const std::string& kind) {
        fs::path mp3 = copy("sine_44100_stereo_cbr.mp3", kind + ".mp3");
        cases("make " + kind + " " + testsupport::shellQuote(mp3.string()));
        return mp3;
    }
};

// The bytes between the ID3v2 tags at the start (one after another) and an ID3v1 tag at the end.
std::string audioOf(const std::string& bytes) {
    std::size_t at = 0;
    while (bytes.size() >= at + 10 && bytes.compare(at, 3, "ID3") == 0) {
        std::size_t body = 0;
        for (std::size_t i = at + 6; i < at + 10; ++i)
            body = (body << 7) | (static_cast<unsigned char>(bytes[i]) & 0x7F);
        at += 10 + body + ((bytes[at + 5] & 0x10) ? 10 : 0);
    }
    std::size_t end = bytes.size();
    if (end >= at + 128 && bytes.compare(end - 128, 3, "TAG") == 0) end -= 128;
    return at <= end ? bytes.substr(at, end - at) : std::string();
}

// The first 4 KiB of a file (a whole read of a sparse 65 MB file is slow under the sanitizers).
std::string headOf(const fs::path& path) {
    std::string head(4096, '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The frame lines without the version line and the title frame.
std::vector<std::string> otherFrames(const std::string& dump) {
    std::vector<std::string> out;
    for (const std::string& line : lines(dump))
        if (line.rfind("version", 0) != 0 && line.rfind("TIT2(", 0) != 0) out.push_back(line);
    return out;
}

std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& line : list) out += line + "\n";
    return out;
}

TEST_F(TagId3SaveTest, ATitleSaveKeepsEveryOtherFrameAsTheOtherLibraryReadsIt) {
    struct Row {
        const char* kind;  // the tag id3_cases.py makes
        const char* versionAfter;
        std::vector<std::string> added;  // frames of a second tag, now part of the first
    };
    const Row rows[] = {
        // Frames that may repeat: TXXX, WXXX, COMM (BOM-only descriptions, other languages),
        // USLT, APIC, GEOB, six PRIV, UFID, POPM, SYLT.
        {"repeated_v23", "2.3", {}},
        {"repeated_v24", "2.4", {}},
        {"chapters_v24", "2.4", {}},
        {"multi_value_v24", "2.4", {}},
        {"multi_value_v23", "2.3", {}},
        {"v22", "2.3", {}},           // compilation and sort orders get their 2.3 names
        {"v22_unmapped", "2.2", {}},  // a frame without a 2.3 name keeps the tag at 2.2
        {"plain_sizes_v24", "2.4", {}},
        {"with_id3v1", "2.4", {}},
        {"two_tags",
         "2.4",
         {"TALB(encoding=<Encoding.UTF16: 1>, text=['Album of the second'])",
          "TSSE(encoding=<Encoding.UTF16: 1>, text=['appended by a player'])",
          "TXXX(encoding=<Encoding.UTF16: 1>, desc='b', text=['from the second'])"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        const fs::path mp3 = make(row.kind);
        const bool v22 = std::string(row.kind).rfind("v22", 0) == 0;
        const std::string dump = std::string(v22 ? "dump24 " : "dump ") +
                                 testsupport::shellQuote(mp3.string());
        const std::string before = cases(dump);
        const std::string bytesBefore = readFile(mp3);

        CliRun r = tag({"--title", "X", mp3.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");

        const std::string after = cases(dump);
        EXPECT_EQ(lines(after).at(0), std::string("version\t") + row.versionAfter);
        std::vector<std::string> expected = otherFrames(before);
        expected.insert(expected.end(), row.added.begin(), row.added.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(joined(otherFrames(after)), joined(expected)) << "before:\n" << before;
        EXPECT_NE(after.find("TIT2(encoding=<Encoding.LATIN1: 0>, text=['X'])"), std::string::npos)
            << after;
        const std::string bytesAfter = readFile(mp3);
        EXPECT_TRUE(audioOf(bytesAfter) == audioOf(bytesBefore));
        if (std::string(row.kind) == "with_id3v1") {
            // The ID3v1 tag follows the ID3v2 title; its year and the rest stay.
            const std::string v1 = bytesAfter.substr(bytesAfter.size() - 128);
            const std::string v1Before = bytesBefore.substr(bytesBefore.size() - 128);
            EXPECT_EQ(v1.substr(0, 6), std::string("TAGX\0\0", 6));
            EXPECT_EQ(v1.substr(33), v1Before.substr(33));
        }
    }
}

// Tags it could not read whole are never written back: the tag above the read bound and one whose
// frames do not walk to its end either way.
TEST_F(TagId3SaveTest, ATagNotReadWholeIsNotRewritten) {
    const fs::path big = copy("sine_44100_stereo_cbr.mp3", "big.mp3");
    {
        const std::string audio = readFile(big);
        const std::uint32_t body = 65u << 20;
        std::string head = "ID3" + std::string("\x03\x00\x00", 3) + tagtest::synchsafe(body) +
                           "TIT2" + tagtest::be32(4) + std::string(2, '\0') +
                           std::string("\0Old", 4);
        tagtest::writeFile(big, head);
        fs::resize_file(big, std::uint64_t(body) + 10);
        std::ofstream(big, std::ios::binary | std::ios::app)
            .write(audio.data(), static_cast<std::streamsize>(audio.size()));
    }
    const fs::path junk = copy("sine_44100_stereo_cbr.mp3", "junk.mp3");
    tagtest::writeFile(junk, "ID3" + std::string("\x04\x00\x00", 3) + tagtest::synchsafe(60) +
                                 "TIT2" + tagtest::synchsafe(4) + std::string(2, '\0') +
                                 std::string("\0Old", 4) + "tpe1 not a frame" +
                                 std::string(30, '\0') + readFile(junk));
    for (const fs::path& mp3 : {big, junk}) {
        SCOPED_TRACE(mp3.filename().string());
        const auto size = fs::file_size(mp3);
        const std::string head = headOf(mp3);
        CliRun r = tag({"--title", "X", mp3.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "无法保存标记到文件: " + mp3.string() + "\n");
        EXPECT_EQ(fs::file_size(mp3), size);
        EXPECT_EQ(headOf(mp3), head);
        EXPECT_EQ(tagtest::fileCount(files.path()), 2u);  // no temporary file left
    }
    fs::remove(big);
}

}  // namespace
