#include "app/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

#include "app/desktop_progress.h"
#include "app/file_handoff.h"
#include "app/gui_host.h"
#include "app/help_window.h"
#include "app/single_instance.h"
#include "app/splash_window.h"
#include "app/status_panel.h"
#include "app/window_places.h"
#include "convert/progress_window.h"
#include "core/messages.h"
#include "core/stop_signals.h"
#include "player/equalizer_window.h"
#include "player/mpris_dbus.h"
#include "player/playback.h"
#include "player/player_window.h"
#include "quillatone_version.h"
#include "settings/converter_settings.h"
#include "settings/options_dialog.h"
#include "tags/properties_dialog.h"

ProgramWindows::ProgramWindows() = default;
ProgramWindows::~ProgramWindows() = default;
ProgramWindows::ProgramWindows(ProgramWindows&&) noexcept = default;

void initProgramResources() {
    static bool done = false;
    if (done) return;
    Q_INIT_RESOURCE(quillatone);
    done = true;
}

bool installTranslations(Language language) {
    setFrontEndLanguage(language);  // the catalog's texts in the windows: menus, lists, messages
    const bool english = language == Language::English;
    // The translators of an earlier call give way (the tests switch languages).
    static std::unique_ptr<QTranslator> own;
    static std::unique_ptr<QTranslator> qt;
    for (auto* old : {&own, &qt})
        if (*old) {
            QCoreApplication::removeTranslator(old->get());
            old->reset();
        }
    // Qt's own dialogs, buttons and edit menus speak the program's language, whatever the
    // desktop's; the windows' source texts are Chinese, so only English needs our file.
    const QLocale locale = english ? QLocale(QLocale::English, QLocale::UnitedStates)
                                   : QLocale(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(locale);
    bool complete = true;
    if (english) {
        own = std::make_unique<QTranslator>();
        if (own->load(QStringLiteral(":/i18n/quillatone_en.qm")))
            QCoreApplication::installTranslator(own.get());
        else
            complete = false, own.reset();
    }
    qt = std::make_unique<QTranslator>();
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt.get());
    else
        complete = false, qt.reset();
    return complete;
}

// The progress window shows the main window's batches, and the status texts of a conversion go
// to the main window's status panel.
void connectConversion(Tfrmmain& frmmain, Tfrmenc& frmenc) {
    Tfrmenc::Actions actions;
    actions.cancel = [&frmmain] { frmmain.cancelBatch(); };
    actions.finished = [&frmmain] {
        frmmain.host().setStatusText(MessageId::ConversionFinishedStatus);
    };
    actions.confirm = [&frmmain] { frmmain.confirmBatch(); };
    frmenc.attach(&frmmain, std::move(actions));
    frmmain.host().setStatusLabel(frmmain.statusinfo());
    frmmain.host().setProgressWindow(&frmenc);
}

void connectPlayer(Tfrmmain& frmmain, Tfrmplayer& frmplayer, Tfrmeq& frmeq) {
    frmplayer.setLinks({&frmmain, [&frmmain](QWidget* owner) { frmmain.addFiles(owner); }});
    frmplayer.setEqualizer(&frmeq);
    frmeq.setPlayer(&frmplayer);
    frmmain.setCommandHandler(MainCommand::Play, [&frmplayer] { frmplayer.playSelectedRow(); });
}

ProgramWindows createWindows(StartupChecks checks, const AppFolders& folders) {
    ProgramWindows w;
    w.frmmain = std::make_unique<Tfrmmain>(std::move(checks), folders);
    if (!w.frmmain->create()) return w;
    w.frmoption = std::make_unique<Tfrmoption>(w.frmmain->optionsLinks());
    w.frmmain->setOptionsDialog(w.frmoption.get());
    w.frmprop = std::make_unique<Tfrmprop>();
    w.frmenc = std::make_unique<Tfrmenc>();
    connectConversion(*w.frmmain, *w.frmenc);
    Workspace& ws = w.frmmain->workspace();
    w.playerHost = std::make_unique<PlayerHost>(w.frmmain->host());
    w.playback = std::make_unique<Playback>(*w.playerHost);
    w.frmplayer = std::make_unique<Tfrmplayer>(*w.playback, ws.audioList);
    w.playerHost->setPlayer(w.frmplayer.get());
    w.frmeq = std::make_unique<Tfrmeq>(
        *w.playback, Tfrmeq::Storage{ws.settings, folders.settingsFile, folders.dataFolder},
        w.frmmain->host());
    connectPlayer(*w.frmmain, *w.frmplayer, *w.frmeq);
    w.mpris = std::make_unique<MprisService>(*w.frmplayer, *w.playback);
    if (w.mpris->start(QDBusConnection::sessionBus()))
        w.frmplayer->stateShown = [mpris = w.mpris.get()] { mpris->refresh(); };
    return w;
}

