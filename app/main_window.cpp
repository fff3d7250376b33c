/*
 * Builds the main window and routes every user action through one table. Menus, toolbar buttons
 * and list keys all become MainCommand values, and runCommand looks each one up in handlers_,
 * which the constructor fills and setCommandHandler or setOptionsDialog can replace. Menus come
 * from static tables translated as they are built, plus conversion entries generated from the
 * output kinds' table. Start-up comes in three steps: the constructor builds the widgets, create()
 * checks WMA support and the sound engine, and each show the program asks for loads the settings.
 * A batch runs synchronously inside runBatch, where batchRunning_ and quitAfterBatch_ let closes
 * and quit requests from its nested event loop cancel the batch and end the program after it
 * returns.
 */
#include "app/main_window.h"

#include "convert/conversion.h"
#include "convert/output_kinds.h"
#include "convert/playlists.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <optional>
#include <vector>

#include "app/about_dialog.h"
#include "app/audio_list_view.h"
#include "app/dialogs.h"
#include "app/help_window.h"
#include "app/shell_commands.h"
#include "app/skin.h"
#include "app/status_panel.h"
#include "core/path_text.h"
#include "engine/engine.h"
#include "readers/format_table.h"
#include "settings/options_dialog.h"
#include "tags/properties_dialog.h"
#include "tags/tag_apply.h"

namespace {

// Small enough for a laptop, large enough that the toolbar, the list's first columns and the
// three status panels keep their places.
const QSize kMinimumSize(560, 300);

}  // namespace

// One entry of a menu table; an entry without text is a separator line.
struct MenuEntry {
    // Null marks a separator; otherwise this is the untranslated key passed to
    // QCoreApplication::translate in the Tfrmmain context.
    const char* text = nullptr;  // the source text, translated as the menu is built
    MainCommand command = MainCommand::AddFiles;
    // A QKeySequence string such as Ctrl+O, or null for no shortcut.
    const char* shortcut = nullptr;
};

// A menu entry in the shown language; no text: a separator line.
struct MenuItem {
    // fillMenu treats empty text as a separator, so a real entry must not translate to an empty
    // string.
    QString text;
    MainCommand command = MainCommand::AddFiles;
    const char* shortcut = nullptr;
};

