#pragma once

// Output files of the writers: creation and the messages for failures, worded the same for
// every writer and naming the output by its final name.

#include <cstdio>
#include <string>

struct WriterContext;
class Host;

// Creates (or truncates) context.outputPath for writing; on failure shows the error naming the
// output.
std::FILE* createOutputFile(const WriterContext& context);
// "无法<action>文件 path：reason" as an error message.
void reportOutputError(const std::string& path, const std::string& action, int error, Host& host);
