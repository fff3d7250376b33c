/*
 * Tests the choice of language from a setting and a locale string and from the LC_ALL, LC_MESSAGES
 * and LANG variables. It also tests renderMessage, which fills a catalog template with named
 * values and nested Message parts, picks singular or plural with countedMessage, and passes
 * verbatimMessage text through untouched. It ends with catalog captions and a sample of real
 * messages checked in both languages.
 */
#include "core/messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

TEST(MessagesTest, LanguageFollowsTheSettingThenTheLocale) {
    struct Case {
        const char* setting;
        const char* locale;
        Language expected;
    };
    // "zh_CN" and "en" override the locale; "auto", an empty setting and an unknown one fall back
    // to it. A zh locale, C, C.UTF-8, POSIX and an empty locale give Chinese, and any other
    // language gives English.
    const Case cases[] = {
        {"zh_CN", "en_US.UTF-8", Language::Chinese},
        {"en", "zh_CN.UTF-8", Language::English},
        {"auto", "zh_CN.UTF-8", Language::Chinese},
        {"auto", "zh_TW", Language::Chinese},
        {"auto", "zh", Language::Chinese},
        {"auto", "en_US.UTF-8", Language::English},
        {"auto", "de_DE@euro", Language::English},
        {"auto", "C", Language::Chinese},
        {"auto", "C.UTF-8", Language::Chinese},
        {"auto", "POSIX", Language::Chinese},
        {"auto", "", Language::Chinese},
        {"", "fr_FR.UTF-8", Language::English},
        {"klingon", "zh_HK.UTF-8", Language::Chinese},
    };
    for (const auto& c : cases)
        EXPECT_EQ(languageFromSetting(c.setting, c.locale), c.expected)
            << c.setting << " / " << c.locale;
}