namespace {

// Shortcuts appear only in this table; the same commands in the popup and the add drop-down carry
// none.
const MenuEntry kFileMenu[] = {
    {QT_TRANSLATE_NOOP("Tfrmmain", "添加文件(&A)"), MainCommand::AddFiles, "Ctrl+O"},
    {QT_TRANSLATE_NOOP("Tfrmmain", "添加文件夹(&F)"), MainCommand::AddFolder},
    {QT_TRANSLATE_NOOP("Tfrmmain", "删除文件(&D)"), MainCommand::DeleteFiles, "Del"},
    {},
    {QT_TRANSLATE_NOOP("Tfrmmain", "输出转换文件列表"), MainCommand::ConvertedFileList},
    {QT_TRANSLATE_NOOP("Tfrmmain", "退出(&E)"), MainCommand::Exit},
};
const MenuEntry kEditMenu[] = {
    {QT_TRANSLATE_NOOP("Tfrmmain", "全部选中(&A)"), MainCommand::TickAll},
    {QT_TRANSLATE_NOOP("Tfrmmain", "全部不选(&N)"), MainCommand::UntickAll},
    {},
    {QT_TRANSLATE_NOOP("Tfrmmain", "反向选择(&I)"), MainCommand::InvertTicks},
    {},
    {QT_TRANSLATE_NOOP("Tfrmmain", "属性"), MainCommand::Properties},
};
// Behind the conversion entries of the output kinds' table.
const MenuEntry kActionMenuEnd[] = {
    {},
    {QT_TRANSLATE_NOOP("Tfrmmain", "播放文件(&Y)"), MainCommand::Play},
};
const MenuEntry kParameterMenu[] = {
    {QT_TRANSLATE_NOOP("Tfrmmain", "选项(&O)..."), MainCommand::Options},
    {QT_TRANSLATE_NOOP("Tfrmmain", "转到输出文件夹"), MainCommand::OpenOutputFolder},
};
// buildMenus puts the products submenu between this part and kHelpMenuEnd.
const MenuEntry kHelpMenuTop[] = {
    {QT_TRANSLATE_NOOP("Tfrmmain", "内容及索引(&C)"), MainCommand::HelpContents},
    {},
    {QT_TRANSLATE_NOOP("Tfrmmain", "网站(&W)"), MainCommand::Website},
    {QT_TRANSLATE_NOOP("Tfrmmain", "发邮件给作者(&M)"), MainCommand::MailAuthor},
};
const MenuEntry kHelpMenuEnd[] = {
    {QT_TRANSLATE_NOOP("Tfrmmain", "论坛(&B)"), MainCommand::Forum},
    {},
    {QT_TRANSLATE_NOOP("Tfrmmain", "关于(&A)"), MainCommand::About},
};
// A conversion menu from the output kinds' rows, each entry with the caption `caption` picks.
std::vector<MenuItem> convertEntries(MessageId OutputKindRow::*caption) {
    // Captions come from the message catalogue in the front end's language, not from Qt's
    // translator.
    std::vector<MenuItem> entries;
    for (const OutputKindRow& row : outputKinds()) {
        const std::string_view text = catalogText(row.*caption, frontEndLanguage());
        entries.push_back({QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                           convertCommand(row.kind)});
        // A row with separatorAfter set adds an empty item after its entry, which fillMenu turns
        // into a separator line.
        if (row.separatorAfter) entries.push_back({});
    }
    return entries;
}
// The popup's entries after its Convert to submenu, which is filled from the output kinds' table.
const MenuEntry kPopupRest[] = {
    {},
    {QT_TRANSLATE_NOOP("Tfrmmain", "选择输出文件夹"), MainCommand::ChooseOutputFolder},
    {},
    {QT_TRANSLATE_NOOP("Tfrmmain", "添加(&A)"), MainCommand::AddFiles},
    {QT_TRANSLATE_NOOP("Tfrmmain", "删除(&D)"), MainCommand::DeleteFiles},
    {},
    {QT_TRANSLATE_NOOP("Tfrmmain", "播放(&Y)"), MainCommand::Play},
    {},
    {QT_TRANSLATE_NOOP("Tfrmmain", "全部选中(&S)"), MainCommand::TickAll},
    {QT_TRANSLATE_NOOP("Tfrmmain", "全部不选(&N)"), MainCommand::UntickAll},
    {},
    {QT_TRANSLATE_NOOP("Tfrmmain", "属性(&P)"), MainCommand::Properties},
};
const MenuEntry kAddDropDown[] = {
    {QT_TRANSLATE_NOOP("Tfrmmain", "添加文件"), MainCommand::AddFiles},
    {QT_TRANSLATE_NOOP("Tfrmmain", "添加文件夹"), MainCommand::AddFolder},
};

struct ToolButtonEntry {
    const char* text;
    const char* hint;
    // Base name of an SVG under :/icons/toolbar/.
    const char* icon;
    const char* objectName;
    std::optional<MainCommand> command;  // none: the button opens the convert menu
};
// The convert button comes first and has no command: any click on it opens the convert menu.
const ToolButtonEntry kToolButtons[] = {
    {QT_TRANSLATE_NOOP("Tfrmmain", "转换"), QT_TRANSLATE_NOOP("Tfrmmain", "转换音频文件"),
     "convert", "convertbutton", std::nullopt},
    {QT_TRANSLATE_NOOP("Tfrmmain", "添加"),
     QT_TRANSLATE_NOOP("Tfrmmain", "添加 MP3、WMA、OGG 或 WAV 文件"), "add", "addbutton",
     MainCommand::AddFiles},
    {QT_TRANSLATE_NOOP("Tfrmmain", "删除"), QT_TRANSLATE_NOOP("Tfrmmain", "从音频列表中删除对象"),
     "delete", "deletebutton", MainCommand::DeleteFiles},
    {QT_TRANSLATE_NOOP("Tfrmmain", "播放"), QT_TRANSLATE_NOOP("Tfrmmain", "播放所选对象"), "play",
     "playbutton", MainCommand::Play},
    {QT_TRANSLATE_NOOP("Tfrmmain", "属性"), QT_TRANSLATE_NOOP("Tfrmmain", "查看选中对象的属性"),
     "properties", "propertiesbutton", MainCommand::Properties},
    {QT_TRANSLATE_NOOP("Tfrmmain", "选项"), QT_TRANSLATE_NOOP("Tfrmmain", "激活选项对话框"),
     "options", "optionsbutton", MainCommand::Options},
    {QT_TRANSLATE_NOOP("Tfrmmain", "帮助"), QT_TRANSLATE_NOOP("Tfrmmain", "打开帮助文档"), "help",
     "helpbutton", MainCommand::HelpContents},
};

// A tool button that shows where the keyboard focus is: the skins draw none of their own.
class FocusMarkedToolButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent* event) override {
        // The mark is drawn over the normal paint, inset 2 pixels from each edge.
        QToolButton::paintEvent(event);
        if (!hasFocus()) return;
        QStylePainter painter(this);
        QStyleOptionFocusRect mark;
        mark.initFrom(this);
        // Only the keyboard gives these buttons the focus: the mark is always meant.
        mark.state |= QStyle::State_KeyboardFocusChange;
        mark.rect = rect().adjusted(2, 2, -2, -2);
        mark.backgroundColor = palette().color(QPalette::Window);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, mark);
    }
};

