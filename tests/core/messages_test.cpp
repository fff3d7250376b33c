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
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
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
        EXPECT_EQ(languageFromEnvironment(), Language::English);
    }
    {
        ScopedEnv all("LC_ALL", ""), messages("LC_MESSAGES", "en_US.UTF-8"), lang("LANG", "C");
        EXPECT_EQ(languageFromEnvironment(), Language::English);
    }
    {
        ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", "C");
        EXPECT_EQ(languageFromEnvironment(), Language::Chinese);
    }
    {
        ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", nullptr);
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
    EXPECT_EQ(renderMessage(verbatimMessage("50% {x} {"), Language::English), "50% {x} {");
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
    const Caption rate = "44100";
    EXPECT_EQ(stereo.text(Language::Chinese), "立体声");
    EXPECT_EQ(stereo.text(Language::English), "Stereo");
    EXPECT_EQ(rate.text(Language::English), "44100");
    EXPECT_EQ(catalogText(MessageId::ConvertToMp3Menu, Language::Chinese), "转换为 MP&3");
    EXPECT_EQ(catalogText(MessageId::ConvertToMp3Menu, Language::English), "Convert to MP&3");
}

}  // namespace
