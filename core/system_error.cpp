#include "core/system_error.h"

#include <cerrno>
#include <cstring>

namespace {

struct ErrorText {
    int error;
    const char* text;
};

const ErrorText kTexts[] = {
    {ENOENT, "文件或文件夹不存在"}, {EACCES, "没有访问权限"},
    {EPERM, "没有访问权限"},        {ENOSPC, "磁盘已满"},
    {EDQUOT, "磁盘已满"},           {EROFS, "文件系统是只读的"},
    {EISDIR, "这是一个文件夹"},     {ENOTDIR, "路径中有一部分不是文件夹"},
    {ENAMETOOLONG, "文件名太长"},   {EEXIST, "已有同名的文件"},
    {EFBIG, "文件超过了允许的大小"},
};

}  // namespace

std::string systemErrorText(int error) {
    for (const auto& entry : kTexts)
        if (entry.error == error) return entry.text;
    return std::strerror(error);
}

std::string systemErrorText(const std::error_code& error) {
    if (error.category() == std::generic_category() || error.category() == std::system_category())
        return systemErrorText(error.value());
    return error.message();
}