// SIGINT and SIGTERM end the program as its quit does: a running batch is cancelled first and
// the program ends when it has stopped. The handler wakes the event loop through a pipe.
void watchStopSignals(Tfrmmain& frmmain) {
    static int wake[2] = {-1, -1};
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return stopsignals::catchStopSignals();
    stopsignals::catchStopSignals(wake[1]);
    auto* notifier = new QSocketNotifier(wake[0], QSocketNotifier::Read, &frmmain);
    QObject::connect(notifier, &QSocketNotifier::activated, &frmmain, [&frmmain, notifier] {
        char bytes[16];
        while (::read(wake[0], bytes, sizeof bytes) > 0) {
        }
        notifier->setEnabled(false);
        frmmain.quitProgram();
    });
}

void receiveHandedFiles(FileHandoff& handoff, Tfrmmain& frmmain) {
    handoff.setReceiver([&frmmain](const QStringList& files) {
        if (frmmain.isMinimized()) frmmain.showNormal();
        frmmain.raise();
        frmmain.activateWindow();
        frmmain.addPaths(files);
    });
}

void restoreWindowPlaces(ProgramWindows& windows) {
    const auto& settingsFile = windows.frmmain->folders().settingsFile;
    restoreMainWindowPlace(*windows.frmmain, settingsFile);
    if (auto player = loadPlayerPlace(settingsFile)) windows.frmplayer->placeAt(*player);
}

void saveWindowPlaces(const ProgramWindows& windows) {
    const auto& settingsFile = windows.frmmain->folders().settingsFile;
    saveMainWindowPlace(*windows.frmmain, settingsFile);
    // A player not shown in this run keeps the place it had.
    if (windows.frmplayer->isVisible()) savePlayerPlace(windows.frmplayer->pos(), settingsFile);
}

int runQuillatone(int argc, char* argv[]) {
    stopsignals::ignoreFileSizeLimit();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillatone"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLATONE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(QUILLATONE_APP_ID));
    QApplication::setFont(programFont());
    initProgramResources();
    // The windows' language, before any window exists: the settings' choice, or the desktop's
    // when that is "auto".
    auto folders = AppFolders::forExecutable(QCoreApplication::applicationFilePath().toStdString());
    const Language language = languageFromSetting(loadLanguageSetting(folders.settingsFile),
                                                  QLocale::system().name().toStdString());
    installTranslations(language);
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("quillatone"),
                                                 QIcon(QStringLiteral(":/icons/quillatone.svg"))));

    const QStringList files =
        commandLineFiles(QCoreApplication::arguments().mid(1), QDir::currentPath());
    SingleInstanceLock lock("QuillatoneConvert");
    const QString socketPath = FileHandoff::socketPathFor(lock.path());
    if (!lock.acquired()) {
        // Another copy runs: it takes this start's files (and comes to the front); this one ends.
        if (!FileHandoff::send(socketPath, files, 30000) && !files.isEmpty())
            std::fprintf(stderr, "quillatone: the running copy did not answer; files not added\n");
        return 0;
    }
    FileHandoff handoff(socketPath);

    Tfrmsplash splash;
    splash.show();
    splash.repaint();
    QCoreApplication::processEvents();

    ProgramWindows windows = createWindows(StartupChecks::real(), folders);
    if (!windows.frmoption) {
        // A help page opened to say what is missing stays until the user closes it.
        splash.close();
        if (HelpWindow* help = helpWindow(); help && help->isVisible()) {
            help->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(help, &QObject::destroyed, &app, &QCoreApplication::quit);
            app.exec();
        }
        return 1;
    }

    DesktopProgress desktopProgress;
    windows.frmmain->host().setDesktopProgress(&desktopProgress);
    restoreWindowPlaces(windows);

    QThread::msleep(100);
    splash.close();
    windows.frmmain->show();
    // The command line's files are added once the window shows, then those of later starts.
    QTimer::singleShot(0, windows.frmmain.get(), [&] {
        windows.frmmain->addPaths(files);
        receiveHandedFiles(handoff, *windows.frmmain);
    });
    watchStopSignals(*windows.frmmain);
    int status = app.exec();
    saveWindowPlaces(windows);
    windows.frmmain->host().setDesktopProgress(nullptr);
    if (int signal = stopsignals::caught()) {
        std::fprintf(stderr, "quillatone: interrupted by %s\n", stopsignals::signalName(signal));
        return stopsignals::exitStatus(signal);
    }
    return status;
}
