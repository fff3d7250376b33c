/*
 * Checks how converter settings are loaded from and saved to an INI file. Loading covers
 * first-start defaults and lenient parsing of stored values: case-blind names, hex numbers, and
 * out-of-range entries replaced silently. It also covers the single error a RecordingHost receives
 * when a value or the whole file is refused. Saving rewrites known keys while keeping foreign
 * lines, symbolic links and file modes, and a refused save leaves the old file and no temporary
 * behind. Each test uses its own TempDir. kFirstStartFile is the exact text of a save right after
 * a first start, and it doubles as a valid existing file.
 */
#include "settings/converter_settings.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <set>

#include "core/host.h"
#include "settings/profile.h"
#include "settings/text_files.h"
#include "support/message_checks.h"
#include "support/test_support.h"

namespace {

using testsupport::shows;

// Default folder passed to loadSettings; it reappears verbatim as outfolder in kFirstStartFile.
const std::string kDefaultOut = "/opt/q/output/";

// The file a save right after a first start writes, key by key in its order.
const std::string kFirstStartFile = std::string(
    "[output]\n"
    "outfolder=/opt/q/output/\n"
    "namerule=0\n"
    "normalize=0\n"
    "normvalue=94\n"
    "open=1\n"
    "besidesource=0\n"
    "[wav]\n"
    "freq=5\n"
    "bit=1\n"
    "channel=1\n"
    "[mp3]\n"
    "id3v2=1\n"
    "id3v1=0\n"
    "Copyright=1\n"
    "Original=0\n"
    "Private=0\n"
    "[option]\n"
    "mp3rate=7\n"
    "mp3bit=11\n"
    "mp3mode=2\n"
    "mp3preset=0\n"
    "encodemode=0\n"
    "mp3vbrquality=5\n"
    "mp3quality=1\n"
    "[wma]\n"
    "tag=1\n"
    "rate=1\n"
    "channel=1\n"
    "bit=128000\n"
    "quality=0\n"
    "vbr=0\n"
    "[ogg]\n"
    "id3v2=1\n"
    "rate=1\n"
    "channel=1\n"
    "bit=3\n"
    "[flac]\n"
    "level=5\n"
    "[opus]\n"
    "bitrate=160\n"
    "[m4a]\n"
    "bitrate=192\n"
    "[misc]\n"
    "pls=1\n"
    "m3u=0\n"
    "plsname=输出\n"
    "mainskin=0\n"
    "codepage=GB18030\n"
    "resampler=quality\n"
    "columns=\n") +
    // The machine's cores.
    "jobs=" + std::to_string(defaultJobCount()) + "\n" + "language=auto\n";

TEST(ConverterSettingsTest, FirstStartGivesTheDefaultsAndSavesThemInOrder) {
    testsupport::TempDir dir;
    RecordingHost host;
    ConverterSettings s;
    // Set before loading to show that, with no file, the default folder passed in replaces it.
    s.outputFolder = "/elsewhere/";
    ASSERT_TRUE(loadSettings(s, dir / "q.ini", kDefaultOut, host));
    EXPECT_TRUE(host.messages.empty());
    // Loading a missing file succeeds silently and creates nothing.
    EXPECT_FALSE(std::filesystem::exists(dir / "q.ini"));

    EXPECT_EQ(s.outputFolder, kDefaultOut);
    EXPECT_EQ(s.nameRule, 0);
    EXPECT_FALSE(s.normalize);
    EXPECT_EQ(s.normalizePercent, 94);
    EXPECT_TRUE(s.openFolderWhenDone);
    // Index fields are checked through the lists they select from, so a reordered list fails here.
    EXPECT_EQ(settings_lists::kWavRate[s.wavRateIndex], "44100");
    EXPECT_EQ(settings_lists::kWavBits[s.wavBitsIndex], "16");
    EXPECT_EQ(settings_lists::kChannels[s.wavChannelsIndex], Caption(MessageId::ChoiceStereo));
    // Outputs carry the source's tags unless told otherwise.
    EXPECT_FALSE(s.mp3WriteId3v1);
    EXPECT_TRUE(s.mp3WriteId3v2);
    EXPECT_EQ(settings_lists::kMp3Rate[s.mp3RateIndex], "44100 Hz");
    EXPECT_EQ(settings_lists::kMp3BitRate[s.mp3BitRateIndex], "128 kbps");
    EXPECT_EQ(settings_lists::kMp3Mode[s.mp3ModeIndex], Caption(MessageId::ChoiceJointStereo));
    EXPECT_EQ(settings_lists::kMp3Preset[s.mp3PresetIndex], "LQP_NORMAL_QUALITY");
    EXPECT_EQ(settings_lists::kMp3EncodeMode[s.mp3EncodeMode], "CBR");
    EXPECT_EQ(s.mp3VbrQuality, 5);
    EXPECT_EQ(settings_lists::kMp3Quality[s.mp3QualityIndex], Caption(MessageId::QualityMedium));
    EXPECT_EQ(s.wmaEncode.rate, 44100);
    EXPECT_EQ(s.wmaEncode.channelIndex, 1);
    EXPECT_EQ(s.wmaEncode.bitRate, 128000);
    EXPECT_FALSE(s.wmaEncode.vbr);
    EXPECT_EQ(settings_lists::kOggRate[s.oggRateIndex], "44100");
    EXPECT_EQ(settings_lists::kOggQuality[s.oggQualityIndex], "128");
    EXPECT_TRUE(s.oggWriteTags);
    EXPECT_TRUE(s.usePls);
    EXPECT_FALSE(s.useM3u);
    EXPECT_EQ(s.playlistName, "输出");
    EXPECT_EQ(settings_lists::kMainSkin[s.mainSkinIndex], "default");
    EXPECT_EQ(s.legacyCodePage, "GB18030");
    EXPECT_EQ(s.resampler, "quality");
    EXPECT_EQ(s.flacLevel, 5);
    EXPECT_EQ(s.opusBitRate, 160);
    EXPECT_EQ(s.m4aBitRate, 192);
    EXPECT_EQ(s.jobs, defaultJobCount());
    EXPECT_GE(s.jobs, 1);
    EXPECT_EQ(s.language, "auto");

    // The text must match byte for byte, including the order of sections and keys.
    ASSERT_TRUE(saveSettings(s, dir / "q.ini", host));
    EXPECT_EQ(readText(dir / "q.ini"), kFirstStartFile);

    ConverterSettings again;
    // On reload the stored folder wins over the default passed in, and mp3bit=11 gives index 11
    // back.
    ASSERT_TRUE(loadSettings(again, dir / "q.ini", "/other/", host));
    EXPECT_EQ(again.outputFolder, kDefaultOut);
    EXPECT_EQ(again.mp3BitRateIndex, 11);
}

TEST(ConverterSettingsTest, ResamplerIsOneOfItsWords) {
    testsupport::TempDir dir;
    RecordingHost host;
    // Only the exact lower-case words are kept; "FAST" and "1" fall back to "quality" without a
    // message.
    for (const auto& [stored, loaded] : {std::pair{"fast", "fast"}, std::pair{"quality", "quality"},
                                         std::pair{"FAST", "quality"}, std::pair{"1", "quality"}}) {
        writeText(dir / "q.ini", std::string("[misc]\nresampler=") + stored + "\n");
        ConverterSettings s;
        ASSERT_TRUE(loadSettings(s, dir / "q.ini", kDefaultOut, host));
        EXPECT_EQ(s.resampler, loaded) << stored;
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST(ConverterSettingsTest, ReadsStoredValuesHexAndAll) {
    testsupport::TempDir dir;
    // Section and key names match whatever their case. Numbers may be hex with 0x or 0X: freq=0x2
    // is 2, mp3bit=0xB is 11, bit=0x1F400 is 128000 and quality=0x32 is 50.
    writeText(dir / "q.ini",
              "[OUTPUT]\nOutFolder=/music/out\nnamerule=1\nnormalize=2\nnormvalue=87.5\n"
              "open=0\n[wav]\nfreq=0x2\n[mp3]\nid3v2=1\nCopyright=0\n"
              "[option]\nmp3bit=0xB\nmp3mode=0X0\nencodemode=2\nmp3vbrquality=9\n"
              "[wma]\nvbr=1\nrate=0\nchannel=0\nbit=0x1F400\nquality=0x32\n"
              "[ogg]\nid3v2=1\nbit=9\n[misc]\nm3u=1\nplsname=list\nmainskin=8\ncodepage=BIG5\n");
    RecordingHost host;
    ConverterSettings s;
    // Set before loading to show that a stored id3v2=1 clears it.
    s.mp3WriteId3v1 = true;
    ASSERT_TRUE(loadSettings(s, dir / "q.ini", kDefaultOut, host));
    EXPECT_EQ(s.outputFolder, "/music/out");
    EXPECT_EQ(s.nameRule, 1);
    // normalize=2 counts as on.
    EXPECT_TRUE(s.normalize);
    EXPECT_EQ(s.normalizePercent, 87.5);
    EXPECT_FALSE(s.openFolderWhenDone);
    EXPECT_EQ(s.wavRateIndex, 2);
    EXPECT_TRUE(s.mp3WriteId3v2);
    EXPECT_FALSE(s.mp3WriteId3v1);  // the radio group keeps one choice
    EXPECT_FALSE(s.mp3Copyright);
    EXPECT_EQ(s.mp3BitRateIndex, 11);
    EXPECT_EQ(s.mp3ModeIndex, 0);
    EXPECT_EQ(s.mp3EncodeMode, 2);
    EXPECT_EQ(s.mp3VbrQuality, 9);
    EXPECT_TRUE(s.wmaVbr);
    // wma rate=0 selects 48000 Hz.
    EXPECT_EQ(s.wmaEncode.rate, 48000);
    EXPECT_EQ(s.wmaEncode.channelIndex, 0);
    EXPECT_EQ(s.wmaEncode.bitRate, 128000);
    EXPECT_EQ(s.wmaEncode.vbrQuality, 50);
    EXPECT_TRUE(s.wmaEncode.vbr);
    EXPECT_TRUE(s.oggWriteTags);
    EXPECT_EQ(s.oggQualityIndex, 9);
    EXPECT_TRUE(s.useM3u);
    EXPECT_EQ(s.playlistName, "list");
    // mainskin 8 is taken, while 9 is refused in the out-of-range test.
    EXPECT_EQ(s.mainSkinIndex, 8);
    EXPECT_EQ(s.legacyCodePage, "BIG5");
}

TEST(ConverterSettingsTest, TheId3v1ChoiceIsStoredAndWinsOverTheId3v2Default) {
    testsupport::TempDir dir;
    writeText(dir / "q.ini", "[mp3]\nid3v1=1\n");
    RecordingHost host;
    ConverterSettings s;
    ASSERT_TRUE(loadSettings(s, dir / "q.ini", kDefaultOut, host));
    EXPECT_TRUE(s.mp3WriteId3v1);
    EXPECT_FALSE(s.mp3WriteId3v2);
    ASSERT_TRUE(saveSettings(s, dir / "q.ini", host));
    ConverterSettings again;
    ASSERT_TRUE(loadSettings(again, dir / "q.ini", kDefaultOut, host));
    EXPECT_TRUE(again.mp3WriteId3v1);
    EXPECT_FALSE(again.mp3WriteId3v2);
}

TEST(ConverterSettingsTest, MalformedOrOutOfRangeValuesGiveDefaults) {
    testsupport::TempDir dir;
    // Every value here is out of range or unreadable, each for a different key.
    writeText(dir / "q.ini",
              "[output]\nnamerule=2\nnormalize=yes\nnormvalue=400\nopen=\n"
              "[wav]\nfreq=-1\nbit=7\n[mp3]\nid3v2=0\n"
              "[option]\nmp3bit=18\nmp3preset=25\nmp3vbrquality=10\nmp3quality=x\n"
              "[misc]\nmainskin=9\njobs=0\n");
    RecordingHost host;
    ConverterSettings s;
    s.jobs = 5;
    s.mp3WriteId3v1 = true;
    s.mainSkinIndex = 4;  // the list's current choice is the fallback
    s.playlistName = "mine";
    ASSERT_TRUE(loadSettings(s, dir / "q.ini", kDefaultOut, host));
    EXPECT_EQ(s.nameRule, 0);
    EXPECT_FALSE(s.normalize);
    // 400 is capped to 100 instead of falling back to the 94 a first start gives.
    EXPECT_EQ(s.normalizePercent, 100);
    // An empty open= gives the default, on.
    EXPECT_TRUE(s.openFolderWhenDone);
    EXPECT_EQ(s.wavRateIndex, 5);
    EXPECT_EQ(s.wavBitsIndex, 1);
    EXPECT_FALSE(s.mp3WriteId3v2);
    EXPECT_FALSE(s.mp3WriteId3v1);  // not stored: off, so a stored "id3v2=0" writes no tag
    EXPECT_EQ(s.mp3BitRateIndex, 11);
    EXPECT_EQ(s.mp3PresetIndex, 0);
    EXPECT_EQ(s.mp3VbrQuality, 5);
    EXPECT_EQ(s.mp3QualityIndex, 1);
    // Out of range, so the value held before loading stays.
    EXPECT_EQ(s.mainSkinIndex, 4);
    // Not in the file, so left as it was.
    EXPECT_EQ(s.playlistName, "mine");
    EXPECT_EQ(s.jobs, defaultJobCount());  // no rows at all is no setting: the cores
    // None of these corrections is reported, not even the unreadable mp3quality=x.
    EXPECT_TRUE(host.messages.empty());
}

TEST(ConverterSettingsTest, NormValueThatIsNoNumberGetsItsDefaultAndTheRestLoads) {
    for (const char* bad : {"abc", "", "94%"}) {
        testsupport::TempDir dir;
        writeText(dir / "q.ini", std::string("[output]\nnamerule=1\nnormvalue=") + bad +
                                     "\nopen=0\n[wav]\nfreq=2\n");
        RecordingHost host;
        ConverterSettings s;
        s.normalizePercent = 50;
        // A normvalue that is no float makes loading return false with one error naming the text,
        // but loading goes on.
        EXPECT_FALSE(loadSettings(s, dir / "q.ini", kDefaultOut, host));
        ASSERT_EQ(host.messages.size(), 1u) << bad;
        EXPECT_TRUE(shows(host.messages[0], MessageKind::Error, MessageId::NotAFloatValue,
                          {{"text", bad}}));
        EXPECT_EQ(s.nameRule, 1);
        // The key gets its default 94, not the 50 held before loading.
        EXPECT_EQ(s.normalizePercent, 94);
        EXPECT_FALSE(s.openFolderWhenDone);  // the keys after it load as usual
        EXPECT_EQ(s.wavRateIndex, 2);
    }
}

TEST(ConverterSettingsTest, SaveKeepsTheFilesOtherLines) {
    testsupport::TempDir dir;
    // The file holds an unknown section ([player]), an unknown key and a comment inside [output],
    // and a foreign [extra].
    writeText(dir / "q.ini",
              "[player]\neq=1\ngain=70\n\n"
              "[output]\n; chosen by hand\nopen=0\nmine=kept\n\n"
              "[extra]\nname=value\n");
    RecordingHost host;
    ConverterSettings s;
    ASSERT_TRUE(loadSettings(s, dir / "q.ini", kDefaultOut, host));
    s.normalizePercent = 80;
    ASSERT_TRUE(saveSettings(s, dir / "q.ini", host));
    auto text = readText(dir / "q.ini");
    // rfind(…, 0) == 0 checks a prefix. Known keys already present are rewritten in place
    // (open=0), and missing ones are added after the section's last key, before its blank line.
    // Sections absent from the file go after everything else, starting with [wav].
    EXPECT_EQ(text.rfind("[player]\neq=1\ngain=70\n\n[output]\n; chosen by hand\nopen=0\n"
                         "mine=kept\noutfolder=/opt/q/output/\nnamerule=0\nnormalize=0\n"
                         "normvalue=80\nbesidesource=0\n\n[extra]\nname=value\n[wav]\nfreq=5\n",
                         0),
              0u)
        << text;
    // The [player] lines survive the save and are read back by the equalizer loader.
    loadEqualizerSettings(s, dir / "q.ini");
    EXPECT_TRUE(s.eqEnabled);
    EXPECT_EQ(s.eqGain, 70);
}

TEST(ConverterSettingsTest, StoredWmaValuesAreCheckedAgainstWhatTheEncoderOffers) {
    // Returns what loadSettings asks for: bit rates with VBR off, qualities with it on, for the
    // loaded rate and channel count (the defaults 44100 and 2).
    auto offered = [](int rate, int channels, bool vbr) -> std::vector<std::uint32_t> {
        EXPECT_EQ(rate, 44100);
        EXPECT_EQ(channels, 2);
        if (vbr) return {10, 25, 50, 75};
        return {128000, 96000, 64000, 20500};
    };
    struct Case {
        const char* wma;
        int bitRate;
        int quality;
    };
    // A bit rate or quality not in the list gives the list's first entry. 20000 is accepted
    // because 20500 is offered and both read as 20 kbit/s.
    const Case cases[] = {
        {"bit=64000\nquality=25\n", 64000, 25},  // both offered
        {"bit=12345\n", 128000,
         50},  // not offered: the first entry; VBR off keeps the quality shown
        {"bit=20000\n", 20000, 50},                     // the list shows whole kbit/s
        {"vbr=1\nbit=96000\nquality=75\n", 96000, 75},  // both offered
        {"vbr=1\nbit=96000\nquality=33\n", 96000, 10},  // VBR on: the first quality
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        writeText(dir / "q.ini", std::string("[wma]\n") + c.wma);
        RecordingHost host;
        ConverterSettings s;
        ASSERT_TRUE(loadSettings(s, dir / "q.ini", kDefaultOut, host, offered));
        EXPECT_EQ(s.wmaEncode.bitRate, c.bitRate) << c.wma;
        EXPECT_EQ(s.wmaEncode.vbrQuality, c.quality) << c.wma;
        EXPECT_EQ(s.wmaEncode.rate, 44100);
    }
}

TEST(ConverterSettingsTest, RefusedSaveIsReportedAndLeavesTheOldFileWhole) {
    // The trailing [player] lines mean any partial or rewritten output would differ from this
    // text.
    const std::string before = std::string(kFirstStartFile) + "[player]\neq=1\ngain=70\n";
    struct Case {
        const char* name;
        bool fileExists;
        std::function<void(ConverterSettings&)> arrange;
        MessageId said;
        MessageId reason;  // Verbatim: none
    };
    const std::vector<Case> cases = {
        {"folder missing", false, [](ConverterSettings&) {}, MessageId::CannotWriteSettings,
         MessageId::ErrNoEntry},
        {"line break in a folder name", true,
         [](ConverterSettings& s) { s.outputFolder = "/music/a\n[wav]\nfreq=0/"; },
         MessageId::SettingHasLineBreak, MessageId::Verbatim},
        {"file size limit reached", true,
         [](ConverterSettings&) {
             // The write fails with EFBIG half way, as on a full disk or a quota.
             signal(SIGXFSZ, SIG_IGN);
             // Ignoring SIGXFSZ keeps the process alive so the write returns the error; 64 bytes
             // is less than the text to be written.
             rlimit limit{};
             getrlimit(RLIMIT_FSIZE, &limit);
             limit.rlim_cur = 64;
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         MessageId::CannotWriteSettings, MessageId::ErrTooLarge},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        // The missing case points into a folder that does not exist.
        const auto file = c.fileExists ? dir / "q.ini" : dir / "missing" / "q.ini";
        if (c.fileExists) writeText(file, before);
        RecordingHost host;
        ConverterSettings s;
        s.normalizePercent = 80;
        // The limit is saved before arrange lowers it and restored right after the save, so the
        // checks and later tests can write files again.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        c.arrange(s);
        const bool saved_ok = saveSettings(s, file, host);
        setrlimit(RLIMIT_FSIZE, &saved);
        // Restored in every case, including those that never changed it.
        signal(SIGXFSZ, SIG_DFL);
        EXPECT_FALSE(saved_ok) << c.name;
        ASSERT_EQ(host.messages.size(), 1u) << c.name;
        EXPECT_TRUE(shows(host.messages[0], MessageKind::Error, c.said, {{"file", file.string()}}))
            << c.name;
        if (c.reason != MessageId::Verbatim) {
            EXPECT_TRUE(testsupport::hasPart(host.messages[0].message, c.reason)) << c.name;
        }
        // The old file must be byte for byte as it was.
        if (c.fileExists) {
            EXPECT_EQ(readText(file), before) << c.name;
        }
        // No entry starting with ".q.ini" may be left behind after a refused save.
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().rfind(".q.ini", 0), std::string::npos)
                << c.name << ": temporary left " << e.path();
    }
}

TEST(ConverterSettingsTest, OversizedFileIsRefusedUnreadAndKept) {
    testsupport::TempDir dir;
    std::string text = "[output]\nnamerule=1\n";
    // kMaxBytes semicolons plus the two lines before them push the file over the size limit.
    text += std::string(Profile::kMaxBytes, ';') + "\n";
    writeText(dir / "q.ini", text);
    RecordingHost host;
    ConverterSettings s;
    EXPECT_FALSE(loadSettings(s, dir / "q.ini", kDefaultOut, host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(shows(host.messages[0], MessageKind::Error, MessageId::SettingsFileTooLargeNotRead,
                      {{"file", (dir / "q.ini").string()}}));
    // Nothing was read: namerule=1 did not take effect.
    EXPECT_EQ(s.nameRule, 0);
    // The save is refused as well, and the unread file keeps its text.
    EXPECT_FALSE(saveSettings(s, dir / "q.ini", host));
    EXPECT_EQ(readText(dir / "q.ini"), text);
}

TEST(ConverterSettingsTest, SaveThroughALinkKeepsTheLinkAndTheMode) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "dotfiles");
    writeText(dir / "dotfiles" / "q.ini", kFirstStartFile);
    std::filesystem::permissions(dir / "dotfiles" / "q.ini", std::filesystem::perms(0640));
    // q.ini is a relative symbolic link into dotfiles/.
    std::filesystem::create_symlink("dotfiles/q.ini", dir / "q.ini");
    RecordingHost host;
    ConverterSettings s;
    s.normalizePercent = 80;
    ASSERT_TRUE(saveSettings(s, dir / "q.ini", host));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "q.ini"));
    EXPECT_NE(readText(dir / "dotfiles" / "q.ini").find("normvalue=80"), std::string::npos);
    // The save writes through to the target: the link stays a link and the target keeps mode 0640.
    EXPECT_EQ(std::filesystem::status(dir / "dotfiles" / "q.ini").permissions(),
              std::filesystem::perms(0640));
}

TEST(ConverterSettingsTest, EqualizerSectionRoundTrips) {
    testsupport::TempDir dir;
    RecordingHost host;
    ConverterSettings s;
    s.eqEnabled = true;
    s.eqGain = 80;
    s.eqBands = {-15, -3, 0, 7, 15};
    ASSERT_TRUE(saveEqualizerSettings(s, dir / "q.ini", host));
    // Only the [player] section is written: eq as 0 or 1, gain, then eq1 to eq5 for the bands in
    // order.
    EXPECT_EQ(readText(dir / "q.ini"),
              "[player]\neq=1\ngain=80\neq1=-15\neq2=-3\neq3=0\neq4=7\neq5=15\n");
    ConverterSettings back;
    loadEqualizerSettings(back, dir / "q.ini");
    EXPECT_TRUE(back.eqEnabled);
    EXPECT_EQ(back.eqGain, 80);
    EXPECT_EQ(back.eqBands, s.eqBands);
}

// Every stored field, changed from its default, comes back from the file as it was saved.
TEST(ConverterSettingsTest, EveryStoredFieldRoundTrips) {
    testsupport::TempDir dir;
    RecordingHost host;
    ConverterSettings s;
    // Every stored field is set away from its default.
    s.outputFolder = "/x/";
    s.nameRule = 1;
    s.normalize = true;
    s.normalizePercent = 87.5;
    s.openFolderWhenDone = false;
    s.outputBesideSource = true;
    s.wavRateIndex = 2;
    s.wavBitsIndex = 0;
    s.wavChannelsIndex = 0;
    s.mp3WriteId3v2 = true;
    s.mp3Copyright = false;
    s.mp3Original = true;
    s.mp3Private = true;
    s.mp3RateIndex = 3;
    s.mp3BitRateIndex = 17;
    s.mp3ModeIndex = 0;
    s.mp3PresetIndex = 24;
    s.mp3EncodeMode = 3;
    s.mp3VbrQuality = 9;
    s.mp3QualityIndex = 2;
    s.wmaTags = false;
    s.wmaRateIndex = 0;
    s.wmaChannelsIndex = 0;
    s.wmaEncode.bitRate = 64000;
    s.wmaEncode.vbrQuality = 75;
    s.wmaVbr = true;
    s.oggWriteTags = true;
    s.oggRateIndex = 2;
    s.oggChannelsIndex = 0;
    s.oggQualityIndex = 9;
    s.usePls = false;
    s.useM3u = true;
    s.playlistName = "周末";
    s.mainSkinIndex = 8;
    s.legacyCodePage = "BIG5";
    s.listColumnWidths = "300,80,80,60";
    s.jobs = 7;
    ASSERT_TRUE(saveSettings(s, dir / "q.ini", host));
    ConverterSettings b;
    ASSERT_TRUE(loadSettings(b, dir / "q.ini", kDefaultOut, host));
    EXPECT_EQ(b.outputFolder, s.outputFolder);
    EXPECT_EQ(b.nameRule, s.nameRule);
    EXPECT_EQ(b.normalize, s.normalize);
    EXPECT_EQ(b.normalizePercent, s.normalizePercent);
    EXPECT_EQ(b.openFolderWhenDone, s.openFolderWhenDone);
    EXPECT_EQ(b.outputBesideSource, s.outputBesideSource);
    EXPECT_EQ(b.wavRateIndex, s.wavRateIndex);
    EXPECT_EQ(b.wavBitsIndex, s.wavBitsIndex);
    EXPECT_EQ(b.wavChannelsIndex, s.wavChannelsIndex);
    EXPECT_EQ(b.mp3WriteId3v2, s.mp3WriteId3v2);
    EXPECT_EQ(b.mp3Copyright, s.mp3Copyright);
    EXPECT_EQ(b.mp3Original, s.mp3Original);
    EXPECT_EQ(b.mp3Private, s.mp3Private);
    EXPECT_EQ(b.mp3RateIndex, s.mp3RateIndex);
    EXPECT_EQ(b.mp3BitRateIndex, s.mp3BitRateIndex);
    EXPECT_EQ(b.mp3ModeIndex, s.mp3ModeIndex);
    EXPECT_EQ(b.mp3PresetIndex, s.mp3PresetIndex);
    EXPECT_EQ(b.mp3EncodeMode, s.mp3EncodeMode);
    EXPECT_EQ(b.mp3VbrQuality, s.mp3VbrQuality);
    EXPECT_EQ(b.mp3QualityIndex, s.mp3QualityIndex);
    EXPECT_EQ(b.wmaTags, s.wmaTags);
    // wmaRateIndex, wmaChannelsIndex and wmaVbr come back through wmaEncode; rate index 0 is 48000
    // Hz.
    EXPECT_EQ(b.wmaEncode.rate, 48000);
    EXPECT_EQ(b.wmaEncode.channelIndex, 0);
    EXPECT_EQ(b.wmaEncode.bitRate, 64000);
    EXPECT_EQ(b.wmaEncode.vbrQuality, 75);
    EXPECT_EQ(b.wmaEncode.vbr, true);
    EXPECT_EQ(b.oggWriteTags, s.oggWriteTags);
    EXPECT_EQ(b.oggRateIndex, s.oggRateIndex);
    EXPECT_EQ(b.oggChannelsIndex, s.oggChannelsIndex);
    EXPECT_EQ(b.oggQualityIndex, s.oggQualityIndex);
    EXPECT_EQ(b.usePls, s.usePls);
    EXPECT_EQ(b.useM3u, s.useM3u);
    EXPECT_EQ(b.playlistName, s.playlistName);
    EXPECT_EQ(b.mainSkinIndex, s.mainSkinIndex);
    EXPECT_EQ(b.legacyCodePage, s.legacyCodePage);
    EXPECT_EQ(b.listColumnWidths, s.listColumnWidths);
    EXPECT_EQ(b.jobs, 7);
    EXPECT_TRUE(host.messages.empty());
}

// A relative output folder is taken from the settings file's folder, so the playlists name real
// paths whatever the working folder.
TEST(ConverterSettingsTest, ARelativeOutputFolderBecomesAbsolute) {
    testsupport::TempDir dir;
    RecordingHost host;
    // '#' starts no comment inside a value, and ".." is resolved against the settings file's
    // folder. A trailing slash stays as stored, and an absolute path is kept.
    const std::pair<const char*, std::string> cases[] = {
        {"#out", (dir.path() / "#out").string()},
        {"music/../out/", (dir.path() / "out/").string()},
        {"/abs/out/", "/abs/out/"},
    };
    for (const auto& [stored, loaded] : cases) {
        writeText(dir / "q.ini", std::string("[output]\noutfolder=") + stored + "\n");
        ConverterSettings s;
        ASSERT_TRUE(loadSettings(s, dir / "q.ini", kDefaultOut, host));
        EXPECT_EQ(s.outputFolder, loaded) << stored;
    }
}

// The numbers the writers take from the chosen entries; an index outside its list gives the
// setting's default entry.
TEST(ConverterSettingsTest, TypedValuesOfTheChosenEntries) {
    struct Case {
        int index;
        int (ConverterSettings::*value)() const;
        int ConverterSettings::*field;
        int expected;
    };
    using CS = ConverterSettings;
    // WAV rate indexes 8 and -1 are outside the list and give 44100; mp3 bit rate index 18 is one
    // past 17 (320) and gives 128.
    const Case cases[] = {
        {2, &CS::wavRateHz, &CS::wavRateIndex, 22050},
        {7, &CS::wavRateHz, &CS::wavRateIndex, 0},  // the source's own, after the older entries
        {8, &CS::wavRateHz, &CS::wavRateIndex, 44100},
        {-1, &CS::wavRateHz, &CS::wavRateIndex, 44100},
        {0, &CS::wavBits, &CS::wavBitsIndex, 8},
        {2, &CS::wavBits, &CS::wavBitsIndex, 0},
        {3, &CS::wavBits, &CS::wavBitsIndex, 16},
        {0, &CS::wavChannels, &CS::wavChannelsIndex, 1},
        {1, &CS::wavChannels, &CS::wavChannelsIndex, 2},
        {2, &CS::wavChannels, &CS::wavChannelsIndex, 0},
        {4, &CS::mp3RateHz, &CS::mp3RateIndex, 22050},
        {9, &CS::mp3RateHz, &CS::mp3RateIndex, 44100},
        {17, &CS::mp3BitRateKbps, &CS::mp3BitRateIndex, 320},
        {18, &CS::mp3BitRateKbps, &CS::mp3BitRateIndex, 128},
        {2, &CS::oggRateHz, &CS::oggRateIndex, 32000},
        {3, &CS::oggRateHz, &CS::oggRateIndex, 44100},
        {0, &CS::oggChannels, &CS::oggChannelsIndex, 1},
    };
    for (const auto& c : cases) {
        ConverterSettings s;
        // field and value are pointers to members, so one loop drives every pair of index and
        // value.
        s.*c.field = c.index;
        EXPECT_EQ((s.*c.value)(), c.expected) << c.index << " -> " << c.expected;
    }
}

// The windows' language is read alone before any window exists: the stored word as it is
// (the program decides what an unknown one means), "auto" without one.
TEST(ConverterSettingsTest, LanguageIsReadBeforeTheRest) {
    testsupport::TempDir dir;
    // A missing file gives "auto".
    EXPECT_EQ(loadLanguageSetting(dir / "none.ini"), "auto");
    for (const char* word : {"en", "zh_CN", "klingon"}) {
        writeText(dir / "q.ini", std::string("[misc]\npls=1\nlanguage=") + word + "\n");
        EXPECT_EQ(loadLanguageSetting(dir / "q.ini"), word);
    }
}

// The options dialog finds each stored setting by its control; no control stands for two.
TEST(ConverterSettingsTest, EveryControlNamesOneKey) {
    // Each control that is present must be unique and map back to its own key entry by address;
    // there are 43 keys in all.
    std::set<std::string> controls;
    int keys = 0;
    for (const auto& section : settingSections())
        for (const auto& key : section.keys) {
            ++keys;
            EXPECT_STREQ(key.section, section.name);
            if (!key.control) continue;
            EXPECT_TRUE(controls.insert(key.control).second) << key.control;
            EXPECT_EQ(settingForControl(key.control), &key);
        }
    EXPECT_EQ(keys, 43);
    // A control name need not match its key: "cmode" finds "encodemode".
    EXPECT_EQ(std::string(settingForControl("cmode")->key), "encodemode");
    EXPECT_EQ(settingForControl("nothing"), nullptr);
}

}  // namespace
