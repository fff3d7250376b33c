// The help pages and the help window: every page reachable, every link whole, the window reused.

#include "app/help_window.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "app/program.h"
#include "main_window_fixture.h"

namespace {

// What readPage gathers from one page: its link targets, the anchor names it defines, and its
// document title.
struct PageLinks {
    QStringList hrefs;
    QSet<QString> anchorNames;
    QString title;
};

// Loads the page, then walks every fragment of every text block. An anchor fragment may carry an
// href, names, or both, so each is collected separately, and empty hrefs are dropped.
PageLinks readPage(QTextBrowser& browser, const QString& file) {
    browser.setSource(HelpWindow::pageUrl(file));
    PageLinks links;
    links.title = browser.documentTitle();
    for (QTextBlock block = browser.document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isAnchor()) continue;
            if (!format.anchorHref().isEmpty()) links.hrefs << format.anchorHref();
            for (const QString& name : format.anchorNames()) links.anchorNames.insert(name);
        }
    return links;
}

// The help files compiled into the program.
QStringList helpFiles() {
    HelpWindow window;  // registers the pages
    // The ':' prefix makes QDir list the compiled-in resource tree. Only .html files count, so
    // other files in the help folder are ignored.
    return QDir(QLatin1Char(':') + helpFolder()).entryList({QStringLiteral("*.html")}, QDir::Files);
}

// In each language, from the home page every page is reached, every link names a page that
// exists and, with an "#anchor", a place on it; the page list offers exactly the pages there are.
class HelpPagesTest : public ::testing::TestWithParam<bool> {
protected:
    // true runs in English and false in Chinese. TearDown restores Chinese, the language main()
    // installs for every other test.
    void SetUp() override { installTranslations(GetParam() ? Language::English : Language::Chinese); }
    void TearDown() override { installTranslations(Language::Chinese); }
};

TEST_P(HelpPagesTest, EveryPageIsReachableAndNoLinkIsBroken) {
    QWidget owner;
    HelpWindow window(&owner);
    std::map<QString, PageLinks> pages;
    // Breadth-first walk from the first entry of helpPages(). The pages map doubles as the visited
    // set, so a page linked from several places is read once.
    QStringList queue = {QString::fromLatin1(helpPages().front().file)};
    std::vector<std::pair<QString, QUrl>> links;  // page, resolved target
    while (!queue.isEmpty()) {
        const QString file = queue.takeFirst();
        if (pages.count(file)) continue;
        pages[file] = readPage(*window.browser(), file);
        EXPECT_FALSE(pages[file].title.isEmpty()) << file.toStdString();
        for (const QString& href : pages[file].hrefs) {
            // Relative hrefs resolve against the page's own qrc URL, so "list.html#cue" becomes
            // that file in the help folder with fragment "cue". Any other scheme ends the test.
            const QUrl target = HelpWindow::pageUrl(file).resolved(QUrl(href));
            ASSERT_EQ(target.scheme(), QStringLiteral("qrc"))
                << file.toStdString() << " links outside the help: " << href.toStdString();
            links.emplace_back(file, target);
            const QString targetFile = target.fileName();
            // Only targets that exist as resources are queued. Links to missing files are still
            // recorded, so the loop below reports them.
            if (QFile::exists(QLatin1Char(':') + helpFolder() + targetFile)) queue << targetFile;
        }
    }
    // Links are checked after the walk, once every reachable page's anchors are known, so a link
    // into a page read later can still be verified.
    for (const auto& [from, target] : links) {
        SCOPED_TRACE(from.toStdString() + " -> " + target.toString().toStdString());
        if (!pages.count(target.fileName())) {
            ADD_FAILURE() << "no such page";
            continue;
        }
        if (target.hasFragment()) {
            EXPECT_TRUE(pages[target.fileName()].anchorNames.contains(target.fragment()))
                << "no such place on the page";
        }
    }

    QStringList reached;
    for (const auto& entry : pages) reached << entry.first;
    QStringList files = helpFiles();
    files.sort();
    reached.sort();
    // A compiled-in page that no link reaches fails here, just as a link to a missing page fails
    // above.
    EXPECT_EQ(reached, files);
    EXPECT_GE(files.size(), 9);
    QStringList listed;
    for (const HelpPage& page : helpPages()) listed << QString::fromLatin1(page.file);
    listed.sort();
    // The help page list must name exactly the compiled-in files, no more and no fewer.
    EXPECT_EQ(listed, files);
    // The window's side list has one entry per helpPages() entry.
    ASSERT_EQ(window.pageList()->count(), static_cast<int>(helpPages().size()));
}

// The name generator gives readable suffixes instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Languages, HelpPagesTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "English" : "Chinese"; });

class HelpWindowTest : public ::testing::Test {
protected:
    // Returns an empty string when no help window exists, so it can still be called after the
    // owner is destroyed.
    QString shownFile() const {
        return helpWindow() ? helpWindow()->browser()->source().fileName() : QString();
    }

