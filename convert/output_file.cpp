/*
 * Shared by the writers: creating the output file, turning a failed step into one error message
 * with the system's reason, and checking a bit rate against its bounds.
 */
#include "convert/output_file.h"

#include <cerrno>

#include "convert/row_writer.h"
#include "core/host.h"
#include "core/system_error.h"

std::FILE* createOutputFile(const WriterContext& context) {
    // "wb" truncates an existing file.
    std::FILE* file = std::fopen(context.outputPath.c_str(), "wb");
    if (!file) reportOutputError(context.displayPath, OutputStep::Create, errno, context.host);
    return file;
}

void reportOutputError(const std::string& path, OutputStep step, int error, Host& host) {
    // Any step other than Create or Write is reported as a failed restore.
    const MessageId id = step == OutputStep::Create  ? MessageId::CannotCreateFile
                         : step == OutputStep::Write ? MessageId::CannotWriteFile
                                                     : MessageId::CannotRestoreFile;
    host.showMessage(MessageKind::Error,
                     Message(id, {{"file", path}}).part("reason", systemErrorMessage(error)));
}

bool bitRateInRange(const char* format, int kbps, int low, int high, Host& host) {
    // Both ends are inclusive: with 6 and 510, both 6 and 510 pass.
    if (kbps >= low && kbps <= high) return true;
    host.showMessage(MessageKind::Error,
                     Message(MessageId::BadBitRate, {{"format", format},
                                                     {"kbps", std::to_string(kbps)},
                                                     {"low", std::to_string(low)},
                                                     {"high", std::to_string(high)}}));
    return false;
}
