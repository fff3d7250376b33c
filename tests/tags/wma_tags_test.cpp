#include "tags/wma_tags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "convert/wma_writer.h"
#include "core/binary_file.h"
#include "engine/wma_encoder.h"
#include "session/workspace.h"
#include "support/message_checks.h"
#include "support/test_support.h"
#include "tags/asf_attributes.h"
#include "tags/collect_tags.h"
#include "tags/tag_test_helpers.h"

namespace {

using testsupport::shows;

namespace fs = std::filesystem;
using tagtest::copyFixture;

// The file properties object's file size and peak bit rate, patched in a copy.
void patchFileProperties(const fs::path& path, std::uint64_t fileSize, std::uint32_t bitRate) {
    static const std::uint8_t kGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                           0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    auto bytes = testsupport::readBytes(path);
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(kGuid), std::end(kGuid));
    ASSERT_NE(at, bytes.end());
    std::size_t object = at - bytes.begin();
    for (int i = 0; i < 8; ++i) bytes[object + 40 + i] = std::uint8_t(fileSize >> (8 * i));
    for (int i = 0; i < 4; ++i) bytes[object + 100 + i] = std::uint8_t(bitRate >> (8 * i));
    testsupport::writeBytes(path, bytes);
}

// What ffprobe reads from the file's tags: "key=value" lines.
std::string ffprobeTags(const fs::path& path) {
    return testsupport::runCommand(
        "ffprobe -v error -show_entries format_tags -of "
        "default=noprint_wrappers=1:nokey=0 " +
        testsupport::shellQuote(path.string()));
}

class WmaTagsTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    RecordingHost host;
    WmaTagModule module;
};

TEST_F(WmaTagsTest, ReadsBothHeaderObjectsAndTheFileProperties) {
    fs::path path = testsupport::fixture("tagged_22050_mono.wma");
    TTagsData tags;
    tags.composer = "stale";
    ASSERT_TRUE(module.readWmaTags(path.string(), tags));
    EXPECT_EQ(tags.title, "Wma Title");
    EXPECT_EQ(tags.author, "Wma Artist");
    EXPECT_EQ(tags.copyright, "(c) us");
    EXPECT_EQ(tags.description, "A comment");
    EXPECT_EQ(tags.albumTitle, "Wma Album");
    EXPECT_EQ(tags.year, "2004");
    EXPECT_EQ(tags.genre, "Jazz Fusion");
    EXPECT_EQ(tags.composer, "");
    EXPECT_EQ(tags.fileSizeBytes, fs::file_size(path));
    EXPECT_GT(tags.bitRateBps, 30000u);
    EXPECT_FALSE(tags.isVbr);
    EXPECT_EQ(tags.lengthSeconds, std::lround(double(tags.fileSizeBytes) * 8 / tags.bitRateBps));

    EXPECT_FALSE(module.readWmaTags((dir / "missing.wma").string(), tags));
    EXPECT_FALSE(module.readWmaTags(testsupport::fixture("sine_44100_stereo.wav").string(), tags));
}

