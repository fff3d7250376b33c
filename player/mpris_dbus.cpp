/*
 * Publishes the player on a D-Bus connection as an MPRIS media player. MprisService holds the
 * logic; the two adaptors, created as its children, expose the root and Player interfaces and
 * forward each call and property to it. Commands act on the player window and then call its
 * showState(). refresh() builds the current property values, compares them with those last sent
 * and emits PropertiesChanged only for the difference. Metadata numbers tracks itself and writes
 * cover pictures to a temporary folder so they can be offered as file URLs.
 */
#include "player/mpris_dbus.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <QDBusMessage>
#include <QFile>
#include <QUrl>

#include "core/host.h"
#include "engine/cover_picture.h"
#include "player/playback.h"
#include "player/player_window.h"
#include "tags/collect_tags.h"

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

}  // namespace

MprisService::MprisService(Tfrmplayer& player, Playback& playback, QObject* parent)
    : QObject(parent), player_(player), playback_(playback), bus_(QStringLiteral("none")) {
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
}

MprisService::~MprisService() {
    // Nothing was registered when start() failed or never ran.
    if (serviceName_.isEmpty()) return;
    bus_.unregisterService(serviceName_);
    bus_.unregisterObject(kObjectPath);
}

bool MprisService::start(const QDBusConnection& bus) {
    bus_ = bus;
    // The object, with its adaptors, is registered before the name is taken.
    if (!bus_.isConnected() || !bus_.registerObject(kObjectPath, this)) return false;
    QString name = QStringLiteral("org.mpris.MediaPlayer2.quillatone");
    // Another copy holds the name (a test, or a second user session on the same bus).
    if (!bus_.registerService(name)) {
        // Falls back to a per-process name such as
        // "org.mpris.MediaPlayer2.quillatone.instance4242".
        name += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        if (!bus_.registerService(name)) return false;
    }
    serviceName_ = name;
    return true;
}

QString MprisService::playbackStatus() const {
    if (playback_.isPlaying()) return QStringLiteral("Playing");
    if (playback_.isPaused()) return QStringLiteral("Paused");
    return QStringLiteral("Stopped");
}

QString MprisService::loopStatus() const {
    return player_.control().repeat() ? QStringLiteral("Track") : QStringLiteral("None");
}

void MprisService::setLoopStatus(const QString& status) {
    // Only "Track" means repeat, so "None" and "Playlist" both turn it off; the toggle runs only
    // when the wanted state differs.
    if ((status == QLatin1String("Track")) != player_.control().repeat())
        command([](Tfrmplayer& p) { p.control().toggleRepeat(); });
}

bool MprisService::shuffle() const {
    return player_.control().shuffle();
}

void MprisService::setShuffle(bool on) {
    if (on != player_.control().shuffle())
        command([](Tfrmplayer& p) { p.control().toggleShuffle(); });
}

double MprisService::volume() const {
    return playback_.volume() / 100.0;
}

