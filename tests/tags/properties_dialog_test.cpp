/*
 * Drives the properties dialog Tfrmprop, first directly and then through the main window's
 * Properties command on copied audio fixtures. The direct test fills a TagSet, hands it to
 * showTagSet with a callback that counts writes, and checks captions, layout, and how Cancel, OK,
 * Enter and Apply move edits back into the set. The command tests build on MainWindowTest: addFile
 * puts a fixture copy into the list, runWithDialog reaches into the modal dialog from a zero-delay
 * timer, and collected reads the file back through a separate Workspace. Two screenshot tests save
 * PNG pictures of the tabs.
 */
#include "tags/properties_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <functional>
#include <tuple>

#include "app/main_window_fixture.h"
#include "support/message_checks.h"
#include "tags/tag_apply.h"
#include "tags/tag_test_helpers.h"

namespace {

namespace fs = std::filesystem;
using tagtest::readFile;

// Looks a child up by object name; a missing one is reported as a non-fatal failure that names it,
// and whatever findChild gave is returned.
template <typename T>
T* child(QWidget* parent, const char* name) {
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Every text of the dialog fits its control at the program's 12-pixel font.
void expectNothingClipped(QWidget* dialog) {
    // Hidden labels, empty ones and ones with a tooltip are skipped; every other label must be at
    // least as wide as the horizontal advance of its text in the label's own font.
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(dialog) || label->text().isEmpty() || !label->toolTip().isEmpty())
            continue;  // values with a tooltip are elided on purpose
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
            << label->objectName().toStdString();
    }
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(dialog)) continue;
        // Buttons are compared with their size hint rather than the bare text width.
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
    auto* tabs = dialog->findChild<QTabWidget*>("infopage");
    for (int i = 0; i < tabs->count(); ++i) {
        // Hidden tabs are skipped, so the tag tab is only measured when the TagSet shows it.
        if (!tabs->isTabVisible(i)) continue;
        EXPECT_GE(tabs->tabBar()->tabRect(i).width(),
                  tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)));
    }
}

// One TagSet with a long non-Latin name and a deep path to test layout and elision, a comment with
// CRLF line ends and an ID3v2 kind; tagPage decides whether the tag tab shows.
TagSet sampleTags(bool tagPage) {
    TagSet t;
    t.nameText = "月亮代表我的心 (Live at the Budokan 1985, remastered edition).mp3";
    t.typeText = "MP3";
    t.pathText = "/home/lin/音乐/华语经典/邓丽君/1985 演唱会/Disc 1/Side A/very/deep/folder/";
    t.timeText = "03:25";
    t.sizeText = "3.12MB";
    t.infoText = "44100 Hz 128 kbps Joint Stereo";
    t.title = "月亮代表我的心";
    t.artist = "邓丽君";
    t.album = "15 周年纪念演唱会";
    t.year = "1985";
    // The combo index is one above the genre number because index 0 is the empty entry: index 14
    // is genre 13, which the combo box shows as "Pop".
    t.genreIndex = 14;  // "Pop" is genre 13
    // The CRLF line ends are checked later against the editor, which holds plain newlines.
    t.comment = "第一行\r\nsecond line\r\n";
    t.tagKind = TagKind::Id3v2;
    t.tagPageShown = tagPage;
    return t;
}

