#include "session/workspace.h"

#include <gtest/gtest.h>

#include <fstream>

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

}  // namespace
