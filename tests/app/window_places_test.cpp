/*
 * Tests that window places saved into a settings INI come back on load and leave the file's other
 * lines as they were. They also check that stored places lying off the screen, or with a missing,
 * zero or non-numeric field, load as nothing. The last test builds the program's real windows
 * three times over one portable settings folder, with startup checks stubbed to succeed and
 * message dialogs silenced. It saves the windows' places at the end of each run and restores them
 * at the start of the next.
 */
#include "app/window_places.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <fstream>
#include <sstream>

#include "app/dialogs.h"
#include "app/program.h"
#include "player/player_window.h"
#include "settings/profile.h"
#include "support/test_support.h"

namespace {

// Reads the file raw, so the prefix check below sees the CRLF line ends byte for byte.
std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(WindowPlacesTest, PlacesComeBackAndLeaveTheRestOfTheFileAlone) {
    testsupport::TempDir temp;
    auto file = temp / "quillatone.ini";
    // A user section with CRLF line ends goes in before any place is saved, so the test can show
    // that the saves append after it rather than rewrite it.
    std::ofstream(file) << "[output]\r\noutputdir=/home/lin/out/\r\n";
    QWidget window;
    window.setGeometry(40, 30, 500, 320);
    saveMainWindowPlace(window, file);
    savePlayerPlace(QPoint(120, 90), file);

    auto place = loadMainWindowPlace(file);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->geometry, QRect(40, 30, 500, 320));
    EXPECT_FALSE(place->maximized);
    EXPECT_EQ(loadPlayerPlace(file), QPoint(120, 90));
    // The unrelated key must still read back through the profile after both saves.
    EXPECT_EQ(Profile(file).readString("output", "outputdir", ""), "/home/lin/out/");
    // The user's lines and line ends stay as they were.
    EXPECT_EQ(readAll(file).rfind("[output]\r\noutputdir=/home/lin/out/\r\n[mainwindow]\r\n", 0), 0u);
}

TEST(WindowPlacesTest, PlacesNoScreenShowsOrHalfWrittenAreForgotten) {
    testsupport::TempDir temp;
    auto file = temp / "quillatone.ini";
    // Taken before the loop; the closing assertion checks that a 300-pixel-wide window at left 10
    // can fit on this screen, without which the "inside" case would fail for the wrong reason.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        const char* text;
        bool kept;
    } cases[] = {
        {"missing file", nullptr, false},
        {"inside", "[mainwindow]\nleft=10\ntop=10\nwidth=300\nheight=200\n", true},
        {"far off to the right",
         "[mainwindow]\nleft=30000\ntop=10\nwidth=300\nheight=200\n[playerwindow]\nleft=30000\n"
         "top=10\n",
         false},
        {"no height", "[mainwindow]\nleft=10\ntop=10\nwidth=300\n", false},
        {"zero width", "[mainwindow]\nleft=10\ntop=10\nwidth=0\nheight=200\n", false},
        {"not a number", "[mainwindow]\nleft=ten\ntop=10\nwidth=300\nheight=200\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no file; a null text leaves it absent, and an absent file must
        // load as no place.
        std::filesystem::remove(file);
        if (c.text) std::ofstream(file) << c.text;
        EXPECT_EQ(loadMainWindowPlace(file).has_value(), c.kept);
        // No case keeps a player place: the far-off one lies off screen, and the others have no
        // playerwindow section.
        EXPECT_FALSE(loadPlayerPlace(file).has_value());
    }
    ASSERT_GT(screen.width(), 300);
}

// The program's windows come back where they were when it last ended, maximised or not.
TEST(WindowPlacesTest, ProgramWindowsReturnToTheirPlaces) {
    testsupport::TempDir temp;
    struct Checks {
        StartupChecks checks;
        Checks() {
            // Every startup check reports success and the engine hooks do nothing, so the windows
            // can be built without depending on the machine's audio engine.
            checks.wmaSupport = checks.engineVersionOk = checks.engineInit = [] { return true; };
            checks.engineStart = checks.engineFree = [] {};
        }
    } fake;
    // Message dialogs are answered without showing; the answerers are reset at the end so later
    // tests get no stub.
    dialogs::answerers().message = [](const dialogs::Message&) {};
    auto folders = AppFolders::portable(temp / "q");
    {
        ProgramWindows windows = createWindows(fake.checks, folders);
        ASSERT_TRUE(windows.frmplayer);
        restoreWindowPlaces(windows);  // nothing stored: the usual places
        windows.frmmain->setGeometry(60, 50, 620, 380);
        windows.frmmain->show();
        windows.frmplayer->show();
        windows.frmplayer->move(200, 150);
        windows.frmmain->close();
        // Saved after the main window is closed: the second run expects that window's geometry to
        // have been recorded even so.
        saveWindowPlaces(windows);
    }
    {
        ProgramWindows windows = createWindows(fake.checks, folders);
        restoreWindowPlaces(windows);
        windows.frmmain->show();
        EXPECT_EQ(windows.frmmain->geometry(), QRect(60, 50, 620, 380));
        windows.frmplayer->show();
        EXPECT_EQ(windows.frmplayer->pos(), QPoint(200, 150));
        // Maximised, and a player not shown this time keeps its place.
        windows.frmplayer->hide();
        windows.frmmain->showMaximized();
        saveWindowPlaces(windows);
    }
    {
        ProgramWindows windows = createWindows(fake.checks, folders);
        restoreWindowPlaces(windows);
        windows.frmmain->show();
        EXPECT_TRUE(windows.frmmain->isMaximized());
        // Leaving maximised must give back the normal geometry stored in the first run, which the
        // second run's maximised save did not overwrite.
        windows.frmmain->showNormal();
        EXPECT_EQ(windows.frmmain->geometry(), QRect(60, 50, 620, 380));
        // The player was hidden during the second run, yet its place from the first run is still
        // on file.
        EXPECT_EQ(loadPlayerPlace(folders.settingsFile), QPoint(200, 150));
    }
    dialogs::answerers() = {};
}

}  // namespace
