/*
 * Stores and restores window places through Profile sections. The load functions yield nothing
 * when any key is missing or not an integer, a size is not positive, or the place falls off every
 * screen. restoreMainWindowPlace applies the result, and the save functions write the normal
 * geometry and ignore write failures.
 */
#include "app/window_places.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "settings/profile.h"

namespace {

const char kMainSection[] = "mainwindow";
const char kPlayerSection[] = "playerwindow";

std::optional<int> readInt(const Profile& profile, const char* section, const char* key) {
    auto text = profile.value(section, key);
    if (!text) return std::nullopt;
    return parseProfileInteger(*text);
}

// True when some screen shows at least a corner of `rect` big enough to grab.
bool onSomeScreen(const QRect& rect) {
    for (QScreen* screen : QGuiApplication::screens()) {
        QRect shown = screen->availableGeometry().intersected(rect);
        // A window at x = -1000 that is 1020 wide, on a screen starting at 0, shows only 20 pixels
        // across, under the 40 needed, so it counts as off-screen.
        if (shown.width() >= 40 && shown.height() >= 20) return true;
    }
    return false;
}

}  // namespace

std::optional<MainWindowPlace> loadMainWindowPlace(const std::filesystem::path& settingsFile) {
    Profile profile(settingsFile);
    auto left = readInt(profile, kMainSection, "left");
    auto top = readInt(profile, kMainSection, "top");
    auto width = readInt(profile, kMainSection, "width");
    auto height = readInt(profile, kMainSection, "height");
    if (!left || !top || !width || !height || *width <= 0 || *height <= 0) return std::nullopt;
    MainWindowPlace place;
    place.geometry = QRect(*left, *top, *width, *height);
    place.maximized = profile.readBool(kMainSection, "maximized", false);
    // Checked on the normal geometry even when maximised, since that is where the window returns.
    if (!onSomeScreen(place.geometry)) return std::nullopt;
    return place;
}

std::optional<QPoint> loadPlayerPlace(const std::filesystem::path& settingsFile) {
    Profile profile(settingsFile);
    auto left = readInt(profile, kPlayerSection, "left");
    auto top = readInt(profile, kPlayerSection, "top");
    if (!left || !top) return std::nullopt;
    QPoint place(*left, *top);
    // Only the corner is stored, so a 100×40 rectangle from it is what must be visible.
    if (!onSomeScreen(QRect(place, QSize(100, 40)))) return std::nullopt;
    return place;
}

bool restoreMainWindowPlace(QWidget& window, const std::filesystem::path& settingsFile) {
    auto place = loadMainWindowPlace(settingsFile);
    if (!place) return false;
    // Grown to the window's minimum size, so a stored size below it is not applied.
    QSize size = place->geometry.size().expandedTo(window.minimumSize());
    window.setGeometry(QRect(place->geometry.topLeft(), size));
    // Maximised after setGeometry, so the stored rectangle stays the normal geometry to return to.
    if (place->maximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
    return true;
}

void saveMainWindowPlace(const QWidget& window, const std::filesystem::path& settingsFile) {
    // While maximised, normalGeometry is the rectangle from before maximising; when it is invalid,
    // the current geometry is saved.
    const QRect normal = window.normalGeometry().isValid() ? window.normalGeometry()
                                                           : window.geometry();
    try {
        Profile profile(settingsFile);
        profile.writeInteger(kMainSection, "left", normal.x());
        profile.writeInteger(kMainSection, "top", normal.y());
        profile.writeInteger(kMainSection, "width", normal.width());
        profile.writeInteger(kMainSection, "height", normal.height());
        profile.writeBool(kMainSection, "maximized", window.isMaximized());
    } catch (const ProfileWriteError&) {
    }
}

void savePlayerPlace(QPoint topLeft, const std::filesystem::path& settingsFile) {
    try {
        Profile profile(settingsFile);
        profile.writeInteger(kPlayerSection, "left", topLeft.x());
        profile.writeInteger(kPlayerSection, "top", topLeft.y());
    } catch (const ProfileWriteError&) {
    }
}
