#pragma once

// A batch's progress on the desktop, beside the progress window: the gauge on the program's
// task bar or dock entry (the Unity launcher entry signal, which KDE's task manager and the
// docks follow too) and a notification when the batch ends. Both go over the session's D-Bus
// and are silently left out where there is no bus or nobody listens.

#include <QDBusConnection>
#include <QString>

#include "quillatone_version.h"

struct ProgressState;

class DesktopProgress {
public:
    // `desktopId`: the desktop entry's name without ".desktop".
    explicit DesktopProgress(QDBusConnection bus = QDBusConnection::sessionBus(),
                             QString desktopId = QStringLiteral(QUILLATONE_APP_ID));

    // The batch starts, moves on, or is cancelled (no notification then).
    void show(const ProgressState& progress);
    void update(const ProgressState& progress);
    void close();

    // The notification's texts for a batch of `rows` rows of which `failed` failed.
    static QString summaryText();
    static QString bodyText(int rows, int failed);

private:
    void sendGauge(double fraction, bool visible);
    void notifyEnd(const ProgressState& progress);

    QDBusConnection bus_;
    QString desktopId_;
    bool running_ = false;
    int lastPercent_ = -1;
};
