/*
 * Writes and reads whole files in binary mode, so CRLF line ends and leading bytes pass through
 * unchanged for exact comparison.
 */
#pragma once

// Whole settings files as text, byte for byte.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline void writeText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

inline std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
