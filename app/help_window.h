#pragma once

// The program's own help: HTML pages in Chinese and English shown in a window of ours with back,
// forward, home and the list of pages. There is one such window, made on first use and reused.

#include <QUrl>
#include <QWidget>
#include <span>

class QListWidget;
class QTextBrowser;
class QToolButton;

struct HelpPage {
    const char* file;   // "wma.html"
    const char* title;  // as the page list shows it
};

// Where the pages of the windows' language live in the resources: "/help/" or "/help/en/".
QString helpFolder();

// Every page, in the order of the page list; the first is the home page.
std::span<const HelpPage> helpPages();

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* owner = nullptr);

    // A page by file name, with an optional "#anchor"; an unknown name shows the home page.
    void openPage(const QString& page);
    // Where a page lives: qrc:/help/<page>, or qrc:/help/en/<page> in English.
    static QUrl pageUrl(const QString& page);

    QTextBrowser* browser() const { return browser_; }
    QListWidget* pageList() const { return pageList_; }
    QToolButton* backButton() const { return back_; }
    QToolButton* forwardButton() const { return forward_; }

private:
    // Pages of the help open here; anything else (web, mail) goes to the desktop.
    void followLink(const QUrl& link);
    void showCurrentPage(const QUrl& page);

    QTextBrowser* browser_ = nullptr;
    QListWidget* pageList_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* forward_ = nullptr;
    QToolButton* home_ = nullptr;
};

// Opens `page` in the help window, making the window on first use as a window of `owner`'s,
// and brings it to the front.
HelpWindow* showHelpPage(QWidget* owner, const QString& page);
// The help's home page.
HelpWindow* showHelp(QWidget* owner);
// The help window if it has been made and still exists.
HelpWindow* helpWindow();
