/*
 * Works out where the application keeps its settings, skins, output and data, and runs the
 * workspace's ways of adding files. Every added path ends in addOneFile, which rejects a path the
 * list already holds and otherwise hands it to the replaceable probe. Dropped paths and folder
 * walks are first filtered by extension through isAcceptedDrop. The constructor wires the probe,
 * the CUE import and the WMA rate query to this workspace's objects.
 */
#include "session/workspace.h"

#include "core/path_text.h"
#include "core/system_error.h"
#include "core/text_codec.h"
#include "engine/wma_encoder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Appends the separator unless it is already there; an empty path becomes the separator alone,
// e.g. "" gives "/".
std::string folderText(const fs::path& folder) {
    auto text = folder.string();
    if (text.empty() || text.back() != fs::path::preferred_separator)
        text += fs::path::preferred_separator;
    return text;
}

fs::path xdgFolder(const char* variable, const char* fallbackUnderHome) {
    // Only an absolute value (one starting with '/') is taken; an unset, empty or relative value
    // falls back to HOME, or to /tmp when HOME is unset.
    if (const char* value = std::getenv(variable); value && *value == '/') return value;
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/tmp") / fallbackUnderHome;
}

bool present(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

}  // namespace

AppFolders AppFolders::portable(const fs::path& executable) {
    AppFolders f;
    auto folder = executable.parent_path();
    f.appFolder = folderText(folder);
    f.skinsFolder = folderText(folder / "skins");
    f.defaultOutputFolder = folderText(folder / "output");
    f.dataFolder = f.appFolder;
    f.settingsFile = fs::path(executable).replace_extension(".ini");
    return f;
}

AppFolders AppFolders::forExecutable(const fs::path& executable) {
    AppFolders f = portable(executable);
    // A "portable" marker or an existing settings file beside the executable keeps every folder
    // there; otherwise the XDG folders are created, with errors ignored.
    if (present(executable.parent_path() / "portable") || present(f.settingsFile)) return f;
    auto name = executable.stem().string();
    auto config = xdgFolder("XDG_CONFIG_HOME", ".config") / name;
    auto data = xdgFolder("XDG_DATA_HOME", ".local/share") / name;
    std::error_code ignored;
    fs::create_directories(config, ignored);
    fs::create_directories(data, ignored);
    // Skins come from the share folder under the executable folder's parent, e.g. /usr/bin/app
    // gives /usr/share/app/skins/.
    f.skinsFolder = folderText(executable.parent_path().parent_path() / "share" / name / "skins");
    f.defaultOutputFolder = folderText(data / "output");
    f.dataFolder = folderText(data);
    f.settingsFile = config / (name + ".ini");
    return f;
}

Workspace::Workspace(Host& h, AppFolders f) : host(h), folders(std::move(f)) {
    settings.outputFolder = folders.defaultOutputFolder;
    // The probe gets the workspace as an argument, so a probe put here works on whichever
    // workspace calls it.
    probe = [](Workspace& ws, const std::string& path) {
        probeFile(path, ws.audioList, ws.host, ws.readers, ws.cueImport);
    };
    cueImport = [this](const std::string& path) {
        importCue(path, cueTracks, audioList, this->host, readers);
    };
    wmaRates = [](int rate, int channels, bool vbr) {
        return engine::wmaEncodeGetRates(static_cast<std::uint32_t>(rate),
                                         static_cast<std::uint32_t>(channels),
                                         vbr ? engine::kWmaEncodeVbr : 0);
    };
}

bool Workspace::loadSettings() {
    bool ok =
        ::loadSettings(settings, folders.settingsFile, folders.defaultOutputFolder, host, wmaRates);
    // 8-bit texts in tags and sheets are read with the code page the settings name.
    textcodec::setLegacyCodePage(settings.legacyCodePage);
    return ok;
}

bool Workspace::saveSettings() {
    return ::saveSettings(settings, folders.settingsFile, host);
}

void Workspace::addOneFile(const std::string& path) {
    // isNewPath is the duplicate test; when probe is empty the new path is passed over without a
    // message.
    if (!audioList.isNewPath(path)) {
        host.showMessage(MessageKind::Error, Message(MessageId::AlreadyAdded, {{"file", path}}));
        return;
    }
    if (probe) probe(*this, path);
}

void Workspace::addFiles(const std::vector<std::string>& paths) {
    for (const auto& path : paths) addOneFile(path);
}

bool Workspace::isAcceptedDrop(const std::string& path) {
    std::string type = pathtext::typeText(path);
    return type == kCueTypeText || findFormat(type) != nullptr;
}

void Workspace::dropFiles(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        std::error_code ec;
        if (fs::is_directory(path, ec))
            addFolder(path);
        else if (isAcceptedDrop(path))
            addOneFile(path);
    }
}

void Workspace::addFolder(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    // A folder that cannot be opened is reported with its reason and adds nothing; an error met
    // later in the walk stops it and keeps what was found so far.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        host.showMessage(MessageKind::Error,
                         Message(MessageId::CannotOpenFolderBecause, {{"folder", folder}})
                             .part("reason", systemErrorMessage(ec)));
        return;
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code typeError;
        const std::string path = it->path().string();
        // A file whose type cannot be read counts as not regular and is skipped.
        if (it->is_regular_file(typeError) && isAcceptedDrop(path)) found.push_back(path);
    }
    // Name order: a folder's files and subfolders by name, each subfolder's content in its place.
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        // Bytes compare as unsigned values, so non-ASCII bytes sort after every ASCII one.
        return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                // The separator sorts first, so "a/b" comes before "a b".
                auto key = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
                return key(x) < key(y);
            });
    });
    for (const auto& path : found)
        if (audioList.isNewPath(path)) addOneFile(path);
}
