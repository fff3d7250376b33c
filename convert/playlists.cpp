#include "convert/playlists.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "convert/conversion.h"
#include "convert/output_file.h"
#include "core/path_text.h"
#include "list/audio_list.h"
#include "settings/converter_settings.h"
#include "tags/collect_tags.h"

namespace {

const char kFileListSection[] = "Quillatone 文件列表";

// A line break inside a value would end its INI line early.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

// The playlist's file name, kept inside the output folder.
std::string playlistFileName(const ConverterSettings& settings, const char* extension) {
    std::string name = settings.playlistName;
    for (char& c : name)
        if (c == '/') c = '_';
    if (name.empty() || name == "." || name == "..") name = "输出";
    return name + extension;
}

// A name beside the target, so that the rename into place stays on one file system.
std::filesystem::path temporaryBeside(const std::filesystem::path& target) {
    return target.parent_path() /
           (".quillatone-" + target.filename().string() + "-" + std::to_string(getpid()) + ".tmp");
}

// Writes the whole text to a temporary file and renames it over the target: a link or an
// older file at the name is replaced, never written through, two batches at once each leave a
// whole file, and a failed write leaves the old file (or none) and no temporary one.
bool replaceWithText(const std::string& path, const std::string& text, Host& host) {
    const std::filesystem::path temporary = temporaryBeside(std::filesystem::path(path));
    std::error_code error;
    std::filesystem::remove(temporary, error);
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        const int cause = errno;
        std::filesystem::remove(temporary, error);
        reportOutputError(path, OutputStep::Write, cause, host);
        return false;
    }
    std::filesystem::rename(temporary, std::filesystem::path(path), error);
    if (!error) return true;
    const int cause = error.value();
    std::filesystem::remove(temporary, error);
    reportOutputError(path, OutputStep::Write, cause, host);
    return false;
}

// An INI section written whole, keys in the given order.
std::string iniSection(const std::string& section,
                       const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string text = "[" + section + "]\n";
    for (const auto& [key, value] : keys) text += key + "=" + oneLine(value) + "\n";
    return text;
}

std::string folderWithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

bool writePls(const std::string& path, const std::vector<std::string>& entries, Host& host) {
    std::vector<std::pair<std::string, std::string>> keys;
    keys.reserve(entries.size() + 1);
    for (std::size_t i = 0; i < entries.size(); ++i)
        keys.emplace_back("File" + std::to_string(i + 1), entries[i]);
    keys.emplace_back("NumberOfEntries", std::to_string(entries.size()));
    return replaceWithText(path, iniSection("playlist", keys), host);
}

bool writeM3u(const std::string& path, const std::vector<std::string>& entries, Host& host) {
    std::string text = "#EXTM3U\r\n";
    for (const auto& entry : entries) text += oneLine(entry) + "\r\n";
    return replaceWithText(path, text, host);
}

bool writePlaylists(const ConverterSettings& settings, const BatchState& batch, Host& host) {
    const std::string folder = folderWithSeparator(settings.outputFolder);
    bool written = true;
    if (settings.usePls)
        written &=
            writePls(folder + playlistFileName(settings, ".pls"), batch.finishedOutputs, host);
    if (settings.useM3u)
        written &=
            writeM3u(folder + playlistFileName(settings, ".m3u"), batch.finishedOutputs, host);
    return written;
}

std::string fileListValue(const TagSet& tags) {
    const std::string artist = tags.artist.empty() ? std::string() : "(" + tags.artist + ")";
    const std::string title = tags.title.empty() ? pathtext::stem(tags.nameText) : tags.title;
    return oneLine(title + artist + " " + tags.timeText);
}

bool writeFileList(const AudioList& list, const std::string& path, Host& host) {
    if (list.empty()) return true;
    std::vector<std::pair<std::string, std::string>> keys;
    SourceTags source;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const AudioListRow& row = list[i];
        TagSet tags;
        if (row.isCueTrack()) {
            // A track is no file of its own: its caption is the track's title.
            tags.title = row.fileName;
            tags.timeText = row.lengthText;
        } else {
            collectTags(source.sources(host), row.fullPath());
            tags = source.tagSet;
        }
        keys.emplace_back(std::to_string(i), fileListValue(tags));
    }
    if (!replaceWithText(path, iniSection(kFileListSection, keys), host)) return false;
    host.openExternal(path);
    return true;
}
