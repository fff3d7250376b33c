/*
 * Checks the player's MPRIS service end to end over a private D-Bus session bus started for the
 * test. The bus helper runs its own dbus-daemon and opens named connections to it. The service
 * registers on one connection, and the test acts as a desktop client on the other: it calls player
 * methods, reads and sets properties and listens for PropertiesChanged. The service lives in an
 * inner scope so the test can check that destroying it removes the bus name.
 */
#include "player/mpris_dbus.h"

#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "player_windows_fixture.h"

namespace {

using namespace playertest;

// A private session bus for the test, gone with it.
class PrivateBus {
public:
    // The daemon prints its address on standard output. If nothing arrives within ten seconds, the
    // address stays empty and later connections fail, which the test catches through isConnected.
    PrivateBus() {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (daemon_.waitForReadyRead(10000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    // Named connections are dropped before the daemon is killed, and waitForFinished waits until
    // the process has ended.
    ~PrivateBus() {
        for (const auto& name : names_) QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished();
    }
    // Each name is remembered so the destructor can disconnect it.
    QDBusConnection connect(const QString& name) {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

// What PropertiesChanged told, key by key.
class ChangeLog : public QObject {
    Q_OBJECT
public:
    QVariantMap last;
    int signals_ = 0;
public slots:
    // Only the MPRIS player interface counts. Each signal bumps the count and merges its changed
    // values into last, keeping earlier keys this signal did not carry.
    void changed(const QString& interface, const QVariantMap& values, const QStringList&) {
        if (interface != "org.mpris.MediaPlayer2.Player") return;
        ++signals_;
        for (auto it = values.begin(); it != values.end(); ++it) last[it.key()] = it.value();
    }
};

// Members are initialized in declaration order, so the bus and its address exist before server and
// client connect.
class MprisTest : public PlayerWindowTest {
protected:
    PrivateBus bus;
    QDBusConnection server = bus.connect("mpris-server");
    QDBusConnection client = bus.connect("mpris-client");

    QVariant get(const QString& service, const char* property) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "Get");
        call << QString("org.mpris.MediaPlayer2.Player") << QString(property);
        // BlockWithGui keeps processing events while it waits, which the service in this same
        // process needs in order to answer.
        QDBusMessage reply = client.call(call, QDBus::BlockWithGui);
        // An error reply or a reply without arguments gives an invalid variant. Otherwise the
        // property arrives wrapped in a D-Bus variant, which is unwrapped here.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        return reply.arguments().front().value<QDBusVariant>().variant();
    }
    void invoke(const QString& service, const char* method, const QVariantList& args = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player", method);
        call.setArguments(args);
        QDBusMessage reply = client.call(call, QDBus::BlockWithGui);
        // Method calls must get a normal reply. An error reply fails the test and names the
        // method.
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method;
    }
};

// The desktop's media keys and applets reach the player through the bus, and hear back.
TEST_F(MprisTest, DrivesThePlayerAndTellsWhatPlays) {
    ASSERT_TRUE(server.isConnected());
    std::filesystem::copy_file(testsupport::fixture("sine_44100_stereo_tagged.mp3"), dir / "t.mp3");
    std::filesystem::copy_file(testsupport::fixture("sine_44100_stereo_picture.flac"),
                               dir / "p.flac");
    list.append(testsupport::fileRow(dir / "t.mp3"));
    list.append(testsupport::fileRow(dir / "p.flac"));
    QString name;
    {
        MprisService mpris(player, playback);
        ASSERT_TRUE(mpris.start(server));
        name = mpris.serviceName();
        EXPECT_EQ(name, "org.mpris.MediaPlayer2.quillatone");
        // The player's state-shown hook makes the service refresh, which sends PropertiesChanged
        // to the client.
        player.stateShown = [&] { mpris.refresh(); };
        ChangeLog log;
        ASSERT_TRUE(client.connect(name, "/org/mpris/MediaPlayer2",
                                   "org.freedesktop.DBus.Properties", "PropertiesChanged", &log,
                                   SLOT(changed(QString, QVariantMap, QStringList))));
        EXPECT_EQ(get(name, "PlaybackStatus").toString(), "Stopped");

        select(0);
        invoke(name, "Play");
        EXPECT_TRUE(playback.isPlaying());
        EXPECT_EQ(get(name, "PlaybackStatus").toString(), "Playing");
        QVariantMap meta = qdbus_cast<QVariantMap>(get(name, "Metadata"));
        EXPECT_EQ(meta["xesam:title"].toString(), "t.mp3");
        EXPECT_EQ(meta["xesam:artist"].toStringList(), QStringList{"Artist"});
        // mpris:length is in microseconds, so dividing by a million gives the track's roughly 3
        // seconds.
        EXPECT_NEAR(meta["mpris:length"].toLongLong() / 1e6, 3.0, 0.1);
        // The signal arrives asynchronously, so the test waits for it rather than checking at
        // once.
        ASSERT_TRUE(waitFor([&] { return log.last["PlaybackStatus"] == "Playing"; }, 5000));

        invoke(name, "Pause");
        EXPECT_EQ(text("StateText"), "U");
        invoke(name, "PlayPause");
        EXPECT_EQ(text("StateText"), "P");
        invoke(name, "Next");
        EXPECT_EQ(playback.currentRow, 1u);
        meta = qdbus_cast<QVariantMap>(get(name, "Metadata"));
        EXPECT_EQ(meta["xesam:title"].toString(), "p.flac");
        // artUrl is a file URL, and the cover file it points to must exist and be non-empty.
        QString cover = QUrl(meta["mpris:artUrl"].toString()).toLocalFile();
        EXPECT_TRUE(QFileInfo(cover).size() > 0) << cover.toStdString();
        ASSERT_TRUE(waitFor(
            [&] { return qdbus_cast<QVariantMap>(log.last["Metadata"])["xesam:title"] == "p.flac"; },
            5000));

        QDBusMessage set = QDBusMessage::createMethodCall(
            name, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "Set");
        set << QString("org.mpris.MediaPlayer2.Player") << QString("Volume")
            << QVariant::fromValue(QDBusVariant(0.8));
        // A volume of 0.8 set over the bus shows as 80 on the volume slider.
        client.call(set, QDBus::BlockWithGui);
        EXPECT_EQ(control<QAbstractSlider>(&player, "VolTrack")->value(), 80);

        playback.pausePlayback();
        std::int64_t before = playback.positionMs();
        // Seek offsets are in microseconds, so 1500000 moves the position on by 1500 ms. The track
        // is paused first so the position does not drift during the check.
        invoke(name, "Seek", {QVariant::fromValue(qlonglong(1500000))});
        EXPECT_EQ(playback.positionMs(), before + 1500);
        invoke(name, "Stop");
        EXPECT_EQ(text("StateText"), "S");
        EXPECT_EQ(get(name, "PlaybackStatus").toString(), "Stopped");
        // The hook is cleared before the service leaves scope, so it cannot call a destroyed
        // object.
        player.stateShown = nullptr;
    }
    // Present only while the program runs.
    EXPECT_FALSE(client.interface()->isServiceRegistered(name).value());
}

}  // namespace

#include "mpris_dbus_test.moc"
