/*
 * Tests TOggVorbis reading of stream information and the rewriting of its comment header. The
 * helpers pages, expectSoundPages and audioStart parse Ogg page headers directly and recompute
 * every CRC with libogg. A save is therefore judged by page integrity, gap-free sequence numbers
 * and unchanged audio bytes. mutagen, vorbiscomment and ffmpeg act as independent readers, writers
 * and decoders, and each OggVorbisTest starts from a fresh copy of the stereo fixture.
 */
#include "tags/ogg_vorbis.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <cstring>
#include <sstream>

#include "tags/id3v2.h"
#include "tags/tag_test_helpers.h"

using namespace tagtest;
using testsupport::runCommand;
using testsupport::shellQuote;

namespace {

// One parsed page: its byte offset and total size, serial and sequence number from the header, its
// lacing table, and whether the stored CRC matched a recomputed one.
struct PageInfo {
    std::size_t offset = 0, size = 0;
    std::uint32_t serial = 0, sequence = 0;
    std::string lacing;
    bool crcOk = false;
};

// Splits a file into Ogg pages, checking each checksum with libogg.
std::vector<PageInfo> pages(const std::string& bytes, std::size_t start = 0) {
    std::vector<PageInfo> out;
    std::size_t pos = start;
    // Parsing stops at the first position without a full 27-byte header starting with "OggS"; a
    // page cut short by the end of the data is dropped.
    while (pos + 27 <= bytes.size() && bytes.compare(pos, 4, "OggS") == 0) {
        PageInfo p;
        p.offset = pos;
        // Byte 26 is the segment count; the lacing values follow the header and sum to the body
        // length, e.g. FF FF 10 gives 255 + 255 + 16 = 526 body bytes.
        auto segments = static_cast<unsigned char>(bytes[pos + 26]);
        p.lacing = bytes.substr(pos + 27, segments);
        std::size_t body = 0;
        for (char v : p.lacing) body += static_cast<unsigned char>(v);
        p.size = 27 + segments + body;
        if (pos + p.size > bytes.size()) break;
        std::string copy = bytes.substr(pos, p.size);
        // Serial and sequence are copied as raw 32-bit fields from header offsets 14 and 18.
        std::memcpy(&p.serial, &copy[14], 4);
        std::memcpy(&p.sequence, &copy[18], 4);
        ogg_page page{
            reinterpret_cast<unsigned char*>(copy.data()), static_cast<long>(27 + segments),
            reinterpret_cast<unsigned char*>(copy.data() + 27 + segments), static_cast<long>(body)};
        // ogg_page_checksum_set writes a fresh CRC into bytes 22 to 25 of the copy. Comparing
        // those bytes with the originals shows whether the stored checksum was right, and the copy
        // keeps the const input untouched.
        ogg_page_checksum_set(&page);
        p.crcOk = copy.compare(22, 4, bytes, pos + 22, 4) == 0;
        out.push_back(p);
        pos += p.size;
    }
    return out;
}

// Every page checks out and the sequence numbers run without a gap.
void expectSoundPages(const std::string& bytes, std::size_t start, std::size_t expectedEnd) {
    // Sequence numbers must equal the page index counted from start, so the first page after start
    // must be number 0. The last page must end exactly at expectedEnd, so trailing bytes that do
    // not parse as pages fail the check.
    auto list = pages(bytes, start);
    ASSERT_FALSE(list.empty());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_TRUE(list[i].crcOk) << "page " << i;
        EXPECT_EQ(list[i].sequence, i) << "page " << i;
    }
    EXPECT_EQ(list.back().offset + list.back().size, expectedEnd);
}

// Where the audio pages begin: after the page on which the third packet ends.
std::size_t audioStart(const std::string& bytes, std::size_t start = 0) {
    // A lacing value below 255 ends a packet, so counting such values counts finished packets. The
    // audio begins after the page on which the third packet ends, and 0 comes back when fewer than
    // three are found.
    int packets = 0;
    for (const PageInfo& p : pages(bytes, start)) {
        for (char v : p.lacing)
            if (static_cast<unsigned char>(v) < 255) ++packets;
        if (packets >= 3) return p.offset + p.size;
    }
    return 0;
}

