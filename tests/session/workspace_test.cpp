#include "session/workspace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#include "support/test_support.h"
#include "core/text_codec.h"

namespace {

TEST(WorkspaceTest, LoadingSettingsSetsTheLegacyCodePage) {
    testsupport::TempDir dir;
    RecordingHost host;
    AppFolders folders = AppFolders::portable(dir / "quillatone");
    std::ofstream(folders.settingsFile) << "[misc]\ncodepage=BIG5\n";
    Workspace ws(host, folders);
    ASSERT_TRUE(ws.loadSettings());
    EXPECT_EQ(textcodec::legacyCodePage(), "BIG5");
    // "中文" in Big5 now reads as Chinese.
    EXPECT_EQ(textcodec::fromLegacy("\xA4\xA4\xA4\xE5"), "中文");
    textcodec::setLegacyCodePage("GB18030");
}

// A copy runs portable only when asked, whether or not its folder is writable: an install into
// ~/.local or /usr/local has a writable bin/ and still takes its skins from share/ and keeps the
// user's things in the XDG folders.
TEST(AppFoldersTest, PortableOnlyWhenAsked) {
    testsupport::TempDir temp;
    ::setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
    struct Case {
        const char* name;
        const char* marker;  // a file put beside the executable, or none
        bool readOnly;
        bool portable;
    } cases[] = {
        {"writable bin", nullptr, false, false},
        {"read-only bin", nullptr, true, false},
        {"portable file", "portable", false, true},
        {"settings file", "quillatone.ini", false, true},
        {"portable file, read-only bin", "portable", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto prefix = temp / c.name;
        std::filesystem::create_directories(prefix / "bin");
        if (c.marker) std::ofstream(prefix / "bin" / c.marker) << "";
        if (c.readOnly) ::chmod((prefix / "bin").c_str(), 0555);
        auto f = AppFolders::forExecutable(prefix / "bin" / "quillatone");
        ::chmod((prefix / "bin").c_str(), 0755);
        auto bin = (prefix / "bin").string() + "/";
        EXPECT_EQ(f.appFolder, bin);
        if (c.portable) {
            EXPECT_EQ(f.skinsFolder, bin + "skins/");
            EXPECT_EQ(f.settingsFile, prefix / "bin" / "quillatone.ini");
            EXPECT_EQ(f.dataFolder, bin);
            EXPECT_EQ(f.defaultOutputFolder, bin + "output/");
        } else {
            EXPECT_EQ(f.skinsFolder, (prefix / "share/quillatone/skins").string() + "/");
            EXPECT_EQ(f.settingsFile, temp / "config/quillatone/quillatone.ini");
            EXPECT_EQ(f.dataFolder, (temp / "data/quillatone").string() + "/");
            EXPECT_EQ(f.defaultOutputFolder, (temp / "data/quillatone/output").string() + "/");
            EXPECT_TRUE(std::filesystem::is_directory(temp / "config/quillatone"));
        }
    }
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