TEST(PropertiesDialogTest, ShowsTheTagSetAndPutsTheEditsBack) {
    // Each pass runs the whole sequence once with the tag tab and once with the details only; the
    // callback counts writes.
    for (bool tagPage : {true, false}) {
        SCOPED_TRACE(tagPage ? "with tags" : "details only");
        Tfrmprop dialog;
        TagSet tags = sampleTags(tagPage);
        int applied = 0;
        dialog.showTagSet(tags, [&] { ++applied; });
        dialog.show();
        // processEvents lets the layout run, so the widths and visibility checked below belong to
        // the shown dialog.
        QCoreApplication::processEvents();

        EXPECT_EQ(dialog.windowTitle(), "属性");
        EXPECT_GE(dialog.width(), 345);
        EXPECT_GE(dialog.height(), 331);
        QTabWidget* tabs = dialog.infopage();
        EXPECT_EQ(tabs->currentIndex(), 0);
        EXPECT_EQ(tabs->tabText(0), "常规");
        EXPECT_EQ(tabs->tabText(1), "ID3 标记");
        // The tag tab and the Apply button show or hide together with tagPageShown.
        EXPECT_EQ(tabs->isTabVisible(1), tagPage);
        EXPECT_EQ(dialog.okbtn()->isVisible(), tagPage);
        EXPECT_EQ(dialog.okbtn()->text(), "应用(&A)");
        EXPECT_EQ(dialog.okbtn()->property("tagKind").toInt(), 2);
        // okbtn carries the Apply caption; the dialog's OK button is spSkinButton1.
        EXPECT_EQ(child<QPushButton>(&dialog, "spSkinButton1")->text(), "确定(&O)");
        // Each caption label is found by object name and compared with its expected text.
        const std::pair<const char*, const char*> captions[] = {
            {"Label1", "文件名称:"}, {"Label3", "文件类型:"}, {"Label5", "文件路径:"},
            {"Label4", "文件时间:"}, {"Label6", "文件大小:"}, {"Label7", "文件信息:"},
            {"Label2", "标题:"},     {"Label8", "歌手:"},     {"Label9", "专集:"},
            {"Label10", "年份:"},    {"Label12", "流派:"},    {"Label11", "注释:"}};
        for (const auto& [name, text] : captions)
            EXPECT_EQ(child<QLabel>(&dialog, name)->text(), QString::fromUtf8(text));
        ASSERT_NE(child<QLabel>(&dialog, "Image1"), nullptr);
        // The icon label must hold a pixmap.
        EXPECT_FALSE(child<QLabel>(&dialog, "Image1")->pixmap().isNull());

        // The long path does not widen the dialog; the tooltip holds all of it.
        auto* lpath = child<QLabel>(&dialog, "lpath");
        EXPECT_EQ(lpath->toolTip().toStdString(), tags.pathText);
        // The label is narrower than the advance of the text it holds, so the full path cannot be
        // on screen; only the tooltip carries all of it, and the dialog stays within 420 pixels.
        EXPECT_LT(lpath->width(), lpath->fontMetrics().horizontalAdvance(lpath->text()));
        EXPECT_LE(dialog.width(), 420);
        EXPECT_EQ(child<QLabel>(&dialog, "linfo")->text().toStdString(), tags.infoText);
        expectNothingClipped(&dialog);

        auto* egen = child<QComboBox>(&dialog, "egen");
        EXPECT_EQ(egen->count(), 149);
        EXPECT_EQ(egen->currentText(), "Pop");
        EXPECT_FALSE(egen->isEditable());
        EXPECT_EQ(egen->maxVisibleItems(), 8);
        auto* ecom = child<QPlainTextEdit>(&dialog, "ecom");
        // The editor shows the comment with CRLF turned into plain line breaks: "第一行\r\nsecond
        // line\r\n" appears as "第一行\nsecond line\n".
        EXPECT_EQ(ecom->toPlainText(), "第一行\nsecond line\n");

        EXPECT_EQ(child<QPushButton>(&dialog, "cancelbtn")->text(), "取消(&C)");
        EXPECT_TRUE(child<QPushButton>(&dialog, "spSkinButton1")->isDefault());

        // Cancel (and Escape) drops the edits.
        child<QLineEdit>(&dialog, "etit")->setText("不要的标题");
        // Escape sent to the edited line edit closes the dialog without putting the typed title
        // into tags or calling back.
        QTest::keyClick(child<QLineEdit>(&dialog, "etit"), Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        // A fresh sampleTags gives the unedited title to compare with, since tags is the set the
        // dialog would have written into.
        EXPECT_EQ(tags.title, sampleTags(tagPage).title);
        EXPECT_EQ(applied, 0);

        // OK without an edit writes nothing.
        dialog.showTagSet(tags, [&] { ++applied; });
        dialog.show();
        child<QPushButton>(&dialog, "spSkinButton1")->click();
        EXPECT_EQ(applied, 0);

        // Enter in a field is OK: the edits go into the tag set and are written (where the
        // file has tags), then the dialog closes.
        dialog.showTagSet(tags, [&] { ++applied; });
        dialog.show();
        child<QLineEdit>(&dialog, "etit")->setText("新的标题");
        child<QLineEdit>(&dialog, "eyea")->setText("1986");
        egen->setCurrentIndex(0);
        ecom->setPlainText("一\n二");
        // Return in a line edit acts as OK because OK is the default button, as checked above.
        QTest::keyClick(child<QLineEdit>(&dialog, "eyea"), Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
        // The edits reach tags in both passes, but the callback runs only where the tag tab shows.
        EXPECT_EQ(applied, tagPage ? 1 : 0);
        EXPECT_EQ(tags.title, "新的标题");
        EXPECT_EQ(tags.year, "1986");
        EXPECT_EQ(tags.genreIndex, 0);
        // On the way back each newline becomes CRLF and no trailing break is added: "一\n二" becomes
        // "一\r\n二".
        EXPECT_EQ(tags.comment, "一\r\n二");
        // A field left alone keeps its collected value.
        EXPECT_EQ(tags.artist, "邓丽君");

        // Apply writes and stays open.
        if (!tagPage) continue;
        dialog.showTagSet(tags, [&] { ++applied; });
        dialog.show();
        dialog.okbtn()->click();
        EXPECT_TRUE(dialog.isVisible());
        // Two writes in all: one from Enter above and one from this Apply, which leaves the dialog
        // open, so hide closes it before the next pass.
        EXPECT_EQ(applied, 2);
        dialog.hide();
    }
}

// The properties command on real files in the main window.
class PropertiesCommandTest : public MainWindowTest {
protected:
    // Copies the fixture under the new name into the test's temp folder, appends its row and
    // refreshes the view; rows are numbered in the order of these calls, which the selection
    // indices below rely on.
    fs::path addFile(const char* fixture, const std::string& name) {
        fs::path path = tagtest::copyFixture(temp, fixture, name);
        list().append(testsupport::fileRow(path));
        window->refreshList();
        return path;
    }

    // Runs the command; `inside` acts on the modal dialog and must close it.
    bool runWithDialog(const std::function<void()>& start,
                       const std::function<void(Tfrmprop&)>& inside) {
        bool shown = false;
        // The timer is queued before start so it fires inside the modal loop the command opens;
        // with no dialog, start returns at once, processEvents runs the timer, it finds the dialog
        // hidden and shown stays false.
        QTimer::singleShot(0, window.get(), [&] {
            Tfrmprop* dialog = window->frmprop();
            if (!dialog->isVisible()) return;
            shown = true;
            inside(*dialog);
            // Closing a dialog that inside left open makes the modal call return, so start cannot
            // block the test.
            if (dialog->isVisible()) dialog->done(0);
        });
        start();
        QCoreApplication::processEvents();
        return shown;
    }
    bool runWithDialog(const std::function<void(Tfrmprop&)>& inside) {
        // The usual way in is the Properties command itself.
        return runWithDialog([&] { window->runCommand(MainCommand::Properties); }, inside);
    }

    TagSet collected(const fs::path& path) {
        // A separate host and workspace read the file back, so this read adds nothing to the
        // messages the test checks.
        RecordingHost quiet;
        Workspace fresh(quiet);
        collectTags(fresh.tagSources(), path.string());
        return fresh.tagSet;
    }
};

TEST_F(PropertiesCommandTest, OkWritesTheFirstSelectedRowAndCancelWritesNothing) {
    fs::path first = addFile("sine_44100_stereo_cbr.mp3", "第一首.mp3");
    fs::path second = addFile("tagged_22050_mono.ogg", "second.ogg");
    const std::string secondBytes = readFile(second);
    // Row 1 is named first, yet the dialog shows the file of row 0, and only that file is written.
    selectRows({1, 0});

    const std::string before = readFile(first);
    EXPECT_TRUE(runWithDialog([&](Tfrmprop& dialog) {
        EXPECT_EQ(child<QLabel>(&dialog, "lname")->text(), "第一首.mp3");
        child<QLineEdit>(&dialog, "etit")->setText("不写入");
        // Cancel after an edit must leave the file's bytes as they were.
        child<QPushButton>(&dialog, "cancelbtn")->click();
    }));
    EXPECT_EQ(readFile(first), before);

    EXPECT_TRUE(runWithDialog([&](Tfrmprop& dialog) {
        EXPECT_TRUE(dialog.okbtn()->isVisible());
        // The title is empty because neither the fixture nor the cancelled session gave the file
        // one.
        EXPECT_EQ(child<QLineEdit>(&dialog, "etit")->text(), "");
        child<QLineEdit>(&dialog, "etit")->setText("写入的标题");
        child<QComboBox>(&dialog, "egen")->setCurrentText("Jazz");
        // Return acts as OK: it writes and closes.
        QTest::keyClick(child<QLineEdit>(&dialog, "etit"), Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
    }));
    // answered holds the messages the window showed; a successful write shows none.
    EXPECT_TRUE(answered.messages.empty());
    TagSet back = collected(first);
    EXPECT_EQ(back.tagKind, TagKind::Id3v2);
    EXPECT_EQ(back.title, "写入的标题");
    EXPECT_EQ(back.genreText(), "Jazz");
    // The other selected file stays the same byte for byte.
    EXPECT_EQ(readFile(second), secondBytes);
}

// Every type that carries a tag shows the tag page, with what the page only shows, and Apply
// writes into the file.
TEST_F(PropertiesCommandTest, EveryTaggedTypeShowsThePageAndApplyWrites) {
    const std::pair<const char*, const char*> files[] = {
        {"sine_44100_stereo.flac", "a.flac"}, {"sine_44100_stereo.wv", "a.wv"},
        {"sine_44100_stereo.mpc", "a.mpc"},   {"speech_16000_mono.spx", "a.spx"},
        {"sine_44100_stereo.aac", "a.aac"},   {"sine_44100_stereo.wav", "a.wav"},
        {"sine_44100_stereo.opus", "a.opus"}, {"sine_44100_stereo.m4a", "a.m4a"},
    };
    // Each file is appended as row i, so selecting i picks the file just added.
    for (std::size_t i = 0; i < std::size(files); ++i) {
        const auto& [fixture, name] = files[i];
        SCOPED_TRACE(name);
        fs::path path = addFile(fixture, name);
        // What the page shows but does not edit comes from the file.
        tagtest::mutagenScript("mutagen_all.py", "write", path);
        selectRows({static_cast<int>(i)});
        const std::string title = std::string("标题 ") + name;
        EXPECT_TRUE(runWithDialog([&](Tfrmprop& dialog) {
            EXPECT_TRUE(dialog.infopage()->isTabVisible(1));
            EXPECT_TRUE(dialog.okbtn()->isVisible());
            EXPECT_EQ(child<QLineEdit>(&dialog, "etit")->text(), "Old Title");
            // ltrack and lalbumartist are shown but not edited; their values come from the mutagen
            // script.
            EXPECT_EQ(child<QLabel>(&dialog, "ltrack")->text(), "3/12");
            EXPECT_EQ(child<QLabel>(&dialog, "lalbumartist")->text(), "Album Artist");
            EXPECT_FALSE(child<QLabel>(&dialog, "lcover")->pixmap().isNull());
            child<QLineEdit>(&dialog, "etit")->setText(QString::fromStdString(title));
            // Apply writes and keeps the dialog open, so the Cancel that follows closes it without
            // undoing the write.
            dialog.okbtn()->click();
            child<QPushButton>(&dialog, "cancelbtn")->click();
        }));
        EXPECT_TRUE(answered.messages.empty());
        // Clearing keeps one file's message from failing the next file's check.
        answered.messages.clear();
        TagSet back = collected(path);
        EXPECT_EQ(back.title, title);
        EXPECT_EQ(back.artist.substr(0, 2), "A1");  // "A1/A2" where the tag joins them
        EXPECT_EQ(tagmodel::numberAndTotal(back.model, tagkey::kTrackNumber, tagkey::kTrackTotal),
                  "3/12");
        // The M4A file keeps its second image beside the front cover.
        EXPECT_EQ(back.model.pictures.size(), fs::path(name).extension() == ".m4a" ? 2u : 1u);
    }
}

TEST_F(PropertiesCommandTest, ReachedFromToolbarMenusAndAltEnter) {
    addFile("sine_44100_stereo.m4a", "a.m4a");
    selectRows({0});
    // Each way of starting the command must open the same dialog with the tag tab and Apply shown;
    // OK with no edit closes it.
    std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"toolbar", [&] { window->findChild<QToolButton*>("propertiesbutton")->click(); }},
        {"Edit menu", [&] { menuAction("编辑(&E)", "属性")->trigger(); }},
        {"pop-up menu",
         [&] {
             // The pop-up menu action is found by its caption.
             for (QAction* a : window->listPopup()->actions())
                 if (a->text() == "属性(&P)") a->trigger();
         }},
        {"Alt+Enter",
         [&] {
             // Focus goes to the list first so the key event reaches it.
             window->audiolist()->setFocus();
             QTest::keyClick(window->audiolist(), Qt::Key_Return, Qt::AltModifier);
         }},
    };
    for (const auto& [way, start] : ways) {
        SCOPED_TRACE(way);
        EXPECT_TRUE(runWithDialog(start, [](Tfrmprop& dialog) {
            EXPECT_TRUE(dialog.infopage()->isTabVisible(1));
            EXPECT_TRUE(dialog.okbtn()->isVisible());
            child<QPushButton>(&dialog, "spSkinButton1")->click();
        }));
    }
}

TEST_F(PropertiesCommandTest, CueRowsAndUnselectedListsOpenNoDialog) {
    // runWithDialog returns false when no dialog shows; neither an empty list nor an unselected
    // one shows a message.
    EXPECT_FALSE(runWithDialog([](Tfrmprop&) {}));  // empty list
    AudioListRow cue = rowFor("/music/album.wav");
    // A row whose type text is "cue" is treated as a cue entry.
    cue.typeText = "cue";
    list().append(cue);
    window->refreshList();
    EXPECT_FALSE(runWithDialog([](Tfrmprop&) {}));  // nothing selected
    EXPECT_TRUE(answered.messages.empty());
    selectRows({0});
    // Selecting the cue row still opens no dialog but shows exactly one information message.
    EXPECT_FALSE(runWithDialog([](Tfrmprop&) {}));
    ASSERT_EQ(answered.messages.size(), 1u);
    EXPECT_TRUE(
        testsupport::shows(answered.messages[0], MessageKind::Information, MessageId::NoCueTags));
}

TEST_F(PropertiesCommandTest, AFailedApplyShowsTheMessageAndLeavesTheFile) {
    fs::path path = addFile("tagged_22050_mono.ogg", "locked.ogg");
    // A read-only copy makes Apply fail.
    tagtest::makeReadOnly(path);
    const std::string bytes = readFile(path);
    selectRows({0});
    EXPECT_TRUE(runWithDialog([&](Tfrmprop& dialog) {
        child<QLineEdit>(&dialog, "etit")->setText("x");
        dialog.okbtn()->click();
        // A failed Apply also keeps the dialog open; runWithDialog closes it afterwards.
        EXPECT_TRUE(dialog.isVisible());  // Apply stays open
    }));
    ASSERT_EQ(answered.messages.size(), 1u);
    EXPECT_TRUE(testsupport::shows(answered.messages[0], MessageKind::Error,
                                   MessageId::CannotSaveTags, {{"file", path.string()}}));
    // The failed write leaves the bytes as they were.
    EXPECT_EQ(readFile(path), bytes);
}

// Pictures of both tabs for docs/screenshots, written to $QUILLATONE_SCREENSHOT_DIR (or
// "screenshots" in the working folder): a real file's collection, shown under a user's folder.
TEST(PropertiesDialogScreenshot, BothTabs) {
    const char* env = std::getenv("QUILLATONE_SCREENSHOT_DIR");
    // An unset or empty variable falls back to a screenshots folder under the working directory;
    // create_directories does nothing when the folder already exists.
    fs::path dir = env && *env ? fs::path(env) : fs::current_path() / "screenshots";
    fs::create_directories(dir);
    testsupport::TempDir temp;
    fs::path path = tagtest::copyFixture(temp, "tagged_22050_mono.wma", "月亮代表我的心.wma");
    RecordingHost host;
    Workspace ws(host);
    // Tags come from a real WMA copy, then the visible fields are overwritten; pathText is
    // replaced so the picture shows a user's folder rather than the temporary one.
    collectTags(ws.tagSources(), path.string());
    ws.tagSet.pathText = "/home/lin/音乐/华语经典/邓丽君/1985 演唱会/";
    ws.tagSet.title = "月亮代表我的心";
    ws.tagSet.artist = "邓丽君";
    ws.tagSet.album = "15 周年纪念演唱会";
    ws.tagSet.comment = "现场录音\r\n";

    Tfrmprop dialog;
    dialog.showTagSet(ws.tagSet, [] {});
    dialog.show();
    QCoreApplication::processEvents();
    // The clipping check runs on each tab after processEvents has laid it out.
    expectNothingClipped(&dialog);
    EXPECT_TRUE(
        dialog.grab().save(QString::fromStdString((dir / "properties_general.png").string())));
    dialog.infopage()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    expectNothingClipped(&dialog);
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString((dir / "properties_id3.png").string())));
}

