/*
 * Checks that a TagModel survives each tag renderer and the matching reader: ID3v1, ID3v2, Vorbis
 * comments, APE items, FLAC picture blocks and MP4 atoms. Models are built in memory or read from
 * Vorbis fields, then rendered, read back and compared. Table-driven cases pin down ID3v1's
 * limits: the genre byte, the four-digit year and the 30-byte comment shared with the track.
 * Truncated tags are read at every length, and MP4 files are written to a temporary folder and
 * read through fromFile.
 */
#include "tags/tag_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/binary_file.h"
#include "tags/id3v1.h"
#include "tags/tag_model_read.h"
#include "tags/tag_model_render.h"

namespace {

namespace key = tagkey;

// Holds every key the round-trip test compares, plus one picture. The CJK title exercises text
// encodings, and the explicit length of 12 keeps every byte of the PNG-like picture data.
TagModel fullModel() {
    TagModel m;
    m.add(key::kTitle, "标题");
    m.add(key::kArtist, "Artist");
    m.add(key::kAlbum, "Album");
    m.add(key::kDate, "2004-05-06");
    m.add(key::kGenre, "Jazz");
    m.add(key::kComment, "Comment");
    m.add(key::kTrackNumber, "3");
    m.add(key::kTrackTotal, "12");
    m.add(key::kDiscNumber, "1");
    m.add(key::kDiscTotal, "2");
    m.add(key::kLyrics, "line one\nline two");
    m.pictures.push_back({3, "image/png", "cover", std::string("\x89PNG\r\n\x1A\n....", 12)});
    return m;
}

// What the ID3v2 renderer writes, read back by our own reader.
TagModel throughId3v2(const TagModel& m) {
    TagModel back;
    // EXPECT_TRUE records a failed parse but still returns whatever was read, so the caller's
    // comparisons show what went missing.
    EXPECT_TRUE(tagread::id3v2(tagrender::id3v2Tag(m), back));
    return back;
}

TEST(TagModelTest, GenreAndDateByTargetFormat) {
    struct Case {
        const char* genre;
        int id3v1Number;        // ID3v1's genre byte
        const char* genreText;  // every other format: the text whole
        const char* date;
        const char* id3Year;  // ID3v2.3's TYER and ID3v1's year
    };
    // Unknown genre names give ID3v1 byte 255, and the text keeps its own letter case. For "(17)"
    // the table index becomes the text "Rock". The ID3 year is the first four characters of the
    // date, so "1980年代" gives "1980", and an empty date gives an empty year.
    const Case cases[] = {
        {"Jazz", 8, "Jazz", "2004-05-06", "2004"},
        {"jazz", 8, "jazz", "2004", "2004"},
        {"Synthpop", 147, "Synthpop", "1999-12", "1999"},
        {"Chinese Opera", 255, "Chinese Opera", "", ""},
        {"(17)", 17, "Rock", "2004-05-06T10:00", "2004"},
        {"民谣", 255, "民谣", "1980年代", "1980"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.genre);
        // Read as a Vorbis comment (a stored "(17)" is how ID3 writers refer to the table).
        TagModel m;
        tagread::vorbisFields({std::string("GENRE=") + c.genre, std::string("DATE=") + c.date}, m);
        EXPECT_EQ(m.first(key::kGenre), c.genreText);

        TID3v1 v1;
        tagrender::id3v1(m, v1, "");
        EXPECT_EQ(v1.genreId(), c.id3v1Number);
        EXPECT_EQ(v1.year(), c.id3Year);

        const TagModel v2 = throughId3v2(m);
        EXPECT_EQ(v2.first(key::kGenre), c.genreText);
        // Through ID3v2 only the year survives, so "2004-05-06" comes back as "2004".
        EXPECT_EQ(v2.first(key::kDate), c.id3Year);

        // Vorbis comments and APE tags keep the date as given.
        const auto fields = tagrender::vorbisFields(m);
        if (*c.date) {
            EXPECT_NE(std::find(fields.begin(), fields.end(), std::string("DATE=") + c.date),
                      fields.end());
        }
        const std::string ape = tagrender::apeTag(m);
        TagModel back;
        ASSERT_GE(ape.size(), 64u);
        // The APE tag has a 32-byte header and a 32-byte footer around its items. The item count
        // is the little-endian word at offset 16 of the header, and the ASSERT above keeps both
        // substr bounds valid.
        tagread::apeItems(std::string_view(ape).substr(32, ape.size() - 64), bytes::le32(ape, 16),
                          back);
        EXPECT_EQ(back.first(key::kDate), c.date);
        EXPECT_EQ(back.first(key::kGenre), c.genreText);
    }
}

TEST(TagModelTest, Id3v1CreditNeverPushesTheCommentOutNorTheTrack) {
    struct Case {
        const char* comment;
        const char* written;
        int track;
    };
    // With a track number, the comment gets the 28 bytes left before the track bytes. The credit
    // is appended after CRLF only when the comment, CRLF and credit all fit. A comment that needs
    // all 30 bytes wins, and the track is written as 0.
    const Case cases[] = {
        {"", "转换器: Quillatone", 3},                // the credit alone fits beside the track
        {"Short", "Short\r\n转换器: Quillatone", 3},  // 25 bytes: both fit
        {"A comment of 26 bytes ...", "A comment of 26 bytes ...", 3},  // the credit stays out
        {"A comment of exactly 30 bytes!", "A comment of exactly 30 bytes!", 0},  // no room for 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comment);
        TagModel m;
        m.add(key::kComment, c.comment);
        m.add(key::kTrackNumber, "3");
        TID3v1 tag;
        tagrender::id3v1(m, tag, "转换器: Quillatone");
        EXPECT_EQ(tag.comment(), c.written);
        EXPECT_EQ(tag.track(), c.track);
    }
}

TEST(TagModelTest, EveryRenderedTagReadsBackWhole) {
    const TagModel m = fullModel();
    const TagModel v2 = throughId3v2(m);
    // The date is left out because ID3v2 keeps only its year.
    for (const char* k :
         {key::kTitle, key::kArtist, key::kAlbum, key::kGenre, key::kComment, key::kTrackNumber,
          key::kTrackTotal, key::kDiscNumber, key::kDiscTotal, key::kLyrics})
        EXPECT_EQ(v2.first(k), m.first(k)) << k;
    ASSERT_EQ(v2.pictures.size(), 1u);
    EXPECT_EQ(v2.pictures[0], m.pictures[0]);

    TagModel vorbis;
    tagread::vorbisFields(tagrender::vorbisFields(m), vorbis);
    EXPECT_EQ(vorbis.fields().size(), m.fields().size());
    // Vorbis comments must give back every key with all its values, the full date included.
    for (const auto& f : m.fields()) EXPECT_EQ(vorbis.values(f.key), f.values) << f.key;
    EXPECT_EQ(vorbis.pictures, m.pictures);
}

// Cut short at every length, a tag gives what could be read and nothing from outside it (the
// sanitizers watch the reads).
TEST(TagModelTest, TruncatedTagsAreReadWithinTheirBytes) {
    const TagModel m = fullModel();
    const std::string id3 = tagrender::id3v2Tag(m);
    // Results are ignored: the test only needs the reader to stay within the n bytes it is given,
    // from 0 up to the whole tag.
    for (std::size_t n = 0; n <= id3.size(); ++n) {
        TagModel partial;
        std::string cut = id3.substr(0, n);
        tagread::id3v2(cut, partial);
    }
    const std::string ape = tagrender::apeTag(m);
    const std::string items = ape.substr(32, ape.size() - 64);
    for (std::size_t n = 0; n <= items.size(); ++n) {
        TagModel partial;
        // A fixed count of 12 is passed at every length, so the count claims items that the
        // shortened bytes no longer hold.
        tagread::apeItems(items.substr(0, n), 12, partial);
    }
    // The block has an empty vendor (length 0) and claims two comments. The loop appends only the
    // first field before breaking, so every prefix, the whole block included, must be refused.
    std::string block = std::string(4, '\0') + std::string("\x02\0\0\0", 4);
    for (const auto& f : tagrender::vorbisFields(m)) {
        block += bytes::le32Bytes(static_cast<std::uint32_t>(f.size())) + f;
        break;
    }
    for (std::size_t n = 0; n <= block.size(); ++n) {
        TagModel partial;
        EXPECT_FALSE(tagread::vorbisCommentBlock(block.substr(0, n), partial));
    }
    TagPicture p;
    const std::string picture = tagmodel::flacPictureBlock(m.pictures[0]);
    // Only strictly shorter cuts are tried, and each must fail.
    for (std::size_t n = 0; n < picture.size(); ++n)
        EXPECT_FALSE(tagmodel::parseFlacPictureBlock(picture.substr(0, n), p));
}

// "meta" is a full box in iTunes' files, with flags some writers set, and a plain one in some
// QuickTime writers': the items are found under each, freeform and unknown texts too.
TEST(TagModelTest, Mp4ItemsAreFoundUnderEveryFormOfMeta) {
    // The box size is big-endian, 32 bits, and counts the 8-byte header.
    auto box = [](const std::string& type, const std::string& body) {
        const auto n = static_cast<std::uint32_t>(body.size() + 8);
        return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                           static_cast<char>(n >> 8), static_cast<char>(n)} +
               type + body;
    };
    const std::string handler =
        box("hdlr", std::string(8, '\0') + "mdirappl" + std::string(9, '\0'));
    // The data atom's type word 1 marks UTF-8 text, followed by a zero locale.
    const std::string text = std::string("\0\0\0\1\0\0\0\0", 8);
    const std::string items =
        box("ilst", box("\251nam", box("data", text + "Title")) +
                        box("----", box("mean", std::string(4, '\0') + "com.apple.iTunes") +
                                        box("name", std::string(4, '\0') + "MOOD") +
                                        box("data", text + "calm")) +
                        box("\251xyz", box("data", text + "odd")));
    const auto dir = std::filesystem::temp_directory_path() / "quillatone-mp4-meta-test";
    std::filesystem::create_directories(dir);
    // The meta box carries either a 4-byte version and flags word (zero, or with a flag set) or
    // nothing before its handler.
    const std::pair<const char*, std::string> forms[] = {
        {"full", std::string(4, '\0')},
        {"full, flags set", std::string("\0\0\0\x10", 4)},
        {"plain", ""},
    };
    for (const auto& [name, versionFlags] : forms) {
        SCOPED_TRACE(name);
        const std::string file =
            box("ftyp", "M4A " + std::string(4, '\0')) +
            box("moov", box("udta", box("meta", versionFlags + handler + items)));
        const auto path = dir / "a.m4a";
        // Each form overwrites the same file before it is read.
        std::ofstream(path, std::ios::binary) << file;
        const TagModel m = tagread::fromFile(path.string());
        EXPECT_EQ(m.first(key::kTitle), "Title");
        // Texts no key names are shown as they are named in the file.
        EXPECT_EQ(m.unmapped, (std::vector<std::pair<std::string, std::string>>{
                                  {"----:com.apple.iTunes:MOOD", "calm"}, {"©xyz", "odd"}}));
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
