/*
 * Checks applyTagSet, which writes a collected TagSet back into the file it came from, across the
 * input types. Tests fill the fixture's Workspace with collectTags(ws.tagSources()), edit
 * ws.tagSet, then call applyTagSet(ws.tagWriters()), so collecting has to come first. Results are
 * read back through mutagen dumps, ffprobe, an audio hash and a fresh collection, while messages
 * go to the shared RecordingHost, which tests clear between cases. Helpers build files carrying
 * fields the dialog does not edit, to show a save keeps them, and failing saves must leave the
 * file byte for byte unchanged.
 */
#include "tags/tag_apply.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/text_codec.h"
#include "session/workspace.h"
#include "support/message_checks.h"
#include "support/test_support.h"
#include "tags/tag_test_helpers.h"

namespace {

using testsupport::shows;

namespace fs = std::filesystem;
using tagtest::audioHash;
using tagtest::copyFixture;
using tagtest::mutagenDump;
using tagtest::readFile;
using tagtest::runMutagen;

// An APE file with an APE tag of its own: title, artist, genre, track and copyright.
fs::path taggedApe(const testsupport::TempDir& dir, const std::string& name) {
    fs::path path = copyFixture(dir, "sine_44100_stereo.ape", name);
    runMutagen(
        "from mutagen.apev2 import APEv2\n"
        "t = APEv2()\n"
        "t['Title'] = 'Ape Title'\n"
        "t['Artist'] = 'Ape Artist'\n"
        "t['Genre'] = 'Ambient'\n"
        "t['Track'] = '7'\n"
        "t['Copyright'] = '(c) ape'\n"
        "t.save(path)",
        path);
    return path;
}

// A WMA file that also carries what the dialog does not edit: encoder, composer, track, link,
// lyrics and a cover picture.
fs::path richWma(const testsupport::TempDir& dir, const std::string& name) {
    // The script reads the cover.png fixture, packs it into a WM/Picture byte-array attribute and
    // adds text attributes beside the file's own ones.
    fs::path path = copyFixture(dir, "tagged_22050_mono.wma", name);
    runMutagen(
        "import struct\n"
        "from mutagen.asf import ASF, ASFByteArrayAttribute\n"
        "png = open('" +
            testsupport::fixture("cover.png").string() +
            "', 'rb').read()\n"
            "picture = b'\\x03' + struct.pack('<I', len(png)) + "
            "'image/png\\0'.encode('utf-16-le') + '\\0'.encode('utf-16-le') + png\n"
            "a = ASF(path)\n"
            "a['WM/EncodedBy'] = 'Some Encoder'\n"
            "a['WM/Composer'] = '作曲 Composer'\n"
            "a['WM/TrackNumber'] = '7'\n"
            "a['WM/URL'] = 'https://example.org/'\n"
            "a['WM/Lyrics'] = '第一行 lyrics'\n"
            "a['WM/Picture'] = [ASFByteArrayAttribute(picture)]\n"
            "a.save()",
        path);
    return path;
}

// An MP3 file with only an ID3v1 tag (genre 17, "Rock").
fs::path id3v1Mp3(const testsupport::TempDir& dir, const std::string& name) {
    fs::path path = copyFixture(dir, "sine_44100_stereo_cbr.mp3", name);
    // The ID3v1 tag is appended, so it fills the file's last 128 bytes, with genre number 17
    // ("Rock").
    tagtest::writeFile(path, readFile(path) + tagtest::id3v1Tag("V1 Title", "v1 comment", 17));
    return path;
}

class TagApplyTest : public ::testing::Test {
protected:
    // Collects `path` and applies the tag set with `edit` done to it.
    template <typename Edit>
    ApplyResult collectAndApply(const fs::path& path, Edit edit) {
        // Collection fills ws.tagSet and the state the writers later use; edit runs after it so
        // its changes are not overwritten by collection.
        collectTags(ws.tagSources(), path.string());
        edit(ws.tagSet);
        return applyTagSet(ws.tagWriters(), path.string());
    }
    // The tag set a fresh collection reads from `path`.
    TagSet collected(const fs::path& path) {
        RecordingHost quiet;
        Workspace fresh(quiet);
        collectTags(fresh.tagSources(), path.string());
        // A read-back of a correctly saved file must raise no message.
        EXPECT_TRUE(quiet.messages.empty());
        return fresh.tagSet;
    }

