// Saves that must touch nothing but the fields given: tags made by another tag library, files
// other tools made in ways our writers never do, links, attributes and a full disk.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tag_cli.h"
#include "support/test_support.h"
#include "tags/tag_test_helpers.h"

namespace {

namespace fs = std::filesystem;
using tagtest::audioHash;
using tagtest::mutagenFields;
using tagtest::readFile;
using tagtest::runMutagen;

// The lines of a field dump without those of `key` (letter case ignored).
std::string withoutKey(const std::string& dump, const std::string& key) {
    std::istringstream in(dump);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        std::string name = line.substr(0, line.find('\t'));
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name != key) out += line + "\n";
    }
    return out;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Tags of each kind as another tag library writes them, with what our own writers never make.
std::string apeTags() {
    return "from mutagen.apev2 import APEv2, APEValue, BINARY, EXTERNAL\n"
           "png = open('" +
           testsupport::fixture("cover.png").string() +
           "', 'rb').read()\n"
           "t = APEv2()\n"
           "t['Title'] = 'Old'\n"
           "t['Genre'] = ['Rock', 'Pop']\n"
           "t['artist'] = 'lower-case key'\n"
           "t['Cover Art (Front)'] = APEValue(b'front.png\\x00' + png, BINARY)\n"
           "t['Related'] = APEValue('http://example.com/', EXTERNAL)\n"
           "t['REPLAYGAIN_TRACK_GAIN'] = '-6.20 dB'\n"
           "t['Comment'] = ['first', 'second']\n"
           "t.save(path)\n";
}

const char kOggTags[] =
    "from mutagen.oggvorbis import OggVorbis\n"
    "a = OggVorbis(path)\n"
    "a.tags.clear()\n"
    "a.tags.vendor = 'Some other encoder 1.2'\n"
    "for pair in [('title', 'Old'), ('Artist', 'One'), ('ARTIST', 'Two'),\n"
    "             ('DESCRIPTION', 'A description'), ('PERFORMER', 'A performer'),\n"
    "             ('replaygain_track_gain', '-6.20 dB'), ('Title', 'Older')]:\n"
    "    a.tags.append(pair)\n"
    "a.save()\n";

const char kWmaAttributes[] =
    "from mutagen.asf import ASF, ASFBoolAttribute, ASFByteArrayAttribute, ASFDWordAttribute, "
    "ASFGUIDAttribute, ASFQWordAttribute, ASFUnicodeAttribute, ASFWordAttribute\n"
    "a = ASF(path)\n"
    "a['Title'] = 'Old'\n"
    "a['WM/Composer'] = ['First', 'Second', 'Third']\n"
    "a['WM/TrackNumber'] = [ASFDWordAttribute(7)]\n"
    "a['WM/SubTitle'] = [ASFUnicodeAttribute('Untertitel', language=1)]\n"
    "a['WM/Mood'] = [ASFUnicodeAttribute('calm', stream=1)]\n"
    "a['WM/Picture'] = [ASFByteArrayAttribute(b'\\x03' + bytes(range(256)) * 300)]\n"
    "a['WM/MediaClassPrimaryID'] = [ASFGUIDAttribute(bytes(range(16)))]\n"
    "a['WM/Shared'] = [ASFBoolAttribute(True)]\n"
    "a['WM/Word'] = [ASFWordAttribute(3)]\n"
    "a['WM/QWord'] = [ASFQWordAttribute(1 << 40)]\n"
    "a['WM/Genre'] = ['Jazz', 'Blues']\n"
    "a.save()\n";

