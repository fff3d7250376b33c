#pragma once

// Where the main window and the player were when the program last ended, kept in the settings
// file's own sections ([mainwindow]: left, top, width, height, maximized; [playerwindow]: left,
// top). A place that no screen shows any more is forgotten.

#include <QPoint>
#include <QRect>
#include <filesystem>
#include <optional>

class QWidget;

struct MainWindowPlace {
    QRect geometry;  // the normal (not maximised) geometry
    bool maximized = false;
};

std::optional<MainWindowPlace> loadMainWindowPlace(const std::filesystem::path& settingsFile);
std::optional<QPoint> loadPlayerPlace(const std::filesystem::path& settingsFile);

// Gives the window its stored place (before it is first shown); false when there is none.
bool restoreMainWindowPlace(QWidget& window, const std::filesystem::path& settingsFile);

// Writes the places; a file that cannot be written keeps its old places (nothing to tell the
// user about as the program ends).
void saveMainWindowPlace(const QWidget& window, const std::filesystem::path& settingsFile);
void savePlayerPlace(QPoint topLeft, const std::filesystem::path& settingsFile);
