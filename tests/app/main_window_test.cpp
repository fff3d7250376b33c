/*
 * Drives the main window through its menus, toolbar, keys, mouse clicks, drag and drop and status
 * bar. It checks texts, layout, list editing, tick counting and the reloading of settings against
 * the fixture's answered dialogs and recording probe. Most tests use MainWindowTest, where added
 * paths never touch the media probe. MainWindowProbeTest keeps the real probe and feeds it fixture
 * audio files. The start-up tests build windows through createWindows with failing checks, then
 * read the order of engine calls and the single message shown. Several tests show the window and
 * wait for it to become active or exposed before sending keys or reading geometry.
 */
#include "app/main_window.h"

#include <QDialogButtonBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <fstream>

#include "app/help_window.h"
#include "app/program.h"
#include "convert/progress_window.h"
#include "main_window_fixture.h"
#include "player/equalizer_window.h"
#include "player/player_window.h"
#include "settings/options_dialog.h"
#include "tags/properties_dialog.h"

namespace {

using testsupport::shows;

// A menu as lines: "text", "text\tshortcut", "-" for a separator, "text>" opening a submenu
// whose entries follow indented.
QStringList describe(const QMenu* menu, const QString& indent = {}) {
    // Recurses into each submenu, indenting it by two more spaces. For example, a submenu "A>"
    // holding "B" gives the lines "A>" and "  B". Shortcuts come from QKeySequence::toString, so
    // they read like "Ctrl+O".
    QStringList lines;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            lines << indent + "-";
        } else if (a->menu()) {
            lines << indent + a->text() + ">";
            lines << describe(a->menu(), indent + "  ");
        } else {
            QString line = indent + a->text();
            if (!a->shortcut().isEmpty()) line += "\t" + a->shortcut().toString();
            lines << line;
        }
    }
    return lines;
}

TEST_F(MainWindowTest, MenusHaveTheirTextsOrderAndShortcuts) {
    QStringList bar;
    for (QAction* top : window->menuBar()->actions()) bar << top->text();
    EXPECT_EQ(bar, QStringList({"文件(&F)", "编辑(&E)", "动作(&A)", "参数(&P)", "帮助(&H)"}));
    // The menus are looked up by position in the bar, so the order checked just above has to hold
    // for the lookups below to reach the intended menus.
    const QList<QAction*> menus = window->menuBar()->actions();
    EXPECT_EQ(describe(menus[0]->menu()), QStringList({"添加文件(&A)\tCtrl+O", "添加文件夹(&F)",
                                                       "删除文件(&D)\tDel", "-", "输出转换文件列表",
                                                       "退出(&E)"}));
    EXPECT_EQ(describe(menus[1]->menu()),
              QStringList({"全部选中(&A)", "全部不选(&N)", "-", "反向选择(&I)", "-", "属性"}));
    EXPECT_EQ(
        describe(menus[2]->menu()),
        QStringList({"转换为 WA&V", "-", "转换为 MP&3", "转换为 WM&A", "转换为 &OGG", "转换为 A&PE",
                     "转换为 &FLAC", "转换为 OP&US", "转换为 &M4A", "-", "播放文件(&Y)"}));
    EXPECT_EQ(describe(menus[3]->menu()), QStringList({"选项(&O)...", "转到输出文件夹"}));
    // The help menu's two entries about other products and the forum sit before "关于".
    EXPECT_EQ(describe(menus[4]->menu()),
              QStringList({"内容及索引(&C)", "-", "网站(&W)", "发邮件给作者(&M)", "其他产品(&O)>",
                           "  产品列表", "论坛(&B)", "-", "关于(&A)"}));
    // The toolbar's convert menu repeats the conversions of the third menu, but without access
    // keys and without the play entry.
    EXPECT_EQ(describe(window->convertMenu()),
              QStringList({"转换为 WAV", "-", "转换为 MP3", "转换为 WMA", "转换为 OGG",
                           "转换为 APE", "转换为 FLAC", "转换为 OPUS", "转换为 M4A"}));
    EXPECT_EQ(
        describe(window->listPopup()),
        QStringList({"转换为(&C)>", "  WAV 格式",     "  -",         "  MP3 格式",   "  WMA 格式",
                     "  OGG 格式",  "  APE 格式",     "  FLAC 格式", "  OPUS 格式",  "  M4A 格式",
                     "-",           "选择输出文件夹", "-",           "添加(&A)",     "删除(&D)",
                     "-",           "播放(&Y)",       "-",           "全部选中(&S)", "全部不选(&N)",
                     "-",           "属性(&P)"}));
    EXPECT_EQ(describe(window->findChild<QMenu*>("addmenu")),
              QStringList({"添加文件", "添加文件夹"}));

    // Within each menu every access key leads to one entry only.
    QList<QMenu*> all = window->findChildren<QMenu*>();
    // The key is the character after the first '&', upper-cased, so "&a" and "&A" in one menu
    // would clash. A trailing '&' is skipped, and the map is rebuilt for each menu.
    for (QMenu* menu : all) {
        QMap<QChar, QString> keys;
        for (QAction* a : menu->actions()) {
            const qsizetype at = a->text().indexOf(QLatin1Char('&'));
            if (at < 0 || at + 1 >= a->text().size()) continue;
            const QChar key = a->text().at(at + 1).toUpper();
            EXPECT_FALSE(keys.contains(key))
                << menu->title().toStdString() << ": " << a->text().toStdString() << " and "
                << keys.value(key).toStdString();
            keys.insert(key, a->text());
        }
    }
}

