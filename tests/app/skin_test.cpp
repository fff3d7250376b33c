/*
 * Tests Skin, which unpacks a zip skin and applies its skin.ini colours, font and style sheet to
 * the whole application. The tests check the fallbacks when a later skin leaves something out, the
 * refusal of broken archives, the rewriting of sheet urls so they point only at regular files
 * inside the unpack folder, and the size limits on skin.ini. They also check that every shipped
 * skin is complete, draws without Qt warnings and has readable text, measured with the WCAG
 * contrast ratio. Because applying a skin changes application-wide state, the SkinTest fixture
 * saves the palette, font and sheet first and restores them afterwards.
 */
#include "app/skin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <QApplication>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "convert/progress_window.h"
#include "core/skin_archive.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Writes a zip with libzip, replacing any file already there. With freep 0, zip_source_buffer
// neither copies nor frees the data, so the strings must stay alive until zip_close, which is when
// they are read and written. The ASSERTs only return from this helper.
void writeZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& files) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, data] : files) {
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// The look is the whole application's: every test puts it back.
class SkinTest : public ::testing::Test {
protected:
    // These fields capture the look before the test changes it, and the destructor puts all three
    // back.
    QPalette savedPalette = QApplication::palette();
    QFont savedFont = QApplication::font();
    testsupport::TempDir dir;
    Skin skin{dir.path().string() + "/"};
    QString savedSheet = qApp->styleSheet();

    ~SkinTest() override {
        QApplication::setPalette(savedPalette);
        QApplication::setFont(savedFont);
        qApp->setStyleSheet(savedSheet);
    }
};

TEST_F(SkinTest, AppliesPaletteFontAndSheetThenFallsBackForWhatTheNextSkinLeavesOut) {
    // Counts skinChanged signals: one for the successful apply below.
    QSignalSpy changed(&skin, &Skin::skinChanged);
    // This skin sets the window colour, the button text colour, a pixel size of 15 and a sheet
    // that names a picture by a relative path.
    writeZip(dir / "dark.zip", {{"skin.ini",
                                 "[colors]\nwindow=#202428\nbuttonText=#ffffff\n"
                                 "[font]\npixelSize=15\n[style]\nsheet=skin.qss\n"},
                                {"skin.qss", "QPushButton { border-image: url(pics/b.png); }"},
                                {"pics/b.png", "png"}});
    ASSERT_TRUE(skin.applySkin((dir / "dark.zip").string()));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x20, 0x24, 0x28));
    EXPECT_EQ(QApplication::palette().color(QPalette::ButtonText), QColor(Qt::white));
    EXPECT_EQ(QApplication::font().pixelSize(), 15);
    // The sheet's relative url must come back as a double-quoted absolute path under the unpack
    // folder.
    const QString expectedUrl =
        QStringLiteral("url(\"") + QString::fromStdString(skin.unpackFolder()) + "pics/b.png\")";
    EXPECT_TRUE(qApp->styleSheet().contains(expectedUrl)) << qApp->styleSheet().toStdString();

    // The next skin sets only base. The window colour must fall back to the style's standard
    // palette, the font to the saved one and the sheet to empty, and the old skin's unpacked
    // picture must be removed.
    writeZip(dir / "plain.zip", {{"skin.ini", "[colors]\nbase=#fafafa\n"}});
    ASSERT_TRUE(skin.applySkin((dir / "plain.zip").string()));
    const QPalette standard = QApplication::style()->standardPalette();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), standard.color(QPalette::Window));
    EXPECT_EQ(QApplication::palette().color(QPalette::Base), QColor(0xfa, 0xfa, 0xfa));
    EXPECT_EQ(QApplication::font().pixelSize(), savedFont.pixelSize());
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_FALSE(fs::exists(skin.unpackFolder() + "pics"));
}

TEST_F(SkinTest, DamagedOrHostileArchiveKeepsTheCurrentLook) {
    // A good skin is applied first, so the tests below can see that a failed apply keeps colour
    // #336699.
    writeZip(dir / "good.zip", {{"skin.ini", "[colors]\nwindow=#336699\n"}});
    ASSERT_TRUE(skin.applySkin((dir / "good.zip").string()));
    QSignalSpy changed(&skin, &Skin::skinChanged);
    // bad.zip is not a zip at all; slip.zip holds a "../x" entry that would land outside the
    // unpack folder.
    testsupport::writeBytes(dir / "bad.zip", std::vector<std::uint8_t>(300, 1));
    writeZip(dir / "slip.zip", {{"skin.ini", "[colors]\nwindow=#000000\n"}, {"../x", "x"}});
    for (const char* name : {"bad.zip", "slip.zip"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(skin.applySkin((dir / name).string()));
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x33, 0x66, 0x99));
    }
    EXPECT_EQ(changed.count(), 0);
    // The "../x" entry must not have been written into the test folder.
    EXPECT_FALSE(fs::exists(dir / "x"));
}

