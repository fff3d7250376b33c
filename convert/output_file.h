#pragma once

// Output files of the writers: creation and the messages for failures.

#include <cstdio>
#include <string>

class Host;

// Creates (or truncates) the output file for writing; on failure shows the error naming it.
std::FILE* createOutputFile(const std::string& path, Host& host);
// "无法<action>文件 path：reason" as an error message.
void reportOutputError(const std::string& path, const std::string& action, int error, Host& host);
