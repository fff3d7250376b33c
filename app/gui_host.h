#pragma once

// The desktop program's host: messages as dialog boxes, a turn of the event loop, the shell.

#include "core/host.h"

class QLabel;
class QWidget;
class DesktopProgress;
class Tfrmenc;

class GuiHost : public Host {
public:
    explicit GuiHost(QWidget* owner = nullptr) : owner_(owner) {}

    void showMessage(MessageKind kind, const Message& message) override;
    void pumpEvents() override;
    bool openExternal(const std::string& target) override;
    void setStatusText(const Message& message) override;
    void showProgress(const ProgressState& progress) override;
    void updateProgress(const ProgressState& progress) override;
    void closeProgress() override;

    // Where the status text and the conversion's progress go. While a batch runs, its messages
    // go to the progress window's details; after it, the window owns every message box, so
    // that none opens behind it.
    void setStatusLabel(QLabel* label) { statusLabel_ = label; }
    void setProgressWindow(Tfrmenc* window) { progressWindow_ = window; }
    // The task bar's gauge and the notification at the batch's end, where the desktop has them.
    void setDesktopProgress(DesktopProgress* desktop) { desktopProgress_ = desktop; }

    // The window that owns a message box shown now.
    QWidget* messageOwner() const;

private:
    QWidget* owner_;
    QLabel* statusLabel_ = nullptr;
    Tfrmenc* progressWindow_ = nullptr;
    DesktopProgress* desktopProgress_ = nullptr;
};

// The player's host: its messages belong to the player while it shows (it stays on top, so a
// box owned by another window would open behind it); everything else goes to the main host.
class PlayerHost : public Host {
public:
    explicit PlayerHost(GuiHost& main) : main_(main) {}
    void setPlayer(QWidget* player) { player_ = player; }

    void showMessage(MessageKind kind, const Message& message) override;
    void pumpEvents() override { main_.pumpEvents(); }
    bool openExternal(const std::string& target) override { return main_.openExternal(target); }
    void setStatusText(const Message& message) override { main_.setStatusText(message); }

private:
    GuiHost& main_;
    QWidget* player_ = nullptr;
};