TEST_F(SkinTest, AMissingArchiveLoadsTheSkinTheUnpackFolderStillHolds) {
    // The unpack folder already holds a skin.ini. applySkin reports false for the missing archive,
    // yet the palette still comes from that folder.
    fs::create_directories(skin.unpackFolder());
    const std::string ini = "[colors]\nwindow=#123456\n";
    testsupport::writeBytes(skin.unpackFolder() + "skin.ini", {ini.begin(), ini.end()});
    EXPECT_FALSE(skin.applySkin((dir / "none.zip").string()));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
}

// WCAG contrast ratio, 1 (same) to 21 (black on white).
double contrast(const QColor& a, const QColor& b) {
    // Turns each sRGB channel into linear light: values up to 0.03928 are divided by 12.92, and
    // larger ones follow the 2.4 power curve. These are then weighted into luminance. For example,
    // white has luminance 1 and black 0, giving (1 + 0.05) / (0 + 0.05) = 21.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Qt's warnings while a test runs: a style sheet Qt cannot parse is dropped whole, with only
// a warning to show for it.
class WarningCatcher {
public:
    // Qt takes a plain function pointer, so the lambda cannot capture anything and reaches the
    // list through the static sink. Catchers must therefore not overlap. Debug and info messages
    // are ignored; every other kind is kept.
    WarningCatcher() {
        sink_ = &warnings;
        previous_ = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type != QtDebugMsg && type != QtInfoMsg) sink_->append(text);
            });
    }
    ~WarningCatcher() {
        // The previous handler is reinstalled before the sink is cleared, so no message can reach
        // a null sink.
        qInstallMessageHandler(previous_);
        sink_ = nullptr;
    }
    QStringList warnings;

private:
    static inline QStringList* sink_ = nullptr;
    QtMessageHandler previous_;
};

// One of each kind of widget the skinned windows use, so that every rule of a sheet is parsed
// and drawn.
QPixmap drawSampleWindow() {
    // The layout makes `window` the parent of every widget, so they are all freed when it goes out
    // of scope after the grab. grab renders the window without showing it.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new QMenuBar;
    bar->addMenu(QStringLiteral("文件(&F)"))->addAction(QStringLiteral("添加"));
    layout->setMenuBar(bar);
    auto* tools = new QToolBar;
    tools->addAction(QStringLiteral("转换"));
    layout->addWidget(tools);
    auto* tree = new QTreeWidget;
    tree->setHeaderLabels({QStringLiteral("文件名"), QStringLiteral("长度")});
    tree->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("a.mp3"), QStringLiteral("00:03")}));
    layout->addWidget(tree);
    auto* tabs = new QTabWidget;
    auto* page = new QGroupBox(QStringLiteral("MP3"));
    auto* pageLayout = new QVBoxLayout(page);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("128"), QStringLiteral("192")});
    pageLayout->addWidget(combo);
    auto* ticked = new QCheckBox(QStringLiteral("VBR"));
    ticked->setChecked(true);
    pageLayout->addWidget(ticked);
    pageLayout->addWidget(new QCheckBox(QStringLiteral("CRC")));
    pageLayout->addWidget(new QRadioButton(QStringLiteral("立体声")));
    auto* spin = new QSpinBox;
    spin->setValue(5);
    pageLayout->addWidget(spin);
    pageLayout->addWidget(new QLineEdit(QStringLiteral("/music/")));
    tabs->addTab(page, QStringLiteral("常规"));
    layout->addWidget(tabs);
    auto* gauge = new QProgressBar;
    gauge->setValue(40);
    layout->addWidget(gauge);
    // A disabled button, so that a sheet's disabled rules are drawn too.
    auto* disabled = new QPushButton(QStringLiteral("确定(&O)"));
    disabled->setEnabled(false);
    layout->addWidget(new QPushButton(QStringLiteral("取消(&C)")));
    layout->addWidget(disabled);
    layout->addWidget(new QStatusBar);
    window.resize(400, 500);
    return window.grab();
}

const char* const kShippedSkins[] = {"default", "default1", "dream", "feature", "mac",
                                     "flash",   "techno",   "Sport", "win9x"};

