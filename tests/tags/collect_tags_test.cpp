/*
 * Checks collectTags and readSourceTags on fixture files and on files tagged in a temporary
 * folder. collectTags fills the workspace's single TagSet with the file details (name, folder,
 * type, size, time, format text), the tag fields, the genre list with its selection and the
 * TagKind that Apply would write; readSourceTags fills the tag fields and leaves the details.
 * Since every call writes into the same TagSet and the same tag objects, several tests check what
 * a call resets or keeps from the one before. Error messages go to a RecordingHost, and most tests
 * require it to stay empty.
 */
#include "tags/collect_tags.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/length_text.h"
#include "session/workspace.h"
#include "support/message_checks.h"
#include "support/test_support.h"
#include "tags/tag_test_helpers.h"

namespace {

namespace fs = std::filesystem;
using tagtest::copyFixture;
using ::testing::MatchesRegex;

class CollectTagsTest : public ::testing::Test {
protected:
    RecordingHost host;
    // Declared after host because members are built in declaration order and the workspace is
    // built with the host.
    Workspace ws{host};
    testsupport::TempDir dir;

    // Returns a reference into ws.tagSet that the next call overwrites; a test that must keep a
    // result copies it.
    const TagSet& collect(const fs::path& path) {
        collectTags(ws.tagSources(), path.string());
        return ws.tagSet;
    }
    // No encoder is at hand: an OptimFROG header of 3 s of 16-bit stereo at 44100 Hz.
    fs::path optimFrog() {
        std::string header = "OFR ";
        header += std::string("\x0f\x00\x00\x00", 4);                      // header size
        // 264600 values = 3 s × 44100 Hz × 2 channels.
        header += std::string("\x98\x09\x04\x00\x00\x00", 6);              // 264600 values
        header += std::string("\x02\x01\x44\xac\x00\x00\x00\x00\x00", 9);  // type, mode, rate
        // Written to the temporary folder because no fixture of this type exists.
        std::ofstream(dir / "three.ofr", std::ios::binary) << header << std::string(977, '\x55');
        return dir / "three.ofr";
    }
};

TEST_F(CollectTagsTest, EveryTypeGivesItsDetailsPageAndTagKind) {
    struct Case {
        const char* fixture;
        const char* type;
        const char* info;  // a regular expression
        bool tagPage;
        TagKind kind;
    };
    // The info texts are regular expressions because bitrates and channel modes vary with the
    // encoder.
    const Case cases[] = {
        // Untagged files of the types that carry tags get their tag kind, so that Apply creates
        // one (a Monkey's Audio file excepted).
        {"sine_44100_stereo.wav", "WAV", "44100 Hz 16 bit 立体声", true, TagKind::RiffInfo},
        {"ofr", "OFR", "44100 Hz 16 bps 立体声", false, TagKind::None},
        {"sine_44100_stereo.wv", "WV", "44100 Hz 16 bps 立体声", true, TagKind::ApeTag},
        {"sine_44100_stereo.flac", "FLAC", "44100 Hz 16 bit 立体声", true, TagKind::VorbisComment},
        {"sine_44100_stereo.mpc", "MPC", "[0-9]+ kbit [^ ]+ (立体声|联合立体声)", true,
         TagKind::ApeTag},
        {"speech_16000_mono.spx", "SPX", "16000 Hz [0-9]+ kbps 单声", true, TagKind::VorbisComment},
        {"sine_44100_stereo.aac", "AAC", "44100 Hz 1[0-9][0-9] kbps STEREO", true, TagKind::Id3v2},
        {"sine_44100_stereo.ape", "APE", "44100 Hz 16 bps 立体声", true, TagKind::None},
        {"noise_32000_mono.ape", "APE", "32000 Hz 16 bps 单声", true, TagKind::None},
        // An untagged MP3 gets Id3v2, so that Apply creates one.
        {"sine_44100_stereo_cbr.mp3", "MP3", "44100 Hz 128 kbps [^ ]*立体声", true, TagKind::Id3v2},
        {"tagged_22050_mono.wma", "WMA", "22050 Hz 32 kbps 单声", true, TagKind::WmaAttributes},
        {"sine_44100_stereo.ogg", "OGG", "44100 Hz [0-9]+ kbps 立体声", true,
         TagKind::VorbisComment},
        {"sine_44100_stereo.m4a", "M4A", "44100 Hz AAC LC 1[0-9][0-9] kbps 立体声", true,
         TagKind::Mp4Atoms},
        {"sine_96000_stereo_24bit.m4a", "M4A", "96000 Hz ALAC 24 bit 25[0-9][0-9] kbps 立体声",
         true, TagKind::Mp4Atoms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        fs::path path =
            c.fixture == std::string("ofr") ? optimFrog() : testsupport::fixture(c.fixture);
        const TagSet& t = collect(path);
        EXPECT_EQ(t.nameText, path.filename().string());
        // pathText is the parent folder with a trailing "/".
        EXPECT_EQ(t.pathText, path.parent_path().string() + "/");
        EXPECT_EQ(t.typeText, c.type);
        EXPECT_THAT(t.infoText, MatchesRegex(c.info));
        EXPECT_EQ(t.tagPageShown, c.tagPage);
        EXPECT_EQ(t.tagKind, c.kind);
        // The expected size text comes from the same formatter, with the Chinese language.
        EXPECT_EQ(t.sizeText, sizeText(fs::file_size(path), Language::Chinese));
        // Each file must show a time between 00:01 and 00:03.
        EXPECT_THAT(t.timeText, MatchesRegex("00:0[1-3]"));
    }
    // No file type may report an error.
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(CollectTagsTest, TaggedWmaAndOggFillTheTagFields) {
    // genreIndex 149 lies past the empty entry and the 148 standard names (149 entries in all), so
    // "Jazz Fusion" is a name appended to the list.
    const TagSet& wma = collect(testsupport::fixture("tagged_22050_mono.wma"));
    EXPECT_EQ(wma.title, "Wma Title");
    EXPECT_EQ(wma.artist, "Wma Artist");
    EXPECT_EQ(wma.album, "Wma Album");
    EXPECT_EQ(wma.year, "2004");
    EXPECT_EQ(wma.genreText(), "Jazz Fusion");
    EXPECT_EQ(wma.genreIndex, 149);
    EXPECT_EQ(wma.comment, "A comment\r\n");

    const TagSet& ogg = collect(testsupport::fixture("tagged_22050_mono.ogg"));
    EXPECT_EQ(ogg.title, "晚安 Ogg");
    EXPECT_EQ(ogg.artist, "Ogg Artist");
    EXPECT_EQ(ogg.year, "1999");
    // 149 entries plus the appended "Ambient" make 150.
    EXPECT_EQ(ogg.genreNames.size(), 150u);
    EXPECT_EQ(ogg.genreText(), "Ambient");
    // Collection ends the comment text with "\r\n".
    EXPECT_EQ(ogg.comment, "Ogg comment\r\n");

    // Without comments: an empty genre is still appended and selected, the comment is one line.
    const TagSet& bare = collect(testsupport::fixture("sine_44100_stereo.ogg"));
    EXPECT_EQ(bare.title, "");
    EXPECT_EQ(bare.genreIndex, 149);
    EXPECT_EQ(bare.genreText(), "");
    EXPECT_EQ(bare.comment, "\r\n");
    EXPECT_EQ(bare.tagKind, TagKind::VorbisComment);
}

TEST_F(CollectTagsTest, Id3v2ReplacesId3v1EvenWhereItIsEmpty) {
    // The same copy first gets only an ID3v1 tag, then an ID3v2 tag as well.
    fs::path mp3 = copyFixture(dir, "sine_44100_stereo_cbr.mp3", "song.mp3");
    TID3v1 v1;
    v1.setTitle("v1 title");
    v1.setArtist("v1 artist");
    v1.setAlbum("v1 album");
    v1.setYear("1990");
    v1.setComment("v1 comment");
    v1.setGenreId(17);
    ASSERT_TRUE(v1.saveToFile(mp3));

    const TagSet& only1 = collect(mp3);
    EXPECT_EQ(only1.tagKind, TagKind::Id3v1);
    EXPECT_EQ(only1.title, "v1 title");
    EXPECT_EQ(only1.year, "1990");
    // Genre id 17 is index 18 in the list because index 0 is the empty entry.
    EXPECT_EQ(only1.genreIndex, 18);
    EXPECT_EQ(only1.genreText(), "Rock");
    EXPECT_EQ(only1.genreNames.size(), 149u);  // nothing appended
    EXPECT_EQ(only1.comment, "v1 comment\r\n");

    TID3v2 v2;
    v2.setTitle("v2 title");
    ASSERT_TRUE(v2.saveToFile(mp3));
    const TagSet& both = collect(mp3);
    // Once an ID3v2 tag exists every field comes from it: fields it lacks are left empty rather
    // than filled from the ID3v1 tag.
    EXPECT_EQ(both.tagKind, TagKind::Id3v2);
    EXPECT_EQ(both.title, "v2 title");
    EXPECT_EQ(both.artist, "");
    EXPECT_EQ(both.album, "");
    EXPECT_EQ(both.year, "");
    EXPECT_EQ(both.genreIndex, 149);
    EXPECT_EQ(both.genreText(), "");
    EXPECT_EQ(both.comment, "\r\n");
    // The tag objects keep what they read, for the writers.
    EXPECT_TRUE(ws.id3v1.exists());
    EXPECT_EQ(ws.id3v1.artist(), "v1 artist");

    fs::path noGenre = copyFixture(dir, "sine_22050_mono_cbr.mp3", "nogenre.mp3");
    TID3v1 plain;
    plain.setTitle("x");
    // This tag's genre byte is 255, which selects the empty entry at index 0 and appends nothing.
    ASSERT_TRUE(plain.saveToFile(noGenre));  // genre 255
    EXPECT_EQ(collect(noGenre).genreIndex, 0);
    EXPECT_EQ(ws.tagSet.genreNames.size(), 149u);
}

// An APE genre is kept as text: "Rock" is appended at 149 and selected even though it is also the
// standard name at index 18.
TEST_F(CollectTagsTest, ApeTagGenreIsAppendedAndSelected) {
    fs::path ape = copyFixture(dir, "sine_44100_stereo.ape", "tagged.ape");
    TAPEtag tag;
    tag.setTitle("Ape Title");
    tag.setArtist("Ape Artist");
    tag.setYear("2001");
    tag.setGenre("Rock");
    tag.setComment("Ape comment");
    ASSERT_TRUE(tag.saveToFile(ape));
    const TagSet& t = collect(ape);
    EXPECT_EQ(t.tagKind, TagKind::ApeTag);
    EXPECT_EQ(t.title, "Ape Title");
    EXPECT_EQ(t.artist, "Ape Artist");
    EXPECT_EQ(t.year, "2001");
    EXPECT_EQ(t.genreNames[149], "Rock");
    EXPECT_EQ(t.genreIndex, 149);
    EXPECT_EQ(t.comment, "Ape comment\r\n");
}

// After an MP3 with an ID3v2 composer and track, collecting a WAV file must clear the shared ID3v2
// object, so a later writer cannot copy the MP3's frames.
TEST_F(CollectTagsTest, FieldsOfTheLastSourceDoNotLeakIntoTheNext) {
    fs::path mp3 = copyFixture(dir, "sine_44100_stereo_cbr.mp3", "composed.mp3");
    TID3v2 v2;
    v2.setTitle("t");
    v2.setComposer("Composer");
    v2.setTrack(7);
    ASSERT_TRUE(v2.saveToFile(mp3));
    collect(mp3);
    EXPECT_EQ(ws.id3v2.composer(), "Composer");
    const TagSet& wav = collect(testsupport::fixture("sine_44100_stereo.wav"));
    EXPECT_EQ(wav.title, "");
    EXPECT_EQ(wav.tagKind, TagKind::RiffInfo);
    EXPECT_FALSE(ws.id3v2.exists());
    EXPECT_EQ(ws.id3v2.composer(), "");
    EXPECT_EQ(ws.id3v2.track(), 0);
}

// Alternating two files that each append a genre: the list must be rebuilt each time, with at most
// one appended name and the empty and standard names at the front.
TEST_F(CollectTagsTest, GenreListIsRebuiltOnEveryCollection) {
    for (int i = 0; i < 30; ++i) {
        collect(testsupport::fixture(i % 2 ? "tagged_22050_mono.ogg" : "tagged_22050_mono.wma"));
        ASSERT_LE(ws.tagSet.genreNames.size(), 150u);
        EXPECT_EQ(ws.tagSet.genreNames[0], "");
        EXPECT_EQ(ws.tagSet.genreNames[1], "Blues");
    }
}

TEST_F(CollectTagsTest, UnreadableWmaShowsItsMessageAndKeepsThePreviousDetails) {
    collect(testsupport::fixture("sine_44100_stereo.flac"));
    const std::string details = ws.tagSet.sizeText + ws.tagSet.timeText + ws.tagSet.infoText;
    fs::path bad = dir / "broken.wma";
    // Text that is no ASF data, under a .wma name.
    std::ofstream(bad) << "not an ASF file at all";
    const TagSet& t = collect(bad);
    // Exactly one error, naming the file.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(testsupport::shows(host.messages[0], MessageKind::Error, MessageId::CannotLoadTags,
                                   {{"file", bad.string()}}));
    EXPECT_EQ(t.nameText, "broken.wma");
    // Only the name changes: size, time and format text stay as the FLAC file left them.
    EXPECT_EQ(t.sizeText + t.timeText + t.infoText, details);
    EXPECT_TRUE(t.tagPageShown);  // as the FLAC file left it
    // The tag kind and the comment are reset, so nothing is written from the FLAC file's tags.
    EXPECT_EQ(t.tagKind, TagKind::None);
    EXPECT_EQ(t.comment, "");
}

// Reading the tags alone gives the same tag fields as collection and leaves the details as
// they were: what a conversion reads never changes what the properties dialog shows.
TEST_F(CollectTagsTest, ReadingTagsAloneLeavesTheDetails) {
    // For each file: collect it and copy the result, collect the Speex file to change the details,
    // then read the first file's tags alone; the details must still be the Speex file's and the
    // tag fields the first file's.
    for (const char* name :
         {"sine_44100_stereo_tagged.mp3", "tagged_22050_mono.ogg", "tagged_22050_mono.wma",
          "sine_44100_stereo.ape", "sine_44100_stereo.flac"}) {
        SCOPED_TRACE(name);
        const TagSet collected = collect(testsupport::fixture(name));
        collect(testsupport::fixture("speech_16000_mono.spx"));
        const TagSet details = ws.tagSet;
        ASSERT_TRUE(readSourceTags(ws.tagSources(), testsupport::fixture(name).string()));
        const TagSet& t = ws.tagSet;
        EXPECT_EQ(t.nameText + t.pathText + t.typeText + t.sizeText + t.timeText + t.infoText,
                  details.nameText + details.pathText + details.typeText + details.sizeText +
                      details.timeText + details.infoText);
        EXPECT_EQ(t.title, collected.title);
        EXPECT_EQ(t.artist, collected.artist);
        EXPECT_EQ(t.album, collected.album);
        EXPECT_EQ(t.year, collected.year);
        EXPECT_EQ(t.comment, collected.comment);
        EXPECT_EQ(t.genreIndex, collected.genreIndex);
        EXPECT_EQ(t.tagKind, collected.tagKind);
    }
    EXPECT_TRUE(host.messages.empty());
}

}  // namespace