class OggVorbisTest : public ::testing::Test {
protected:
    void SetUp() override {
        // source stays the pristine fixture, used later as the reference for decoded audio.
        source = testsupport::fixture("sine_44100_stereo.ogg");
        std::filesystem::copy_file(source, file);
    }
    void vorbiscomment(const std::vector<std::string>& fields) {
        // vorbiscomment -w replaces the whole comment list with the given fields, and a nonzero
        // exit status fails the test.
        std::string cmd = "vorbiscomment -w";
        for (const auto& f : fields) cmd += " -t " + shellQuote(f);
        int status = 0;
        runCommand(cmd + " " + shellQuote(file.string()) + " 2>&1", &status);
        ASSERT_EQ(status, 0);
    }
    testsupport::TempDir dir;
    std::filesystem::path source;
    std::filesystem::path file = dir / "a.ogg";
};

TEST_F(OggVorbisTest, ReadsStreamInformation) {
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.readFile(file));
    EXPECT_EQ(ogg.channelCount(), 2);
    EXPECT_EQ(ogg.channelModeName(), Message(MessageId::ChannelStereo));
    EXPECT_EQ(ogg.sampleRateHz(), 44100);
    EXPECT_EQ(ogg.sampleCount(), 3 * 44100);
    EXPECT_NEAR(ogg.durationSeconds(), 3.0, 1e-9);
    EXPECT_EQ(ogg.fileSize(), static_cast<std::int64_t>(std::filesystem::file_size(file)));
    EXPECT_GT(ogg.bitRateKbps(), 0);
    EXPECT_GT(ogg.bitRateNominal(), 0);
    EXPECT_TRUE(ogg.isValid());
    EXPECT_NE(ogg.vendor().find("Xiph"), std::string::npos);

    TOggVorbis mono;
    ASSERT_TRUE(mono.readFromFile(testsupport::fixture("noise_32000_mono.ogg")));
    EXPECT_EQ(mono.channelModeName(), Message(MessageId::ChannelMono));
    EXPECT_EQ(mono.sampleRateHz(), 32000);

    // A failed read of an MP3 clears earlier stream data: channel count 0 and not valid.
    EXPECT_FALSE(mono.readFromFile(testsupport::fixture("sine_44100_stereo_cbr.mp3")));
    EXPECT_EQ(mono.channelCount(), 0);
    EXPECT_FALSE(mono.isValid());
}