    AnsweredDialogs answered;
    std::unique_ptr<QWidget> owner = std::make_unique<QWidget>();
};

// Made on first use, then reused; a named page opens, an unknown one gives the home page, and
// the window goes with its owner.
TEST_F(HelpWindowTest, OneWindowReusedForNamedPages) {
    HelpWindow* first = showHelpPage(owner.get(), QStringLiteral("wma.html"));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->isWindow());
    EXPECT_EQ(shownFile(), QStringLiteral("wma.html"));
    // The expected Chinese item text follows from the translations main() installs.
    EXPECT_EQ(first->pageList()->currentItem()->text(), QStringLiteral("本平台上的 WMA 支持"));
    EXPECT_TRUE(first->windowTitle().contains(QStringLiteral("WMA")))
        << first->windowTitle().toStdString();

    first->hide();
    EXPECT_EQ(showHelp(owner.get()), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(shownFile(), QStringLiteral("index.html"));
    // An unknown file falls back to the home page but still reuses and returns the same window.
    EXPECT_EQ(showHelpPage(owner.get(), QStringLiteral("nope.html")), first);
    EXPECT_EQ(shownFile(), QStringLiteral("index.html"));
    EXPECT_FALSE(first->browser()->toPlainText().isEmpty());

    // Destroying the owner must also clear the shared window, so helpWindow() then returns null.
    owner.reset();
    EXPECT_EQ(helpWindow(), nullptr);
}

// The window opens wholly on its owner's screen, whatever the screen's size or where the owner
// stands (a 1280 x 800 screen, an owner at its right edge).
TEST_F(HelpWindowTest, OpensWhollyOnTheScreen) {
    owner->resize(300, 200);
    const QRect area = owner->screen()->availableGeometry();
    // Puts the owner 310 pixels left of the available area's right edge, near where a window
    // opened beside it would spill off.
    owner->move(area.right() - 310, area.top() + 10);
    owner->show();
    HelpWindow* window = showHelp(owner.get());
    // The size is enlarged by 16 x 40 before the check, so the window must fit with that margin to
    // spare.
    const QRect placed(window->pos(), window->size() + QSize(16, 40));
    EXPECT_TRUE(area.contains(placed))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height()
        << " in " << area.width() << "x" << area.height();
    owner.reset();
}

// Links between pages open in the window and make its history; the page list follows; a web
// address goes to the desktop's browser instead.
TEST_F(HelpWindowTest, LinksBackForwardAndThePageList) {
    HelpWindow* window = showHelp(owner.get());
    EXPECT_FALSE(window->backButton()->isEnabled());
    // Emitting the browser's signal acts as a click on a relative link. The link resolves against
    // the current page and keeps its fragment.
    emit window->browser()->anchorClicked(QUrl(QStringLiteral("list.html#cue")));
    EXPECT_EQ(shownFile(), QStringLiteral("list.html"));
    EXPECT_EQ(window->browser()->source().fragment(), QStringLiteral("cue"));
    EXPECT_EQ(window->pageList()->currentItem()->text(), QStringLiteral("音频列表与 CUE 文件"));
    ASSERT_TRUE(window->backButton()->isEnabled());
    window->backButton()->click();
    EXPECT_EQ(shownFile(), QStringLiteral("index.html"));
    ASSERT_TRUE(window->forwardButton()->isEnabled());
    window->forwardButton()->click();
    EXPECT_EQ(shownFile(), QStringLiteral("list.html"));

    QListWidget* list = window->pageList();
    QListWidgetItem* cli = list->findItems(QStringLiteral("命令行"), Qt::MatchExactly).value(0);
    ASSERT_NE(cli, nullptr);
    // Clicks the centre of the item's rectangle in the viewport, so selection goes through the
    // list's own mouse handling.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(cli).center());
    EXPECT_EQ(shownFile(), QStringLiteral("cli.html"));
    window->findChild<QToolButton*>(QStringLiteral("homebutton"))->click();
    EXPECT_EQ(shownFile(), QStringLiteral("index.html"));

    // A web address must leave the shown page unchanged. The opened list of AnsweredDialogs
    // records the single request.
    emit window->browser()->anchorClicked(QUrl(QStringLiteral("https://example.org/codec")));
    EXPECT_EQ(shownFile(), QStringLiteral("index.html"));
    ASSERT_EQ(answered.opened.size(), 1u);
    EXPECT_EQ(answered.opened[0], QStringLiteral("https://example.org/codec"));
}

TEST_F(HelpWindowTest, Screenshot) {
    HelpWindow* window = showHelp(owner.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // An unset or empty variable falls back to a screenshots folder in the current directory.
    const char* dir = std::getenv("QUILLATONE_SCREENSHOT_DIR");
    const std::filesystem::path folder =
        dir && *dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(window->grab().save(QString::fromStdString((folder / "help_window.png").string())));
}

}  // namespace
