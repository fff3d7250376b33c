/*
 * Gives the main-window tests a created window that runs on scripted start-up checks, answers
 * every dialog in-process, and can use a probe that turns any path into a plausible row.
 * FakeChecks hands out StartupChecks callbacks that log their names into calls and return the
 * configured flags, so tests can compare the exact order of engine calls. AnsweredDialogs installs
 * its answerers when it is constructed and resets them when it is destroyed. CreatedWindowTest
 * builds and creates the window. MainWindowTest then swaps the workspace probe for a recording one
 * and adds helpers for rows, selection and menu lookup.
 */
#pragma once

// A main window on fake start-up checks, with dialogs answered and a probe that lists any path.

#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/audio_list_view.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/status_panel.h"
#include "support/message_checks.h"
#include "support/test_support.h"

// The lambdas capture this, so the StartupChecks returned by checks() must not outlive the
// FakeChecks object that made them.
struct FakeChecks {
    // Every flag defaults to true, so a default FakeChecks passes every check and calls ends as
    // wma, version, init, start.
    bool wma = true, version = true, init = true;
    std::vector<std::string> calls;

    StartupChecks checks() {
        StartupChecks c;
        // The comma operator logs the name before yielding the flag, so calls keeps the order the
        // window asked in, even when a check fails.
        c.wmaSupport = [this] { return calls.push_back("wma"), wma; };
        c.engineVersionOk = [this] { return calls.push_back("version"), version; };
        c.engineInit = [this] { return calls.push_back("init"), init; };
        c.engineStart = [this] { calls.push_back("start"); };
        c.engineFree = [this] { calls.push_back("free"); };
        return c;
    }
};

// Answers every dialog and records what was asked.
struct AnsweredDialogs {
    std::vector<dialogs::Message> messages;
    std::vector<dialogs::OpenFiles> openRequests;
    std::vector<QString> opened;
    // Returned for every open-files request until a test replaces it; an empty list makes the
    // dialog add nothing.
    QStringList nextFiles;

    AnsweredDialogs() {
        auto& a = dialogs::answerers();
        a.message = [this](const dialogs::Message& m) { messages.push_back(m); };
        a.openFiles = [this](const dialogs::OpenFiles& r) {
            openRequests.push_back(r);
            return nextFiles;
        };
        // The folder dialog answers with an empty string unless a test installs its own answerer,
        // as the folder test does.
        a.folder = [](const QString&) { return QString(); };
        a.openExternal = [this](const QString& target) {
            opened.push_back(target);
            return true;
        };
    }
    // Resets every answerer to its default so that no lambda capturing this outlives the fixture.
    ~AnsweredDialogs() { dialogs::answerers() = {}; }
};

// A row as the probe would make it, for any path: enough for the list commands.
inline AudioListRow rowFor(const std::string& path, bool ticked = false) {
    // A type's image index is its position in this list, or 0 when the type is unknown; cue gets
    // 11, one past the last entry. For example, "/m/f0.MP3" gives fileName "f0.MP3", folder "/m/",
    // typeText "mp3" and imageIndex 1.
    static const std::vector<std::string> types = {"wav", "mp3",  "wma", "ogg", "ape", "mpc",
                                                   "spx", "flac", "aac", "ofr", "wv"};
    std::filesystem::path p(path);
    AudioListRow row;
    row.fileName = p.filename().string();
    row.folder = p.parent_path().string() + "/";
    row.typeText = p.extension().string().substr(1);
    for (auto& c : row.typeText) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    row.imageIndex = 0;
    for (std::size_t i = 0; i < types.size(); ++i)
        if (types[i] == row.typeText) row.imageIndex = static_cast<int>(i);
    if (row.typeText == "cue") row.imageIndex = 11;
    // Every row gets the same length and size texts, whatever the path.
    row.lengthText = "03:25";
    row.sizeText = "3.12MB";
    row.ticked = ticked;
    return row;
}

// A created main window with its dialogs answered; files go through the real probe.
class CreatedWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The portable layout puts the settings file and the default output folder inside the
        // test's temporary directory, beside the name "quillatone".
        window =
            std::make_unique<Tfrmmain>(fake.checks(), AppFolders::portable(temp / "quillatone"));
        // A fatal failure here only leaves SetUp, so derived fixtures must check HasFatalFailure
        // before they use window.
        ASSERT_TRUE(window->create());
    }

    // Members are destroyed in reverse order, so window goes first. Anything it calls while being
    // torn down still reaches live checks and answerers.
    testsupport::TempDir temp;
    FakeChecks fake;
    AnsweredDialogs answered;
    std::unique_ptr<Tfrmmain> window;
};

class MainWindowTest : public CreatedWindowTest {
protected:
    void SetUp() override {
        CreatedWindowTest::SetUp();
        // Stops here if the base SetUp failed, because window would then be unusable.
        if (HasFatalFailure()) return;
        // Paths that the window refuses before probing never reach probed. Each accepted path
        // becomes a rowFor row, so no file needs to exist.
        window->workspace().probe = [this](Workspace& ws, const std::string& path) {
            probed.push_back(path);
            ws.audioList.append(rowFor(path));
        };
    }

    AudioList& list() { return window->workspace().audioList; }
    QString numberText() const { return window->numberstatus()->text(); }

    // Names the rows /m/f0.mp3, /m/f1.mp3 and so on, with the given ticks. refreshList is needed
    // because direct list edits are not seen by the model or the counter until it runs.
    void addRows(std::initializer_list<bool> ticks) {
        int i = 0;
        for (bool ticked : ticks)
            list().append(rowFor("/m/f" + std::to_string(i++) + ".mp3", ticked));
        window->refreshList();
    }

    void selectRows(std::initializer_list<int> rows) {
        auto* selection = window->audiolist()->selectionModel();
        // Clears the selection first, so only the rows given end up selected; each row is selected
        // whole through its column-0 index.
        selection->clearSelection();
        for (int row : rows)
            selection->select(window->audioListModel()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // The action with this text in a menu of the menu bar.
    QAction* menuAction(const QString& menuTitle, const QString& text) {
        // Texts are compared exactly, including the & access-key marker.
        for (QAction* top : window->menuBar()->actions())
            if (top->text() == menuTitle)
                for (QAction* a : top->menu()->actions())
                    if (a->text() == text) return a;
        // On no match, this records a non-fatal failure and returns a parentless dummy action, so
        // that calling trigger() on the result does nothing.
        ADD_FAILURE() << "no menu entry " << text.toStdString();
        static QAction none;
        return &none;
    }

    // The paths handed to the recording probe, in call order.
    std::vector<std::string> probed;
};
