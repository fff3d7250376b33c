/*
 * Builds the single help window and drives navigation over HTML pages compiled into Qt resources.
 * The kPages table feeds both the side list and the home page. openPage and followLink set the
 * browser's source, and the browser's sourceChanged signal comes back to showCurrentPage, which
 * syncs the list selection and the title. theWindow holds the one window as a QPointer, so
 * showHelpPage makes a new window after the old one has been destroyed. helpFolder is read on each
 * call, so the language of the pages follows the front end's language at the moment a page opens.
 */
#include "app/help_window.h"

#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/dialogs.h"
#include "core/messages.h"

namespace {

// Order matters: entry 0 is the home page used by the home button, by openPage's fallback and by
// showHelp. Titles are only marked for translation here and are translated as the list is built.
constexpr HelpPage kPages[] = {
    {"index.html", QT_TRANSLATE_NOOP("HelpWindow", "首页")},
    {"list.html", QT_TRANSLATE_NOOP("HelpWindow", "音频列表与 CUE 文件")},
    {"convert.html", QT_TRANSLATE_NOOP("HelpWindow", "转换文件")},
    {"formats.html", QT_TRANSLATE_NOOP("HelpWindow", "各格式的设置")},
    {"wma.html", QT_TRANSLATE_NOOP("HelpWindow", "本平台上的 WMA 支持")},
    {"tags.html", QT_TRANSLATE_NOOP("HelpWindow", "标记与属性对话框")},
    {"player.html", QT_TRANSLATE_NOOP("HelpWindow", "播放器与均衡器")},
    {"cli.html", QT_TRANSLATE_NOOP("HelpWindow", "命令行")},
    {"files.html", QT_TRANSLATE_NOOP("HelpWindow", "文件存放位置")},
};

QPointer<HelpWindow>& theWindow() {
    // A QPointer turns null when the window is deleted, which is what showHelpPage and helpWindow
    // rely on.
    static QPointer<HelpWindow> window;
    return window;
}

QToolButton* toolButton(const QString& name, const QString& text, QStyle::StandardPixmap icon,
                        QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    // The parent's style supplies the standard icon, so it matches the window the button sits in.
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

// The pages are compiled into the program; a static library needs them registered once (outside
// any namespace, as the resource macro declares a global function).
static void registerHelpPages() {
    // The flag keeps Q_INIT_RESOURCE from running again for each new help window.
    static bool done = false;
    if (done) return;
    Q_INIT_RESOURCE(help);
    done = true;
}

QString helpFolder() {
    // The English pages live beside the Chinese ones; the windows' language picks.
    return frontEndLanguage() == Language::English ? QStringLiteral("/help/en/")
                                                   : QStringLiteral("/help/");
}

std::span<const HelpPage> helpPages() {
    return kPages;
}

QUrl HelpWindow::pageUrl(const QString& page) {
    return QUrl(QStringLiteral("qrc:") + helpFolder() + page);
}

HelpWindow::HelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
    registerHelpPages();
    setObjectName(QStringLiteral("frmhelp"));
    setWindowTitle(tr("Quillatone 帮助"));
    resize(780, 540);

    back_ = toolButton(QStringLiteral("backbutton"), tr("后退"), QStyle::SP_ArrowBack, this);
    forward_ =
        toolButton(QStringLiteral("forwardbutton"), tr("前进"), QStyle::SP_ArrowForward, this);
    home_ = toolButton(QStringLiteral("homebutton"), tr("首页"), QStyle::SP_DirHomeIcon, this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back_);
    buttons->addWidget(forward_);
    buttons->addWidget(home_);
    buttons->addStretch(1);

    pageList_ = new QListWidget(this);
    pageList_->setObjectName(QStringLiteral("pagelist"));
    for (const HelpPage& page : kPages) {
        auto* item = new QListWidgetItem(tr(page.title), pageList_);
        item->setData(Qt::UserRole, QString::fromLatin1(page.file));
    }
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("helpbrowser"));
    // The browser does not follow links itself: anchorClicked goes to followLink, which chooses
    // between the help and the desktop.
    browser_->setOpenLinks(false);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(pageList_);
    splitter->addWidget(browser_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({170, 610});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(buttons);
    layout->addWidget(splitter, 1);

    // Both start disabled because the history is empty; the browser's availability signals enable
    // them from then on.
    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(home_, &QToolButton::clicked, this,
            [this] { openPage(QString::fromLatin1(kPages[0].file)); });
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);
    connect(browser_, &QTextBrowser::sourceChanged, this, &HelpWindow::showCurrentPage);
    connect(pageList_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { openPage(item->data(Qt::UserRole).toString()); });
}