template <std::size_t N>
std::vector<MenuItem> translated(const MenuEntry (&entries)[N]) {
    std::vector<MenuItem> items;
    for (const MenuEntry& entry : entries)
        items.push_back(
            {entry.text ? QCoreApplication::translate("Tfrmmain", entry.text) : QString(),
             entry.command, entry.shortcut});
    return items;
}

QIcon toolIcon(const char* name) {
    // Rendered at 32 pixels, the toolbar's icon size.
    return renderedIcon(QStringLiteral(":/icons/toolbar/%1.svg").arg(name), 32);
}

StatusPanel* statusPanel(const char* name, const QString& text, QWidget* parent) {
    auto* panel = new StatusPanel(text, parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

}  // namespace

QFont programFont() {
    QFont font;
    // The first installed family in the list is used, at a fixed size of 12 pixels.
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(12);
    return font;
}

StartupChecks StartupChecks::real() {
    // Each check is a callable, so other behaviour can be given in its place; real() binds them to
    // the engine.
    StartupChecks c;
    c.wmaSupport = [] { return engine::wmaAvailable(); };
    c.engineVersionOk = [] { return engine::engineVersionMatches(); };
    c.engineInit = [] { return engine::engineInit(1, 44100, 0); };
    c.engineStart = [] { engine::engineStart(); };
    c.engineFree = [] { engine::engineFree(); };
    return c;
}

Tfrmmain::Tfrmmain(StartupChecks checks, AppFolders folders, QWidget* parent)
    : QMainWindow(parent),
      checks_(std::move(checks)),
      folders_(std::move(folders)),
      host_(this),
      workspace_(std::make_unique<Workspace>(host_)) {
    setObjectName(QStringLiteral("frmmain"));
    setWindowTitle(QStringLiteral("Quillatone"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/quillatone.svg")));
    // The font comes from the application (programFont, then the skin's).
    skin_ = new Skin(folders_.dataFolder, this);

    model_ = new AudioListModel(workspace_->audioList, this);
    audiolist_ = new AudioListView(this);
    audiolist_->setModel(model_);
    setCentralWidget(audiolist_);
    connect(audiolist_, &AudioListView::listClicked, this, &Tfrmmain::onListClicked);
    connect(audiolist_, &AudioListView::filesDropped, this, &Tfrmmain::dropFiles);
    connect(audiolist_, &QAbstractItemView::doubleClicked, this,
            [this] { runCommand(MainCommand::Play); });
    // Whatever changes ticks or rows (a tick box, Space, delete, cancel) shows the new count.
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { showTickedCount(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { showTickedCount(); });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { showTickedCount(); });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { showTickedCount(); });

    buildMenus();
    buildToolBar();
    buildStatusBar();

    handlers_[MainCommand::AddFiles] = [this] { addFiles(); };
    handlers_[MainCommand::AddFolder] = [this] { addFolder(); };
    handlers_[MainCommand::DeleteFiles] = [this] { deleteSelected(); };
    handlers_[MainCommand::TickAll] = [this] { tickAll(); };
    handlers_[MainCommand::UntickAll] = [this] { untickAll(); };
    handlers_[MainCommand::InvertTicks] = [this] { invertTicks(); };
    handlers_[MainCommand::Exit] = [this] { quitProgram(); };
    handlers_[MainCommand::ConvertedFileList] = [this] {
        writeFileList(workspace_->audioList, folders_.dataFolder + "convertfilelist.txt", host_);
    };
    // One handler per output kind, so every conversion entry that convertEntries builds has a
    // handler.
    for (const OutputKindRow& row : outputKinds())
        handlers_[convertCommand(row.kind)] = [this, kind = row.kind] { runBatch(kind); };
    handlers_[MainCommand::Properties] = [this] { propbtnClick(); };
    // The properties dialog is made once and reused for every row.
    frmprop_ = new Tfrmprop(this);
    audiolist_->installEventFilter(this);  // Alt+Enter on the list: the properties
    setUpLinks();

    // The client area (below the menu bar) is 635 x 394, centred on the screen.
    resize(635, 394 + menuBar()->sizeHint().height());
    setMinimumSize(kMinimumSize);
    // A quit request reaches the application object, not this window.
    QCoreApplication::instance()->installEventFilter(this);
    // Without a primary screen, the window keeps the place Qt gives it.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

Tfrmmain::~Tfrmmain() {
    // The list's view and model read the workspace while they hide and go: they go first.
    hide();
    // Otherwise QWidget's destructor would delete them only after the members, workspace_
    // included, had already been destroyed.
    delete audiolist_;
    delete model_;
}

// Returns false when the program cannot run, after every failure has shown its message. The engine
// is freed only after a failed init, and engineRunning_ is set only after the start, so closeEvent
// frees the engine only when it was started.
bool Tfrmmain::create() {
    if (!checks_.wmaSupport()) {
        host_.showMessage(MessageKind::Information, MessageId::NoWmaCodecAtStart);
        // The help says where WMA support comes from; the program ends when it is closed.
        showHelpPage(this, QString::fromLatin1(kWmaHelpPage));
        return false;
    }
    workspace_->folders = folders_;
    if (!checks_.engineVersionOk()) {
        host_.showMessage(MessageKind::Error, MessageId::EngineNotLoaded);
        return false;
    }
    if (!checks_.engineInit()) {
        checks_.engineFree();
        host_.showMessage(MessageKind::Error, MessageId::CannotStartSoundDevice);
        return false;
    }
    checks_.engineStart();
    engineRunning_ = true;
    // Built once here in the front end's language and reused by every Add Files dialog.
    openFilters_ = dialogs::qtNameFilters(openDialogFilter(frontEndLanguage()));
    workspace_->settings.outputFolder = folders_.defaultOutputFolder;
    // The playlists' name until the settings give one: a word of the windows' language.
    workspace_->settings.playlistName = tr("输出").toStdString();
    return true;
}

void Tfrmmain::setCommandHandler(MainCommand command, std::function<void()> handler) {
    // Replaces any earlier handler, the constructor's included; an empty function makes the
    // command do nothing.
    handlers_[command] = std::move(handler);
}

void Tfrmmain::runCommand(MainCommand command) {
    auto found = handlers_.find(command);
    // A command with no handler, or an empty one, is ignored; Play, for example, does nothing
    // until a handler is set.
    if (found != handlers_.end() && found->second) found->second();
}

QAction* Tfrmmain::commandAction(const QString& text, MainCommand command, QObject* owner) {
    auto* action = new QAction(text, owner);
    // The command is kept in the action's data as an int, so code holding the action can tell
    // which command it runs.
    action->setData(static_cast<int>(command));
    // runCommand looks the handler up when the action fires, so a handler replaced later also
    // applies to actions already built.
    connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
    return action;
}

void Tfrmmain::fillMenu(QMenu* menu, const std::vector<MenuItem>& entries) {
    for (const MenuItem& entry : entries) {
        if (entry.text.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = commandAction(entry.text, entry.command, menu);
        if (entry.shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(entry.shortcut)));
        menu->addAction(action);
    }
}

// The action menu lists the conversion entries followed by kActionMenuEnd. The convert drop-down
// and the popup's Convert to submenu use the same rows, each with its own caption.
void Tfrmmain::buildMenus() {
    auto* file = menuBar()->addMenu(tr("文件(&F)"));
    file->setObjectName(QStringLiteral("filemenu"));
    fillMenu(file, translated(kFileMenu));
    auto* edit = menuBar()->addMenu(tr("编辑(&E)"));
    edit->setObjectName(QStringLiteral("editmenu"));
    fillMenu(edit, translated(kEditMenu));
    auto* action = menuBar()->addMenu(tr("动作(&A)"));
    action->setObjectName(QStringLiteral("actionmenu"));
    fillMenu(action, convertEntries(&OutputKindRow::menuCaption));
    fillMenu(action, translated(kActionMenuEnd));
    auto* parameters = menuBar()->addMenu(tr("参数(&P)"));
    parameters->setObjectName(QStringLiteral("parametermenu"));
    fillMenu(parameters, translated(kParameterMenu));
    auto* help = menuBar()->addMenu(tr("帮助(&H)"));
    help->setObjectName(QStringLiteral("helpmenu"));
    help->setToolTipsVisible(true);
    fillMenu(help, translated(kHelpMenuTop));
    auto* products = help->addMenu(tr("其他产品(&O)"));
    products->setObjectName(QStringLiteral("productsmenu"));
    products->setToolTipsVisible(true);
    products->addAction(commandAction(tr("产品列表"), MainCommand::OtherProducts, products));
    fillMenu(help, translated(kHelpMenuEnd));

    convertMenu_ = new QMenu(this);
    convertMenu_->setObjectName(QStringLiteral("convertmenu"));
    fillMenu(convertMenu_, convertEntries(&OutputKindRow::dropDownCaption));

    listPopup_ = new QMenu(this);
    listPopup_->setObjectName(QStringLiteral("listpopup"));
    auto* convertTo = listPopup_->addMenu(tr("转换为(&C)"));
    convertTo->setObjectName(QStringLiteral("converttomenu"));
    fillMenu(convertTo, convertEntries(&OutputKindRow::popupCaption));
    fillMenu(listPopup_, translated(kPopupRest));
    // The request gives a point in viewport coordinates, which is mapped to the screen so the
    // popup opens at the click.
    connect(audiolist_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        listPopup_->popup(audiolist_->viewport()->mapToGlobal(at));
    });
}

void Tfrmmain::buildToolBar() {
    auto* toolbar = addToolBar(tr("工具栏"));
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setIconSize(QSize(32, 32));
    // Hides the entry that would let the toolbar be hidden; setContextMenuPolicy then removes the
    // main window's own context menu as well.
    toolbar->toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    addMenu_ = new QMenu(this);
    addMenu_->setObjectName(QStringLiteral("addmenu"));
    fillMenu(addMenu_, translated(kAddDropDown));
    for (const auto& entry : kToolButtons) {
        auto* button = new FocusMarkedToolButton(toolbar);
        button->setObjectName(QString::fromLatin1(entry.objectName));
        button->setText(QCoreApplication::translate("Tfrmmain", entry.text));
        button->setToolTip(QCoreApplication::translate("Tfrmmain", entry.hint));
        button->setIcon(toolIcon(entry.icon));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setMinimumWidth(52);
        // A button without a command opens convertMenu_ both from its arrow and from a plain
        // click.
        if (!entry.command) {
            button->setMenu(convertMenu_);
            button->setPopupMode(QToolButton::MenuButtonPopup);
            connect(button, &QToolButton::clicked, button, &QToolButton::showMenu);
        } else {
            MainCommand command = *entry.command;
            connect(button, &QToolButton::clicked, this, [this, command] { runCommand(command); });
            // Add files also gets an arrow for the files or folder choice, while a plain click
            // still adds files.
            if (command == MainCommand::AddFiles) {
                button->setMenu(addMenu_);
                button->setPopupMode(QToolButton::MenuButtonPopup);
            }
        }
        toolbar->addWidget(button);
    }
}

void Tfrmmain::buildStatusBar() {
    statusinfo_ = statusPanel("statusinfo", tr("待命"), this);
    numberstatus_ = statusPanel("numberstatus", tickedCountText(0), this);
    outputstatus_ = statusPanel("outputstatus", tr("输出路径:"), this);
    // The first two panels keep fixed widths; the output path panel takes the rest with stretch 1.
    statusinfo_->setFixedWidth(192);
    numberstatus_->setFixedWidth(192);
    statusBar()->addWidget(statusinfo_);
    statusBar()->addWidget(numberstatus_);
    statusBar()->addWidget(outputstatus_, 1);
    statusBar()->setSizeGripEnabled(true);
}

void Tfrmmain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Shows from the window system, such as a restore from minimised, are skipped; each show the
    // program asks for reloads the settings.
    if (event->spontaneous()) return;
    // With an options dialog attached, it loads the settings and the skin is applied here only if
    // the dialog did not apply one. Without a dialog, the workspace loads the settings and no skin
    // is applied.
    if (frmoption_) {
        frmoption_->loadSettings();
        if (!frmoption_->skinApplied())
            skin_->applySkin(folders_.skinsFolder + frmoption_->mainSkinName() + ".zip");
    } else {
        workspace_->loadSettings();
    }
    QString folder = QString::fromStdString(workspace_->settings.outputFolder);
    outputstatus_->setText(folder);
    outputstatus_->setToolTip(folder);
    // The widths come from the settings; closeEvent writes them back when they change.
    audiolist_->setColumnWidths(workspace_->settings.listColumnWidths);
}

OptionsDialogLinks Tfrmmain::optionsLinks() {
    OptionsDialogLinks links;
    links.settings = &workspace_->settings;
    links.host = &host_;
    // load and save go through workspace_, so the dialog and the window share one settings object.
    links.load = [this] { return workspace_->loadSettings(); };
    links.save = [this] { return workspace_->saveSettings(); };
    // Without a WMA rate function in the workspace, the dialog gets an empty list of rates.
    links.wmaRates = [this](int rate, int channels, bool vbr) {
        return workspace_->wmaRates ? workspace_->wmaRates(rate, channels, vbr)
                                    : std::vector<std::uint32_t>{};
    };
    links.applySkin = [this](const std::string& name) {
        skin_->applySkin(folders_.skinsFolder + name + ".zip");
    };
    links.openHelp = [this](const std::string& page) {
        showHelpPage(this, QString::fromStdString(page));
    };
    links.showOutputFolder = [this](const std::string& folder) {
        outputstatus_->setText(QString::fromStdString(folder));
        outputstatus_->setToolTip(QString::fromStdString(folder));
    };
    links.owner = this;
    return links;
}

void Tfrmmain::setOptionsDialog(Tfrmoption* dialog) {
    frmoption_ = dialog;
    // Options does nothing until a dialog is attached; this handler reads frmoption_ each time it
    // runs.
    handlers_[MainCommand::Options] = [this] {
        if (frmoption_) frmoption_->showModal();
    };
}

void Tfrmmain::setUpLinks() {
    // Hands the window and the built link addresses to installShellCommands, once, from the
    // constructor.
    installShellCommands(*this, LinkAddresses::built());
}

void Tfrmmain::closeEvent(QCloseEvent* event) {
    // The title bar and Alt+F4 do not end a batch: cancel does. A request to end the program
    // (quitProgram, the application's quit) cancels the batch first.
    if (batchRunning_) return event->ignore();
    // The list's column widths, when the user changed them; nothing to say if that fails.
    if (const std::string widths = audiolist_->columnWidths();
        widths != workspace_->settings.listColumnWidths && !folders_.settingsFile.empty()) {
        workspace_->settings.listColumnWidths = widths;
        saveListColumns(workspace_->settings, folders_.settingsFile);
    }
    if (engineRunning_) {
        // engineRunning_ makes sure a second close does not free the engine again.
        checks_.engineFree();
        engineRunning_ = false;
    }
    QMainWindow::closeEvent(event);
    // Closing the main window ends the program, whatever other windows are open.
    QCoreApplication::quit();
}

void Tfrmmain::addFiles(QWidget* dialogOwner) {
    // dialogOwner lets a caller put the open dialog above another window; without one, this window
    // owns it.
    addPaths(
        dialogs::openFiles(dialogOwner ? dialogOwner : this, {tr("添加音频文件"), openFilters_}));
}

void Tfrmmain::addPaths(const QStringList& files) {
    for (const QString& file : files) {
        // The list is refreshed after each file, so rows appear one by one.
        workspace_->addOneFile(file.toStdString());
        refreshList();
    }
}

void Tfrmmain::addFolder() {
    const QString folder = dialogs::chooseFolder(this, tr("添加文件夹"));
    // An empty result adds nothing.
    if (folder.isEmpty()) return;
    workspace_->addFolder(folder.toStdString());
    refreshList();
}

void Tfrmmain::dropFiles(const QStringList& paths) {
    std::vector<std::string> list;
    for (const QString& path : paths) list.push_back(path.toStdString());
    workspace_->dropFiles(list);
    refreshList();
}

void Tfrmmain::propbtnClick() {
    const auto& rows = workspace_->audioList.rows();
    // Only the first selected row is used, even when several rows are selected.
    auto row = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.selected; });
    if (row == rows.end()) return;
    if (row->isCueTrack()) {
        host_.showMessage(MessageKind::Information, MessageId::NoCueTags);
        return;
    }
    // The path is fixed here: Apply writes into this row's file and no other.
    const std::string path = row->fullPath();
    collectTags(workspace_->tagSources(), path);
    frmprop_->showTagSet(workspace_->tagSet,
                         [this, path] { applyTagSet(workspace_->tagWriters(), path); });
    frmprop_->exec();
}

