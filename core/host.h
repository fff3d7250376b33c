#pragma once

// What the core needs from the front end it runs in (the desktop program, the CLI or a test):
// messages to the user, a turn of the message loop, progress, and the shell.

#include <filesystem>
#include <string>
#include <vector>

#include "core/messages.h"

enum class MessageKind { Error, Information };

struct ProgressState;  // core/progress_state.h: plain data handed down to the front end

class Host {
public:
    virtual ~Host() = default;

    // A modal message with one OK button, rendered in the front end's language.
    virtual void showMessage(MessageKind kind, const Message& message) = 0;
    // Lets the front end's message loop run once (no-op where there is none).
    virtual void pumpEvents() {}
    // Opens a folder, a file or a web address with the desktop's handler.
    virtual bool openExternal(const std::string& target) {
        (void)target;
        return false;
    }

    // The language the front end shows texts in, for the texts the core prepares for display
    // (the list's sizes, the details' summary).
    virtual Language language() const { return frontEndLanguage(); }

    // The main window's status panel.
    virtual void setStatusText(const Message& message) { (void)message; }
    // The conversion's progress: shown at the start of a batch with the caption and gauges to
    // begin from, given the new state after every block and counted row, and closed when the
    // batch is cancelled. The front end copies what it needs; the state is not kept by reference.
    virtual void showProgress(const ProgressState& progress) { (void)progress; }
    virtual void updateProgress(const ProgressState& progress) { (void)progress; }
    virtual void closeProgress() {}
};

// A host that keeps every message, for tests and silent use: the message itself and its
// Chinese text.
class RecordingHost : public Host {
public:
    struct Shown {
        MessageKind kind;
        Message message;
        std::string text;  // rendered in Chinese
    };
    void showMessage(MessageKind kind, const Message& message) override {
        messages.push_back({kind, message, renderMessage(message, Language::Chinese)});
    }
    std::vector<Shown> messages;
};
