// `tag` and `info` on every format that carries a tag, against tags another tagger wrote.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "cli/tag_cli.h"

namespace {

namespace fs = std::filesystem;
using tagtest::readFile;

std::set<std::string> lines(const std::string& text) {
    std::set<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.insert(line);
    return out;
}

// A line of a case with "{cover}" standing for the cover's size and hash.
std::string filled(std::string line, const std::string& cover) {
    const auto at = line.find("{cover}");
    if (at != std::string::npos) line.replace(at, 7, cover);
    return line;
}

// The lines of `a` that `b` lacks.
std::set<std::string> minus(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::set<std::string> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

class TagAllFormatsTest : public TagCommandTest {
protected:
    fs::path cover() {
        fs::path png = files / "cover.png";
        if (!fs::exists(png)) {
            int status = 0;
            std::string out = testsupport::runCommand(
                "ffmpeg -nostdin -v error -f lavfi -i color=red:s=16x16 -frames:v 1 " +
                    testsupport::shellQuote(png.string()) + " 2>&1",
                &status);
            EXPECT_EQ(status, 0) << out;
        }
        return png;
    }

    static std::string sha1Prefix(const std::string& bytes) {
        fs::path tmp = fs::temp_directory_path() / "quillatone-cover-hash";
        std::ofstream(tmp, std::ios::binary) << bytes;
        std::string out = testsupport::runCommand(
            "sha1sum " + testsupport::shellQuote(tmp.string()) + " | cut -c1-10");
        fs::remove(tmp);
        return out.substr(0, 10);
    }
};

// A tag another tagger wrote (mutagen; ffmpeg's LIST/INFO for a WAV) takes a new title and a
// front cover: mutagen then reads exactly those two changes, and the audio is the same.
TEST_F(TagAllFormatsTest, ANewTitleAndCoverChangeOnlyThemInEveryFormat) {
    struct Case {
        const char* fixture;
        const char* name;
        std::vector<std::string> oldTitle;  // lines that go
        std::vector<std::string> newLines;  // lines that come ({cover} stands for the cover)
    };
    const Case cases[] = {
        {"sine_44100_stereo.flac",
         "a.flac",
         {"TITLE\tOld Title"},
         {"TITLE\t新标题", "PICTURE\t3 image/png {cover}"}},
        {"speech_16000_mono.spx",
         "a.spx",
         {"TITLE\tOld Title"},
         {"TITLE\t新标题", "PICTURE\t3 image/png {cover}"}},
        {"sine_44100_stereo.opus",
         "a.opus",
         {"TITLE\tOld Title"},
         {"TITLE\t新标题", "PICTURE\t3 image/png {cover}"}},
        {"sine_44100_stereo.wv",
         "a.wv",
         {"Title\tOld Title"},
         {"Title\t新标题", "Cover Art (Front)\t{cover}"}},
        {"sine_44100_stereo.mpc",
         "a.mpc",
         {"Title\tOld Title"},
         {"Title\t新标题", "Cover Art (Front)\t{cover}"}},
        {"sine_44100_stereo.aac",
         "a.aac",
         {"TIT2\tOld Title"},
         {"TIT2\t新标题", "PICTURE\t3 image/png {cover}"}},
        {"sine_44100_stereo_cbr.mp3",
         "a.mp3",
         {"TIT2\tOld Title"},
         {"TIT2\t新标题", "PICTURE\t3 image/png {cover}"}},
        // MP4 has no picture types: the first image, the front cover, gives way; the second
        // stays, as do the freeform, unknown and number atoms.
        {"sine_44100_stereo.m4a",
         "a.m4a",
         {"©nam\tOld Title", "covr\t0 image/png 73 e849840609"},
         {"©nam\t新标题", "covr\t0 image/png {cover}"}},
        {"sine_44100_stereo_alac.m4a",
         "alac.m4a",
         {"©nam\tOld Title", "covr\t0 image/png 73 e849840609"},
         {"©nam\t新标题", "covr\t0 image/png {cover}"}},
        // A WAV with both: INFO and the "id3 " chunk change together.
        {"sine_44100_stereo.wav",
         "both.wav",
         {"TIT2\tOld Title", "INFO:INAM\tWav Title"},
         {"TIT2\t新标题", "INFO:INAM\t新标题", "PICTURE\t3 image/png {cover}"}},
    };
    const std::string png = readFile(cover());
    const std::string coverText = std::to_string(png.size()) + " " + sha1Prefix(png);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path = files / c.name;
        if (std::string(c.name) == "both.wav") {
            int status = 0;
            testsupport::runCommand(
                "ffmpeg -nostdin -v error -i " +
                    testsupport::shellQuote(testsupport::fixture(c.fixture).string()) +
                    " -metadata title='Wav Title' -metadata artist=Someone"
                    " -metadata genre=Rock -c copy " +
                    testsupport::shellQuote(path.string()),
                &status);
            ASSERT_EQ(status, 0);
        } else {
            path = copy(c.fixture, c.name);
        }
        tagtest::mutagenScript("mutagen_all.py", "write", path);
        const auto before = lines(tagtest::mutagenScript("mutagen_all.py", "dump", path));
        const std::string audio = tagtest::audioHash(path);

        CliRun r = tag({"--title", "新标题", "--cover", cover().string(), path.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto after = lines(tagtest::mutagenScript("mutagen_all.py", "dump", path));
        std::set<std::string> gone(c.oldTitle.begin(), c.oldTitle.end());
        std::set<std::string> came;
        for (const std::string& line : c.newLines) came.insert(filled(line, coverText));
        EXPECT_EQ(minus(before, after), gone);
        EXPECT_EQ(minus(after, before), came);
        EXPECT_EQ(tagtest::audioHash(path), audio);
    }
}

// ffmpeg's LIST/INFO alone: the title changes there; the cover, which INFO cannot hold, comes
// in an "id3 " chunk that agrees with INFO.
TEST_F(TagAllFormatsTest, AWavWithInfoAloneGetsAnId3ChunkForTheCover) {
    fs::path path = files / "info.wav";
    int status = 0;
    testsupport::runCommand(
        "ffmpeg -nostdin -v error -i " +
            testsupport::shellQuote(testsupport::fixture("sine_44100_stereo.wav").string()) +
            " -metadata title=Old -metadata artist=Someone -metadata date=2001"
            " -c copy " +
            testsupport::shellQuote(path.string()),
        &status);
    ASSERT_EQ(status, 0);
    const auto before = lines(tagtest::mutagenScript("mutagen_all.py", "dump", path));
    const std::string audio = tagtest::audioHash(path);
    ASSERT_EQ(tag({"--title", "New", path.string()}).status, 0);
    const auto titled = lines(tagtest::mutagenScript("mutagen_all.py", "dump", path));
    EXPECT_EQ(minus(before, titled), std::set<std::string>{"INFO:INAM\tOld"});
    EXPECT_EQ(minus(titled, before), std::set<std::string>{"INFO:INAM\tNew"});

    ASSERT_EQ(tag({"--cover", cover().string(), "--album-artist", "Various", path.string()}).status,
              0);
    const auto after = lines(tagtest::mutagenScript("mutagen_all.py", "dump", path));
    EXPECT_TRUE(minus(titled, after).empty());
    EXPECT_THAT(minus(after, titled), ::testing::IsSupersetOf({"TIT2\tNew", "TPE1\tSomeone",
                                                               "TDRC\t2001", "TPE2\tVarious"}));
    EXPECT_EQ(tagtest::audioHash(path), audio);
}

// Track, disc and album artist go into each format's own fields, as other readers name them;
// an empty cover removes the front cover and leaves the back one.
TEST_F(TagAllFormatsTest, TrackDiscAlbumArtistAndCoverRemoval) {
    struct Case {
        const char* fixture;
        const char* name;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"sine_44100_stereo.flac",
         "a.flac",
         {"TRACKNUMBER\t5", "TRACKTOTAL\t9", "DISCNUMBER\t1", "DISCTOTAL\t2",
          "ALBUMARTIST\tVarious"}},
        {"sine_44100_stereo.opus",
         "a.opus",
         {"TRACKNUMBER\t5", "TRACKTOTAL\t9", "DISCNUMBER\t1", "DISCTOTAL\t2",
          "ALBUMARTIST\tVarious"}},
        {"sine_44100_stereo.wv", "a.wv", {"Track\t5/9", "Disc\t1/2", "Album Artist\tVarious"}},
        {"sine_44100_stereo.aac", "a.aac", {"TRCK\t5/9", "TPOS\t1/2", "TPE2\tVarious"}},
        {"sine_44100_stereo_cbr.mp3", "a.mp3", {"TRCK\t5/9", "TPOS\t1/2", "TPE2\tVarious"}},
        {"tagged_22050_mono.ogg",
         "a.ogg",
         {"TRACKNUMBER\t5", "TRACKTOTAL\t9", "DISCNUMBER\t1", "DISCTOTAL\t2",
          "ALBUMARTIST\tVarious"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path = copy(c.fixture, c.name);
        tagtest::mutagenScript("mutagen_all.py", "write", path);
        ASSERT_EQ(tag({"--cover", cover().string(), path.string()}).status, 0);
        const std::string audio = tagtest::audioHash(path);
        CliRun r = tag({"--track", "5/9", "--disc", "1/2", "--album-artist", "Various", "--cover",
                        "", path.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string dump = tagtest::mutagenScript("mutagen_all.py", "dump", path);
        for (const auto& line : c.expected)
            EXPECT_NE(dump.find(line + "\n"), std::string::npos) << line << "\n" << dump;
        EXPECT_EQ(dump.find("PICTURE\t3 "), std::string::npos) << dump;
        EXPECT_EQ(dump.find("Cover Art (Front)"), std::string::npos) << dump;
        EXPECT_TRUE(dump.find("PICTURE\t4 ") != std::string::npos ||
                    dump.find("Cover Art (Back)") != std::string::npos)
            << dump;
        EXPECT_EQ(tagtest::audioHash(path), audio);
    }
}

// Every field `tag` takes, on AAC with the movie box behind the audio and on ALAC with it in
// front: only those atoms change, the media data and the decoded sound stay, and a front
// movie box stays in front (its chunk offsets moved with it).
TEST_F(TagAllFormatsTest, M4aAtomsChangeAndTheAudioAndItsIndexStay) {
    auto decoded = [](const fs::path& path) {
        return testsupport::runCommand("ffmpeg -nostdin -v error -i " +
                                       testsupport::shellQuote(path.string()) +
                                       " -map 0:a -f md5 - 2>&1");
    };
    auto moovFirst = [](const fs::path& path) {
        const std::string bytes = readFile(path);
        return bytes.find("moov") < bytes.find("mdat");
    };
    const fs::path aac = copy("sine_44100_stereo.m4a", "a.m4a");
    const fs::path alac = files / "front.m4a";
    int status = 0;
    testsupport::runCommand(
        "ffmpeg -nostdin -v error -i " +
            testsupport::shellQuote(testsupport::fixture("sine_44100_stereo_alac.m4a").string()) +
            " -c copy -movflags +faststart " + testsupport::shellQuote(alac.string()),
        &status);
    ASSERT_EQ(status, 0);
    for (const fs::path& path : {aac, alac}) {
        SCOPED_TRACE(path.filename().string());
        tagtest::mutagenScript("mutagen_all.py", "write", path);
        const auto before = lines(tagtest::mutagenScript("mutagen_all.py", "dump", path));
        const std::string packets = tagtest::audioHash(path);
        const std::string sound = decoded(path);
        const bool front = moovFirst(path);
        EXPECT_EQ(front, path == alac);

        CliRun r = tag({"--artist", "甲", "--album", "", "--year", "2020", "--genre", "Jazz",
                        "--comment", "评论", "--track", "5", "--disc", "2/3", "--album-artist",
                        "Various", "--cover", "", path.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto after = lines(tagtest::mutagenScript("mutagen_all.py", "dump", path));
        EXPECT_EQ(minus(before, after),
                  (std::set<std::string>{"©ART\tA1", "©ART\tA2", "©alb\tAlbum", "©day\t1999",
                                         "trkn\t(3, 12)", "disk\t(1, 2)", "aART\tAlbum Artist",
                                         "covr\t0 image/png 73 e849840609",
                                         "covr\t1 image/png 74 4483d203dd"}));
        EXPECT_EQ(minus(after, before),
                  (std::set<std::string>{"©ART\t甲", "©day\t2020", "©gen\tJazz", "©cmt\t评论",
                                         "trkn\t(5, 0)", "disk\t(2, 3)", "aART\tVarious",
                                         "covr\t0 image/png 74 4483d203dd"}));
        EXPECT_EQ(tagtest::audioHash(path), packets);
        EXPECT_EQ(decoded(path), sound);
        EXPECT_EQ(moovFirst(path), front);
    }
}

// A movie box cut short: the save is refused with the save's message and the file stays.
// A box claiming more than its parent holds (TagLib would read an item list of gigabytes
// whole) and a chunk offset table counting billions of entries in a few bytes (which kept
// TagLib busy for a long time) are damaged files too.
TEST_F(TagAllFormatsTest, ACutM4aIsRefusedAndStaysAsItWas) {
    const std::string whole = readFile(testsupport::fixture("sine_44100_stereo.m4a"));
    auto patched = [&](const char* box, std::ptrdiff_t at, const std::string& with) {
        std::string bytes = whole;
        const std::size_t found = bytes.find(box);
        EXPECT_NE(found, std::string::npos) << box;
        if (found != std::string::npos)
            bytes.replace(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(found) + at),
                          with.size(), with);
        return bytes;
    };
    const std::pair<const char*, std::string> cases[] = {
        {"cut", whole.substr(0, whole.size() - 100)},
        {"minf too big", patched("minf", -4, std::string("\0\x04\0\0", 4))},
        {"stco counts billions", patched("stco", 8, std::string("\xff\xff\xff\xff", 4))},
        {"ilst claims gigabytes", patched("ilst", -4, std::string("\x6c\x4a\x9a\xf7", 4))},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const fs::path path = files / "damaged.m4a";
        tagtest::writeFile(path, bytes);
        CliRun r = tag({"--title", "x", "--cover", cover().string(), path.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("无法保存标记到文件: "), std::string::npos) << r.err;
        EXPECT_EQ(readFile(path), bytes);
    }
}

// TagLib drops an MP4 cover whose data atom names an image type it does not know: a save that
// would lose it is refused, a new front cover included (it replaces the first image only).
TEST_F(TagAllFormatsTest, AnM4aItemTagLibCannotReadIsNeverLost) {
    const fs::path path = copy("sine_44100_stereo.m4a", "odd.m4a");
    tagtest::mutagenScript("mutagen_all.py", "write", path);
    tagtest::mutagenScript("mutagen_all.py", "oddcover", path);
    const std::string bytes = readFile(path);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--title", "x"},
                                                 {"--cover", ""},
                                                 {"--cover", cover().string()}}) {
        SCOPED_TRACE(args[0]);
        std::vector<std::string> all = args;
        all.push_back(path.string());
        CliRun r = tag(all);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("无法保存标记到文件: "), std::string::npos) << r.err;
        EXPECT_EQ(readFile(path), bytes);
    }
}

TEST_F(TagAllFormatsTest, BadValuesAreRefusedAndTheFileStaysAsItWas) {
    fs::path flac = copy("sine_44100_stereo.flac", "a.flac");
    fs::path wma = copy("tagged_22050_mono.wma", "a.wma");
    tagtest::makeReadOnly(wma);
    std::ofstream(files / "not-an-image.jpg") << "GIF89a this is no JPEG";
    const std::string flacBytes = readFile(flac);
    const std::string wmaBytes = readFile(wma);
    const std::vector<std::vector<std::string>> cases = {
        {"--track", "x", flac.string()},
        {"--track", "3/", flac.string()},
        {"--disc", "-1", flac.string()},
        {"--cover", (files / "not-an-image.jpg").string(), flac.string()},
        {"--cover", (files / "missing.png").string(), flac.string()},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        CliRun r = tag(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(args[0]), std::string::npos) << r.err;
    }
    EXPECT_EQ(readFile(flac), flacBytes);
    // A cover that cannot be saved leaves the texts unsaved as well.
    CliRun locked = tag({"--title", "x", "--cover", cover().string(), wma.string()});
    EXPECT_EQ(locked.status, 1);
    EXPECT_EQ(readFile(wma), wmaBytes);
}

TEST_F(TagAllFormatsTest, InfoPrintsTheWholeTagModel) {
    fs::path flac = copy("sine_44100_stereo.flac", "a.flac");
    tagtest::mutagenScript("mutagen_all.py", "write", flac);
    const char* cli = std::getenv("QUILLATONE_CLI");
    ASSERT_NE(cli, nullptr);
    const std::string base = testsupport::shellQuote(cli) + " info --settings " +
                             testsupport::shellQuote((dir / "empty.ini").string()) + " ";
    std::ofstream(dir / "empty.ini");
    const std::string text = testsupport::runCommand(base + testsupport::shellQuote(flac.string()));
    for (const char* line :
         {"tag.TITLE: Old Title\n", "tag.ARTIST: A1\n", "tag.ARTIST: A2\n", "tag.TRACKNUMBER: 3\n",
          "tag.TRACKTOTAL: 12\n", "tag.ALBUMARTIST: Album Artist\n", "tag.CUSTOM: keep me\n",
          "picture: 4, image/png, ", "tagKind: VorbisComment\n", "tagPageShown: true\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    const std::string json =
        testsupport::runCommand(base + "--json " + testsupport::shellQuote(flac.string()));
    EXPECT_NE(json.find("\"ARTIST\": [\"A1\", \"A2\"]"), std::string::npos) << json;
    EXPECT_NE(json.find("\"pictures\": [{\"type\": 4, \"mimeType\": \"image/png\", \"size\": "),
              std::string::npos)
        << json;
}

}  // namespace