void Tfrmmain::refreshList() {
    model_->sync();
    // The name column is refitted after every sync to suit the rows now shown.
    audiolist_->fitNameColumn();
}

void Tfrmmain::deleteSelected() {
    // For a non-empty list the model removes the selected rows, and its rowsRemoved signal updates
    // the count.
    if (workspace_->audioList.empty()) return;
    model_->deleteSelected();
}

void Tfrmmain::tickAll() {
    showChangedTicks(workspace_->audioList.tickAll());
}

void Tfrmmain::untickAll() {
    showChangedTicks(workspace_->audioList.untickAll());
}

void Tfrmmain::invertTicks() {
    showChangedTicks(workspace_->audioList.invertTicks());
}

void Tfrmmain::showChangedTicks(bool changed) {
    // The tick operations report whether any tick changed; when none did, nothing is redrawn.
    if (!changed) return;
    model_->refreshTicks();
    showTickedCount();
}

QString Tfrmmain::tickedCountText(std::size_t count) {
    // Example: a count of 3 fills the message's count parameter with "3" and renders it in the
    // front end's language.
    return QString::fromStdString(renderMessage(
        Message(MessageId::TickedFileCount, {{"count", std::to_string(count)}}),
        frontEndLanguage()));
}

void Tfrmmain::showTickedCount() {
    numberstatus_->setText(tickedCountText(workspace_->audioList.tickedCount()));
}