TEST_F(OggVorbisTest, SaveKeepsOtherFieldsAndTheAudioPages) {
    // REPLAYGAIN_TRACK_GAIN and the lower-case key are not set by the test, so they show whether
    // unmodelled fields survive the save; "7/12" reads as track 7 yet is written back as "7/12".
    vorbiscomment({"artist=lower case", "TRACKNUMBER=7/12", "REPLAYGAIN_TRACK_GAIN=-3.00 dB",
                   "PERFORMER=perf", "TITLE=old"});
    const std::string before = readFile(file);
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.readFromFile(file));
    EXPECT_EQ(ogg.artist(), "lower case");
    EXPECT_EQ(ogg.track(), 7);
    ogg.setTitle("中文标题");
    ogg.setComment("注释");
    ogg.setGenre("流行");
    ASSERT_TRUE(ogg.saveTag(file));

    const std::string after = readFile(file);
    expectSoundPages(after, 0, after.size());
    const std::size_t oldAudio = audioStart(before), newAudio = audioStart(after);
    ASSERT_GT(oldAudio, 0u);
    // Audio is compared from each file's own start; byte equality also requires identical page
    // numbers and CRCs.
    EXPECT_TRUE(before.substr(oldAudio) == after.substr(newAudio));  // same page count here
    // The first page, holding the identification header, must stay byte for byte the same.
    EXPECT_TRUE(before.substr(0, pages(before)[0].size) == after.substr(0, pages(after)[0].size));
    EXPECT_EQ(testsupport::ffmpegDecode(file), testsupport::ffmpegDecode(source));

    const std::string dump = mutagenDump("ogg", file);
    for (const char* line : {"TITLE\t中文标题", "COMMENT\t注释", "GENRE\t流行",
                             "ARTIST\tlower case", "TRACKNUMBER\t7/12",
                             "REPLAYGAIN_TRACK_GAIN\t-3.00 dB", "PERFORMER\tperf", "length\t3.00"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    // The replaced TITLE value must be gone entirely, not kept beside the new one.
    EXPECT_EQ(dump.find("old"), std::string::npos) << dump;
    EXPECT_EQ(fileCount(dir.path()), 1u);
}

TEST_F(OggVorbisTest, GrowingCommentKeepsTheSetupLacing) {
    const std::string before = readFile(file);
    auto oldPages = pages(before);
    ASSERT_GE(oldPages.size(), 3u);
    // oggenc puts the comment and setup packets on the second page.
    const std::string& oldLacing = oldPages[1].lacing;
    // The leading 255 values plus the first smaller one belong to the comment packet; everything
    // after is the setup packet's lacing.
    std::size_t commentEnd = 0;
    while (static_cast<unsigned char>(oldLacing[commentEnd]) == 255) ++commentEnd;
    const std::string setupLacing = oldLacing.substr(commentEnd + 1);

    TOggVorbis ogg;
    ASSERT_TRUE(ogg.readFromFile(file));
    ogg.setTitle(std::string(600, 't'));
    ASSERT_TRUE(ogg.saveTag(file));
    TOggVorbis back;
    ASSERT_TRUE(back.readFromFile(file));
    EXPECT_EQ(back.title(), std::string(600, 't'));

    const std::string after = readFile(file);
    auto newPages = pages(after);
    std::size_t packetSize = 0;
    std::size_t i = 0;
    // The comment packet's length is rebuilt from the new lacing, and the expected lacing for n
    // bytes is n/255 values of 255 and a final n%255. For example, 700 bytes gives FF FF BE, and
    // 510 bytes gives FF FF 00.
    for (; static_cast<unsigned char>(newPages[1].lacing[i]) == 255; ++i) packetSize += 255;
    packetSize += static_cast<unsigned char>(newPages[1].lacing[i]);
    std::string expected(packetSize / 255, '\xFF');
    expected += static_cast<char>(packetSize % 255);
    EXPECT_EQ(newPages[1].lacing, expected + setupLacing);
    EXPECT_GE(packetSize, 600u);
    EXPECT_TRUE(newPages[1].crcOk);
}

TEST_F(OggVorbisTest, CommentSpanningPagesIsRepaginated) {
    const std::string before = readFile(file);
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.readFromFile(file));
    // About 200 kB: more than 255 segments, so the header packets take several pages.
    std::string big;
    // Each page body holds at most 255 × 255 = 65,025 bytes, so a comment this long forces the
    // header packets across several pages.
    for (int i = 0; i < 20000; ++i) big += "注释" + std::to_string(i % 10);
    ogg.setComment(big);
    ASSERT_TRUE(ogg.saveTag(file));
    std::string after = readFile(file);
    expectSoundPages(after, 0, after.size());
    EXPECT_GT(pages(after).size(), pages(before).size());
    EXPECT_EQ(testsupport::ffmpegDecode(file), testsupport::ffmpegDecode(source));
    TOggVorbis back;
    ASSERT_TRUE(back.readFromFile(file));
    EXPECT_EQ(back.comment(), big);
    EXPECT_EQ(back.sampleCount(), 3 * 44100);
    EXPECT_NE(mutagenDump("ogg", file).find("COMMENT\t" + big), std::string::npos);

    // Shrinking again gives the old page layout back, the audio pages renumbered.
    back.setComment("");
    ASSERT_TRUE(back.saveTag(file));
    after = readFile(file);
    expectSoundPages(after, 0, after.size());
    EXPECT_EQ(pages(after).size(), pages(before).size());
    // The audio bytes match the original exactly, sequence numbers and CRCs included, so the audio
    // pages were renumbered back to their old values.
    EXPECT_TRUE(after.substr(audioStart(after)) == before.substr(audioStart(before)));
}

