/*
 * Drives DesktopProgress against a D-Bus session bus started only for the test, where a
 * DesktopSide object stands for the notification server and records the task bar's launcher
 * updates. runBatch plays a batch through show and update calls, and waitUntil lets the D-Bus
 * traffic arrive before the records are checked. Every bus test skips when no daemon can be
 * started; the others cover a bus without a server, a bus that cannot be reached, a cancelled
 * batch and the announcement texts in both languages.
 */
#include "app/desktop_progress.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QTest>
#include <QVariantMap>
#include <csignal>
#include <cstdio>
#include <string>

#include "core/progress_state.h"

namespace {

// A session bus of the test's own.
class PrivateBus {
public:
    PrivateBus() {
        // Both --print options write to standard output, the address on the first line and the pid
        // on the second; if popen or a read fails, the address or pid stays unset and running()
        // reports false.
        FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (!out) return;
        char line[512];
        if (std::fgets(line, sizeof line, out)) address_ = QString::fromUtf8(line).trimmed();
        if (std::fgets(line, sizeof line, out)) pid_ = std::atoi(line);
        ::pclose(out);
    }
    ~PrivateBus() {
        // The named connections are dropped before the daemon is stopped; "none" is dropped by its
        // own test.
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("program"));
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    bool running() const { return !address_.isEmpty() && pid_ > 0; }
    QDBusConnection connect(const QString& name) {
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QString address_;
    int pid_ = 0;
};

// What a desktop's notification server and task bar see.
class DesktopSide : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Each entry records the app name, summary and body joined by "|", one per Notify call.
    QStringList notifications;  // summary + "|" + body
    QList<QVariantMap> gauges;
    QString application;

public slots:
    // Returns the count so far, so notification ids run 1, 2, 3 as calls arrive.
    uint Notify(const QString& app, uint, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap&, int) {
        notifications << app + "|" + summary + "|" + body;
        return static_cast<uint>(notifications.size());
    }
    void launcherUpdate(const QString& app, const QVariantMap& properties) {
        application = app;
        gauges << properties;
    }
};

// qWait processes events every 20 ms, which lets the bus calls be delivered; it gives up after 30
// seconds and checks once more, so a late arrival still counts.
bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30000) QTest::qWait(20);
    return done();
}

void runBatch(DesktopProgress& desktop, int rows, int failed) {
    ProgressState state;
    state.startBatch(MessageId::ConvertingAudioFiles, rows);
    desktop.show(state);
    state.failedRows = failed;
    // The total runs from 0 to rows × 100 in steps of 25: for two rows, 0, 25 and so on up to 200,
    // nine values.
    for (int value = 0; value <= rows * 100; value += 25) {
        state.setTotal(value);
        desktop.update(state);
        desktop.update(state);  // the same whole percent is sent once
    }
}

TEST(DesktopProgressTest, TaskBarGaugeFollowsTheBatchAndItsEndIsAnnounced) {
    PrivateBus bus;
    if (!bus.running()) GTEST_SKIP() << "dbus-daemon is not installed";
    QDBusConnection service = bus.connect(QStringLiteral("service"));
    ASSERT_TRUE(service.isConnected());
    DesktopSide desktop;
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &desktop,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.connect(
        QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
        QStringLiteral("Update"), &desktop, SLOT(launcherUpdate(QString, QVariantMap))));

    DesktopProgress progress(bus.connect(QStringLiteral("program")));
    runBatch(progress, 2, 1);
    ASSERT_TRUE(waitUntil([&] { return desktop.notifications.size() == 1; }));
    EXPECT_EQ(desktop.notifications[0], "Quillatone|转换结束！|共 2 个文件，有 1 个文件转换失败");
    // Nine updates for the nine values: entry 4 is 100 of 200, half, and the last, at full, hides
    // the gauge that entry 7 still shows.
    ASSERT_TRUE(waitUntil([&] { return desktop.gauges.size() == 9; }));
    EXPECT_EQ(desktop.application, "application://" QUILLATONE_APP_ID ".desktop");
    EXPECT_DOUBLE_EQ(desktop.gauges[0]["progress"].toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(desktop.gauges[4]["progress"].toDouble(), 0.5);
    EXPECT_TRUE(desktop.gauges[7]["progress-visible"].toBool());
    EXPECT_FALSE(desktop.gauges[8]["progress-visible"].toBool());

    // A cancelled batch takes its gauge away and announces nothing.
    ProgressState state;
    state.startBatch(MessageId::ConvertingAudioFiles, 3);
    progress.show(state);
    progress.close();
    // After close() the update only takes the gauge away, which makes the two extra entries, 11 in
    // all.
    progress.update(state);
    ASSERT_TRUE(waitUntil([&] { return desktop.gauges.size() == 11; }));
    EXPECT_FALSE(desktop.gauges[10]["progress-visible"].toBool());
    // The pause gives a late notification or gauge time to arrive before the counts are checked.
    QTest::qWait(200);
    EXPECT_EQ(desktop.notifications.size(), 1);
    EXPECT_EQ(desktop.gauges.size(), 11);
}

TEST(DesktopProgressTest, NoServiceOrNoBusIsNoTrouble) {
    PrivateBus bus;
    if (!bus.running()) GTEST_SKIP() << "dbus-daemon is not installed";
    DesktopProgress withoutServer(bus.connect(QStringLiteral("program")));
    runBatch(withoutServer, 1, 0);
    // An address with no daemon behind it: the progress calls must still return without trouble.
    DesktopProgress withoutBus(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent"), QStringLiteral("none")));
    runBatch(withoutBus, 1, 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
    EXPECT_EQ(DesktopProgress::bodyText(5, 0), "共 5 个文件");
}

TEST(DesktopProgressTest, TheAnnouncementFollowsTheLanguage) {
    struct Row {
        Language language;
        int rows, failed;
        const char* summary;
        const char* body;
    } rows[] = {
        {Language::Chinese, 1, 0, "转换结束！", "共 1 个文件"},
        {Language::Chinese, 3, 2, "转换结束！", "共 3 个文件，有 2 个文件转换失败"},
        {Language::English, 1, 0, "Conversion finished", "1 file"},
        {Language::English, 3, 2, "Conversion finished", "3 files, 2 failed"},
    };
    for (const Row& row : rows) {
        setFrontEndLanguage(row.language);
        EXPECT_EQ(DesktopProgress::summaryText().toStdString(), row.summary);
        EXPECT_EQ(DesktopProgress::bodyText(row.rows, row.failed).toStdString(), row.body);
    }
    // The language is global to the program, so it is set back to Chinese, the language the other
    // tests expect.
    setFrontEndLanguage(Language::Chinese);
}

}  // namespace

#include "desktop_progress_test.moc"
