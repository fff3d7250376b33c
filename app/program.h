#pragma once

// The program's entry and its six long-lived windows.

#include <memory>

#include "app/main_window.h"
#include "core/messages.h"

class Tfrmoption;
class Tfrmprop;
class Tfrmenc;
class Playback;
class PlayerHost;
class Tfrmplayer;
class Tfrmeq;
class FileHandoff;
class MprisService;

// The windows, created in this order and destroyed in the reverse.
struct ProgramWindows {
    std::unique_ptr<Tfrmmain> frmmain;
    std::unique_ptr<Tfrmoption> frmoption;
    std::unique_ptr<Tfrmprop> frmprop;
    std::unique_ptr<Tfrmenc> frmenc;
    std::unique_ptr<PlayerHost> playerHost;  // the player's messages, above the player
    std::unique_ptr<Playback> playback;      // what the player and the equalizer play through
    std::unique_ptr<Tfrmplayer> frmplayer;
    std::unique_ptr<Tfrmeq> frmeq;
    std::unique_ptr<MprisService> mpris;  // the player on the session bus, when there is one

    ProgramWindows();
    ~ProgramWindows();
    ProgramWindows(ProgramWindows&&) noexcept;
};

// Creates the six windows; when the main window's start-up checks fail, only the main window
// exists in the result (and is not to be shown).
ProgramWindows createWindows(StartupChecks checks, const AppFolders& folders);

// Lets the progress window follow the main window's conversions.
void connectConversion(Tfrmmain& frmmain, Tfrmenc& frmenc);

// The player plays the main window's list and answers its play command; the equalizer docks
// below the player.
void connectPlayer(Tfrmmain& frmmain, Tfrmplayer& frmplayer, Tfrmeq& frmeq);

// Files handed over by later starts are added to the main window's list, which comes to the
// front.
void receiveHandedFiles(FileHandoff& handoff, Tfrmmain& frmmain);

// The main window and the player where they were when the program last ended; saved as it ends.
void restoreWindowPlaces(ProgramWindows& windows);
void saveWindowPlaces(const ProgramWindows& windows);

// Registers the program's pictures (they live in a static library, so they need it once).
void initProgramResources();

// Puts the windows made from now on, the catalog's texts they show and Qt's stock dialogs and
// buttons into `language`, replacing the translations of an earlier call; false when a
// translation file is missing (those texts stay in their source language).
bool installTranslations(Language language);

// The whole program: one instance, splash, windows, message loop. Returns the exit status.
int runQuillatone(int argc, char* argv[]);
