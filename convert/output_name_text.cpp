/*
 * Makes a text usable as a file-name part, asks the file system for its longest name, and shortens
 * a stem so that stem, suffix and extension fit within that many bytes.
 */
#include "convert/output_name_text.h"

#include <unistd.h>

std::string safeNameText(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // The unsigned compare lets UTF-8 bytes of 0x80 and above through unchanged.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/') c = '_';
    }
    if (out == "." || out == "..") out = "_";
    return out;
}

std::size_t nameMaxBytes(const std::string& folder) {
    long max = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 on error or when there is no limit, and then 255 is used.
    return max > 0 ? static_cast<std::size_t>(max) : 255;
}

std::string fitNameBytes(std::string_view stem, std::string_view suffix, std::string_view extension,
                         std::size_t maxBytes) {
    const std::size_t fixed = suffix.size() + extension.size();
    // For example, a limit of 255 with " (2)" and ".wav" leaves 247 bytes for the stem.
    std::size_t room = maxBytes > fixed ? maxBytes - fixed : 0;
    if (stem.size() > room) {
        // Back to the first byte of a character: continuation bytes are 10xxxxxx.
        while (room > 0 && (static_cast<unsigned char>(stem[room]) & 0xC0) == 0x80) --room;
        stem = stem.substr(0, room);
    }
    std::string name(stem);
    name += suffix;
    name += extension;
    return name;
}