TEST_F(SkinTest, EveryShippedSkinAppliesCompleteAndReadable) {
    const fs::path skins = QUILLATONE_SKINS_DIR;
    const char* preview = std::getenv("QUILLATONE_SKIN_PREVIEW");
    // The preview is a grid of 5 × 2 cells of 400 × 500, enough for the nine skins.
    QImage previewSheet(5 * 400, 2 * 500, QImage::Format_RGB32);
    int previewed = 0;
    Tfrmenc progress;
    for (const char* name : kShippedSkins) {
        SCOPED_TRACE(name);
        WarningCatcher caught;
        ASSERT_TRUE(skin.applySkin((skins / (std::string(name) + ".zip")).string()));
        auto data = skin::readSkinIni(skin.unpackFolder());
        ASSERT_TRUE(data);
        const skin::SkinColors& c = data->colors;
        // A shipped skin must set all eight of these colour roles.
        ASSERT_TRUE(c.window && c.windowText && c.base && c.text && c.button && c.buttonText &&
                    c.highlight && c.highlightedText);
        const QPalette palette = QApplication::palette();
        // The alpha byte is masked off to compare with the 24-bit value from skin.ini.
        EXPECT_EQ(palette.color(QPalette::Window).rgb() & 0xffffff, *c.window);
        EXPECT_EQ(palette.color(QPalette::Highlight).rgb() & 0xffffff, *c.highlight);
        const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
            {QPalette::WindowText, QPalette::Window},
            {QPalette::Text, QPalette::Base},
            {QPalette::Text, QPalette::AlternateBase},
            {QPalette::ButtonText, QPalette::Button},
            {QPalette::HighlightedText, QPalette::Highlight},
            {QPalette::ToolTipText, QPalette::ToolTipBase},
        };
        // Each text colour must reach a ratio of 4.5 on its background, which is the WCAG AA level
        // for normal text.
        for (const auto& [front, back] : pairs)
            EXPECT_GE(contrast(palette.color(front), palette.color(back)), 4.5)
                << "roles " << front << " on " << back;
        // The progress window's failure count keeps its red readable.
        progress.grab();
        EXPECT_GE(contrast(progress.failedinfo->palette().color(QPalette::WindowText),
                           progress.palette().color(QPalette::Window)),
                  4.5);
        // Disabled texts stay visible but look disabled.
        const double disabled = contrast(palette.color(QPalette::Disabled, QPalette::ButtonText),
                                         palette.color(QPalette::Disabled, QPalette::Button));
        // Disabled button text must still stand out (above 1.4) while staying below the enabled
        // text's contrast, so it looks disabled.
        EXPECT_GT(disabled, 1.4);
        EXPECT_LT(disabled,
                  contrast(palette.color(QPalette::ButtonText), palette.color(QPalette::Button)));

        for (const std::string& family : data->fontFamilies)
            EXPECT_TRUE(QFontDatabase::hasFamily(QString::fromStdString(family))) << family;
        // The skin's font must be at least 11 px.
        EXPECT_GE(QApplication::font().pixelSize(), 11);

        // A sheet, every picture it names inside the skin, and nothing Qt complains about.
        const QString sheet = qApp->styleSheet();
        EXPECT_FALSE(sheet.isEmpty());
        // Matches the double-quoted url form that resolveSheetUrls writes. Every url found must
        // lie under the unpack folder and exist.
        static const QRegularExpression url(QStringLiteral(R"re(url\("([^"]+)"\))re"));
        for (const auto& match : url.globalMatch(sheet)) {
            const QString path = match.captured(1);
            EXPECT_TRUE(path.startsWith(QString::fromStdString(skin.unpackFolder())))
                << path.toStdString();
            EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        }
        QPixmap sample = drawSampleWindow();
        if (preview) {
            QPainter painter(&previewSheet);
            // The column is previewed % 5 and the row previewed / 5. For example, the seventh skin
            // (previewed = 6) is drawn at (400, 500).
            painter.drawPixmap(previewed % 5 * 400, previewed / 5 * 500, sample);
            ++previewed;
        }
        // Any warning while applying or drawing means part of the sheet was dropped.
        EXPECT_TRUE(caught.warnings.isEmpty()) << caught.warnings.join(u'\n').toStdString();
    }
    // QUILLATONE_SKIN_PREVIEW=folder: the sample window in every skin, side by side.
    if (preview)
        previewSheet.save(QString::fromStdString((fs::path(preview) / "controls.png").string()));
}

// Only the skin's own regular files and the program's resources are read: a url to a FIFO, a
// link, a path out of the folder or an absolute path would let a skin hang or read anything.
TEST(SkinSheet, UrlsResolveOnlyToTheSkinsOwnFiles) {
    testsupport::TempDir dir;
    const fs::path folder = dir / "temp";
    // Sets up two regular files, a FIFO, a symlink to a system file and a file outside the folder,
    // one for each case below.
    fs::create_directories(folder / "q");
    for (const char* name : {"p.png", "q/r.png"}) std::ofstream(folder / name) << "png";
    ASSERT_EQ(mkfifo((folder / "fifo.png").c_str(), 0600), 0);
    fs::create_symlink("/etc/hostname", folder / "link.png");
    std::ofstream(dir / "outside.png") << "png";
    const QString base = QString::fromStdString(folder.string()) + u'/';
    // Bare and single-quoted urls, even with spaces inside, become double-quoted absolute paths
    // under the base.
    EXPECT_EQ(Skin::resolveSheetUrls("a { image: url(p.png) } b { image: url( 'q/r.png' ) }", base),
              "a { image: url(\"" + base + "p.png\") } b { image: url(\"" + base + "q/r.png\") }");
    // Qt resource urls pass through unchanged.
    for (const char* kept :
         {"a { image: url(\":/icons/p.png\") }", "a { image: url(\"qrc:/p.png\") }"})
        EXPECT_EQ(Skin::resolveSheetUrls(kept, base), kept);
    // Every other url becomes empty: the FIFO, the link, paths out of the folder, absolute paths,
    // missing files, the directory q and the data scheme.
    for (const char* dropped :
         {"a { image: url(fifo.png) }", "a { image: url(link.png) }",
          "a { image: url(../outside.png) }", "a { image: url(/etc/hostname) }",
          "a { image: url(missing.png) }", "a { image: url(q) }", "a { image: url(\"data:x\") }"})
        EXPECT_EQ(Skin::resolveSheetUrls(dropped, base), "a { image: url(\"\") }") << dropped;
}

// A skin.ini that is a FIFO or huge is not read; a long font list is cut.
TEST(SkinSheet, SkinIniIsBounded) {
    testsupport::TempDir dir;
    // A FIFO named skin.ini is refused instead of blocking on the read.
    ASSERT_EQ(mkfifo((dir / "skin.ini").c_str(), 0600), 0);
    EXPECT_FALSE(skin::readSkinIni(dir.path().string()));
    fs::remove(dir / "skin.ini");
    std::string families = "[font]\nfamily=";
    // 1000 family names, which must be cut to kMaxFontFamilies.
    for (int i = 0; i < 1000; ++i) families += "F" + std::to_string(i) + ",";
    std::ofstream(dir / "skin.ini") << families << "\n";
    auto data = skin::readSkinIni(dir.path().string());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->fontFamilies.size(), skin::kMaxFontFamilies);
    // Adding kMaxSkinTextBytes of filler pushes the file over the size limit, so it is refused.
    std::ofstream(dir / "skin.ini")
        << families << std::string(skin::kMaxSkinTextBytes, ';') << "\n";
    EXPECT_FALSE(skin::readSkinIni(dir.path().string()));
}

