/*
 * Mirrors a batch's progress on the desktop over D-Bus. show() starts a batch and resets the last
 * percent, so its first update always sends. update() forwards changes of whole percent to the
 * launcher gauge; once the state is complete, it hides the gauge and posts a notification. close()
 * hides the gauge without notifying. running_ makes update and close do nothing outside a batch,
 * so a finished batch notifies only once.
 */
#include "app/desktop_progress.h"

#include <QDBusMessage>
#include <QRegularExpression>
#include <QVariantMap>

#include "core/progress_state.h"

DesktopProgress::DesktopProgress(QDBusConnection bus, QString desktopId)
    : bus_(std::move(bus)), desktopId_(std::move(desktopId)) {}

void DesktopProgress::show(const ProgressState& progress) {
    running_ = true;
    // -1 never equals a computed percent, so even 0 percent is sent.
    lastPercent_ = -1;
    update(progress);
}

void DesktopProgress::update(const ProgressState& progress) {
    if (!running_) return;
    if (progress.complete()) {
        running_ = false;
        sendGauge(0, false);
        notifyEnd(progress);
        return;
    }
    // A signal per whole percent: the gauge cannot show more, and blocks come far faster.
    const int percent = progress.totalMaximum > 0
                            ? static_cast<int>(100LL * progress.totalValue / progress.totalMaximum)
                            : 0;
    // The percent is worked out in 64 bits, so 100 times the value cannot overflow: 250 of 1000
    // gives 25, sent as 0.25, and a zero maximum counts as 0.
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    sendGauge(percent / 100.0, true);
}

void DesktopProgress::close() {
    if (!running_) return;
    running_ = false;
    sendGauge(0, false);
}

QString DesktopProgress::summaryText() {
    return QString::fromUtf8(catalogText(MessageId::ConversionFinished, frontEndLanguage()).data());
}

QString DesktopProgress::bodyText(int rows, int failed) {
    const Language language = frontEndLanguage();
    std::string text = renderMessage(
        countedMessage(MessageId::NotifyFilesOne, MessageId::NotifyFilesMany, rows), language);
    if (failed > 0)
        text += renderMessage(Message(MessageId::NotifyFailed, {{"count", std::to_string(failed)}}),
                              language);
    return QString::fromStdString(text);
}

void DesktopProgress::sendGauge(double fraction, bool visible) {
    if (!bus_.isConnected()) return;
    // The listeners go by the entry's name in the first argument; the object path is ours.
    QString path = desktopId_;
    // Each character outside letters, digits and underscore becomes an underscore, as object path
    // elements require: "org.example-app" becomes "org_example_app".
    path.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/") + path,
                                   QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                   QStringLiteral("Update"));
    QVariantMap properties{{QStringLiteral("progress"), fraction},
                           {QStringLiteral("progress-visible"), visible}};
    signal << QStringLiteral("application://%1.desktop").arg(desktopId_) << properties;
    bus_.send(signal);
}

void DesktopProgress::notifyEnd(const ProgressState& progress) {
    if (!bus_.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints{{QStringLiteral("desktop-entry"), desktopId_}};
    // The row count is totalMaximum divided by 100, so a total of 300 reports 3 files. A
    // replaces-id of 0 asks for a new notification, and -1 leaves the expiry to the server.
    call << QStringLiteral("Quillatone") << 0u << QStringLiteral("quillatone") << summaryText()
         << bodyText(progress.totalMaximum / 100, progress.failedRows) << QStringList() << hints
         << -1;
    // No answer is awaited: without a notification service the call just goes nowhere.
    call.setAutoStartService(true);
    bus_.send(call);
}