// Sets an environment variable for the test's length.
class ScopedEnv {
public:
    // The old value is saved first so the destructor can restore it; name_ keeps only the pointer,
    // so the name must outlive the object.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        // A null value unsets the variable rather than setting it empty.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Restores the saved value, or unsets the variable if it had none.
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(MessagesTest, EnvironmentReadsLcAllThenLcMessagesThenLang) {
    {
        ScopedEnv all("LC_ALL", "en_GB.UTF-8"), messages("LC_MESSAGES", "zh_CN.UTF-8"),
            lang("LANG", "zh_CN.UTF-8");
        // A non-empty LC_ALL wins over the other two.
        EXPECT_EQ(languageFromEnvironment(), Language::English);
    }
    {
        ScopedEnv all("LC_ALL", ""), messages("LC_MESSAGES", "en_US.UTF-8"), lang("LANG", "C");
        // An empty LC_ALL is skipped, so LC_MESSAGES decides before LANG.
        EXPECT_EQ(languageFromEnvironment(), Language::English);
    }
    {
        ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", "C");
        // With only LANG set, its C locale gives Chinese.
        EXPECT_EQ(languageFromEnvironment(), Language::Chinese);
    }
    {
        ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", nullptr);
        // With none of the three set, the language is Chinese.
        EXPECT_EQ(languageFromEnvironment(), Language::Chinese);
    }
}

TEST(MessagesTest, RenderFillsNamesValuesAndNestedMessages) {
    const Message write = Message(MessageId::CannotWriteFile, {{"file", "/out/a.mp3"}})
                              .part("reason", Message(MessageId::ErrDiskFull));
    EXPECT_EQ(renderMessage(write, Language::Chinese), "无法写入文件 /out/a.mp3：磁盘已满");
    EXPECT_EQ(renderMessage(write, Language::English), "Can't write /out/a.mp3: The disk is full");

    // A value is never read as a template, and a missing value leaves its name in sight.
    EXPECT_EQ(renderMessage(Message(MessageId::CannotWriteFile, {{"file", "{reason}"}}),
                            Language::English),
              "Can't write {reason}: {reason}");
    // Braces in verbatim text are kept as written, even an unclosed one.
    EXPECT_EQ(renderMessage(verbatimMessage("50% {x} {"), Language::English), "50% {x} {");
    // A count of 1 selects the first id, and 3 selects the second, with the count filled in.
    EXPECT_EQ(
        renderMessage(countedMessage(MessageId::FilesFailedOne, MessageId::FilesFailedMany, 1),
                      Language::English),
        "1 file failed");
    EXPECT_EQ(
        renderMessage(countedMessage(MessageId::FilesFailedOne, MessageId::FilesFailedMany, 3),
                      Language::English),
        "3 files failed");
    EXPECT_EQ(
        renderMessage(countedMessage(MessageId::FilesFailedOne, MessageId::FilesFailedMany, 3),
                      Language::Chinese),
        "有 3 个文件转换失败");
}

TEST(MessagesTest, CaptionsAreCatalogTextsOrFixedTexts) {
    const Caption stereo = MessageId::ChoiceStereo;
    // A Caption built from text shows that text in any language.
    const Caption rate = "44100";
    EXPECT_EQ(stereo.text(Language::Chinese), "立体声");
    EXPECT_EQ(stereo.text(Language::English), "Stereo");
    EXPECT_EQ(rate.text(Language::English), "44100");
    // The catalog text keeps its & unchanged.
    EXPECT_EQ(catalogText(MessageId::ConvertToMp3Menu, Language::Chinese), "转换为 MP&3");
    EXPECT_EQ(catalogText(MessageId::ConvertToMp3Menu, Language::English), "Convert to MP&3");
}

// A sample of messages as the program says them: the Chinese exactly as it always read, the
// English beside it, with the same values in their places.
TEST(MessagesTest, SampleRendersInBothLanguages) {
    struct Case {
        Message message;
        const char* chinese;
        const char* english;
    };
    const Case cases[] = {
        {Message(MessageId::CannotCreateFile, {{"file", "/o/a.wav"}})
             .part("reason", Message(MessageId::ErrAccess)),
         "无法创建文件 /o/a.wav：没有访问权限", "Can't create /o/a.wav: Permission denied"},
        {Message(MessageId::CannotConvert, {{"file", "/m/b.wma"}})
             .part("reason", Message(MessageId::DecodeNoDecoder)),
         "/m/b.wma 无法转换：没有能解码此文件的解码器",
         "Can't convert /m/b.wma: no decoder for this file"},
        {Message(MessageId::CueTracksSkipped,
                 {{"file", "x.cue"}, {"total", "120"}, {"added", "99"}, {"skipped", "21"}}),
         "x.cue 有 120 个音轨，只添加了前 99 个，其余 21 个已跳过！",
         "x.cue has 120 tracks; only the first 99 were added and 21 were skipped."},
        {Message(MessageId::CueBadTrackTimes, {{"file", "x.cue"}})
             .part("tracks", Message(MessageId::ListJoin)
                                 .part("first", verbatimMessage("2"))
                                 .part("next", verbatimMessage("5"))),
         "x.cue 中第 2、5 "
         "个音轨的时间有误（格式不对、长度为零或负数，或超出音频文件的长度），未添加！",
         "x.cue: the times of track 2, 5 are wrong (malformed, zero or negative length, or past "
         "the end of the audio file); not added."},
        {Message(MessageId::DecodeShort, {{"file", "c.mp3"}, {"time", "0:01"}, {"length", "3:20"}}),
         "c.mp3 解码失败：解码在 0:01 处停止，文件头表明长度为 3:20",
         "c.mp3: decoding failed: stopped at 0:01, but the header says the length is 3:20"},
        {Message(MessageId::CannotSaveTags, {{"file", "d.ogg"}}), "无法保存标记到文件: d.ogg",
         "Can't save the tags to d.ogg"},
        {Message(MessageId::AlreadyAdded, {{"file", "e.flac"}}), "你已添加了 e.flac",
         "e.flac is already in the list"},
        {Message(MessageId::TickedFileCount, {{"count", "7"}}), "总共选中文件数:7",
         "Files selected: 7"},
        {Message(MessageId::CannotPlay, {{"file", "f.ape"}}).part("reason", MessageId::PlayNoFile),
         "f.ape 无法播放：文件不存在或无法读取",
         "Can't play f.ape: the file is missing or unreadable"},
        {Message(MessageId::BadBitRate,
                 {{"format", "Opus"}, {"kbps", "600"}, {"low", "6"}, {"high", "510"}}),
         "Opus 比特率 600 kbit/s 无效（应为 6 到 510）",
         "Invalid Opus bit rate 600 kbit/s (must be 6 to 510)"},
        {Message(MessageId::CannotWriteSettings, {{"file", "q.ini"}})
             .part("reason", Message(MessageId::ErrReadOnly)),
         "q.ini 无法写入！文件系统是只读的", "Can't write q.ini: The file system is read-only"},
        {Message(MessageId::ConvertToOggCaption), "转换音频文件为 OGG 文件",
         "Converting audio files to OGG"},
        {Message(MessageId::CantFindCodec), "Can't find codec", "Can't find codec"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(renderMessage(c.message, Language::Chinese), c.chinese);
        EXPECT_EQ(renderMessage(c.message, Language::English), c.english);
    }
}

}  // namespace
