#include "convert/output_file.h"

#include <cerrno>
#include <cstring>

#include "convert/row_writer.h"
#include "core/host.h"

std::FILE* createOutputFile(const WriterContext& context) {
    std::FILE* file = std::fopen(context.outputPath.c_str(), "wb");
    if (!file) reportOutputError(context.displayPath, "创建", errno, context.host);
    return file;
}

void reportOutputError(const std::string& path, const std::string& action, int error, Host& host) {
    host.showMessage(MessageKind::Error,
                     "无法" + action + "文件 " + path + "：" + std::strerror(error));
}
