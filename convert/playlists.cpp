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
#include "settings/profile.h"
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

// Renames the finished temporary file over the target; on failure it goes and the error is
// reported naming the target.
bool moveIntoPlace(const std::filesystem::path& temporary, const std::string& target, Host& host) {
    std::error_code error;
    std::filesystem::rename(temporary, std::filesystem::path(target), error);
    if (!error) return true;
    const int cause = error.value();
    std::filesystem::remove(temporary, error);
    reportOutputError(target, "写入", cause, host);
    return false;
}

std::string folderWithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

bool writePls(const std::string& path, const std::vector<std::string>& entries, Host& host) {
    try {
        Profile pls{std::filesystem::path(path)};
        int n = 0;
        for (const auto& entry : entries) {
            n += 1;
            pls.writeString("playlist", "File" + std::to_string(n), oneLine(entry));
        }
        pls.writeInteger("playlist", "NumberOfEntries", n);
    } catch (const ProfileWriteError&) {
        reportOutputError(path, "写入", errno, host);
        return false;
    }
    return true;
}

bool writeM3u(const std::string& path, const std::vector<std::string>& entries, Host& host) {
    std::string text = "#EXTM3U\r\n";
    for (const auto& entry : entries) text += oneLine(entry) + "\r\n";
    const std::filesystem::path temporary = temporaryBeside(std::filesystem::path(path));
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        const int cause = errno;
        std::error_code error;
        std::filesystem::remove(temporary, error);
        reportOutputError(path, "写入", cause, host);
        return false;
    }
    return moveIntoPlace(temporary, path, host);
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
    const std::filesystem::path temporary = temporaryBeside(std::filesystem::path(path));
    std::error_code error;
    std::filesystem::remove(temporary, error);
    try {
        Profile fileList(temporary);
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
            fileList.writeString(kFileListSection, std::to_string(i), fileListValue(tags));
        }
    } catch (const ProfileWriteError&) {
        const int cause = errno;
        std::filesystem::remove(temporary, error);
        reportOutputError(path, "写入", cause, host);
        return false;
    }
    if (!moveIntoPlace(temporary, path, host)) return false;
    host.openExternal(path);
    return true;
}
