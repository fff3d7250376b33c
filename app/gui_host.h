#pragma once

// The desktop program's host: messages as dialog boxes, a turn of the event loop, the shell.

#include "core/host.h"

class QWidget;

class GuiHost : public Host {
public:
    explicit GuiHost(QWidget* owner = nullptr) : owner_(owner) {}

    void showMessage(MessageKind kind, const std::string& text) override;
    void pumpEvents() override;
    bool openExternal(const std::string& target) override;

    // Once the skin is loaded, messages use the skinned box.
    void setSkinLoaded(bool loaded) { skinLoaded_ = loaded; }
    bool skinLoaded() const { return skinLoaded_; }

private:
    QWidget* owner_;
    bool skinLoaded_ = false;
};