TEST_F(MainWindowTest, ToolbarHasSevenLargeButtonsWithHints) {
    auto* toolbar = window->findChild<QToolBar*>("toolbar");
    ASSERT_NE(toolbar, nullptr);
    QStringList texts, hints;
    for (QAction* a : toolbar->actions()) {
        // qobject_cast yields null for any widget that is not a tool button, such as a
        // separator's, and that ends the test. So the toolbar must hold exactly the seven buttons.
        auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(a));
        ASSERT_NE(button, nullptr);
        texts << button->text();
        hints << button->toolTip();
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_FALSE(button->icon().isNull());
    }
    EXPECT_EQ(texts, QStringList({"转换", "添加", "删除", "播放", "属性", "选项", "帮助"}));
    EXPECT_EQ(hints, QStringList({"转换音频文件", "添加 MP3、WMA、OGG 或 WAV 文件",
                                  "从音频列表中删除对象", "播放所选对象", "查看选中对象的属性",
                                  "激活选项对话框", "打开帮助文档"}));
    auto* convert = window->findChild<QToolButton*>("convertbutton");
    // The convert button's drop-down must be the very same menu object that convertMenu() returns,
    // not a copy.
    EXPECT_EQ(convert->menu(), window->convertMenu());
}

TEST_F(MainWindowTest, WindowListAndStatusBarStartAsLaidOut) {
    EXPECT_EQ(window->windowTitle(), "Quillatone");
    EXPECT_EQ(window->objectName(), "frmmain");
    EXPECT_EQ(window->width(), 635);
    // The menu bar's size hint is subtracted, so the 394 pixels below it are checked whatever
    // height the style gives the menu bar.
    EXPECT_EQ(window->height() - window->menuBar()->sizeHint().height(), 394);

    auto* view = window->audiolist();
    EXPECT_EQ(view->objectName(), "audiolist");
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    QStringList headers;
    QList<int> widths;
    for (int c = 0; c < 5; ++c) {
        headers
            << window->audioListModel()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        widths << view->header()->sectionSize(c);
    }
    EXPECT_EQ(headers, QStringList({"文件名", "长度", "大小", "类型", "路径"}));
    // The fourth column keeps the header's default width. The fifth column, which holds the
    // folder, is not checked here.
    int defaultWidth = view->header()->defaultSectionSize();
    EXPECT_EQ(widths.mid(0, 4), QList<int>({150, 80, 80, defaultWidth}));

    EXPECT_EQ(window->statusinfo()->text(), "待命");
    EXPECT_EQ(window->numberstatus()->text(), "总共选中文件数:0");
    EXPECT_EQ(window->outputstatus()->text(), "输出路径:");
    EXPECT_EQ(window->statusinfo()->width(), 192);
    EXPECT_EQ(window->numberstatus()->width(), 192);
}

