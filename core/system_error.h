#pragma once

// System errors in the program's language: every error the program can meet has a catalog
// text; any other keeps the system's own text, so a message never ends in "No such file or
// directory" in the middle of a Chinese sentence.

#include <string>
#include <system_error>

#include "core/messages.h"

// The message of an errno value.
Message systemErrorMessage(int error);
// The same for an error code of the standard library (std::filesystem and the like).
Message systemErrorMessage(const std::error_code& error);

// The catalog id of an errno value; false when the catalog has none.
bool systemErrorId(int error, MessageId& id);
