#pragma once

// A look at an ASF header before its attributes are read or rewritten: headers whose objects and
// attribute records do not add up exactly, inside the header's own size, are refused.

#include <filesystem>

// False when the file starts with an ASF header whose objects or attribute records overrun,
// underrun or leave the file; true otherwise (also for a file that is not ASF at all).
bool asfHeaderAddsUp(const std::filesystem::path& path);
