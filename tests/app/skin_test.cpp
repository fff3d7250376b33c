#include "app/skin.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QSignalSpy>
#include <QStyle>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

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
    QSignalSpy changed(&skin, &Skin::skinChanged);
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
    const QString expectedUrl =
        QStringLiteral("url(\"") + QString::fromStdString(skin.unpackFolder()) + "pics/b.png\")";
    EXPECT_TRUE(qApp->styleSheet().contains(expectedUrl)) << qApp->styleSheet().toStdString();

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
    writeZip(dir / "good.zip", {{"skin.ini", "[colors]\nwindow=#336699\n"}});
    ASSERT_TRUE(skin.applySkin((dir / "good.zip").string()));
    QSignalSpy changed(&skin, &Skin::skinChanged);
    testsupport::writeBytes(dir / "bad.zip", std::vector<std::uint8_t>(300, 1));
    writeZip(dir / "slip.zip", {{"skin.ini", "[colors]\nwindow=#000000\n"}, {"../x", "x"}});
    for (const char* name : {"bad.zip", "slip.zip", "none.zip"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(skin.applySkin((dir / name).string()));
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x33, 0x66, 0x99));
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(fs::exists(dir / "x"));
}

TEST(SkinSheet, RelativeUrlsAreResolvedAndOthersLeftAlone) {
    const QString folder = QStringLiteral("/skins/temp/");
    EXPECT_EQ(
        Skin::resolveSheetUrls("a { image: url(p.png) } b { image: url( 'q/r.png' ) }", folder),
        "a { image: url(\"/skins/temp/p.png\") } b { image: url(\"/skins/temp/q/r.png\") }");
    for (const char* kept : {"a { image: url(/abs/p.png) }", "a { image: url(:/icons/p.png) }",
                             "a { image: url(qrc:/p.png) }", "a { image: url(\"data:x\") }"}) {
        EXPECT_EQ(Skin::resolveSheetUrls(kept, folder), kept);
    }
}

}  // namespace