TEST_F(WmaTagsTest, LengthIsTheFileSizeOverTheBitRate) {
    struct Case {
        std::uint64_t size;
        std::uint32_t bitRate;
        std::int32_t seconds;
    };
    const Case cases[] = {{4000000, 128000, 250},
                          {300000000, 128000, 18750},
                          {4000000, 0, 0},
                          // Found by fuzzing: a length beyond 32 bits once overflowed.
                          {std::uint64_t(1) << 62, 1000, INT32_MAX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        fs::path path = dir / "patched.wma";
        fs::copy_file(testsupport::fixture("sine_44100_stereo.wma"), path,
                      fs::copy_options::overwrite_existing);
        patchFileProperties(path, c.size, c.bitRate);
        TTagsData tags;
        ASSERT_TRUE(module.readWmaTags(path.string(), tags));
        EXPECT_EQ(tags.fileSizeBytes, c.size);
        EXPECT_EQ(tags.lengthSeconds, c.seconds);
    }
    // Collection shows the size attribute (by the size rule of the list: above 1 MiB in MB).
    RecordingHost quiet;
    Workspace ws(quiet);
    patchFileProperties(dir / "patched.wma", 4000000, 128000);
    collectTags(ws.tagSources(), (dir / "patched.wma").string());
    EXPECT_EQ(ws.tagSet.sizeText, "3.81MB");
}

TEST_F(WmaTagsTest, SavingAddsModifiesAndDeletesAttributes) {
    fs::path path = copyFixture(dir, "tagged_22050_mono.wma", "song.wma");
    TTagsData tags;
    ASSERT_TRUE(module.readWmaTags(path.string(), tags));
    tags.title = "New Title";      // modified (content description)
    tags.author = "";              // deleted
    tags.albumTitle = "专辑";      // modified (extended)
    tags.year = "";                // deleted
    tags.composer = "Composer X";  // added
    tags.description = "Line one\r\n";
    ASSERT_TRUE(module.saveWmaTags(path.string(), tags, host));
    EXPECT_TRUE(host.messages.empty());

    std::string probed = ffprobeTags(path);
    EXPECT_NE(probed.find("TAG:title=New Title"), std::string::npos) << probed;
    EXPECT_NE(probed.find("TAG:album=专辑"), std::string::npos) << probed;
    EXPECT_NE(probed.find("TAG:composer=Composer X"), std::string::npos) << probed;
    EXPECT_NE(probed.find("TAG:genre=Jazz Fusion"), std::string::npos) << probed;
    EXPECT_EQ(probed.find("TAG:artist="), std::string::npos) << probed;
    EXPECT_EQ(probed.find("2004"), std::string::npos) << probed;
    // Still a playable file of the same length.
    EXPECT_EQ(testsupport::ffmpegDecode(path).size(),
              testsupport::ffmpegDecode(testsupport::fixture("tagged_22050_mono.wma")).size());

    TTagsData back;
    ASSERT_TRUE(module.readWmaTags(path.string(), back));
    EXPECT_EQ(back.title, "New Title");
    EXPECT_EQ(back.author, "");
    EXPECT_EQ(back.albumTitle, "专辑");
    EXPECT_EQ(back.composer, "Composer X");
    EXPECT_EQ(back.description, "Line one\r\n");
    EXPECT_EQ(back.copyright, "(c) us");  // written back unchanged
}

TEST_F(WmaTagsTest, DialogSaveWritesItsSixAttributesIntoTheFileItIsGiven) {
    fs::path path = copyFixture(dir, "tagged_22050_mono.wma", "dialog.wma");
    fs::path other = copyFixture(dir, "tagged_22050_mono.wma", "other.wma");
    TTagsData tags;
    ASSERT_TRUE(module.readWmaTags(path.string(), tags));
    ASSERT_TRUE(module.readWmaTags(other.string(), tags));  // read last, but not the one saved
    TagSet set;
    set.title = "";  // deletes Title
    set.artist = "Dialog Artist";
    set.appendGenre("Lo-fi");
    set.comment = "note\r\n";
    ASSERT_TRUE(module.saveWmaTagsFromTagSet(path.string(), set, host));
    EXPECT_TRUE(host.messages.empty());

    TTagsData back;
    ASSERT_TRUE(module.readWmaTags(path.string(), back));
    EXPECT_EQ(back.title, "");
    EXPECT_EQ(back.author, "Dialog Artist");
    EXPECT_EQ(back.genre, "Lo-fi");
    EXPECT_EQ(back.description, "note");  // the line break collection added is not saved
    EXPECT_EQ(back.copyright, "(c) us");  // not the dialog's: kept
    AsfAttributeEditor editor;
    ASSERT_TRUE(editor.open(path));
    EXPECT_EQ(editor.findIndex("Title"), -1);
    EXPECT_GE(editor.findIndex("WM/EncodingSettings"), 0);
    EXPECT_GE(editor.findIndex("wm/genre"), 0);  // names match in any letter case
    EXPECT_EQ(tagtest::readFile(other),
              tagtest::readFile(testsupport::fixture("tagged_22050_mono.wma")));
}

// A cover goes into a WM/Picture record of the header the file has: no other object is added
// (an empty content description), no other record changes, the audio stays; one beyond 64 KiB
// goes to the metadata library.
TEST_F(WmaTagsTest, ACoverChangesOnlyThePictures) {
    static const std::string kContentDescription(
        "\x33\x26\xb2\x75\x8e\x66\xcf\x11"
        "\xa6\xd9\x00\xaa\x00\x62\xce\x6c",
        16);
    const fs::path path = copyFixture(dir, "sine_44100_stereo.wma", "cover.wma");
    const std::string before = tagtest::readFile(path);
    const auto audioOf = [](const std::string& file) {
        return file.substr(file.find(std::string("\x36\x26\xb2\x75", 4)));  // the data object
    };
    for (std::size_t size : {300u, 100000u}) {
        SCOPED_TRACE(size);
        TagSet set;
        set.extras.frontCover = TagPicture{3, "image/png", "", std::string(size, 'p')};
        ASSERT_TRUE(module.saveWmaTagsFromTagSet(path.string(), set, host));
        const std::string after = tagtest::readFile(path);
        EXPECT_EQ(after.find(kContentDescription), std::string::npos);
        EXPECT_TRUE(audioOf(after) == audioOf(before));
        AsfAttributeEditor editor;
        ASSERT_TRUE(editor.open(path));
        std::vector<std::string> pictures;
        for (int i = editor.findIndex("WM/Picture"); i >= 0;
             i = editor.findIndex("WM/Picture", i + 1))
            pictures.push_back(editor.attribute(static_cast<std::size_t>(i)).bytes);
        ASSERT_EQ(pictures.size(), 1u);  // the earlier front cover gave way
        EXPECT_EQ(pictures[0].substr(0, 5), std::string("\x03", 1) + bytes::le32Bytes(size));
        EXPECT_TRUE(pictures[0].ends_with(std::string(size, 'p')));
    }
    EXPECT_TRUE(host.messages.empty());
    const std::string probe =
        testsupport::runCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " +
                                testsupport::shellQuote(path.string()));
    EXPECT_NE(probe.find("wmav2"), std::string::npos) << probe;
}