void MprisService::setVolume(double volume) {
    // Maps 0.0–1.0 onto the 0–100 slider, clamping out-of-range requests: 0.555 gives 56, and 1.3
    // gives 100.
    player_.setVolumeSlider(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
    refresh();
}

qlonglong MprisService::position() const {
    // MPRIS positions are in microseconds; 2,500 ms becomes 2,500,000.
    return static_cast<qlonglong>(playback_.positionMs()) * 1000;
}

void MprisService::command(void (*action)(Tfrmplayer&)) {
    // A plain function pointer, so only captureless lambdas can be passed.
    action(player_);
    player_.showState();  // which refreshes what the bus is told
}

void MprisService::seek(qlonglong offsetUs) {
    // Microseconds to milliseconds, truncating toward zero: -1,500 µs seeks by -1 ms.
    player_.control().seekBy(offsetUs / 1000);
    player_.showState();
    emit seeked(position());
}

void MprisService::setPosition(const QDBusObjectPath& track, qlonglong positionUs) {
    // Compares with the trackid last sent in Metadata, so a request made against an earlier track
    // is ignored.
    if (track != told_.value(QStringLiteral("Metadata"))
                     .toMap()
                     .value(QStringLiteral("mpris:trackid"))
                     .value<QDBusObjectPath>())
        return;  // a request for a track that is no longer the current one
    // Positions before the start or past the length are ignored, not clamped.
    if (positionUs < 0 || positionUs / 1000 > playback_.lengthMs()) return;
    playback_.seekMs(positionUs / 1000);
    player_.showState();
    emit seeked(position());
}

void MprisService::raise() {
    player_.show();
    player_.raise();
    player_.activateWindow();
}

void MprisService::readTrackDetails() {
    const std::string& path = playback_.path();
    // Path and title together, so a new title on the same file, such as another cue track of one
    // source, gets a new track number.
    std::string key = path + '\n' + playback_.titleText();
    if (key != trackKey_) {
        trackKey_ = key;
        ++track_;
    }
    // Tags and cover are read again only when the file changes.
    if (path == detailsPath_) return;
    detailsPath_ = path;
    RecordingHost quiet;  // a file whose tags cannot be read just has none here
    SourceTags tags;
    readSourceTags(tags.sources(quiet), path);
    artist_ = QString::fromStdString(tags.tagSet.artist);
    album_ = QString::fromStdString(tags.tagSet.album);
    coverUrl_.clear();
    engine::CoverPicture cover;
    if (covers_.isValid() && engine::readCoverPicture(path, cover)) {
        // The name carries the track number, so each cover written gets its own file and URL.
        QString file = covers_.filePath(QStringLiteral("cover-%1").arg(track_) +
                                        QString::fromStdString(cover.extension));
        QFile out(file);
        // The URL is offered only when every byte was written.
        if (out.open(QIODevice::WriteOnly) &&
            out.write(reinterpret_cast<const char*>(cover.bytes.data()),
                      static_cast<qint64>(cover.bytes.size())) ==
                static_cast<qint64>(cover.bytes.size()))
            coverUrl_ = QUrl::fromLocalFile(file).toString();
    }
}

QVariantMap MprisService::metadata() {
    QVariantMap m;
    if (playback_.stream() == 0) return m;  // no track
    readTrackDetails();
    m[QStringLiteral("mpris:trackid")] = QVariant::fromValue(
        QDBusObjectPath(QStringLiteral("/org/quillatone/Track/%1").arg(track_)));
    m[QStringLiteral("mpris:length")] = static_cast<qlonglong>(playback_.lengthMs()) * 1000;
    m[QStringLiteral("xesam:title")] = QString::fromStdString(playback_.titleText());
    m[QStringLiteral("xesam:url")] =
        QUrl::fromLocalFile(QString::fromStdString(playback_.path())).toString();
    if (!artist_.isEmpty()) m[QStringLiteral("xesam:artist")] = QStringList{artist_};
    if (!album_.isEmpty()) m[QStringLiteral("xesam:album")] = album_;
    if (!coverUrl_.isEmpty()) m[QStringLiteral("mpris:artUrl")] = coverUrl_;
    return m;
}

void MprisService::refresh() {
    if (serviceName_.isEmpty()) return;
    QVariantMap now;
    now[QStringLiteral("PlaybackStatus")] = playbackStatus();
    now[QStringLiteral("LoopStatus")] = loopStatus();
    now[QStringLiteral("Shuffle")] = shuffle();
    now[QStringLiteral("Volume")] = volume();
    now[QStringLiteral("Metadata")] = metadata();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (told_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    told_ = std::move(now);
    if (!changed.isEmpty()) emitChanged("org.mpris.MediaPlayer2.Player", changed);
}

void MprisService::emitChanged(const char* interface, const QVariantMap& changed) {
    QDBusMessage signal = QDBusMessage::createSignal(
        kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // PropertiesChanged carries the interface name, the changed values and an empty list of
    // invalidated names.
    signal << QString::fromLatin1(interface) << changed << QStringList();
    bus_.send(signal);
}

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

void MprisRootAdaptor::Raise() {
    service_->raise();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {
    connect(service, &MprisService::seeked, this, &MprisPlayerAdaptor::Seeked);
}

void MprisPlayerAdaptor::Next() {
    service_->command([](Tfrmplayer& p) { p.control().next(); });
}

void MprisPlayerAdaptor::Previous() {
    service_->command([](Tfrmplayer& p) { p.control().previous(); });
}

void MprisPlayerAdaptor::Pause() {
    service_->command([](Tfrmplayer& p) {
        // PlayPause toggles, so Pause acts only while playing, and Play below only while not.
        if (p.control().stateGlyph() == PlayerControl::kPlaying) p.control().pause();
    });
}

void MprisPlayerAdaptor::PlayPause() {
    service_->command([](Tfrmplayer& p) { p.control().playPause(); });
}

void MprisPlayerAdaptor::Stop() {
    service_->command([](Tfrmplayer& p) { p.control().stop(); });
}

void MprisPlayerAdaptor::Play() {
    service_->command([](Tfrmplayer& p) {
        if (p.control().stateGlyph() != PlayerControl::kPlaying) p.control().playPause();
    });
}

void MprisPlayerAdaptor::Seek(qlonglong offset) {
    service_->seek(offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position) {
    service_->setPosition(track, position);
}
