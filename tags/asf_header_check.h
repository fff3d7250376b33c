#pragma once

// A look at an ASF header before TagLib parses it. TagLib believes the record counts and object
// sizes it finds: a few kB of hostile header can keep it busy for seconds or minutes, re-reading
// the file in 24-byte steps. Headers whose objects and attribute records do not add up exactly
// are refused instead.

#include <filesystem>

// False when the file starts with an ASF header whose objects or attribute records overrun,
// underrun or leave the file; true otherwise (also for a file that is not ASF at all).
bool asfHeaderAddsUp(const std::filesystem::path& path);