TEST_F(MainWindowTest, AddAsksWithTheOpenDialogAndListsEachNewFileOnce) {
    // Both paths are new, so each one is probed once, in the order the dialog returned them.
    answered.nextFiles = {"/music/a.mp3", "/music/b.wav"};
    menuAction("文件(&F)", "添加文件(&A)")->trigger();
    ASSERT_EQ(answered.openRequests.size(), 1u);
    const auto& request = answered.openRequests[0];
    EXPECT_EQ(request.title, "添加音频文件");
    // There are 15 filters: the combined one first, then one per format. Indexes 9 and 10 show
    // that .mp4 is listed under two of them.
    ASSERT_EQ(request.filters.size(), 15);
    EXPECT_EQ(request.filters[0],
              "所有支持的文件 (*.wav *.ogg *.mp3 *.wma *.ape *.mpc *.spx *.flac *.aac *.mp4 *.ofr "
              "*.wv *.m4a *.m4b *.opus *.cue)");
    EXPECT_EQ(request.filters[1], "WAV 文件 (*.wav)");
    EXPECT_EQ(request.filters[9], "AAC 文件 (*.aac *.mp4)");
    EXPECT_EQ(request.filters[10], "M4A 文件 (*.m4a *.mp4 *.m4b)");
    EXPECT_EQ(request.filters[14], "CUE 文件 (*.cue)");
    EXPECT_EQ(probed, (std::vector<std::string>{"/music/a.mp3", "/music/b.wav"}));
    EXPECT_EQ(window->audioListModel()->rowCount(), 2);

    // Again through the toolbar: the listed one is refused, a case variant and an .mp4 go on.
    answered.nextFiles = {"/music/A.mp3", "/music/a.mp3", "/music/c.mp4"};
    window->findChild<QToolButton*>("addbutton")->click();
    EXPECT_EQ(probed, (std::vector<std::string>{"/music/a.mp3", "/music/b.wav", "/music/A.mp3",
                                                "/music/c.mp4"}));
    ASSERT_EQ(answered.messages.size(), 1u);
    EXPECT_TRUE(shows(answered.messages[0], MessageKind::Error, MessageId::AlreadyAdded,
                      {{"file", "/music/a.mp3"}}));
    EXPECT_EQ(window->audioListModel()->rowCount(), 4);
    // rowFor makes rows unticked, so adding them leaves the ticked count at 0.
    EXPECT_EQ(numberText(), "总共选中文件数:0");

    // A cancelled dialog adds nothing.
    answered.nextFiles = {};
    // With nextFiles empty, the command probes nothing, and probed stays at the four paths from
    // before.
    window->runCommand(MainCommand::AddFiles);
    EXPECT_EQ(probed.size(), 4u);
}

// "添加文件夹" and a dropped folder: the files the list takes, subfolders included, in name
// order; what is listed already is passed over quietly.
TEST_F(MainWindowTest, AFolderAddsItsFilesInNameOrder) {
    const auto lib = temp / "lib";
    // The tree mixes accepted and refused types (c.txt is passed over, d.cue is taken), a name
    // with a space, and a folder two levels deep.
    for (const char* name : {"b.mp3", "a/z.wav", "a b.ogg", "c.txt", "d.cue", "a/deeper/y.flac"}) {
        std::filesystem::create_directories((lib / name).parent_path());
        std::ofstream(lib / name) << "x";
    }
    // The link from a/loop back to lib makes a cycle. The expected list holds each file once, with
    // no path through loop, so the walk does not list files through it.
    std::filesystem::create_directory_symlink(lib, lib / "a" / "loop");
    auto at = [&](const char* name) { return (lib / name).string(); };
    dialogs::answerers().folder = [&](const QString& title) {
        EXPECT_EQ(title, "添加文件夹");
        return QString::fromStdString(lib.string());
    };
    menuAction("文件(&F)", "添加文件夹(&F)")->trigger();
    // The order is by path component rather than by plain string. Folder "a" precedes "a b.ogg"
    // because a prefix sorts first. Inside "a", the folder "deeper" precedes "z.wav", because d
    // sorts before z.
    const std::vector<std::string> all = {at("a/deeper/y.flac"), at("a/z.wav"), at("a b.ogg"),
                                          at("b.mp3"), at("d.cue")};
    EXPECT_EQ(probed, all);
    EXPECT_EQ(window->audioListModel()->rowCount(), 5);

    // Again from the add button's menu, then dropped: nothing new, nothing said.
    for (QAction* a : window->findChild<QMenu*>("addmenu")->actions())
        if (a->text() == "添加文件夹") a->trigger();
    // e.wav is created only after the second folder add, so the drop is what lists it. The earlier
    // files are skipped with no AlreadyAdded message, unlike when single files are added.
    std::ofstream(lib / "e.wav") << "x";
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(lib.string()))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window->audiolist()->viewport(), &enter);
    QDropEvent drop(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window->audiolist()->viewport(), &drop);
    auto withNew = all;
    withNew.push_back(at("e.wav"));
    EXPECT_EQ(probed, withNew);
    EXPECT_TRUE(answered.messages.empty());
}