void Tfrmmain::onListClicked() {
    // On an empty list the count shown stays as it is.
    if (!workspace_->audioList.empty()) showTickedCount();
}

bool Tfrmmain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == audiolist_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The keypad flag is masked out, so Enter on the keypad counts like Return, with or
        // without Alt.
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (enter && modifiers == Qt::AltModifier) {
            runCommand(MainCommand::Properties);
            return true;
        }
        // Enter on a row plays it, as a double click does.
        if (enter && modifiers == Qt::NoModifier && audiolist_->currentIndex().isValid()) {
            runCommand(MainCommand::Play);
            return true;
        }
    }
    // A quit request during a batch is swallowed and becomes quitProgram, which cancels the batch
    // and marks the program to close once runBatch returns.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && batchRunning_) {
        quitProgram();
        return true;  // the batch's loop is still on the stack; the program ends after it
    }
    return QMainWindow::eventFilter(watched, event);
}

void Tfrmmain::quitProgram() {
    // Without a batch, closing the window ends the program through closeEvent.
    if (!batchRunning_) {
        close();
        return;
    }
    quitAfterBatch_ = true;
    cancelBatch();
}

void Tfrmmain::runBatch(OutputKind kind) {
    // A command reaching a running batch (from a nested event loop) must not start a second one
    // over the same outputs.
    if (batchRunning_) return;
    // Set around runConversion so that closeEvent, the quit filter and this guard can see a batch
    // is under way.
    batchRunning_ = true;
    runConversion(*workspace_, kind);
    batchRunning_ = false;
    model_->refreshRows();  // the failed rows' marks
    // A quit asked for during the batch is carried out here, once closeEvent will accept it.
    if (quitAfterBatch_) {
        quitAfterBatch_ = false;
        close();
    }
}