// An open drop-down list shows its current entry readably in every skin: within the entry's
// box some pixels stand out from its background (its text). Pictures of each go to
// $QUILLATONE_SCREENSHOT_DIR/skins when set.
TEST_F(SkinTest, EveryShippedSkinsOpenDropDownShowsItsCurrentEntry) {
    const fs::path skins = QUILLATONE_SKINS_DIR;
    const char* shots = std::getenv("QUILLATONE_SCREENSHOT_DIR");
    for (const char* name : kShippedSkins) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(skin.applySkin((skins / (std::string(name) + ".zip")).string()));
        QWidget window;
        auto* combo = new QComboBox(&window);
        combo->addItems({QStringLiteral("48000"), QStringLiteral("44100"), QStringLiteral("32000"),
                         QStringLiteral("22050")});
        // Entry 1, "44100", is the current one and is the box that gets checked.
        combo->setCurrentIndex(1);
        combo->move(10, 10);
        window.resize(200, 200);
        window.show();
        combo->showPopup();
        // processEvents lets the popup appear and paint before it is grabbed.
        QCoreApplication::processEvents();
        QAbstractItemView* view = combo->view();
        ASSERT_TRUE(view->isVisible());
        const QImage popup = view->window()->grab().toImage();
        const QImage items = view->viewport()->grab().toImage();
        // The entry's rectangle is clipped to the grabbed viewport, so every pixel read below lies
        // inside the image.
        const QRect entry =
            view->visualRect(combo->model()->index(1, 0)).intersected(items.rect());
        ASSERT_FALSE(entry.isEmpty());
        // The background is sampled one pixel in from the entry's left edge at its vertical
        // centre, where text is not expected.
        const QColor background = items.pixelColor(entry.left() + 1, entry.center().y());
        int standingOut = 0;
        // Counts the pixels whose contrast with that background is at least 3; more than 10 of
        // them means some text was drawn.
        for (int y = entry.top(); y <= entry.bottom(); ++y)
            for (int x = entry.left(); x <= entry.right(); ++x)
                if (contrast(items.pixelColor(x, y), background) >= 3) ++standingOut;
        EXPECT_GT(standingOut, 10) << "the current entry is an empty box";
        if (shots && *shots) {
            fs::create_directories(fs::path(shots) / "skins");
            popup.save(QString::fromStdString(
                (fs::path(shots) / "skins" / (std::string("dropdown_") + name + ".png")).string()));
        }
        // The popup is closed before its window is destroyed at the end of each pass.
        combo->hidePopup();
    }
}

}  // namespace