// PERFORMER and DESCRIPTION stand in for a missing ARTIST and COMMENT, and keep their names
// when a save changes something else or their own value.
TEST_F(OggVorbisTest, PerformerStandsInForAMissingArtistAndKeepsItsName) {
    vorbiscomment({"PERFORMER=Singer", "DESCRIPTION=desc", "TRACKNUMBER=3"});
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.readFromFile(file));
    EXPECT_EQ(ogg.artist(), "Singer");
    EXPECT_EQ(ogg.comment(), "desc");
    ogg.setTrack(4);
    ASSERT_TRUE(ogg.saveTag(file));
    std::string dump = mutagenDump("ogg", file);
    EXPECT_NE(dump.find("PERFORMER\tSinger\nDESCRIPTION\tdesc\nTRACKNUMBER\t4\n"),
              std::string::npos)
        << dump;

    ASSERT_TRUE(ogg.readFromFile(file));
    ogg.setArtist("Band");
    // An empty comment removes DESCRIPTION altogether rather than writing an empty COMMENT, while
    // the new artist goes to the PERFORMER key.
    ogg.setComment("");
    ASSERT_TRUE(ogg.saveTag(file));
    dump = mutagenDump("ogg", file);
    EXPECT_NE(dump.find("PERFORMER\tBand\nTRACKNUMBER\t4\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("ARTIST"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("COMMENT"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("DESCRIPTION"), std::string::npos) << dump;
}

TEST_F(OggVorbisTest, Id3v2TagInFrontIsKept) {
    TID3v2 id3;
    id3.setTitle("front");
    ASSERT_TRUE(id3.saveToFile(file));
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.readFromFile(file));
    // The ID3v2 tag saved in front takes 4096 bytes here, and page parsing and duration work past
    // it.
    EXPECT_EQ(ogg.id3v2Size(), 4096);
    EXPECT_NEAR(ogg.durationSeconds(), 3.0, 1e-9);
    ogg.setArtist("后");
    ASSERT_TRUE(ogg.saveTag(file));
    const std::string after = readFile(file);
    EXPECT_EQ(after.substr(0, 3), "ID3");
    // Page checks start after the ID3v2 tag, whose bytes must survive the save.
    expectSoundPages(after, 4096, after.size());
    TID3v2 back;
    ASSERT_TRUE(back.readFromFile(file));
    EXPECT_EQ(back.title(), "front");
    ASSERT_TRUE(ogg.readFromFile(file));
    EXPECT_EQ(ogg.artist(), "后");
}

TEST_F(OggVorbisTest, FailuresLeaveTheFileAlone) {
    TOggVorbis ogg;
    ogg.setTitle("x");
    EXPECT_FALSE(ogg.readFromFile(dir / "missing.ogg"));
    EXPECT_FALSE(ogg.saveTag(dir / "missing.ogg"));

    const std::string original = readFile(file);
    // A read-only file must make the save fail and leave its bytes as they were.
    makeReadOnly(file);
    EXPECT_FALSE(ogg.saveTag(file));
    EXPECT_TRUE(readFile(file) == original);
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);

    // Cut inside the setup header: the stream information is there, the headers are not whole.
    writeFile(file, original.substr(0, pages(original)[0].size + 200));
    // Reading still succeeds because the identification header lies whole on the first page;
    // saving must refuse and leave the truncated length.
    EXPECT_TRUE(ogg.readFromFile(file));
    EXPECT_EQ(ogg.sampleRateHz(), 44100);
    ogg.setTitle("x");
    EXPECT_FALSE(ogg.saveTag(file));
    EXPECT_EQ(readFile(file).size(), pages(original)[0].size + 200);
    // No temporary or backup file remains in the directory after any of these failures.
    EXPECT_EQ(fileCount(dir.path()), 1u);
}

TEST(VorbisCommentTest, LoadsTheRawListAndRejectsAbsurdLengths) {
    // Fields use le32 length prefixes: vendor length 3, count 2, a 5-byte entry and a 0-byte
    // entry, which loads as an empty string.
    std::istringstream good(le32(3) + "ven" + le32(2) + le32(5) + "A=b c" + le32(0));
    TVorbisComment block;
    ASSERT_TRUE(block.loadFromStream(good));
    EXPECT_EQ(block.vendor, "ven");
    EXPECT_EQ(block.count, 2u);
    EXPECT_EQ(block.comments, (std::vector<std::string>{"A=b c", ""}));

    // An entry length of 0xFFFFFFF0 with only five bytes left must fail. The vendor read before it
    // stays, and the comment list is left empty.
    std::istringstream absurd(le32(3) + "ven" + le32(1) + le32(0xFFFFFFF0u) + "short");
    EXPECT_FALSE(block.loadFromStream(absurd));
    EXPECT_EQ(block.vendor, "ven");
    EXPECT_TRUE(block.comments.empty());
}

}  // namespace
