#pragma once

// The long-lived objects of a session: the audio list, the settings, where things live on disk,
// and (added by their features) the readers, tag objects and conversion state. The main window
// owns one, and so does the CLI.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/host.h"
#include "list/audio_list.h"
#include "settings/converter_settings.h"

// Folder texts end in the platform separator.
struct AppFolders {
    std::string appFolder;            // the executable's folder
    std::string skinsFolder;          // skin archives
    std::string defaultOutputFolder;  // the output folder before any setting names one
    std::string dataFolder;           // writable: temp/, eq/, the converted-file list
    std::filesystem::path settingsFile;

    // Beside the executable when its folder is writable (a copy run from where it was built or
    // unpacked); otherwise the user's XDG folders, with skins from the install prefix.
    static AppFolders forExecutable(const std::filesystem::path& executable);
    // Everything beside the executable, as a portable copy has it.
    static AppFolders portable(const std::filesystem::path& executable);
};

class Workspace {
public:
    explicit Workspace(Host& host, AppFolders folders = {});

    Host& host;
    AppFolders folders;
    AudioList audioList;
    ConverterSettings settings;

    // Turns a new path into rows (or reports it as invalid). Empty until the probe is wired.
    std::function<void(Workspace&, const std::string& path)> probe;
    // What the WMA encoder offers, for checking the stored WMA values; empty: not checked.
    WmaRateQuery wmaRates;

    bool loadSettings();
    bool saveSettings();

    // The duplicate test, then the probe or the message "你已添加了 " + path.
    void addOneFile(const std::string& path);
    void addFiles(const std::vector<std::string>& paths);
    // Only files whose extension is one the list takes; the rest are skipped silently.
    void dropFiles(const std::vector<std::string>& paths);
    static bool isAcceptedDrop(const std::string& path);

    // "总共选中文件数:" followed by the ticked count.
    std::string tickedCountText() const;
};
