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
enum class OutputStep { Create, Write, Restore };

// "无法<step>文件 path：reason" as an error message.
void reportOutputError(const std::string& path, OutputStep step, int error, Host& host);

// True when `kbps` lies in [low, high]; otherwise the error naming the format and the range is
// shown, before anything is created.
bool bitRateInRange(const char* format, int kbps, int low, int high, Host& host);
