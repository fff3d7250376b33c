#pragma once

// The player on the session bus as an MPRIS media player, so that the desktop's media keys and
// sound applets drive it: play, pause, stop, next, previous, seek and volume, and the current
// title, artist, album, length and cover as metadata. It is there while the program runs.

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <string>

class Playback;
class Tfrmplayer;

class MprisService : public QObject {
    Q_OBJECT
public:
    MprisService(Tfrmplayer& player, Playback& playback, QObject* parent = nullptr);
    ~MprisService() override;

    // Takes the name org.mpris.MediaPlayer2.quillatone on `bus`; false without a bus.
    bool start(const QDBusConnection& bus);
    const QString& serviceName() const { return serviceName_; }
    // Tells the bus what changed since it was last told (the player calls it after each change
    // it shows).
    void refresh();

    // What the interfaces answer and do.
    QString playbackStatus() const;
    QString loopStatus() const;
    void setLoopStatus(const QString& status);
    bool shuffle() const;
    void setShuffle(bool on);
    QVariantMap metadata();
    double volume() const;
    void setVolume(double volume);
    qlonglong position() const;
    void command(void (*action)(Tfrmplayer&));
    void seek(qlonglong offsetUs);
    void setPosition(const QDBusObjectPath& track, qlonglong positionUs);
    void raise();

signals:
    void seeked(qlonglong positionUs);

private:
    void emitChanged(const char* interface, const QVariantMap& changed);
    // The tags and cover of the file that plays, read once per file.
    void readTrackDetails();

    Tfrmplayer& player_;
    Playback& playback_;
    QDBusConnection bus_;
    QString serviceName_;
    QTemporaryDir covers_;

    // What the bus was last told.
    QVariantMap told_;
    std::string detailsPath_;
    QString artist_;
    QString album_;
    QString coverUrl_;
    int track_ = 0;
    std::string trackKey_;
};

class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)
public:
    explicit MprisRootAdaptor(MprisService* service);
    bool canQuit() const { return false; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Quillatone"); }
    QString desktopEntry() const { return QStringLiteral("quillatone"); }
    QStringList none() const { return {}; }

public slots:
    void Raise();
    void Quit() {}

private:
    MprisService* service_;
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ yes)
    Q_PROPERTY(bool CanGoPrevious READ yes)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ yes)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit MprisPlayerAdaptor(MprisService* service);
    QString playbackStatus() const { return service_->playbackStatus(); }
    QString loopStatus() const { return service_->loopStatus(); }
    void setLoopStatus(const QString& status) { service_->setLoopStatus(status); }
    double rate() const { return 1.0; }
    void setRate(double) {}
    bool shuffle() const { return service_->shuffle(); }
    void setShuffle(bool on) { service_->setShuffle(on); }
    QVariantMap metadata() const { return service_->metadata(); }
    double volume() const { return service_->volume(); }
    void setVolume(double volume) { service_->setVolume(volume); }
    qlonglong position() const { return service_->position(); }
    bool yes() const { return true; }

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& track, qlonglong position);
    void OpenUri(const QString&) {}

signals:
    void Seeked(qlonglong position);

private:
    MprisService* service_;
};
