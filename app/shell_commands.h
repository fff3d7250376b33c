#pragma once

// The main window's commands outside the list, conversion and playback: help, the web and mail
// links, the about box, and the output folder.

class Tfrmmain;
struct LinkAddresses;

// The folder picker: the chosen folder becomes the output folder of the next conversion and
// shows in the status panel; nothing is stored (the options dialog's Apply does that).
void chooseOutputFolder(Tfrmmain& main);
// The output folder in the desktop's file manager; a folder that does not exist yet is told.
void openOutputFolder(Tfrmmain& main);

// Answers the help, link, about and output-folder commands of `main`. Without a support
// address the mail entry is disabled and says why.
void installShellCommands(Tfrmmain& main, const LinkAddresses& links);
