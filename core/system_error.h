#pragma once

// System errors in the program's language: the common ones have a Chinese text, any other
// keeps the system's own text, so a message never ends in "No such file or directory".

#include <string>
#include <system_error>

// The text of an errno value.
std::string systemErrorText(int error);
// The same for an error code of the standard library (std::filesystem and the like).
std::string systemErrorText(const std::error_code& error);
