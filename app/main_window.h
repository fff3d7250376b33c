#pragma once

// The main window: menus, toolbar, the audio list and the status bar. It owns the workspace
// that every other window and command works on.

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/gui_host.h"
#include "session/workspace.h"

class AudioListModel;
class AudioListView;
struct MenuItem;
class QMenu;
class StatusPanel;
class QToolButton;
class Skin;
class Tfrmoption;
struct OptionsDialogLinks;
class Tfrmprop;

// The engine and codec checks of start-up; tests replace them.
struct StartupChecks {
    std::function<bool()> wmaSupport;       // WMA decoding, encoding and the ASF container
    std::function<bool()> engineVersionOk;  // the libraries found are the ones built against
    std::function<bool()> engineInit;       // the first output device at 44100 Hz
    std::function<void()> engineStart;
    std::function<void()> engineFree;

    static StartupChecks real();
};

// Every command reached from the menus, the toolbar and the list's pop-up menu.
enum class MainCommand {
    AddFiles,
    AddFolder,
    DeleteFiles,
    ConvertedFileList,
    Exit,
    TickAll,
    UntickAll,
    InvertTicks,
    Properties,
    ConvertToWav,
    ConvertToMp3,
    ConvertToWma,
    ConvertToOgg,
    ConvertToApe,
    ConvertToFlac,
    ConvertToOpus,
    ConvertToM4a,
    Play,
    Options,
    OpenOutputFolder,
    HelpContents,
    Website,
    MailAuthor,
    OtherProducts,
    Forum,
    About,
    ChooseOutputFolder,
};

// The conversion commands follow the output kinds' order.
constexpr MainCommand convertCommand(OutputKind kind) {
    return static_cast<MainCommand>(static_cast<int>(MainCommand::ConvertToWav) +
                                    static_cast<int>(kind));
}
static_assert(static_cast<std::size_t>(MainCommand::Play) -
                      static_cast<std::size_t>(MainCommand::ConvertToWav) ==
                  kOutputKindCount,
              "one conversion command per output kind");
static_assert(convertCommand(OutputKind::Ape) == MainCommand::ConvertToApe &&
              convertCommand(OutputKind::M4a) == MainCommand::ConvertToM4a);

class Tfrmmain : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window's controls; create() then runs the start-up checks.
    Tfrmmain(StartupChecks checks, AppFolders folders, QWidget* parent = nullptr);
    ~Tfrmmain() override;

    // The creation steps: the WMA support, the engine's version and initialisation. On a
    // failure the user has been told and the program is to end.
    bool create();

    Workspace& workspace() { return *workspace_; }
    GuiHost& host() { return host_; }
    AudioListView* audiolist() const { return audiolist_; }
    AudioListModel* audioListModel() const { return model_; }
    StatusPanel* statusinfo() const { return statusinfo_; }
    StatusPanel* numberstatus() const { return numberstatus_; }
    StatusPanel* outputstatus() const { return outputstatus_; }
    QMenu* listPopup() const { return listPopup_; }
    QMenu* convertMenu() const { return convertMenu_; }
    const QStringList& openFilters() const { return openFilters_; }
    const AppFolders& folders() const { return folders_; }
    // The look shared by the main window and the dialogs; skins unpack into dataFolder + "temp/".
    Skin* skin() const { return skin_; }

    // What the options dialog works on: the settings, their file, the skin, the help, the
    // output folder panel. The dialog set here is filled on every show and opened by "选项".
    OptionsDialogLinks optionsLinks();
    void setOptionsDialog(Tfrmoption* dialog);
    // The properties command: the first selected row's details and tags in the properties dialog.
    void propbtnClick();
    Tfrmprop* frmprop() const { return frmprop_; }

    // Later features answer their commands here; a command with no handler does nothing.
    void setCommandHandler(MainCommand command, std::function<void()> handler);
    void runCommand(MainCommand command);

    // The list commands. The add dialog belongs to `dialogOwner` (the player's button opens it
    // above the player), else to this window.
    void addFiles(QWidget* dialogOwner = nullptr);
    // "添加文件夹": the supported files of a folder and its subfolders.
    void addFolder();
    // Adds files as the open dialog does (the command line's, a later start's).
    void addPaths(const QStringList& files);
    void dropFiles(const QStringList& paths);
    void deleteSelected();
    void tickAll();
    void untickAll();
    void invertTicks();
    void showTickedCount();
    // The ticked-count panel's text, "总共选中文件数:N" in the windows' language.
    static QString tickedCountText(std::size_t count);
    // Shows rows appended to the workspace's list (by the probe or the CUE import).
    void refreshList();

    // The conversion commands: every ticked row to one output file of the kind.
    void ConverttoWAV1Click();
    void ConverttoMP31Click();
    void ConverttoWMA1Click();
    void ConverttoOGG1Click();
    void ConverttoAPE1Click();

    // What the progress window's buttons do to the batch: cancel unticks every row and stops it;
    // OK (after a finished batch) opens the output folder when the options say so.
    void cancelBatch();
    void confirmBatch();
    bool batchRunning() const { return batchRunning_; }
    // Ends the program; a running batch is cancelled first and the program ends when it stops.
    void quitProgram();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    QAction* commandAction(const QString& text, MainCommand command, QObject* owner);
    void fillMenu(QMenu* menu, const std::vector<MenuItem>& entries);
    void onListClicked();
    // After a tick command: shows the new ticks and count, unless the list had no rows.
    void showChangedTicks(bool changed);
    void runBatch(OutputKind kind);
    void setUpLinks();

    StartupChecks checks_;
    AppFolders folders_;
    GuiHost host_;
    std::unique_ptr<Workspace> workspace_;
    std::map<MainCommand, std::function<void()>> handlers_;
    bool engineRunning_ = false;
    bool batchRunning_ = false;
    bool quitAfterBatch_ = false;

    AudioListModel* model_ = nullptr;
    AudioListView* audiolist_ = nullptr;
    StatusPanel* statusinfo_ = nullptr;
    StatusPanel* numberstatus_ = nullptr;
    StatusPanel* outputstatus_ = nullptr;
    QMenu* listPopup_ = nullptr;
    QMenu* convertMenu_ = nullptr;
    QMenu* addMenu_ = nullptr;
    QStringList openFilters_;
    Skin* skin_ = nullptr;
    Tfrmoption* frmoption_ = nullptr;
    Tfrmprop* frmprop_ = nullptr;
};

// The program's font: SimSun where it exists, else an installed CJK font, 12 pixels.
QFont programFont();