// Keyboard: Enter on a row plays it; Tab through the toolbar shows where the focus is.
TEST_F(MainWindowTest, EnterPlaysAndTheToolbarShowsItsFocus) {
    int played = 0;
    // Replacing the Play handler counts plays without needing a player window.
    window->setCommandHandler(MainCommand::Play, [&] { ++played; });
    addRows({false, false});
    window->audiolist()->setCurrentIndex(window->audioListModel()->index(1, 0));
    QTest::keyClick(window->audiolist(), Qt::Key_Return);
    EXPECT_EQ(played, 1);

    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* add = window->findChild<QToolButton*>("addbutton");
    EXPECT_TRUE(add->focusPolicy() & Qt::TabFocus);
    const QImage plain = add->grab().toImage();
    add->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(add->hasFocus());
    // The grab must change once the button has focus, which detects that a focus indicator is
    // painted without depending on the style's look.
    EXPECT_NE(add->grab().toImage(), plain);
}

// The name column takes the width the names need, the path column giving way; the widths the
// user leaves are there at the next start.
TEST_F(MainWindowTest, ColumnWidthsFitTheNamesAndAreRemembered) {
    // The parent folder of the settings file is created first, because the test expects the widths
    // to be saved there when the window closes.
    std::filesystem::create_directories(window->folders().settingsFile.parent_path());
    window->show();
    auto* header = window->audiolist()->header();
    // A 40-character name forces the name column to grow past its 150-pixel start.
    list().append(rowFor("/m/" + std::string(40, 'n') + ".mp3"));
    window->refreshList();
    const int widened = header->sectionSize(0);
    EXPECT_GT(widened, 150);
    // At least 120 pixels stay visible for the folder column at the right edge, so it gives way
    // without vanishing.
    EXPECT_GE(window->audiolist()->viewport()->width() - header->sectionPosition(4), 120);
    header->resizeSection(1, 97);
    window->close();

    // A second window on the same folders has to read back both the widened name column and the
    // 97-pixel column set by hand.
    Tfrmmain again(fake.checks(), AppFolders::portable(temp / "quillatone"));
    ASSERT_TRUE(again.create());
    again.show();
    EXPECT_EQ(again.audiolist()->header()->sectionSize(0), widened);
    EXPECT_EQ(again.audiolist()->header()->sectionSize(1), 97);
}

TEST_F(MainWindowTest, DroppedFilesWithAcceptedExtensionsAreAdded) {
    // An empty folder whose name ends in .mp3 is dropped too; it adds nothing, and neither does
    // the path without an extension.
    std::filesystem::create_directories(temp / "folder.mp3");
    QMimeData data;
    // Extensions match regardless of case (.MP3, .Cue). The exact repeat of loud.MP3 is refused,
    // with one message naming it.
    data.setUrls({QUrl::fromLocalFile("/music/loud.MP3"), QUrl::fromLocalFile("/music/clip.mp4"),
                  QUrl::fromLocalFile("/music/song.flac"),
                  QUrl::fromLocalFile(QString::fromStdString((temp / "folder.mp3").string())),
                  QUrl::fromLocalFile("/music/noext"), QUrl::fromLocalFile("/music/disc.Cue"),
                  QUrl::fromLocalFile("/music/loud.MP3")});
    QWidget* target = window->audiolist()->viewport();
    QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Copy and link are both offered, and the window chooses copy.
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_EQ(probed, (std::vector<std::string>{"/music/loud.MP3", "/music/clip.mp4",
                                                "/music/song.flac", "/music/disc.Cue"}));
    ASSERT_EQ(answered.messages.size(), 1u);
    EXPECT_TRUE(shows(answered.messages[0], MessageKind::Error, MessageId::AlreadyAdded,
                      {{"file", "/music/loud.MP3"}}));
    EXPECT_EQ(window->audioListModel()->rowCount(), 4);

    QDragEnterEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    // A move-only drag is refused when it enters.
    EXPECT_FALSE(move.isAccepted());  // only copy and link drops
}