// A save given one field changes that field's item or record and nothing else: every other
// field keeps its name (letter case included), order, kind, language, stream and values, the
// vendor stays, and the audio bytes are identical. The tags are written by mutagen.
TEST_F(TagCommandTest, ASaveChangesOnlyTheFieldGiven) {
    struct Case {
        const char* name;
        const char* fixture;
        const char* kind;
        std::string tags;
        std::vector<std::string> args;
        const char* changedKey;  // lower case
        std::string changedLine;
    };
    const Case cases[] = {
        {"a.ape",
         "sine_44100_stereo.ape",
         "ape",
         apeTags(),
         {"--title", "X"},
         "title",
         "Title\tkind 0\t'X'\n"},
        {"a.ogg",
         "tagged_22050_mono.ogg",
         "ogg",
         kOggTags,
         {"--title", "X"},
         "title",
         "title\t'X'\n"},
        // DESCRIPTION stands in for the missing COMMENT: the new comment keeps its name.
        {"b.ogg",
         "tagged_22050_mono.ogg",
         "ogg",
         kOggTags,
         {"--comment", "New"},
         "description",
         "DESCRIPTION\t'New'\n"},
        {"a.wma",
         "tagged_22050_mono.wma",
         "asf",
         kWmaAttributes,
         {"--title", "X"},
         "title",
         "Title\tASFUnicodeAttribute\tlanguage None\tstream None\t'X'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path = copy(c.fixture, c.name);
        runMutagen(c.tags, path);
        const std::string before = mutagenFields(c.kind, path);
        const std::string audio = audioHash(path);
        const std::string bytes = readFile(path);

        std::vector<std::string> args = c.args;
        args.push_back(path.string());
        CliRun r = tag(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string after = mutagenFields(c.kind, path);
        EXPECT_EQ(withoutKey(after, c.changedKey), withoutKey(before, c.changedKey)) << after;
        EXPECT_EQ(count(after, c.changedLine), 1u) << after;
        EXPECT_EQ(audioHash(path), audio);
        // An APE tag's header stays.
        EXPECT_EQ(count(readFile(path), "APETAGEX"), count(bytes, "APETAGEX"));
    }
}

// The pages of an Ogg file as (serial, flags) in file order.
std::vector<std::pair<std::uint32_t, int>> oggPages(const std::string& file) {
    std::vector<std::pair<std::uint32_t, int>> pages;
    for (std::size_t at = 0; at + 27 <= file.size() && file.compare(at, 4, "OggS") == 0;) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(file.data() + at);
        std::size_t size = 27 + p[26];
        for (int i = 0; i < p[26] && at + 27 + i < file.size(); ++i) size += p[27 + i];
        pages.emplace_back(bytes::le32(p + 14), p[5]);
        at += size;
    }
    return pages;
}

// A grouped file of two streams (ffmpeg -map 0 -map 1): the other stream's first page stays
// before every later page, so that other programs still read both streams, and neither
// stream's audio changes.
TEST_F(TagCommandTest, AGroupedOggKeepsTheOtherStreamsPagesWhereTheyStand) {
    const fs::path grouped = files / "grouped.ogg";
    int status = 0;
    std::string out = testsupport::runCommand(
        "ffmpeg -nostdin -v error -i " +
            testsupport::shellQuote(testsupport::fixture("tagged_22050_mono.ogg").string()) +
            " -i " +
            testsupport::shellQuote(testsupport::fixture("sine_44100_stereo.ogg").string()) +
            " -map 0 -map 1 -c copy " + testsupport::shellQuote(grouped.string()) + " 2>&1",
        &status);
    ASSERT_EQ(status, 0) << out;
    const auto pagesBefore = oggPages(readFile(grouped));
    ASSERT_GE(pagesBefore.size(), 4u);
    ASSERT_NE(pagesBefore[0].first, pagesBefore[1].first) << "both first pages lead";
    const std::string first = audioHash(grouped, "0:a:0");
    const std::string second = audioHash(grouped, "0:a:1");

    CliRun r = tag({"--title", "一个很长的标题 " + std::string(3000, 'x'), grouped.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto pages = oggPages(readFile(grouped));
    ASSERT_GE(pages.size(), 4u);
    EXPECT_EQ(pages[0], pagesBefore[0]);
    EXPECT_EQ(pages[1], pagesBefore[1]);
    for (std::size_t i = 2; i < pages.size(); ++i) EXPECT_EQ(pages[i].second & 2, 0) << i;
    out = testsupport::runCommand("ffmpeg -nostdin -v error -i " +
                                      testsupport::shellQuote(grouped.string()) +
                                      " -map 0 -f null - 2>&1",
                                  &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "");
    EXPECT_EQ(audioHash(grouped, "0:a:0"), first);
    EXPECT_EQ(audioHash(grouped, "0:a:1"), second);
    EXPECT_NE(tagtest::mutagenDump("ogg", grouped).find("TITLE\t一个很长的标题"),
              std::string::npos);
}

// An ASF header whose object count is one too high: the walk ends at the header's own size, the
// audio behind it is never taken for a header object, and the save writes the right count.
TEST_F(TagCommandTest, AnAsfHeaderCountingOneObjectTooManyIsBoundedByItsSize) {
    fs::path path = copy("tagged_22050_mono.wma", "count.wma");
    std::string bytes = readFile(path);
    const std::uint32_t objects = bytes::le32(bytes, 24);
    bytes.replace(24, 4, bytes::le32Bytes(objects + 1));
    tagtest::writeFile(path, bytes);
    const std::uint64_t headerSize = bytes::le64(reinterpret_cast<const std::uint8_t*>(&bytes[16]));
    const std::string audio = bytes.substr(headerSize);

    CliRun r = tag({"--title", "X", path.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string after = readFile(path);
    const std::uint64_t newHeaderSize =
        bytes::le64(reinterpret_cast<const std::uint8_t*>(&after[16]));
    EXPECT_LT(newHeaderSize, headerSize + 100);
    EXPECT_EQ(after.substr(newHeaderSize), audio);
    EXPECT_EQ(bytes::le32(after, 24), objects);
    EXPECT_NE(tagtest::mutagenDump("asf", path).find("Title\tX\n"), std::string::npos);
}

std::string attribute(const fs::path& path) {
    char value[64] = {};
    ssize_t n = getxattr(path.c_str(), "user.quillatone", value, sizeof value);
    return n < 0 ? std::string("none") : std::string(value, static_cast<std::size_t>(n));
}

// Saves through a symbolic link write the file it names; a hard-linked file stays one file; the
// mode and the extended attributes stay; no copy is left. For saves that rebuild the file (Ogg,
// WMA, an MP3 whose tag grows) and saves at the end of the file (APE).
TEST_F(TagCommandTest, SavesKeepLinksModeAndExtendedAttributes) {
    struct Case {
        const char* fixture;
        const char* extension;
        const char* kind;
        const char* titleLine;
    };
    const Case cases[] = {
        {"tagged_22050_mono.ogg", ".ogg", "ogg", "TITLE\tX"},
        {"tagged_22050_mono.wma", ".wma", "asf", "Title\tX"},
        {"sine_44100_stereo_cbr.mp3", ".mp3", "id3", "TIT2\tX"},
        {"sine_44100_stereo.ape", ".ape", "ape", "Title\tX"},
    };
    const std::string longTitle = "X" + std::string(5000, ' ') + "X";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        testsupport::TempDir folder;
        const fs::path real = folder.path() / (std::string("real") + c.extension);
        const fs::path link = folder.path() / (std::string("link") + c.extension);
        const fs::path hard = folder.path() / (std::string("hard") + c.extension);
        const fs::path other = folder.path() / (std::string("other") + c.extension);
        fs::copy_file(testsupport::fixture(c.fixture), real);
        fs::copy_file(testsupport::fixture(c.fixture), hard);
        if (c.kind == std::string("ape"))
            for (const fs::path& p : {real, hard})
                runMutagen(
                    "from mutagen.apev2 import APEv2\nt = APEv2()\nt['Title'] = 'a'\n"
                    "t.save(path)\n",
                    p);
        fs::create_symlink(real.filename(), link);
        fs::create_hard_link(hard, other);
        ASSERT_EQ(chmod(real.c_str(), 0640), 0);
        const bool attributes =
            setxattr(real.c_str(), "user.quillatone", "kept", 4, 0) == 0 || errno != ENOTSUP;

        // A title that does not fit the old tag's room: the file is rebuilt.
        CliRun r = tag({"--title", "X", link.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        r = tag({"--title", longTitle, hard.string()});
        ASSERT_EQ(r.status, 0) << r.err;

        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_NE(tagtest::mutagenDump(c.kind, link).find(c.titleLine), std::string::npos);
        struct stat st {};
        ASSERT_EQ(stat(real.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_uid, getuid());
        if (attributes) {
            EXPECT_EQ(attribute(real), "kept");
        }
        EXPECT_EQ(fs::hard_link_count(hard), 2u);
        EXPECT_EQ(readFile(other), readFile(hard));
        EXPECT_NE(tagtest::mutagenDump(c.kind, other).find(c.titleLine), std::string::npos);
        EXPECT_EQ(tagtest::fileCount(folder.path()), 4u);  // no copy left
    }
}

// Bytes that are not UTF-8 in a field's value are refused before the file is read: exit 2, the
// option named, the file untouched.
TEST_F(TagCommandTest, AValueThatIsNotUtf8IsRefused) {
    fs::path ape = copy("sine_44100_stereo.ape", "a.ape");
    runMutagen("from mutagen.apev2 import APEv2\nt = APEv2()\nt['Title'] = 'a'\nt.save(path)\n",
               ape);
    fs::path wma = copy("tagged_22050_mono.wma", "a.wma");
    for (const fs::path& path : {ape, wma}) {
        const std::string bytes = readFile(path);
        for (const char* option :
             {"--title", "--artist", "--album", "--year", "--genre", "--comment"}) {
            SCOPED_TRACE(path.filename().string() + " " + option);
            CliRun r = tag({option, "Caf\xe9 \xff", path.string()});
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find(std::string(option) + " 不是有效的 UTF-8 文本"), std::string::npos)
                << r.err;
            EXPECT_EQ(readFile(path), bytes);
        }
    }
}

// A WMA output whose tag step meets a full disk (a size limit that the encoded audio fits but
// the tagged header does not) fails its row: an error, no finished line, and the output left as
// the encoder finished it, never cut short.
TEST(WmaOutputTest, ATagStepThatCannotWriteFailsTheRow) {
    testsupport::TempDir dir;
    const fs::path source = dir.path() / "long tags.mp3";
    fs::copy_file(testsupport::fixture("sine_44100_stereo_cbr.mp3"), source);
    runMutagen(
        "from mutagen.id3 import ID3, TIT2, COMM\nt = ID3()\n"
        "t.add(TIT2(encoding=3, text='t' * 3000))\n"
        "t.add(COMM(encoding=3, lang='eng', desc='', text='c' * 6000))\nt.save(path)\n",
        source);
    const fs::path untagged = dir.path() / "untagged.mp3";
    fs::copy_file(testsupport::fixture("sine_44100_stereo_cbr.mp3"), untagged);
    std::ofstream(dir.path() / "empty.ini");

    auto convert = [&](const fs::path& input, const fs::path& out, const std::string& limit) {
        const char* cli = std::getenv("QUILLATONE_CLI");
        fs::create_directory(out);
        // Python sets the limit with SIGXFSZ ignored, so that a write past it fails with EFBIG.
        std::string command =
            limit.empty() ? ""
                          : "/usr/bin/python3 -c 'import os, resource, signal, sys; "
                            "signal.signal(signal.SIGXFSZ, signal.SIG_IGN); "
                            "resource.setrlimit(resource.RLIMIT_FSIZE, (" +
                                limit + ", " + limit + ")); os.execv(sys.argv[1], sys.argv[1:])' ";
        command += testsupport::shellQuote(cli ? cli : "quillatone-cli") + " convert --to wma" +
                   " --settings " + testsupport::shellQuote((dir.path() / "empty.ini").string()) +
                   " --out " + testsupport::shellQuote(out.string()) + " " +
                   testsupport::shellQuote(input.string()) + " 2>&1";
        CliRun r;
        r.out = testsupport::runCommand(command, &r.status);
        return r;
    };
    CliRun plain = convert(untagged, dir.path() / "plain", "");
    ASSERT_EQ(plain.status, 0) << plain.out;
    const auto plainSize = fs::file_size(dir.path() / "plain" / "untagged.wma");

    // The long title and comment add some 18 kB to the header: the limit lets the encoder write
    // its file and refuses the header that holds them.
    const fs::path out = dir.path() / "limited";
    CliRun r = convert(source, out, std::to_string(plainSize + 2000));
    EXPECT_EQ(r.status, 1) << r.out;
    const fs::path output = out / "long tags.wma";
    // As every writer's failed tag step: said, and the output left as the audio step made it.
    EXPECT_NE(r.out.find("无法保存标记到文件: " + output.string()), std::string::npos) << r.out;
    auto duration = [](const fs::path& path) {
        return testsupport::runCommand(
            "ffprobe -v error -show_entries format=duration -of csv=p=0 " +
            testsupport::shellQuote(path.string()));
    };
    EXPECT_EQ(duration(output), duration(dir.path() / "plain" / "untagged.wma"));
    for (const auto& entry : fs::directory_iterator(out))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();  // no copy left
}

}  // namespace
