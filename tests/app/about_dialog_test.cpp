// The about box: its texts, the link rule for builds with and without addresses, its look.

#include "app/about_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <cstdlib>
#include <filesystem>

#include "app/help_window.h"
#include "main_window_fixture.h"
#include "quillatone_version.h"

namespace {

// A build with no addresses; kAll gives LinkAddresses four values, of which the tests check only
// website and supportMail.
const LinkAddresses kNone;
const LinkAddresses kAll = {QStringLiteral("https://quillatone.example/"),
                            QStringLiteral("support@quillatone.example"),
                            QStringLiteral("https://quillatone.example/products"),
                            QStringLiteral("https://quillatone.example/forum")};

// Gathers the text of every QLabel below the widget, nested ones included, since findChildren
// searches recursively by default; it finds the fixed captions that have no accessor and lets the
// palette test scan all label markup.
QStringList labelTexts(const QWidget& widget) {
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>()) texts << label->text();
    return texts;
}

TEST(AboutDialogTest, Texts) {
    // Lives for the whole test; in the links test its `opened` list records what would go to the
    // browser or mail program, so nothing is really opened.
    AnsweredDialogs answered;
    QWidget owner;
    Tfrmabout about(kNone, &owner);
    EXPECT_EQ(about.objectName(), QStringLiteral("frmabout"));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于 Quillatone"));
    // Equal minimum and maximum sizes mean the box keeps 419 by 203 and cannot be resized.
    EXPECT_EQ(about.minimumSize(), QSize(419, 203));
    EXPECT_EQ(about.maximumSize(), QSize(419, 203));
    EXPECT_EQ(about.productName()->text(), QStringLiteral("Quillatone"));
    EXPECT_TRUE(about.productName()->font().bold());
    EXPECT_EQ(about.productName()->font().pixelSize(), 16);
    EXPECT_EQ(about.productName()->font().family(), QStringLiteral("Tahoma"));
    // The expected text joins two literals, so QUILLATONE_VERSION has to expand to a string
    // literal for this line to compile.
    EXPECT_EQ(about.versionInfo()->text(), QStringLiteral("版本: " QUILLATONE_VERSION));
    EXPECT_EQ(about.description()->text(),
              QStringLiteral("转换流行的音频格式，包括 WAV,MP3,WMA,OGG,APE..."));
    const QStringList texts = labelTexts(about);
    EXPECT_TRUE(texts.contains(QStringLiteral("网站:")));
    EXPECT_TRUE(texts.contains(QStringLiteral("支持:")));
    // The picture has no accessor and is looked up by object name; ASSERT_NE ends the test before
    // a null pointer would be used.
    auto* picture = about.findChild<QLabel*>(QStringLiteral("Image1"));
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->pixmap().isNull());
    EXPECT_EQ(about.okButton()->text(), QStringLiteral("确定"));

    // The box is shown and exposed before OK is clicked, so the click reaches a window that is
    // really on screen and the accepted result comes from that click.
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    about.okButton()->click();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

// With addresses the labels show them and open them in the browser and the mail program;
// without, the web label opens the help's home page (closing the box, which would stand in
// front of it) and the mail label is off and says why.
TEST(AboutDialogTest, LinksFollowTheBuildsAddresses) {
    {
        AnsweredDialogs answered;
        Tfrmabout about(kAll, nullptr);
        EXPECT_TRUE(about.webLink()->text().contains(kAll.website));
        EXPECT_TRUE(about.mailLink()->text().contains(kAll.supportMail));
        EXPECT_TRUE(about.mailLink()->isEnabled());
        about.show();
        // The signal is emitted directly with the address a click on the link would carry.
        emit about.webLink()->linkActivated(kAll.website);
        emit about.mailLink()->linkActivated(QStringLiteral("mailto:") + kAll.supportMail);
        EXPECT_EQ(answered.opened, (std::vector<QString>{kAll.website, QStringLiteral("mailto:") +
                                                                           kAll.supportMail}));
        // With addresses the box stays open, unlike the help link of a build without them.
        EXPECT_TRUE(about.isVisible());
    }
    {
        AnsweredDialogs answered;
        QWidget owner;
        Tfrmabout about(kNone, &owner);
        EXPECT_FALSE(about.mailLink()->isEnabled());
        EXPECT_EQ(about.mailLink()->toolTip(), QString::fromUtf8(kNoSupportMailText));
        // Without "href" the mail label is plain text, so it offers nothing to click.
        EXPECT_FALSE(about.mailLink()->text().contains(QStringLiteral("href")));
        EXPECT_EQ(about.webLink()->toolTip(), QString::fromUtf8(kNoWebsiteText));
        about.show();
        // The help target opens the help window at index.html and closes the box; nothing is
        // recorded in `opened`.
        emit about.webLink()->linkActivated(QStringLiteral("help:index"));
        EXPECT_TRUE(answered.opened.empty());
        EXPECT_FALSE(about.isVisible());
        ASSERT_NE(helpWindow(), nullptr);
        EXPECT_TRUE(helpWindow()->isVisible());
        EXPECT_EQ(helpWindow()->browser()->source().fileName(), QStringLiteral("index.html"));
        // With no support address mailSupport refuses and opens nothing.
        EXPECT_FALSE(mailSupport(kNone));
        EXPECT_TRUE(answered.opened.empty());
    }
}

// No colours of its own: the skin's palette (applied before the box is made on demand) reaches
// every part of the box.
TEST(AboutDialogTest, TakesItsColoursFromThePalette) {
    // The original palette is restored at the end; a failed EXPECT does not return early, so the
    // restore always runs and later tests get the usual colours.
    const QPalette before = QApplication::palette();
    QPalette skin = before;
    skin.setColor(QPalette::WindowText, QColor(0x12, 0x34, 0x56));
    skin.setColor(QPalette::Window, QColor(0xfe, 0xdc, 0xba));
    skin.setColor(QPalette::Link, QColor(0x65, 0x43, 0x21));
    QApplication::setPalette(skin);
    // The box is built only after the skin is applied, as the program builds it on demand.
    Tfrmabout about(kAll, nullptr);
    for (const QWidget* widget : about.findChildren<QWidget*>()) {
        // Streaming the object name makes a failure point to the widget that broke the rule.
        EXPECT_TRUE(widget->styleSheet().isEmpty()) << widget->objectName().toStdString();
        EXPECT_EQ(widget->palette().color(QPalette::WindowText), skin.color(QPalette::WindowText))
            << widget->objectName().toStdString();
    }
    // No rich-text colour either: a colour set in a label's markup would override the palette.
    for (const QString& text : labelTexts(about))
        EXPECT_FALSE(text.contains(QStringLiteral("color"), Qt::CaseInsensitive))
            << text.toStdString();
    EXPECT_EQ(about.palette().color(QPalette::Window), skin.color(QPalette::Window));
    EXPECT_EQ(about.webLink()->palette().color(QPalette::Link), skin.color(QPalette::Link));
    QApplication::setPalette(before);
}

TEST(AboutDialogTest, Screenshot) {
    Tfrmabout about(kNone, nullptr);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    const char* dir = std::getenv("QUILLATONE_SCREENSHOT_DIR");
    // An unset or empty QUILLATONE_SCREENSHOT_DIR falls back to "screenshots" under the working
    // folder; create_directories does nothing when the folder already exists.
    const std::filesystem::path folder =
        dir && *dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(about.grab().save(QString::fromStdString((folder / "about.png").string())));
}

}  // namespace