TEST_F(MainWindowTest, DeleteRemovesTheSelectedRowsOnly) {
    addRows({true, false, true, false});
    window->tickAll();
    EXPECT_EQ(numberText(), "总共选中文件数:4");

    // With no row selected, deleting leaves all four rows in place.
    menuAction("文件(&F)", "删除文件(&D)")->trigger();  // nothing selected
    EXPECT_EQ(list().size(), 4u);

    selectRows({0, 2, 3});
    window->findChild<QToolButton*>("deletebutton")->click();
    ASSERT_EQ(list().size(), 1u);
    EXPECT_EQ(list()[0].fileName, "f1.mp3");
    EXPECT_EQ(window->audioListModel()->rowCount(), 1);
    // The row that remains is not left marked as selected in the list data.
    EXPECT_FALSE(list()[0].selected);
    EXPECT_EQ(numberText(), "总共选中文件数:1");  // the count follows the rows left

    selectRows({0});
    window->deleteSelected();
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(numberText(), "总共选中文件数:0");
    window->deleteSelected();  // an empty list is left alone
    EXPECT_TRUE(list().empty());
}

TEST_F(MainWindowTest, SpaceTogglesTheTickAndTheCountFollows) {
    addRows({false, true, false});
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Space acts on the current index, which is set before each key press, and not on the
    // selection.
    window->audiolist()->setFocus();
    window->audiolist()->setCurrentIndex(window->audioListModel()->index(0, 0));
    QTest::keyClick(window->audiolist(), Qt::Key_Space);
    EXPECT_TRUE(list()[0].ticked);
    EXPECT_EQ(numberText(), "总共选中文件数:2");
    window->audiolist()->setCurrentIndex(window->audioListModel()->index(1, 0));
    QTest::keyClick(window->audiolist(), Qt::Key_Space);
    EXPECT_FALSE(list()[1].ticked);
    EXPECT_EQ(numberText(), "总共选中文件数:1");
    window->hide();
}