void HelpWindow::openPage(const QString& page) {
    // Only the file part is checked for existence; the anchor stays in the URL given to setSource.
    // Example: convert.html#batch checks :/help/convert.html and opens
    // qrc:/help/convert.html#batch.
    const QString file = page.section(QLatin1Char('#'), 0, 0);
    if (!QFile::exists(QLatin1Char(':') + helpFolder() + file))
        return openPage(QString::fromLatin1(kPages[0].file));
    browser_->setSource(pageUrl(page));
}

void HelpWindow::followLink(const QUrl& link) {
    // Relative links resolve against the current page, so tags.html linked from
    // qrc:/help/en/index.html stays in the English folder.
    const QUrl target = browser_->source().resolved(link);
    if (target.scheme() == QLatin1String("qrc")) {
        // qrc links outside the current language's help folder are dropped, not opened.
        if (target.path().startsWith(helpFolder())) browser_->setSource(target);
        return;
    }
    dialogs::openExternal(target.toString());
}

void HelpWindow::showCurrentPage(const QUrl& page) {
    // source() still names the page before while the signal is sent.
    const QString file = page.fileName();
    // Rows are matched by file name only, so an anchor does not stop its page's row being
    // selected. The blocker keeps the selection change from emitting the list's signals.
    for (int row = 0; row < pageList_->count(); ++row) {
        QListWidgetItem* item = pageList_->item(row);
        if (item->data(Qt::UserRole).toString() != file) continue;
        QSignalBlocker quiet(pageList_);
        pageList_->setCurrentItem(item);
    }
    const QString title = browser_->documentTitle();
    // The home page, and any page without a title, show only the program's title; other pages
    // append theirs.
    setWindowTitle(title.isEmpty() || file == QLatin1String(kPages[0].file)
                       ? tr("Quillatone 帮助")
                       : tr("Quillatone 帮助 - %1").arg(title));
}

HelpWindow* helpWindow() {
    return theWindow();
}

namespace {

// Centred on its owner, and wholly on the owner's screen: made smaller when the screen is, and
// moved in from the edges (the frame the window manager adds counted in).
void placeOnScreen(HelpWindow& window, QWidget* owner) {
    // With no owner the primary screen is used; with no screen at all, the window keeps the place
    // Qt gives it.
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize frame(16, 40);  // a usual title bar and borders, before the window has any
    // Example: on a 1366 x 728 area the 780 x 540 window keeps its size, while on 760 x 560 it
    // shrinks to 744 x 520.
    window.resize(window.size().boundedTo(area.size() - frame));
    QRect placed(QPoint(), window.size() + frame);
    placed.moveCenter(owner && owner->isVisible() ? owner->frameGeometry().center()
                                                  : area.center());
    // QRect::right() is left + width - 1, hence the + 1. The shrink above keeps the framed width
    // within the area, so the clamp's upper bound is never below its lower one.
    placed.moveLeft(std::clamp(placed.left(), area.left(), area.right() + 1 - placed.width()));
    placed.moveTop(std::clamp(placed.top(), area.top(), area.bottom() + 1 - placed.height()));
    window.move(placed.topLeft());
}

}  // namespace

HelpWindow* showHelpPage(QWidget* owner, const QString& page) {
    QPointer<HelpWindow>& window = theWindow();
    if (!window) {
        // The owner's top-level window becomes the parent, so the help window is deleted with it
        // and the QPointer goes null.
        window = new HelpWindow(owner ? owner->window() : nullptr);
        placeOnScreen(*window, owner ? owner->window() : nullptr);
    }
    // A window that already exists keeps its size, place and history; only the page changes.
    window->openPage(page);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

HelpWindow* showHelp(QWidget* owner) {
    return showHelpPage(owner, QString::fromLatin1(kPages[0].file));
}
