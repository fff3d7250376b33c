#include "app/program.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QThread>
#include <QTranslator>

#include "app/gui_host.h"
#include "app/single_instance.h"
#include "app/splash_window.h"
#include "app/status_panel.h"
#include "convert/progress_window.h"
#include "player/equalizer_window.h"
#include "player/mpris_dbus.h"
#include "player/playback.h"
#include "player/player_window.h"
#include "quillatone_version.h"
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

bool installQtTranslations() {
    // The program speaks Chinese whatever the desktop's language: Qt's own dialogs, buttons
    // and edit menus too.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

// The progress window shows the main window's batches, and the status texts of a conversion go
// to the main window's status panel.
void connectConversion(Tfrmmain& frmmain, Tfrmenc& frmenc) {
    Tfrmenc::Actions actions;
    actions.cancel = [&frmmain] { frmmain.cancelBatch(); };
    actions.finished = [&frmmain] { frmmain.host().setStatusText("转换结束！"); };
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

int runQuillatone(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillatone"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLATONE_VERSION));
    QApplication::setFont(programFont());
    initProgramResources();
    installQtTranslations();

    SingleInstanceLock lock("QuillatoneConvert");
    if (!lock.acquired()) return 0;  // another copy runs: end quietly

    Tfrmsplash splash;
    splash.show();
    splash.repaint();
    QCoreApplication::processEvents();

    auto folders = AppFolders::forExecutable(QCoreApplication::applicationFilePath().toStdString());
    ProgramWindows windows = createWindows(StartupChecks::real(), folders);
    if (!windows.frmoption) return 1;

    QThread::msleep(100);
    splash.close();
    windows.frmmain->show();
    return app.exec();
}
