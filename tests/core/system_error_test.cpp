#include "core/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

TEST(SystemErrorTest, CommonErrorsReadInChinese) {
    const std::pair<int, const char*> cases[] = {
        {ENOENT, "文件或文件夹不存在"},
        {EACCES, "没有访问权限"},
        {ENOSPC, "磁盘已满"},
        {EROFS, "文件系统是只读的"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(systemErrorText(error), text) << error;
        EXPECT_EQ(systemErrorText(std::error_code(error, std::generic_category())), text);
    }
    // Anything else keeps the system's own text rather than nothing.
    EXPECT_EQ(systemErrorText(EPIPE), std::strerror(EPIPE));
}

TEST(SystemErrorTest, FileSystemErrorsFromTheLibrary) {
    std::error_code error;
    EXPECT_EQ(std::filesystem::file_size("/no/such/folder/file.wav", error),
              static_cast<std::uintmax_t>(-1));
    EXPECT_EQ(systemErrorText(error), "文件或文件夹不存在");
}

}  // namespace