TEST_F(WmaTagsTest, FailuresAreReportedOnce) {
    fs::path path = copyFixture(dir, "tagged_22050_mono.wma", "locked.wma");
    TTagsData tags;
    ASSERT_TRUE(module.readWmaTags(path.string(), tags));
    TagSet set;
    set.title = "x";

    // The file is no longer one the editor can open: a refused save.
    std::ofstream(path, std::ios::trunc) << "replaced by something else";
    EXPECT_FALSE(module.saveWmaTagsFromTagSet(path.string(), set, host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(shows(host.messages[0], MessageKind::Error, MessageId::CannotSaveTagsInUse));

    host.messages.clear();
    fs::remove(path);
    EXPECT_FALSE(module.saveWmaTagsFromTagSet(path.string(), set, host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(shows(host.messages[0], MessageKind::Error, MessageId::FileMissingLines,
                      {{"file", path.string()}}));
}

// The encoder's attributes read back by our own reader.
TTagsData encodedTags(WmaTagModule& module, const fs::path& path, const TagSet& set,
                      const std::string& copyright) {
    engine::Handle encoder =
        engine::wmaEncodeOpenFile(44100, 2, engine::kWmaEncodeTags, 128000, path);
    EXPECT_NE(encoder, 0u);
    setWmaEncodeTags(encoder, set, copyright);
    std::vector<std::uint8_t> silence(19200);
    engine::wmaEncodeWrite(encoder, silence.data(), 19200);
    EXPECT_TRUE(engine::wmaEncodeClose(encoder));
    TTagsData tags;
    EXPECT_TRUE(module.readWmaTags(path.string(), tags));
    return tags;
}

TEST_F(WmaTagsTest, EncoderTagsKeepTheDataWhereReadersLook) {
    TagSet set;
    set.title = "月亮代表我的心";
    set.artist = "邓丽君";
    set.album = "岛国之情歌";
    set.year = "1977";
    set.genreIndex = 15;  // "R&B"
    set.addCommentLine("一条评论");
    TTagsData tags = encodedTags(module, dir / "full.wma", set, "(c) 1977");
    EXPECT_EQ(tags.title, set.title);
    EXPECT_EQ(tags.author, set.artist);
    EXPECT_EQ(tags.albumTitle, set.album);
    EXPECT_EQ(tags.year, "1977");
    EXPECT_EQ(tags.genre, "R&B");
    EXPECT_EQ(tags.description, "一条评论");
    EXPECT_EQ(tags.copyright, "(c) 1977");
    EXPECT_EQ(tags.encodedBy, "Quillatone");
    // No web addresses: the program has none.
    EXPECT_EQ(ffprobeTags(dir / "full.wma").find("URL"), std::string::npos);

    // An untagged source: only the credit.
    tags = encodedTags(module, dir / "bare.wma", TagSet(), "");
    EXPECT_EQ(tags.title + tags.author + tags.description + tags.copyright + tags.genre, "");
    EXPECT_EQ(tags.encodedBy, "Quillatone");
}

TEST_F(WmaTagsTest, HeadersThatDoNotAddUpAreRefusedAtOnce) {
    // Found by fuzzing: 2-4 kB headers that kept TagLib busy for seconds to minutes, either with
    // an extended content description claiming 58 510 attributes (with or without an absurd
    // object size) or with a file properties object whose size is negative as a signed number.
    // Patched into the tagged fixture here.
    static const std::uint8_t kExtended[16] = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                               0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
    static const std::uint8_t kProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    struct Case {
        const char* what;
        const std::uint8_t* guid;
        std::vector<std::pair<std::size_t, std::uint8_t>> patch;  // offset in the object, byte
        int countChange = 0;  // added to the low byte of the attribute count
    };
    const Case cases[] = {
        {"attribute count", kExtended, {{24, 0x8E}, {25, 0xE4}}},
        {"count and size", kExtended, {{24, 0x8E}, {25, 0xE4}, {23, 0x11}}},
        {"negative object size", kProperties, {{21, 0xFF}, {22, 0xFF}, {23, 0xFF}}},
        // The records then end before the object does: TagLib would read on inside it.
        {"one attribute too few", kExtended, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path path = copyFixture(dir, "tagged_22050_mono.wma", "patched.wma");
        TTagsData tags;
        ASSERT_TRUE(module.readWmaTags(path.string(), tags));  // the header as written adds up
        auto bytes = testsupport::readBytes(path);
        auto at = std::search(bytes.begin(), bytes.end(), c.guid, c.guid + 16);
        ASSERT_NE(at, bytes.end());
        std::size_t object = at - bytes.begin();
        for (auto [offset, value] : c.patch) bytes[object + offset] = value;
        bytes[object + 24] = static_cast<std::uint8_t>(bytes[object + 24] + c.countChange);
        testsupport::writeBytes(path, bytes);

        EXPECT_FALSE(module.readWmaTags(path.string(), tags));
        AsfAttributeEditor editor;
        EXPECT_FALSE(editor.open(path));
        EXPECT_EQ(testsupport::readBytes(path), bytes);
        fs::remove(path);
    }
}

}  // namespace