// Shift+F10 opens the list's pop-up menu, as the Menu key does.
TEST_F(MainWindowTest, ShiftF10OpensTheListPopup) {
    addRows({false, false});
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->audiolist()->setFocus();
    window->audiolist()->setCurrentIndex(window->audioListModel()->index(1, 0));
    QTest::keyClick(window->audiolist(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(window->listPopup()->isVisible());
    QRect row = window->audiolist()->visualRect(window->audioListModel()->index(1, 0));
    // The pop-up opens at the centre of the current row, mapped to global coordinates.
    EXPECT_EQ(window->listPopup()->pos(),
              window->audiolist()->viewport()->mapToGlobal(row.center()));
    window->listPopup()->hide();
    window->hide();
}

// The list reaches the window's right edge at any width; a cell cut off by its column shows
// its whole text as a tooltip, and one that fits shows none.
TEST_F(MainWindowTest, TheListFillsTheWindowAndCutCellsHaveTooltips) {
    auto* view = window->audiolist();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (int width : {635, 1200}) {
        window->resize(width, window->height());
        QApplication::processEvents();
        // At both widths, the header spans the viewport exactly, with no horizontal scroll bar.
        EXPECT_EQ(view->header()->length(), view->viewport()->width()) << width;
        EXPECT_FALSE(view->horizontalScrollBar()->isVisible()) << width;
    }
    window->resize(635, window->height());
    const std::string folder = "/home/user/Music/A very long folder name for an album/CD 1/";
    list().append(rowFor(folder + "01 An unusually long track title that cannot fit.flac"));
    window->refreshList();
    QApplication::processEvents();

    // Any earlier tooltip is hidden, and the lambda waits up to 2000 ms for it to go, so a tooltip
    // that is visible afterwards comes from this help event. It returns an empty string when no
    // tooltip shows.
    auto tooltipAt = [&](int column) {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
        QRect cell = view->visualRect(window->audioListModel()->index(0, column));
        QHelpEvent help(QEvent::ToolTip, cell.center(),
                        view->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(view->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tooltipAt(0), "01 An unusually long track title that cannot fit.flac");
    EXPECT_EQ(tooltipAt(4), QString::fromStdString(folder));
    EXPECT_EQ(tooltipAt(1), QString());  // "03:25" fits
    QToolTip::hideText();
    window->hide();
}

// A long output folder is cut in the middle, whole in the tooltip; at the smallest size the
// panels still sit side by side.
TEST_F(MainWindowTest, StatusPanelsElidePathsInTheMiddle) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QString folder = QStringLiteral(
        "/home/user/音乐/转换结果/a folder name long enough to overflow the panel/2024/output/");
    // The folder is set both in the live settings and in the settings file, because showing the
    // window reloads the file and would otherwise replace the live value.
    window->workspace().settings.outputFolder = folder.toStdString();
    window->hide();
    std::ofstream(window->workspace().folders.settingsFile)
        << "[output]\noutfolder=" << folder.toStdString() << "\n";
    window->show();
    // Shrinking to the minimum size leaves the output panel too narrow for the path, which forces
    // it to elide.
    window->resize(window->minimumSize());
    QApplication::processEvents();
    StatusPanel* out = window->outputstatus();
    EXPECT_EQ(out->text(), folder);
    EXPECT_EQ(out->toolTip(), folder);
    QString shown = out->shownText();
    // The shown text holds an ellipsis (U+2026) and keeps both ends of the path, and its width
    // fits the panel's contents rect.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("/home")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("output/")) << shown.toStdString();
    EXPECT_LE(out->fontMetrics().horizontalAdvance(shown), out->contentsRect().width());

    EXPECT_GE(window->width(), 500);
    // At the minimum size, the three panels still do not overlap and stay in order from left to
    // right within the status bar.
    EXPECT_LE(window->statusinfo()->geometry().right(), window->numberstatus()->geometry().left());
    EXPECT_LE(window->numberstatus()->geometry().right(), out->geometry().left());
    EXPECT_LE(out->geometry().right(), window->statusBar()->width());
    window->hide();
}

// Qt's own buttons, dialogs and edit menus speak Chinese too.
TEST(StockTextTest, QtsOwnTextsAreChinese) {
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    QLineEdit edit;
    // The menu is created without a parent, so unique_ptr owns it and deletes it.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    // The joined texts are searched rather than compared exactly, because the entries' texts may
    // carry more than the word.
    EXPECT_TRUE(texts.join(' ').contains(QStringLiteral("复制"))) << texts.join(' ').toStdString();
}

TEST_F(MainWindowTest, ShortcutsReachTheirCommandsFromTheList) {
    addRows({false, false, false});
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->audiolist()->setFocus();
    selectRows({1});
    // Delete reaches the delete command while the list has focus, and removes the one selected
    // row.
    QTest::keyClick(window->audiolist(), Qt::Key_Delete);
    EXPECT_EQ(list().size(), 2u);
    answered.nextFiles = {"/music/new.ogg"};
    // Ctrl+O reaches the add-files command. It asks once and lists the new file as a third row.
    QTest::keyClick(window->audiolist(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(answered.openRequests.size(), 1u);
    EXPECT_EQ(list().size(), 3u);
    window->hide();
}

TEST_F(MainWindowTest, TickCommandsSetEveryRowAndShowTheCount) {
    addRows({false, true, false});
    // The invert command flips every row: false, true, false becomes true, false, true, with a
    // count of 2.
    menuAction("编辑(&E)", "反向选择(&I)")->trigger();
    EXPECT_TRUE(list()[0].ticked);
    EXPECT_FALSE(list()[1].ticked);
    EXPECT_TRUE(list()[2].ticked);
    EXPECT_EQ(numberText(), "总共选中文件数:2");
    // The model reports each row's tick as the check state of column 0.
    auto checkState = [&](int row) {
        return window->audioListModel()
            ->index(row, 0)
            .data(Qt::CheckStateRole)
            .value<Qt::CheckState>();
    };
    EXPECT_EQ(checkState(0), Qt::Checked);
    EXPECT_EQ(checkState(1), Qt::Unchecked);

    menuAction("编辑(&E)", "全部选中(&A)")->trigger();
    EXPECT_EQ(numberText(), "总共选中文件数:3");
    // The same untick command is reached through the list pop-up's entry.
    for (QAction* a : window->listPopup()->actions())
        if (a->text() == "全部不选(&N)") a->trigger();
    EXPECT_EQ(numberText(), "总共选中文件数:0");
    EXPECT_EQ(list().tickedCount(), 0u);
}

TEST_F(MainWindowTest, TickCommandsOnAnEmptyListLeaveTheCounter) {
    // The "last" marker shows that the counter is not rewritten when the list has no rows.
    window->numberstatus()->setText("last");
    window->tickAll();
    window->untickAll();
    window->invertTicks();
    EXPECT_EQ(numberText(), "last");
}

TEST_F(MainWindowTest, ClickOnTheListShowsTheCountAndTickBoxesCount) {
    QWidget* viewport = window->audiolist()->viewport();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->numberstatus()->setText("last");
    // A click on the empty list leaves the counter's text as it was.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(numberText(), "last");  // an empty list

    addRows({false, true, false});
    EXPECT_EQ(numberText(), "总共选中文件数:1");  // the count follows every change of rows
    QRect box = window->audiolist()->visualRect(window->audioListModel()->index(2, 0));
    // The tick box sits at the start of the first column; clicking it ticks the row and counts.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
    EXPECT_TRUE(list()[2].ticked);
    EXPECT_EQ(numberText(), "总共选中文件数:2");

    // A click below the rows still counts.
    list()[0].ticked = true;
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(100, viewport->height() - 5));
    EXPECT_EQ(numberText(), "总共选中文件数:3");
    window->hide();
}

TEST_F(MainWindowTest, ShowingLoadsTheSettingsEveryTime) {
    auto settingsFile = window->workspace().folders.settingsFile;
    // The portable layout places the settings file beside the given name, in temp.
    EXPECT_EQ(settingsFile, temp / "quillatone.ini");
    window->show();
    // With no settings file yet, the output folder defaults to temp/output, with a trailing slash.
    QString defaultOut = QString::fromStdString((temp / "output").string() + "/");
    EXPECT_EQ(window->outputstatus()->text(), defaultOut);
    EXPECT_EQ(window->outputstatus()->toolTip(), defaultOut);
    window->hide();

    std::ofstream(settingsFile) << "[output]\noutfolder=/music/converted\n[option]\nmp3bit=0x3\n";
    // The file on disk holds 3, so showing the window again replaces this unsaved 9.
    window->workspace().settings.mp3BitRateIndex = 9;  // an unsaved change is replaced
    window->show();
    EXPECT_EQ(window->outputstatus()->text(), "/music/converted");
    EXPECT_EQ(window->outputstatus()->toolTip(), "/music/converted");
    EXPECT_EQ(window->workspace().settings.mp3BitRateIndex, 3);
    window->hide();
    // Reading the hand-written file raises no message.
    EXPECT_TRUE(answered.messages.empty());
}

TEST_F(MainWindowTest, ClosingFreesTheEngine) {
    window->show();
    window->close();
    // Showing and then closing the window adds "free" after the four start-up calls.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"wma", "version", "init", "start", "free"}));
}

// Keeps the real media probe, so the files must exist and be readable as audio.
class MainWindowProbeTest : public CreatedWindowTest {};

TEST_F(MainWindowProbeTest, AddedFilesGoThroughTheMediaProbe) {
    std::ofstream(temp / "notes.mp3") << "not audio at all";
    const std::string wav = testsupport::fixture("sine_44100_stereo.wav").string();
    const std::string flac = testsupport::fixture("sine_44100_stereo.flac").string();
    const std::string notAudio = (temp / "notes.mp3").string();
    answered.nextFiles = {QString::fromStdString(wav), QString::fromStdString(notAudio),
                          QString::fromStdString(flac), QString::fromStdString(wav)};
    // Of the four paths, the text file named .mp3 is refused as invalid and the repeated wav as
    // already added. That leaves two rows, and the messages follow path order.
    window->addFiles();

    const AudioList& list = window->workspace().audioList;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].fullPath(), wav);
    EXPECT_EQ(list[0].typeText, "wav");
    EXPECT_EQ(list[0].lengthText, "00:03");
    EXPECT_EQ(list[1].typeText, "flac");
    // 7 is the position of "flac" in rowFor's type list, so the real probe numbers its images the
    // same way.
    EXPECT_EQ(list[1].imageIndex, 7);
    EXPECT_EQ(window->audioListModel()->rowCount(), 2);
    EXPECT_EQ(window->audioListModel()->index(1, 3).data().toString(), "flac");
    ASSERT_EQ(answered.messages.size(), 2u);
    EXPECT_TRUE(shows(answered.messages[0], MessageKind::Error, MessageId::FileInvalid,
                      {{"file", notAudio}}));
    EXPECT_TRUE(
        shows(answered.messages[1], MessageKind::Error, MessageId::AlreadyAdded, {{"file", wav}}));
}

TEST(MainWindowStartupTest, FailuresAreReportedInOrderAndEndTheStart) {
    struct Case {
        bool wma, version, init;
        std::vector<std::string> calls;
        MessageKind kind;
        MessageId message;
    };
    // Each case fails one check. The failing check stops all later ones, start is not called in
    // any case, and only a failed init also calls free.
    const Case cases[] = {
        {false, true, true, {"wma"}, MessageKind::Information, MessageId::NoWmaCodecAtStart},
        {true, false, true, {"wma", "version"}, MessageKind::Error, MessageId::EngineNotLoaded},
        {true,
         true,
         false,
         {"wma", "version", "init", "free"},
         MessageKind::Error,
         MessageId::CannotStartSoundDevice},
    };
    for (const auto& c : cases) {
        testsupport::TempDir temp;
        AnsweredDialogs answered;
        FakeChecks fake;
        fake.wma = c.wma;
        fake.version = c.version;
        fake.init = c.init;
        ProgramWindows windows =
            createWindows(fake.checks(), AppFolders::portable(temp / "quillatone"));
        // The main window is still created, but the option and equalizer windows are not.
        ASSERT_NE(windows.frmmain, nullptr);
        EXPECT_EQ(windows.frmoption, nullptr);
        EXPECT_EQ(windows.frmeq, nullptr);
        EXPECT_EQ(fake.calls, c.calls);
        ASSERT_EQ(answered.messages.size(), 1u);
        EXPECT_TRUE(shows(answered.messages[0], c.kind, c.message));
        EXPECT_FALSE(answered.messages[0].skinned);
        // Without WMA support the local help page on WMA opens; nothing goes to the web.
        EXPECT_TRUE(answered.opened.empty());
        // The help window is shared across cases, so it is deleted after each one. Otherwise it
        // would carry over into the next case's visibility check.
        EXPECT_EQ(helpWindow() && helpWindow()->isVisible(), !c.wma);
        if (!c.wma) {
            EXPECT_EQ(helpWindow()->browser()->source(),
                      HelpWindow::pageUrl(QStringLiteral("wma.html")));
        }
        if (helpWindow()) delete helpWindow();
    }
}

TEST(MainWindowStartupTest, AllSixWindowsAreCreated) {
    testsupport::TempDir temp;
    AnsweredDialogs answered;
    FakeChecks fake;
    ProgramWindows windows = createWindows(fake.checks(), AppFolders::portable(temp / "q"));
    ASSERT_TRUE(windows.frmoption && windows.frmprop && windows.frmenc && windows.frmplayer &&
                windows.frmeq);
    QStringList names;
    for (QWidget* w :
         {static_cast<QWidget*>(windows.frmmain.get()),
          static_cast<QWidget*>(windows.frmoption.get()),
          static_cast<QWidget*>(windows.frmprop.get()), static_cast<QWidget*>(windows.frmenc.get()),
          static_cast<QWidget*>(windows.frmplayer.get()),
          static_cast<QWidget*>(windows.frmeq.get())})
        names << w->objectName();
    EXPECT_EQ(names,
              QStringList({"frmmain", "frmoption", "frmprop", "frmenc", "frmplayer", "frmeq"}));
    // No "free" is expected, because every window is still open when the calls are read.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"wma", "version", "init", "start"}));
    // The default output folder sits beside the given name, in temp, with a trailing slash.
    EXPECT_EQ(windows.frmmain->workspace().settings.outputFolder, (temp / "output").string() + "/");
    EXPECT_TRUE(answered.messages.empty());
}

TEST(AppFoldersTest, PortableCopyKeepsEverythingBesideTheExecutable) {
    // Every folder is the executable's parent folder or a subfolder of it. The settings file takes
    // the executable's name with .ini added.
    AppFolders f = AppFolders::portable("/opt/q/bin/quillatone");
    EXPECT_EQ(f.appFolder, "/opt/q/bin/");
    EXPECT_EQ(f.skinsFolder, "/opt/q/bin/skins/");
    EXPECT_EQ(f.defaultOutputFolder, "/opt/q/bin/output/");
    EXPECT_EQ(f.dataFolder, "/opt/q/bin/");
    EXPECT_EQ(f.settingsFile, "/opt/q/bin/quillatone.ini");
}

}  // namespace
