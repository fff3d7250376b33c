#pragma once

// The long-lived objects of a session: the audio list, the settings, where things live on disk,
// and (added by their features) the readers, tag objects and conversion state. The main window
// owns one, and so does the CLI.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "core/progress_state.h"
#include "core/host.h"
#include "list/audio_list.h"
#include "list/cue_import.h"
#include "list/media_probe.h"
#include "settings/converter_settings.h"
#include "tags/ape_tag.h"
#include "tags/collect_tags.h"
#include "tags/id3v1.h"
#include "tags/id3v2.h"
#include "tags/ogg_vorbis.h"
#include "tags/tag_apply.h"

// Folder texts end in the platform separator.
struct AppFolders {
    std::string appFolder;            // the executable's folder
    std::string skinsFolder;          // skin archives
    std::string defaultOutputFolder;  // the output folder before any setting names one
    std::string dataFolder;           // writable: temp/, eq/, the converted-file list
    std::filesystem::path settingsFile;

    // Beside the executable when asked (a "portable" file or the settings file there, as in the
    // build tree); otherwise the user's XDG folders, with skins from the install prefix, whether
    // or not the executable's folder is writable.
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
    BatchState batch;
    ProgressState progress;
    // One of each tag object, reused for every file.
    TID3v1 id3v1;
    TID3v2 id3v2;
    TAPEtag apeTag;
    TOggVorbis oggVorbis;
    // One of each stream-info reader, reused for every file.
    ReaderSet readers{oggVorbis};
    // The last imported CUE sheet (rows carry their own tracks).
    CueTrackTable cueTracks;
    // The details and tags of the file last collected; the properties dialog edits it.
    TagSet tagSet;
    WmaTagModule wmaTags;

    // What tag collection reads with and fills: collectTags(ws.tagSources(), path).
    TagSources tagSources() {
        return {tagSet, host, readers, id3v1, id3v2, apeTag, oggVorbis, wmaTags};
    }
    // What the properties dialog's Apply writes with: applyTagSet(ws.tagWriters(), path).
    TagWriters tagWriters() { return {tagSet, host, id3v1, id3v2, apeTag, oggVorbis, wmaTags}; }

    // Turns a new path into rows or reports it as invalid: the media probe with this
    // workspace's readers (tests put their own here).
    std::function<void(Workspace&, const std::string& path)> probe;
    // Hands a CUE sheet's path to the CUE import; empty: CUE sheets add nothing.
    CueImport cueImport;
    // What the WMA encoder offers (the engine's, unless a test puts its own here), for checking
    // the stored WMA values and the conversion's warning; empty: not checked.
    WmaRateQuery wmaRates;

    // What a conversion batch works on.
    ConversionContext conversion() {
        return {host, audioList, settings, batch, progress, readers, wmaRates};
    }

    bool loadSettings();
    bool saveSettings();

    // The duplicate test, then the probe or the message "你已添加了 " + path.
    void addOneFile(const std::string& path);
    void addFiles(const std::vector<std::string>& paths);
    // Only files whose extension is one the list takes; the rest are skipped silently. A
    // dropped folder adds as addFolder does.
    void dropFiles(const std::vector<std::string>& paths);
    // The files of a folder and its subfolders that the list takes, CUE sheets included, in
    // name order; files already listed are passed over quietly. Linked folders are not
    // entered (a link back up would never end).
    void addFolder(const std::string& folder);
    static bool isAcceptedDrop(const std::string& path);
};

// A batch over the workspace's list, and the progress window's cancel of it.
inline void runConversion(Workspace& workspace, OutputKind kind) {
    runConversion(workspace.conversion(), kind);
}
inline void cancelConversion(Workspace& workspace) {
    cancelConversion(workspace.conversion());
}
