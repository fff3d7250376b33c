#pragma once

#include <string>

// The versions of the libraries found at run time, one "name version" per line.
std::string libraryVersions();