// The tag page of a FLAC and a WAV file with a cover, for docs/screenshots.
TEST(PropertiesDialogScreenshot, TagPagesOfFlacAndWav) {
    const char* env = std::getenv("QUILLATONE_SCREENSHOT_DIR");
    fs::path dir = env && *env ? fs::path(env) : fs::current_path() / "screenshots";
    fs::create_directories(dir);
    testsupport::TempDir temp;
    // A 64 by 64 image, one colour with a square of another in its centre, is encoded to PNG in
    // memory and used as the front cover.
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(200, 60, 40));
    QPainter(&image).fillRect(16, 16, 32, 32, QColor(250, 210, 80));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const std::tuple<const char*, const char*, const char*, const char*, const char*> files[] = {
        {"sine_44100_stereo.flac", "月亮代表我的心.flac", "properties_tags_flac.png",
         "月亮代表我的心", "3/12"},
        {"sine_44100_stereo.wav", "甜蜜蜜.wav", "properties_tags_wav.png", "甜蜜蜜", "5/12"},
    };
    // Each tuple gives the fixture, the copy's name, the screenshot file, the title and the track.
    for (const auto& [fixture, name, shot, title, track] : files) {
        fs::path path = tagtest::copyFixture(temp, fixture, name);
        RecordingHost host;
        Workspace ws(host);
        collectTags(ws.tagSources(), path.string());
        ws.tagSet.title = title;
        ws.tagSet.artist = "邓丽君";
        ws.tagSet.album = "15 周年纪念演唱会";
        ws.tagSet.year = "1985";
        ws.tagSet.selectGenre("Pop");
        ws.tagSet.comment = "现场录音\r\n";
        ws.tagSet.extras.track = track;
        ws.tagSet.extras.disc = "1/2";
        ws.tagSet.extras.albumArtist = "邓丽君";
        ws.tagSet.extras.frontCover = TagPicture{3, "image/png", "", png.toStdString()};
        // The edits are written and the file collected again, so the dialog shows what came back
        // from the file, cover included, not only the edited set.
        ASSERT_EQ(applyTagSet(ws.tagWriters(), path.string()), ApplyResult::Written);
        collectTags(ws.tagSources(), path.string());

        Tfrmprop dialog;
        dialog.showTagSet(ws.tagSet, [] {});
        dialog.show();
        dialog.infopage()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        expectNothingClipped(&dialog);
        // The cover label must hold the picture read back from the file.
        EXPECT_FALSE(child<QLabel>(&dialog, "lcover")->pixmap().isNull());
        EXPECT_TRUE(dialog.grab().save(QString::fromStdString((dir / shot).string())));
    }
}

}  // namespace