void Tfrmmain::cancelBatch() {
    // The model's ticks are redrawn after cancelling.
    cancelConversion(*workspace_);
    model_->refreshTicks();
}

void Tfrmmain::confirmBatch() {
    Workspace& ws = *workspace_;
    // Errors have been shown; the folder opens all the same.
    writePlaylists(ws.settings, ws.batch, host_);
    // Example: with outputs beside their sources and /music/a/x.mp3 as the first finished output,
    // the folder of that file opens. With none finished, the output folder opens instead.
    if (!ws.settings.openFolderWhenDone) return;
    // Outputs beside their sources: the folder of the first one.
    if (ws.settings.outputBesideSource && !ws.batch.finishedOutputs.empty())
        host_.openExternal(pathtext::folder(ws.batch.finishedOutputs.front()));
    else
        host_.openExternal(ws.settings.outputFolder);
}

// Fixed-kind entry points that start the same batch as the conversion commands.
void Tfrmmain::ConverttoWAV1Click() {
    runBatch(OutputKind::Wav);
}
void Tfrmmain::ConverttoMP31Click() {
    runBatch(OutputKind::Mp3);
}
void Tfrmmain::ConverttoWMA1Click() {
    runBatch(OutputKind::Wma);
}
void Tfrmmain::ConverttoOGG1Click() {
    runBatch(OutputKind::Ogg);
}
void Tfrmmain::ConverttoAPE1Click() {
    runBatch(OutputKind::Ape);
}
