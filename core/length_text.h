#pragma once

// The length and size texts of the audio list, the properties and the playlists.

#include <cstdint>
#include <string>

#include "core/messages.h"

// "mm:ss" below one hour, "h:mm:ss" from one hour on; fractions of a second dropped.
std::string lengthText(double seconds);

// Bytes up to 1024, "kB" up to 1 MiB, then megabytes cut to four characters ("117.MB").
std::string sizeText(std::uint64_t bytes, Language language);