    testsupport::TempDir dir;
    RecordingHost host;
    // ws is built from host, which is declared before it and so is already constructed.
    Workspace ws{host};
};

// The same edits, non-ASCII text included, go into every type; the values list below must match
// them.
void chineseEdits(TagSet& t) {
    t.title = "月亮代表我的心";
    t.artist = "邓丽君";
    t.album = "Album 专辑";
    t.year = "1977";
    t.selectGenre("Rock");
    t.comment = "一条评论";
}

// Every input type: which pages show, what Apply writes, read back by mutagen and by our own
// collection, with the audio packets unchanged.
TEST_F(TagApplyTest, ApplyWritesTheTagOfEachTypeAndNothingElse) {
    struct Case {
        const char* name;
        fs::path (*make)(const testsupport::TempDir&, const std::string&);
        const char* fixture;
        bool tagPage;
        TagKind kind;
        const char* mutagenKind;        // nullptr: nothing is written
        std::vector<const char*> keys;  // title, artist, album, year, genre, comment
    };
    // Each format's names for the six edited fields, in the order of values.
    const std::vector<const char*> id3 = {"TIT2", "TPE1", "TALB", "TDRC", "TCON", "COMM::eng"};
    const std::vector<const char*> vorbis = {"TITLE", "ARTIST", "ALBUM",
                                             "DATE",  "GENRE",  "COMMENT"};
    const std::vector<const char*> ape = {"Title", "Artist", "Album", "Year", "Genre", "Comment"};
    const std::vector<const char*> info = {"INAM", "IART", "IPRD", "ICRD", "IGNR", "ICMT"};
    const std::vector<const char*> asf = {"Title",   "Author",   "WM/AlbumTitle",
                                          "WM/Year", "WM/Genre", "Description"};
    const std::vector<const char*> mp4 = {"©nam", "©ART", "©alb", "©day", "©gen", "©cmt"};
    const Case cases[] = {
        {"plain.wav", nullptr, "sine_44100_stereo.wav", true, TagKind::RiffInfo, "info", info},
        {"a.flac", nullptr, "sine_44100_stereo.flac", true, TagKind::VorbisComment, "vc", vorbis},
        {"a.wv", nullptr, "sine_44100_stereo.wv", true, TagKind::ApeTag, "ape", ape},
        {"a.mpc", nullptr, "sine_44100_stereo.mpc", true, TagKind::ApeTag, "ape", ape},
        {"a.spx", nullptr, "speech_16000_mono.spx", true, TagKind::VorbisComment, "vc", vorbis},
        {"a.opus", nullptr, "sine_44100_stereo.opus", true, TagKind::VorbisComment, "vc", vorbis},
        {"a.aac", nullptr, "sine_44100_stereo.aac", true, TagKind::Id3v2, "id3", id3},
        {"a.m4a", nullptr, "sine_44100_stereo.m4a", true, TagKind::Mp4Atoms, "mp4", mp4},
        // No APE tag: the page shows, Apply writes nothing.
        {"bare.ape", nullptr, "sine_44100_stereo.ape", true, TagKind::None, nullptr, {}},
        // No tags at all: Apply creates ID3v2.
        {"bare.mp3", nullptr, "sine_44100_stereo_cbr.mp3", true, TagKind::Id3v2, "id3", id3},
        {"v2.mp3", nullptr, "sine_44100_stereo_tagged.mp3", true, TagKind::Id3v2, "id3", id3},
        {"a.ogg", nullptr, "tagged_22050_mono.ogg", true, TagKind::VorbisComment, "ogg", vorbis},
        {"tagged.ape", taggedApe, nullptr, true, TagKind::ApeTag, "ape", ape},
        {"a.wma", nullptr, "tagged_22050_mono.wma", true, TagKind::WmaAttributes, "asf", asf},
    };
    // values[i] pairs with keys[i]; "Rock" is the genre text selectGenre("Rock") leads to.
    const char* values[] = {"月亮代表我的心", "邓丽君", "Album 专辑", "1977", "Rock", "一条评论"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path = c.make ? c.make(dir, c.name) : copyFixture(dir, c.fixture, c.name);
        const std::string before = readFile(path);
        // Hash of the audio packets before any write, compared after the save.
        const std::string audio = audioHash(path);

        collectTags(ws.tagSources(), path.string());
        // The bytes before an APE tag are the audio's.
        const std::size_t apeAudio = before.size() - ws.apeTag.totalSize();
        EXPECT_EQ(ws.tagSet.tagPageShown, c.tagPage);
        EXPECT_EQ(ws.tagSet.tagKind, c.kind);
        chineseEdits(ws.tagSet);
        ApplyResult result = applyTagSet(ws.tagWriters(), path.string());
        // Neither collection nor apply may raise a message; clearing stops one case's messages
        // failing the next.
        EXPECT_TRUE(host.messages.empty());
        host.messages.clear();
        // With no tag to write (bare.ape), apply reports NothingToWrite and the bytes stay the
        // same.
        if (!c.mutagenKind) {
            EXPECT_EQ(result, ApplyResult::NothingToWrite);
            EXPECT_EQ(readFile(path), before);
            continue;
        }
        EXPECT_EQ(result, ApplyResult::Written);
        EXPECT_EQ(audioHash(path), audio);
        if (c.kind == TagKind::ApeTag) {
            EXPECT_EQ(readFile(path).substr(0, apeAudio), before.substr(0, apeAudio));
        }

        std::string dump = mutagenDump(c.mutagenKind, path);
        // mutagenDump writes "key\tvalue\n" lines, so for an MP3 the title check looks for
        // "TIT2\t月亮代表我的心\n".
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            EXPECT_NE(dump.find(std::string(c.keys[i]) + "\t" + values[i] + "\n"),
                      std::string::npos)
                << c.keys[i] << " in\n"
                << dump;
        // A fresh collection must see the same kind and values as were written.
        TagSet back = collected(path);
        EXPECT_EQ(back.tagKind, c.kind);
        EXPECT_EQ(back.title, values[0]);
        EXPECT_EQ(back.artist, values[1]);
        EXPECT_EQ(back.album, values[2]);
        EXPECT_EQ(back.year, values[3]);
        EXPECT_EQ(back.genreText(), values[4]);
        // The comment comes back with CRLF appended: "一条评论" reads as "一条评论\r\n".
        EXPECT_EQ(back.comment, std::string(values[5]) + "\r\n");
    }
}

TEST_F(TagApplyTest, AnApeTagKeepsWhatTheDialogDoesNotShow) {
    fs::path path = taggedApe(dir, "kept.ape");
    ASSERT_EQ(collectAndApply(path, [](TagSet& t) { t.title = "New"; }), ApplyResult::Written);
    std::string dump = mutagenDump("ape", path);
    EXPECT_NE(dump.find("Title\tNew\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Track\t7\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Copyright\t(c) ape\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Genre\tAmbient\n"), std::string::npos) << dump;
}

TEST_F(TagApplyTest, Id3v1GetsGenre255ForTheEmptyEntryAndStaysWithoutId3v2) {
    fs::path path = id3v1Mp3(dir, "v1.mp3");
    // An ID3v1-only file collects as Id3v1, with genre 17 shown as "Rock".
    collectTags(ws.tagSources(), path.string());
    EXPECT_EQ(ws.tagSet.tagKind, TagKind::Id3v1);
    EXPECT_EQ(ws.tagSet.genreText(), "Rock");
    // Index 0 is the empty entry; the saved ID3v1 tag holds 255 in its genre byte, which is the
    // file's last byte.
    ws.tagSet.genreIndex = 0;
    ws.tagSet.title = "V1 新";
    ASSERT_EQ(applyTagSet(ws.tagWriters(), path.string()), ApplyResult::Written);
    std::string bytes = readFile(path);
    EXPECT_EQ(static_cast<unsigned char>(bytes.back()), 255);
    // No "ID3" header at the start: the save keeps the file ID3v1-only.
    EXPECT_NE(bytes.substr(0, 3), "ID3");
    EXPECT_EQ(collected(path).title, "V1 新");
}

// ID3v1 follows what changed in the ID3v2 tag and keeps the rest.
TEST_F(TagApplyTest, AnMp3WithBothTagsGetsItsId3v2WrittenAndItsId3v1Updated) {
    fs::path path = copyFixture(dir, "sine_44100_stereo_tagged.mp3", "both.mp3");
    // Appending an ID3v1 tag to an ID3v2 file gives it both tags.
    tagtest::writeFile(path, readFile(path) + tagtest::id3v1Tag("Old v1", "v1 comment", 17));
    ASSERT_EQ(collectAndApply(path, [](TagSet& t) { t.title = "Both"; }), ApplyResult::Written);
    // The last 128 bytes must equal a tag built by the same helper: the title follows the ID3v2
    // edit while comment and genre 17 stay.
    EXPECT_EQ(readFile(path).substr(fs::file_size(path) - 128),
              tagtest::id3v1Tag("Both", "v1 comment", 17));
    EXPECT_NE(mutagenDump("id3", path).find("TIT2\tBoth\n"), std::string::npos);

    // A second apply changes only the genre: "Jazz" becomes genre 8 in ID3v1, and the title from
    // the first apply stays.
    ASSERT_EQ(collectAndApply(path, [](TagSet& t) { t.selectGenre("Jazz"); }),
              ApplyResult::Written);
    EXPECT_EQ(readFile(path).substr(fs::file_size(path) - 128),
              tagtest::id3v1Tag("Both", "v1 comment", 8));
}

// The file the tag set came from is the only one Apply writes.
TEST_F(TagApplyTest, ApplyRefusesAFileTheTagSetWasNotCollectedFrom) {
    fs::path collectedFile = copyFixture(dir, "tagged_22050_mono.wma", "a.wma");
    fs::path other = copyFixture(dir, "tagged_22050_mono.wma", "b.wma");
    const std::string bytes = readFile(other);
    collectTags(ws.tagSources(), collectedFile.string());
    ws.tagSet.title = "for a only";
    // Collected from a.wma but applied to b.wma: the result is Failed with one error naming b.wma.
    EXPECT_EQ(applyTagSet(ws.tagWriters(), other.string()), ApplyResult::Failed);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(shows(host.messages[0], MessageKind::Error, MessageId::CannotSaveTags,
                      {{"file", other.string()}}));
    EXPECT_EQ(readFile(other), bytes);
    // a.wma still equals the fixture, since nothing was written to it either.
    EXPECT_EQ(readFile(collectedFile), readFile(testsupport::fixture("tagged_22050_mono.wma")));
}

// What the WMA dialog save keeps, as the docs show it: every attribute but the title is the same
// before and after, as mutagen and ffprobe read them.
TEST_F(TagApplyTest, WmaSaveKeepsEveryAttributeTheDialogDoesNotEdit) {
    fs::path path = richWma(dir, "rich.wma");
    // The attributes the dialog does not edit (TagLib adds an empty Rating to the content
    // description it rewrites).
    auto notEdited = [](const std::string& dump) {
        std::istringstream in(tagtest::sortedLines(dump));
        std::string kept;
        for (std::string line; std::getline(in, line);) {
            // Copies of an edited name in another letter case go with it.
            std::string key = textcodec::upperAscii(line.substr(0, line.find('\t')));
            bool edited = false;
            for (const char* name : {"TITLE", "AUTHOR", "WM/ALBUMTITLE", "WM/YEAR", "WM/GENRE",
                                     "DESCRIPTION", "RATING"})
                edited = edited || key == name;
            if (!edited) kept += line + "\n";
        }
        return kept;
    };
    // Reads a few format tags and each stream's type and codec through ffprobe, sorted so line
    // order does not matter.
    auto probe = [&] {
        return tagtest::sortedLines(testsupport::runCommand(
            "ffprobe -v error -show_entries format_tags=composer,track,lyrics,encoded_by,"
            "WM/URL:stream=codec_type,codec_name -of default=noprint_wrappers=1 " +
            testsupport::shellQuote(path.string())));
    };
    const std::string before = mutagenDump("asf", path);
    const std::string probedBefore = probe();
    const std::string audio = audioHash(path);
    // The dumps go to the test output for inspection.
    std::printf("before:\n%s", tagtest::sortedLines(before).c_str());

    ASSERT_EQ(collectAndApply(path, [](TagSet& t) { t.title = "新标题"; }), ApplyResult::Written);
    const std::string after = mutagenDump("asf", path);
    std::printf("after:\n%s", tagtest::sortedLines(after).c_str());
    // Every attribute outside the edited list must match before and after.
    EXPECT_EQ(notEdited(after), notEdited(before));
    // The unedited comment comes back as it was: no line break added on each save.
    EXPECT_NE(after.find("Description\tA comment\n"), std::string::npos) << after;
    EXPECT_NE(after.find("Title\t新标题\n"), std::string::npos) << after;
    for (const char* kept : {"WM/Composer\t作曲 Composer", "WM/TrackNumber\t7", "WM/Lyrics\t第一行",
                             "WM/Picture\t", "WM/EncodedBy\tSome Encoder", "Copyright\t(c) us"})
        EXPECT_NE(after.find(kept), std::string::npos) << kept << " in\n" << after;
    // ffprobe sees the same tags and streams, including the cover as a png stream, so the picture
    // still reads.
    EXPECT_EQ(probe(), probedBefore);
    EXPECT_NE(probedBefore.find("codec_name=png"), std::string::npos) << probedBefore;
    EXPECT_EQ(audioHash(path), audio);
}

// A save that fails leaves the file byte for byte as it was: a read-only file, and a file that
// cannot grow (a size limit stands in for a full disk).
TEST_F(TagApplyTest, AFailedSaveLeavesTheFileAsItWas) {
    // said is the expected message; grows marks cases whose save must make the file larger, the
    // only ones run under the size limit.
    struct Case {
        const char* name;
        fs::path (*make)(const testsupport::TempDir&, const std::string&);
        const char* fixture;
        MessageId said;  // CannotSaveTags names the file
        bool grows;
    };
    const MessageId kFileMessage = MessageId::CannotSaveTags;
    const Case cases[] = {
        {"bare.mp3", nullptr, "sine_44100_stereo_cbr.mp3", kFileMessage, true},
        {"v2.mp3", nullptr, "sine_44100_stereo_tagged.mp3", kFileMessage, true},
        {"v1.mp3", id3v1Mp3, nullptr, kFileMessage, false},
        {"a.ogg", nullptr, "tagged_22050_mono.ogg", kFileMessage, true},
        {"a.ape", taggedApe, nullptr, kFileMessage, true},
        {"a.wma", richWma, nullptr, MessageId::CannotSaveTagsInUse, true},
    };
    // A 6000-character comment makes the new tag larger than the old one, so the save needs more
    // room than the file has.
    const std::string longComment(6000, 'c');
    for (const Case& c : cases) {
        // Each case runs read-only and, where it grows, under a size limit.
        for (bool limit : {false, true}) {
            if (limit && !c.grows) continue;
            SCOPED_TRACE(std::string(c.name) + (limit ? " at its size limit" : " read-only"));
            // A folder per run, so the file count below sees only this copy.
            testsupport::TempDir folder;
            fs::path path =
                c.make ? c.make(folder, c.name) : copyFixture(folder, c.fixture, c.name);
            const std::string bytes = readFile(path);
            collectTags(ws.tagSources(), path.string());
            ws.tagSet.title = "不会写入";
            ws.tagSet.comment = longComment;

            ApplyResult result;
            if (limit) {
                // Writing past the file's present size fails with EFBIG instead of a signal.
                auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
                rlimit old{};
                getrlimit(RLIMIT_FSIZE, &old);
                rlimit capped = old;
                // The soft limit equals the file's present size: writing up to it still works, but
                // growing the file fails.
                capped.rlim_cur = bytes.size();
                setrlimit(RLIMIT_FSIZE, &capped);
                result = applyTagSet(ws.tagWriters(), path.string());
                // Restored before the checks so later code and the next cases write without the
                // cap.
                setrlimit(RLIMIT_FSIZE, &old);
                std::signal(SIGXFSZ, oldHandler);
            } else {
                tagtest::makeReadOnly(path);
                result = applyTagSet(ws.tagWriters(), path.string());
            }
            EXPECT_EQ(result, ApplyResult::Failed);
            ASSERT_EQ(host.messages.size(), 1u);
            // CannotSaveTags carries the file as a parameter; the WMA in-use message is checked
            // without one.
            if (c.said == kFileMessage)
                EXPECT_TRUE(
                    shows(host.messages[0], MessageKind::Error, c.said, {{"file", path.string()}}));
            else
                EXPECT_TRUE(shows(host.messages[0], MessageKind::Error, c.said));
            host.messages.clear();
            EXPECT_EQ(readFile(path), bytes);
            // The run's folder held only the copy, so a count of 1 shows the failed save left no
            // temporary file.
            EXPECT_EQ(tagtest::fileCount(folder.path()), 1u);  // no temporary copy left
        }
    }
}

}  // namespace
