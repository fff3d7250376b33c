#include "convert/output_file.h"

#include <cerrno>
#include "core/host.h"
#include "core/system_error.h"

std::FILE* createOutputFile(const std::string& path, Host& host) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) reportOutputError(path, "创建", errno, host);
    return file;
}

void reportOutputError(const std::string& path, const std::string& action, int error, Host& host) {
    host.showMessage(MessageKind::Error,
                     "无法" + action + "文件 " + path + "：" + systemErrorText(error));
}
