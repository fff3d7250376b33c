// The options dialog driven offscreen: its pages and controls, the reactions, Apply and Cancel,
// alone and inside the main window.

#include "settings/options_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <cstdlib>
#include <tuple>

#include "../app/main_window_fixture.h"
#include "app/help_window.h"
#include "app/program.h"
#include "app/status_panel.h"
#include "core/host.h"
#include "engine/wma_encoder.h"
#include "settings/text_files.h"
#include "support/message_checks.h"

namespace {

namespace lists = settings_lists;

const std::string kDefaultOut = "/opt/q/output/";

// Turns a caption table into the Chinese texts a combo is expected to list, in table order;
// passing the view's size means the conversion never relies on a terminating null.
QStringList entriesOf(std::span<const Caption> choices) {
    QStringList result;
    for (Caption choice : choices) {
        const std::string_view entry = choice.text(Language::Chinese);
        result << QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size()));
    }
    return result;
}

// Reads a combo's entries in index order, so comparing with an expected list checks order as well
// as content.
QStringList entriesOf(const QComboBox* combo) {
    QStringList result;
    for (int i = 0; i < combo->count(); ++i) result << combo->itemText(i);
    return result;
}

// The encoder as the tests want it: bit rates for every rate but 22050, no VBR qualities.
std::vector<std::uint32_t> fakeOffers(int rate, int channels, bool vbr) {
    // VBR queries and 22050 Hz get an empty list, which the dialog treats as no offer; mono gets
    // three rates and stereo four. The stereo 20500 is listed as "20", since entries are whole
    // kbit/s (20500 / 1000 = 20).
    if (vbr || rate == 22050) return {};
    if (channels == 1) return {64000, 48000, 32000};
    return {128000, 96000, 64000, 20500};
}

// The same with VBR qualities at 44100 Hz.
std::vector<std::uint32_t> vbrAt44100(int rate, int channels, bool vbr) {
    // Only a VBR query at 44100 Hz returns qualities; any other rate returns none, so a switch to
    // 48000 Hz with VBR ticked leads to the no-offer path. Non-VBR queries give fakeOffers' bit
    // rates.
    if (vbr)
        return rate == 44100 ? std::vector<std::uint32_t>{10, 25, 50}
                             : std::vector<std::uint32_t>{};
    return fakeOffers(rate, channels, false);
}

// A dialog on its own record and settings file, with every callback recorded.
class OptionsDialogTest : public ::testing::Test {
protected:
    // Each test starts with the fixed offers; a test that needs another encoder calls makeDialog
    // again, which replaces the dialog.
    void SetUp() override { makeDialog(fakeOffers); }

    // Builds a fresh dialog whose links capture this fixture: load counts its calls and reads the
    // shared settings from file() with wmaOffers, save writes the same settings back to file().
    void makeDialog(WmaRateQuery offers) {
        OptionsDialogLinks links;
        links.settings = &settings;
        links.host = &host;
        links.load = [this] {
            ++loads;
            return ::loadSettings(settings, file(), kDefaultOut, host, wmaOffers);
        };
        links.save = [this] { return ::saveSettings(settings, file(), host); };
        wmaOffers = std::move(offers);
        // Reads wmaOffers on every call instead of capturing the query passed in, so reassigning
        // wmaOffers mid-test changes what the existing dialog is offered next.
        links.wmaRates = [this](int rate, int channels, bool vbr) {
            return wmaOffers(rate, channels, vbr);
        };
        links.applySkin = [this](const std::string& name) { skins.push_back(name); };
        links.openHelp = [this](const std::string& page) { helpPages.push_back(page); };
        links.showOutputFolder = [this](const std::string& folder) {
            shownFolders.push_back(folder);
        };
        // Replacing the unique_ptr destroys any earlier dialog, while settings, recorded messages,
        // counters and callback lists carry over to the new one.
        dialog = std::make_unique<Tfrmoption>(std::move(links));
    }

    // Every dialog of a test shares this path, so a file written before makeDialog is what the
    // next load reads.
    std::filesystem::path file() const { return dir / "q.ini"; }

    // Finds a child by object name and records a non-fatal failure when it is missing; loops then
    // skip the null and go on checking their other rows.
    template <class W = QWidget>
    W* control(const char* name) {
        auto* w = dialog->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QComboBox* combo(const char* name) { return control<QComboBox>(name); }
    QAbstractButton* button(const char* name) { return control<QAbstractButton>(name); }
    // Reduces the recorded messages to their ids in arrival order, so a test can compare the whole
    // sequence at once.
    std::vector<MessageId> messageIds() const {
        std::vector<MessageId> ids;
        for (const auto& m : host.messages) ids.push_back(m.message.id);
        return ids;
    }

    // Temporary folder that holds q.ini for this test.
    testsupport::TempDir dir;
    // Collects every message raised by the dialog and by loads and saves.
    RecordingHost host;
    ConverterSettings settings;
    // The query behind the dialog's wmaRates link; tests may swap it at any time.
    WmaRateQuery wmaOffers;
    // Counts calls of the load link, showing whether the file was read again.
    int loads = 0;
    // Arguments received by the applySkin, openHelp and showOutputFolder links, in call order.
    std::vector<std::string> skins, helpPages, shownFolders;
    std::unique_ptr<Tfrmoption> dialog;
};

// The page a control sits on.
QString pageOf(QWidget* w) {
    // Walks up from the widget itself and returns the first object name ending in "panel", or an
    // empty string when none does, so a control outside every page fails the page comparison.
    for (QWidget* p = w; p; p = p->parentWidget())
        if (p->objectName().endsWith(QStringLiteral("panel"))) return p->objectName();
    return {};
}

TEST_F(OptionsDialogTest, PagesWithTheirControlsEntriesAndFirstStartValues) {
    // Nothing has been written to q.ini yet, so this load shows every first-start value and must
    // raise no message.
    ASSERT_TRUE(dialog->loadSettings());
    EXPECT_EQ(dialog->windowTitle(), "选项");

    auto* tree = control<QTreeWidget>("optiontree");
    QStringList treeEntries;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        treeEntries << tree->topLevelItem(i)->text(0);
    EXPECT_EQ(treeEntries,
              QStringList({"输出", "WAV", "MP3", "WMA", "OGG", "FLAC", "OPUS", "M4A", "杂项"}));
    EXPECT_EQ(control<QLabel>("productname")->text(), "Quillatone");
    EXPECT_TRUE(control<QLabel>("productname")->font().bold());
    EXPECT_EQ(button("applybutton")->text(), "应用(&A)");
    EXPECT_EQ(button("cancelbutton")->text(), "取消(&O)");

    struct ListCase {
        const char* page;
        const char* name;
        QStringList entries;  // empty: the encoder's offers
        const char* shown;
    };
    // Each row names the page, the combo, its expected entries and the entry shown. The WMA bit
    // rates are fakeOffers' stereo list at 44100 Hz, and the VBR quality combo is expected to hold
    // just "50" although fakeOffers returns no VBR qualities.
    const ListCase lists_[] = {
        {"outputpanel", "namerulecom", entriesOf(lists::kNameRule),
         "文件原有的名称 (不改变文件名)"},
        {"wavpanel", "wavecombo", entriesOf(lists::kWavRate), "44100"},
        {"wavpanel", "wavebitcombo", entriesOf(lists::kWavBits), "16"},
        {"wavpanel", "wavechannelcombo", {"单声道", "立体声", "与源文件相同"}, "立体声"},
        {"wavpanel", "resamplercombo", {"高质量", "快速"}, "高质量"},
        {"mp3panel", "mp3ratecom", entriesOf(lists::kMp3Rate), "44100 Hz"},
        {"mp3panel", "mp3modecom", {"单声道", "立体声", "混合立体声", "双立体声"}, "混合立体声"},
        {"mp3panel", "CQuality", {"低", "中", "高"}, "中"},
        {"mp3panel", "cmode", {"CBR", "ABR", "VBR", "PRESET"}, "CBR"},
        {"mp3panel", "mp3bitcom", entriesOf(lists::kMp3BitRate), "128 kbps"},
        {"mp3panel", "cpreset", entriesOf(lists::kMp3Preset), "LQP_NORMAL_QUALITY"},
        {"wmapanel",
         "wmaratecom",
         {"48000", "44100", "32000", "22050", "16000", "11025", "8000"},
         "44100"},
        {"wmapanel", "wmachannelcom", {"单声道", "立体声"}, "立体声"},
        {"wmapanel", "wmabitcom", {"128", "96", "64", "20"}, "128"},
        {"wmapanel", "wmavbrquality", {"50"}, "50"},
        {"oggpanel", "oggratecom", {"48000", "44100", "32000"}, "44100"},
        {"oggpanel", "oggchannelcom", {"单声道", "立体声"}, "立体声"},
        {"oggpanel",
         "oggqualitycom",
         {"80", "96", "112", "128", "160", "196", "224", "256", "320", "498"},
         "128"},
        {"miscpanel",
         "mainskincom",
         {"default", "default1", "dream", "feature", "mac", "flash", "techno", "Sport", "win9x"},
         "default"},
    };
    for (const auto& c : lists_) {
        QComboBox* w = combo(c.name);
        // A missing control has already failed inside combo(); skipping it avoids a null
        // dereference and lets the remaining rows be checked.
        if (!w) continue;
        EXPECT_EQ(pageOf(w), c.page) << c.name;
        EXPECT_EQ(entriesOf(w), c.entries) << c.name;
        EXPECT_EQ(w->currentText(), c.shown) << c.name;
    }
    // The preset table's length is pinned on its own, since the row above only compares the combo
    // against that same table.
    EXPECT_EQ(lists::kMp3Preset.size(), 25u);

    struct ButtonCase {
        const char* page;
        const char* name;
        const char* caption;
        bool checked;
    };
    // Each button is checked for its page, its caption including any mnemonic ampersand, and its
    // first-start check state.
    const ButtonCase buttons[] = {
        {"outputpanel", "anormcheck", "规范化音量至", false},
        {"outputpanel", "besidecheck", "与源文件相同的文件夹", false},
        {"outputpanel", "opencheck", "转换完成之后打开输出文件夹", true},
        {"mp3panel", "mp3id3v1check", "ID3v&1", false},
        {"mp3panel", "mp3id3v2check", "ID3v&2", true},
        {"mp3panel", "mp3copycheck", "有版权(&C)", true},
        {"mp3panel", "mp3origcheck", "是原创(&O)", false},
        {"mp3panel", "mp3privcheck", "受保护(&P)", false},
        {"wmapanel", "wmatagcheck", "允许 WMA 标记", true},
        {"wmapanel", "wmavbr", "使用 VBR", false},
        {"oggpanel", "oggid3check", "允许 ID3V&2", true},
        {"miscpanel", "plscheck", "使用 &PlS", true},
        {"miscpanel", "m3ucheck", "使用 &M3U", false},
    };
    for (const auto& c : buttons) {
        QAbstractButton* w = button(c.name);
        if (!w) continue;
        EXPECT_EQ(pageOf(w), c.page) << c.name;
        EXPECT_EQ(w->text(), QString::fromUtf8(c.caption)) << c.name;
        EXPECT_EQ(w->isChecked(), c.checked) << c.name;
    }

    // The folder can only change through the browse button, and starts at the default passed to
    // every load.
    auto* folder = control<QLineEdit>("Efolder");
    EXPECT_TRUE(folder->isReadOnly());
    EXPECT_EQ(folder->text().toStdString(), kDefaultOut);
    auto* percent = control<QSpinBox>("cnormvalue");
    EXPECT_EQ(percent->value(), 94);
    EXPECT_EQ(percent->minimum(), 1);
    EXPECT_EQ(percent->maximum(), 100);
    auto* vbrQuality = control<QSpinBox>("mp3vbrqualitycom");
    EXPECT_EQ(vbrQuality->value(), 5);
    EXPECT_EQ(vbrQuality->maximum(), 9);
    EXPECT_EQ(control<QLineEdit>("editplaylist")->text(), "输出");
    // The newer outputs' numbers, each on its page with its range.
    const std::tuple<const char*, const char*, int, int, int> numbers[] = {
        {"flacpanel", "flaclevelspin", 5, 0, 8},
        {"opuspanel", "opusbitratespin", 160, 6, 510},
        {"m4apanel", "m4abitratespin", 192, 16, 320},
    };
    // Each tuple unpacks into page, control name, first value, minimum and maximum.
    for (const auto& [page, name, value, low, high] : numbers) {
        auto* spin = control<QSpinBox>(name);
        EXPECT_EQ(pageOf(spin), page) << name;
        EXPECT_EQ(spin->value(), value) << name;
        EXPECT_EQ(spin->minimum(), low) << name;
        EXPECT_EQ(spin->maximum(), high) << name;
    }
    // With VBR unticked the quality list is disabled and the bit-rate list enabled.
    EXPECT_FALSE(combo("wmavbrquality")->isEnabled());
    EXPECT_TRUE(combo("wmabitcom")->isEnabled());

    // The fixed texts, each on its page.
    const std::pair<const char*, const char*> texts[] = {
        {"outputpanel", "选择用来保存 mp3,wav,wma 或 ogg 文件的文件夹"},
        {"outputpanel", "用于输出文件的命名规则"},
        {"outputpanel", "%"},
        {"outputpanel", "在转换时"},
        {"wavpanel", "频率:"},
        {"wavpanel", "比特率:"},
        {"wavpanel", "声道模式:"},
        {"mp3panel", "采样频率(&R):"},
        {"mp3panel", "声道模式(&M):"},
        {"mp3panel", "MPEG 品质(&P):"},
        {"mp3panel", "编码模式(&E):"},
        {"wmapanel", "品质:"},
        {"wmapanel", "Hz"},
        {"wmapanel", "比特率(&B):"},
        {"wmapanel", "Kbit/s"},
        {"wmapanel", "安装 Window Media Audio 解码器:"},
        {"oggpanel", "采样频率(&R):"},
        {"oggpanel", "Kbit/s"},
        {"miscpanel", "播放清单名称(&N):"},
        {"miscpanel", "选择外观:"},
        {"miscpanel", "同时转换的文件数:"},
    };
    // A label matches only with the same text on the named page, because texts such as "Kbit/s"
    // and "采样频率(&R):" appear on two pages each.
    for (const auto& [page, label] : texts) {
        bool found = false;
        for (QLabel* l : dialog->findChildren<QLabel*>())
            found = found || (l->text() == QString::fromUtf8(label) && pageOf(l) == page);
        EXPECT_TRUE(found) << page << " " << label;
    }
    // Checked with contains, so only the caption inside the label's text is fixed, not the rest of
    // it.
    EXPECT_EQ(control<QLabel>("wmav7link")->text().contains("V7[1.9MB]"), true);
    EXPECT_EQ(control<QLabel>("wmav9link")->text().contains("V9[3.86MB](VBR)"), true);
    EXPECT_TRUE(host.messages.empty());
}

// Every text of every page gets the width it asks for, at the program's 12-pixel font.
TEST_F(OptionsDialogTest, NoTextIsCutOnAnyPage) {
    // The dialog is shown so that layouts run and sizes and visibility are real.
    dialog->loadSettings();
    dialog->show();
    auto* pages = control<QStackedWidget>("optionpages");
    for (int page = 0; page < pages->count(); ++page) {
        dialog->showPage(page);
        // The widest of the MP3 page's three places: the preset list.
        if (page == 2) combo("cmode")->setCurrentIndex(3);
        // Lets pending layout and show events run before sizes are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(pages->currentIndex(), page);
        QWidget* shown = pages->currentWidget();
        // A page shown with the tree; the others stay hidden.
        for (int other = 0; other < pages->count(); ++other)
            EXPECT_EQ(pages->widget(other)->isVisible(), other == page);
        // Only visible labels, buttons and combos are measured; each must be at least its minimum
        // size hint and lie wholly inside its page's rectangle.
        for (QWidget* w : shown->findChildren<QWidget*>()) {
            if (!w->isVisible()) continue;
            if (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w) &&
                !qobject_cast<QComboBox*>(w))
                continue;
            EXPECT_GE(w->width(), w->minimumSizeHint().width())
                << shown->objectName().toStdString() << " " << w->objectName().toStdString() << " "
                << w->property("text").toString().toStdString();
            EXPECT_GE(w->height(), w->minimumSizeHint().height());
            EXPECT_TRUE(shown->rect().contains(QRect(w->mapTo(shown, QPoint(0, 0)), w->size())))
                << w->objectName().toStdString();
        }
    }
    // The dialog as a whole has lower size bounds as well.
    EXPECT_GE(dialog->width(), 453);
    EXPECT_GE(dialog->height(), 283);
}

// The language combo on the misc page shows the stored word (an unknown one as "自动") and
// stores the word of the entry chosen; the note says when it takes effect.
TEST_F(OptionsDialogTest, LanguageComboStoresItsWord) {
    QComboBox* language = combo("languagecom");
    ASSERT_NE(language, nullptr);
    ASSERT_EQ(language->count(), 3);
    EXPECT_EQ(language->itemText(0), "自动");
    EXPECT_EQ(language->itemText(1), "中文");
    EXPECT_EQ(language->itemText(2), "English");
    EXPECT_FALSE(control<QLabel>("languagenote")->text().isEmpty());
    // Each word is written to the file and reloaded into the same dialog; an unknown word such as
    // "xx" lands on index 0 just like "auto".
    const std::pair<const char*, int> stored[] = {{"en", 2}, {"zh_CN", 1}, {"auto", 0}, {"xx", 0}};
    for (const auto& [word, index] : stored) {
        writeText(file(), std::string("[misc]\nlanguage=") + word + "\n");
        dialog->loadSettings();
        EXPECT_EQ(language->currentIndex(), index) << word;
    }
    // Choosing an entry updates settings.language at once; Apply then writes it, so
    // loadLanguageSetting reads it back from the file.
    language->setCurrentIndex(2);
    EXPECT_EQ(settings.language, "en");
    button("applybutton")->click();
    EXPECT_EQ(loadLanguageSetting(file()), "en");
    // A later choice updates the live settings again without any button.
    language->setCurrentIndex(1);
    EXPECT_EQ(settings.language, "zh_CN");
}

TEST_F(OptionsDialogTest, TreeClickShowsItsPage) {
    dialog->show();
    auto* tree = control<QTreeWidget>("optiontree");
    auto* pages = control<QStackedWidget>("optionpages");
    EXPECT_EQ(pages->currentWidget()->objectName(), "outputpanel");
    // Tree item index maps straight to page: item 3 is WMA, 5 FLAC and 8 the misc page, in the
    // tree order checked on first start.
    tree->setCurrentItem(tree->topLevelItem(3));
    EXPECT_EQ(pages->currentWidget()->objectName(), "wmapanel");
    tree->setCurrentItem(tree->topLevelItem(5));
    EXPECT_EQ(pages->currentWidget()->objectName(), "flacpanel");
    tree->setCurrentItem(tree->topLevelItem(8));
    EXPECT_EQ(pages->currentWidget()->objectName(), "miscpanel");
}

TEST_F(OptionsDialogTest, EncodeModeChoosesTheControlBesideTheModeLabel) {
    dialog->loadSettings();
    dialog->show();
    dialog->showPage(2);
    struct Case {
        int mode;
        const char* label;
        const char* shown;
    };
    // Each mode index shows exactly one of three controls beside Label11; CBR and ABR share the
    // bit-rate list, VBR gets the quality box and PRESET the preset list.
    const Case cases[] = {{2, "VBR Quality:", "mp3vbrqualitycom"},
                          {0, "Bit Rate:", "mp3bitcom"},
                          {3, "Quality Preset:", "cpreset"},
                          {1, "Bit Rate:", "mp3bitcom"}};
    for (const auto& c : cases) {
        // The change also stores the index in settings.mp3EncodeMode, checked next.
        combo("cmode")->setCurrentIndex(c.mode);
        EXPECT_EQ(settings.mp3EncodeMode, c.mode);
        EXPECT_EQ(control<QLabel>("Label11")->text(), c.label);
        for (const char* name : {"mp3bitcom", "mp3vbrqualitycom", "cpreset"})
            EXPECT_EQ(control(name)->isVisible(), std::string(name) == c.shown)
                << c.mode << " " << name;
    }
    // The file's mode is shown the same way by a load.
    writeText(file(), "[option]\nencodemode=2\n");
    // Loading encodemode=2 updates the label and visibility the same way a combo change does.
    dialog->loadSettings();
    EXPECT_EQ(control<QLabel>("Label11")->text(), "VBR Quality:");
    EXPECT_TRUE(control("mp3vbrqualitycom")->isVisible());
    EXPECT_FALSE(control("mp3bitcom")->isVisible());
}

TEST_F(OptionsDialogTest, ControlsAreTheLiveSettings) {
    dialog->loadSettings();
    // Each control writes straight into the shared ConverterSettings as it changes, with no Apply;
    // index 2 of the WAV rate list gives 22050 Hz.
    combo("wavecombo")->setCurrentIndex(2);
    EXPECT_EQ(settings.wavRateHz(), 22050);
    button("anormcheck")->click();
    EXPECT_TRUE(settings.normalize);
    control<QSpinBox>("cnormvalue")->setValue(80);
    EXPECT_EQ(settings.normalizePercent, 80);
    control<QLineEdit>("editplaylist")->setText("list");
    EXPECT_EQ(settings.playlistName, "list");
    button("mp3id3v1check")->click();
    EXPECT_TRUE(settings.mp3WriteId3v1);
    // Ticking ID3v2 clears ID3v1, which was ticked just before: the two boxes exclude each other.
    button("mp3id3v2check")->click();
    EXPECT_TRUE(settings.mp3WriteId3v2);
    EXPECT_FALSE(settings.mp3WriteId3v1);
    // The VBR quality cannot be typed; a click on it pops up a slider.
    auto* vbrQuality = control<QSpinBox>("mp3vbrqualitycom");
    dialog->show();
    dialog->showPage(2);
    combo("cmode")->setCurrentIndex(2);
    // The click goes to the spin box's line edit, which opens the slider popup found below by
    // object name.
    QTest::mouseClick(vbrQuality->findChild<QLineEdit*>(), Qt::LeftButton);
    auto* popup = vbrQuality->findChild<QWidget*>(QStringLiteral("vbrqualityslider"));
    ASSERT_NE(popup, nullptr);
    popup->findChild<QSlider*>()->setValue(8);
    EXPECT_EQ(settings.mp3VbrQuality, 8);
    popup->close();
    // A typed digit is ignored: the value stays at the slider's 8.
    QTest::keyClicks(vbrQuality, "3");
    EXPECT_EQ(vbrQuality->value(), 8);
    // Index 17 of the MP3 bit-rate list is 320 kbps.
    combo("mp3bitcom")->setCurrentIndex(17);
    EXPECT_EQ(settings.mp3BitRateKbps(), 320);
    // Files converted at once: the machine's cores at first, one at the least.
    auto* jobs = control<QSpinBox>("jobsspin");
    EXPECT_EQ(jobs->value(), defaultJobCount());
    // The minimum of 1 keeps a zero job count out.
    EXPECT_EQ(jobs->minimum(), 1);
    jobs->setValue(3);
    EXPECT_EQ(settings.jobs, 3);

    // The folder comes from the desktop's folder picker.
    dialogs::answerers().folder = [](const QString&) { return QStringLiteral("/music/new"); };
    button("browsebutton")->click();
    dialogs::answerers() = {};
    // The picked folder gains a trailing slash in both the settings and the field.
    EXPECT_EQ(settings.outputFolder, "/music/new/");
    EXPECT_EQ(control<QLineEdit>("Efolder")->text(), "/music/new/");

    // The skin list applies its skin at once.
    combo("mainskincom")->setCurrentIndex(2);
    // Index 2 of the skin list is "dream"; the applySkin link receives that name and the dialog
    // records that a skin was applied.
    EXPECT_EQ(skins.back(), "dream");
    EXPECT_TRUE(dialog->skinApplied());

    // The codec links open the local help page, nothing on the web.
    emit control<QLabel>("wmav7link")->linkActivated(QStringLiteral("x"));
    emit control<QLabel>("wmav9link")->linkActivated(QStringLiteral("x"));
    EXPECT_EQ(helpPages, (std::vector<std::string>{"wma.html", "wma.html"}));
}

TEST_F(OptionsDialogTest, LoadingShowsTheFileAndAppliesItsSkin) {
    // mainskin=7 selects Sport, the eighth skin; channel=0 picks mono and bit=48000 is stored in
    // bit/s, shown as "48" in the mono list.
    writeText(file(),
              "[output]\nnamerule=1\n[mp3]\nid3v2=1\n[wma]\nchannel=0\nbit=48000\n"
              "[misc]\nmainskin=7\nplsname=mine\n");
    // Before any load no skin has been applied.
    EXPECT_FALSE(dialog->skinApplied());
    ASSERT_TRUE(dialog->loadSettings());
    EXPECT_EQ(combo("namerulecom")->currentIndex(), 1);
    EXPECT_TRUE(button("mp3id3v2check")->isChecked());
    EXPECT_EQ(combo("wmachannelcom")->currentText(), "单声道");
    EXPECT_EQ(entriesOf(combo("wmabitcom")), QStringList({"64", "48", "32"}));
    EXPECT_EQ(combo("wmabitcom")->currentText(), "48");
    EXPECT_EQ(settings.wmaEncode.bitRate, 48000);
    EXPECT_EQ(control<QLineEdit>("editplaylist")->text(), "mine");
    EXPECT_EQ(skins, std::vector<std::string>{"Sport"});
    EXPECT_TRUE(dialog->skinApplied());
    EXPECT_TRUE(dialog->ratesValid());

    // A reload after an unsaved change shows the file again; a stored "off" turns ID3v2 off
    // without turning ID3v1 on.
    combo("namerulecom")->setCurrentIndex(0);
    // id3v2=0 must leave both ID3 boxes unticked rather than toggling the exclusive pair.
    writeText(file(), "[mp3]\nid3v2=0\n[misc]\nmainskin=7\n");
    dialog->loadSettings();
    EXPECT_EQ(settings.nameRule, 0);
    EXPECT_FALSE(button("mp3id3v2check")->isChecked());
    EXPECT_FALSE(button("mp3id3v1check")->isChecked());

    // A file that stops loading leaves the skin to the main window.
    makeDialog(fakeOffers);
    writeText(file(), "[output]\nnormvalue=abc\n");
    EXPECT_FALSE(dialog->loadSettings());
    EXPECT_FALSE(dialog->skinApplied());
}

TEST_F(OptionsDialogTest, WmaRateOrChannelChangeRefillsTheListFirstEntryChosen) {
    dialog->loadSettings();
    // Index 2 of the stereo list is 64 kbit/s. Switching to mono refills the list and selects its
    // first entry, 64 (64000); back to stereo the first entry is 128 (128000).
    combo("wmabitcom")->setCurrentIndex(2);
    EXPECT_EQ(settings.wmaBitRate, 64000);
    combo("wmachannelcom")->setCurrentIndex(0);
    EXPECT_EQ(entriesOf(combo("wmabitcom")), QStringList({"64", "48", "32"}));
    EXPECT_EQ(settings.wmaBitRate, 64000);
    combo("wmachannelcom")->setCurrentIndex(1);
    EXPECT_EQ(combo("wmabitcom")->currentText(), "128");
    EXPECT_EQ(settings.wmaBitRate, 128000);
    // Not committed until a button is pressed.
    combo("wmabitcom")->setCurrentIndex(1);
    EXPECT_EQ(settings.wmaEncode.bitRate, 128000);
    dialog->reject();
    EXPECT_EQ(settings.wmaEncode.bitRate, 96000);
}

// Opening the bit-rate list asks the encoder again; the chosen rate stays while it is offered.
TEST_F(OptionsDialogTest, OpeningTheBitRateListKeepsTheChosenRate) {
    struct Case {
        const char* chosen;
        std::vector<std::uint32_t> offeredOnOpening;
        const char* shown;
    };
    const Case cases[] = {
        {"20", {128000, 96000, 64000, 20500}, "20"},
        {"64", {128000, 96000, 64000, 20500}, "64"},
        {"64", {128000, 96000}, "128"},  // no longer offered: the first entry
    };
    // Each case builds a fresh dialog, picks a rate from the load's offers, then swaps the query
    // so the popup's new ask returns the case's list.
    for (const auto& c : cases) {
        makeDialog(fakeOffers);
        dialog->loadSettings();
        dialog->show();
        dialog->showPage(3);
        auto* rates = combo("wmabitcom");
        rates->setCurrentIndex(rates->findText(QString::fromLatin1(c.chosen)));
        // Takes effect without a new dialog because the wmaRates link reads wmaOffers on each
        // call.
        wmaOffers = [&](int, int, bool) { return c.offeredOnOpening; };
        rates->showPopup();
        rates->hidePopup();
        EXPECT_EQ(rates->currentText(), c.shown) << c.chosen;
        // The stored rate is the shown kbit/s times 1000: "20" gives 20000, not the offered 20500,
        // and the dropped 64 falls back to "128", 128000.
        EXPECT_EQ(settings.wmaBitRate, QString::fromLatin1(c.shown).toInt() * 1000) << c.chosen;
        dialog->reject();
        // Reject commits the live rate, so both fields agree.
        EXPECT_EQ(settings.wmaEncode.bitRate, settings.wmaBitRate) << c.chosen;
    }
    EXPECT_TRUE(host.messages.empty());
}

// "使用 VBR" only where the encoder has VBR; an offer that comes to nothing puts back only the
// WMA values, and the other unsaved edits stay.
TEST_F(OptionsDialogTest, VbrIsOfferedWhereTheEncoderHasItAndANoOfferKeepsOtherEdits) {
    dialog->loadSettings();
    // fakeOffers has no VBR anywhere, so the box is disabled and its tooltip gives the reason.
    EXPECT_FALSE(button("wmavbr")->isEnabled());
    EXPECT_EQ(button("wmavbr")->toolTip(), "WMA 编码器没有 VBR 模式");

    writeText(file(), "[output]\nnamerule=1\n");
    makeDialog(vbrAt44100);
    dialog->loadSettings();
    // Taken after the load, so any later file read would raise the count.
    const int loadsBefore = loads;
    ASSERT_TRUE(button("wmavbr")->isEnabled());
    EXPECT_TRUE(button("wmavbr")->toolTip().isEmpty());
    dialog->showPage(3);
    // At 44100 Hz VBR is offered: the quality list fills with 10, 25 and 50, and the first is
    // stored.
    button("wmavbr")->click();
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(entriesOf(combo("wmavbrquality")), QStringList({"10", "25", "50"}));
    EXPECT_EQ(settings.wmaVbrQuality, 10);

    combo("namerulecom")->setCurrentIndex(0);  // an unsaved edit elsewhere
    // vbrAt44100 returns no qualities at 48000 Hz, so one CantFindCodec error is raised and only
    // the WMA values roll back: VBR off, rate index 1 (44100), bit-rate list enabled at 128. The
    // file is not read again, so nameRule keeps the unsaved 0.
    combo("wmaratecom")->setCurrentIndex(0);   // 48000 Hz: no VBR there
    EXPECT_EQ(messageIds(), std::vector<MessageId>{MessageId::CantFindCodec});
    EXPECT_EQ(host.messages[0].kind, MessageKind::Error);
    EXPECT_EQ(loads, loadsBefore);  // the file is not read again
    EXPECT_EQ(settings.nameRule, 0);
    EXPECT_FALSE(settings.wmaVbr);
    EXPECT_FALSE(button("wmavbr")->isChecked());
    EXPECT_EQ(combo("wmaratecom")->currentText(), "44100");
    EXPECT_EQ(settings.wmaRateIndex, 1);
    EXPECT_TRUE(combo("wmabitcom")->isEnabled());
    EXPECT_EQ(combo("wmabitcom")->currentText(), "128");
    EXPECT_TRUE(dialog->ratesValid());
}

// A stored combination that offers nothing is asked about once, then falls back.
TEST_F(OptionsDialogTest, StoredWmaCombinationWithoutOffersEndsAfterOneReload) {
    struct Case {
        const char* wma;
        std::vector<MessageId> messages;
        const char* rate;
        bool vbr;
    };
    // rate=3 is 22050 Hz, where fakeOffers gives nothing even without VBR, so the dialog falls
    // back to 48000 Hz stereo and says so with WmaSettingsReplaced; vbr=1 alone only drops VBR and
    // keeps 44100.
    const Case cases[] = {
        {"vbr=1\n", {MessageId::CantFindCodec}, "44100", false},
        {"rate=3\n", {MessageId::CantFindCodec, MessageId::WmaSettingsReplaced}, "48000", false},
        {"rate=3\nvbr=1\n",
         {MessageId::CantFindCodec, MessageId::WmaSettingsReplaced},
         "48000",
         false},
    };
    for (const auto& c : cases) {
        writeText(file(), std::string("[wma]\n") + c.wma);
        host.messages.clear();
        makeDialog(fakeOffers);
        dialog->loadSettings();
        EXPECT_EQ(messageIds(), c.messages) << c.wma;
        // The second message carries the replacement rate and the stereo channel choice as named
        // parts.
        if (host.messages.size() == 2) {
            // The settings now in force: 48000 Hz stereo.
            EXPECT_TRUE(testsupport::shows(host.messages[1], MessageKind::Information,
                                           MessageId::WmaSettingsReplaced, {{"rate", "48000"}}));
            EXPECT_TRUE(testsupport::hasPart(host.messages[1].message, MessageId::ChoiceStereo,
                                             "channels"));
        }
        EXPECT_EQ(combo("wmaratecom")->currentText(), c.rate) << c.wma;
        EXPECT_EQ(settings.wmaVbr, c.vbr);
        EXPECT_TRUE(dialog->ratesValid());
        // After each fallback the committed bit rate is 128000, the first stereo offer.
        EXPECT_EQ(settings.wmaEncode.bitRate, 128000);
    }
    // An encoder that offers nothing at all: one message, and no endless asking.
    host.messages.clear();
    // A query that is empty for every combination: one CantFindCodec, and ratesValid stays false.
    makeDialog([](int, int, bool) { return std::vector<std::uint32_t>{}; });
    dialog->loadSettings();
    EXPECT_EQ(messageIds(), std::vector<MessageId>{MessageId::CantFindCodec});
    EXPECT_FALSE(dialog->ratesValid());
}

// The engine's own encoder: bit rates in whole kbit/s, and no VBR.
TEST_F(OptionsDialogTest, RealEncoderOffersListedInKbits) {
    // Calls the engine's rate query, converting the dialog's ints to unsigned and the VBR flag to
    // kWmaEncodeVbr or 0.
    makeDialog([](int rate, int channels, bool vbr) {
        return engine::wmaEncodeGetRates(static_cast<std::uint32_t>(rate),
                                         static_cast<std::uint32_t>(channels),
                                         vbr ? engine::kWmaEncodeVbr : 0);
    });
    dialog->loadSettings();
    const QStringList entries = entriesOf(combo("wmabitcom"));
    // Only membership of 128 and 96 is required, so the engine may offer further rates.
    EXPECT_TRUE(entries.contains("128")) << entries.join(',').toStdString();
    EXPECT_TRUE(entries.contains("96")) << entries.join(',').toStdString();
    EXPECT_EQ(combo("wmabitcom")->currentText(), "128");
    EXPECT_TRUE(dialog->ratesValid());
    // No VBR mode: the box cannot be ticked, and says why.
    EXPECT_FALSE(button("wmavbr")->isEnabled());
    EXPECT_FALSE(button("wmavbr")->toolTip().isEmpty());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(OptionsDialogTest, ApplyWritesWhatTheSettingsStoreWritesAndCloses) {
    dialog->loadSettings();
    dialog->show();
    // Index 9 of the OGG list is 498, written as bit=9, the index; wmabitcom index 1 is written as
    // bit=96000.
    combo("oggqualitycom")->setCurrentIndex(9);
    button("m3ucheck")->click();
    combo("wmabitcom")->setCurrentIndex(1);
    control<QLineEdit>("editplaylist")->setText("周末");
    button("applybutton")->click();
    // Apply hides the dialog and passes the output folder to the showOutputFolder link once;
    // Cancel makes no such call.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(shownFolders, std::vector<std::string>{kDefaultOut});
    EXPECT_EQ(settings.wmaEncode.bitRate, 96000);

    testsupport::TempDir other;
    RecordingHost quiet;
    // Saving the same settings to a second file must give identical text, so Apply writes nothing
    // beyond what ::saveSettings writes.
    ASSERT_TRUE(::saveSettings(settings, other / "q.ini", quiet));
    const std::string written = readText(file());
    EXPECT_EQ(written, readText(other / "q.ini"));
    for (const char* line : {"bit=9\n", "m3u=1\n", "bit=96000\n", "plsname=周末\n"})
        EXPECT_NE(written.find(line), std::string::npos) << line;

    // Apply leaves the VBR quality uncommitted when VBR is off; Cancel commits it.
    settings.wmaVbrQuality = 75;
    button("applybutton")->click();
    EXPECT_EQ(settings.wmaEncode.vbrQuality, 50);
    dialog->reject();
    EXPECT_EQ(settings.wmaEncode.vbrQuality, 75);
}

TEST_F(OptionsDialogTest, RefusedSaveKeepsTheDialogOpen) {
    dialog->loadSettings();
    // A directory at the file's path makes the save fail, so Apply raises one error and leaves the
    // dialog shown.
    std::filesystem::create_directory(file());  // the file cannot be written
    dialog->show();
    button("applybutton")->click();
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].kind, MessageKind::Error);
}

TEST_F(OptionsDialogTest, CancelKeepsTheChangesForTheRunButNotInTheFile) {
    writeText(file(), "[output]\noutfolder=/music/old/\n");
    dialog->loadSettings();
    dialog->show();
    // Index 0 of the WAV bits list is 8; Cancel keeps it live, leaves the file byte for byte and
    // shows no folder.
    combo("wavebitcombo")->setCurrentIndex(0);
    button("cancelbutton")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(settings.wavBits(), 8);
    EXPECT_EQ(readText(file()), "[output]\noutfolder=/music/old/\n");
    EXPECT_TRUE(shownFolders.empty());
}

// Inside the main window: the show loads the file, Apply updates the status panel, and a
// folder changed then cancelled is where the next conversion writes.
class OptionsInMainWindowTest : public CreatedWindowTest {
protected:
    void SetUp() override {
        // Returns early on a fatal failure of the base setup, since the lines after it need the
        // window; the dialog then takes its links from the window and is registered as its options
        // dialog.
        CreatedWindowTest::SetUp();
        if (HasFatalFailure()) return;
        frmoption = std::make_unique<Tfrmoption>(window->optionsLinks());
        window->setOptionsDialog(frmoption.get());
    }
    // Opens the dialog through the command, runs `during` in it, then leaves it.
    void inDialog(std::function<void()> during) {
        bool ran = false;
        // The zero-delay timer fires inside the modal loop that runCommand starts, so `during`
        // runs while the dialog is up; a dialog still open afterwards is rejected so the command
        // returns.
        QTimer::singleShot(0, frmoption.get(), [&] {
            ran = true;
            EXPECT_TRUE(frmoption->isVisible());
            EXPECT_TRUE(frmoption->isModal());
            during();
            if (frmoption->isVisible()) frmoption->reject();
        });
        window->runCommand(MainCommand::Options);
        // ran stays false if the command returned without the timer firing inside the dialog.
        EXPECT_TRUE(ran);
    }
    QAbstractButton* dialogButton(const char* name) {
        // Returns null when the button is missing, without the failure control() would record.
        return frmoption->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }
    // The window's own settings file, not the fixture's q.ini.
    std::filesystem::path settingsFile() const { return window->folders().settingsFile; }

    std::unique_ptr<Tfrmoption> frmoption;
};

TEST_F(OptionsInMainWindowTest, ShowLoadsTheFileAndApplyUpdatesTheStatusPanel) {
    std::filesystem::create_directories(settingsFile().parent_path());
    // mainskin=2 is dream; showing the window loads the file, fills the status panel and applies
    // the skin.
    writeText(settingsFile(), "[output]\noutfolder=/music/stored/\n[misc]\nmainskin=2\n");
    window->show();
    EXPECT_EQ(window->outputstatus()->text(), "/music/stored/");
    EXPECT_EQ(window->workspace().settings.outputFolder, "/music/stored/");
    EXPECT_TRUE(frmoption->skinApplied());
    EXPECT_EQ(frmoption->mainSkinName(), "dream");

    dialogs::answerers().folder = [](const QString&) { return QStringLiteral("/music/applied"); };
    inDialog([&] {
        dialogButton("browsebutton")->click();
        dialogButton("applybutton")->click();
    });
    // After browse and Apply the panel's text and tooltip show the new folder with its trailing
    // slash, and the file holds it.
    EXPECT_EQ(window->outputstatus()->text(), "/music/applied/");
    EXPECT_EQ(window->outputstatus()->toolTip(), "/music/applied/");
    EXPECT_NE(readText(settingsFile()).find("outfolder=/music/applied/\n"), std::string::npos);
}

TEST_F(OptionsInMainWindowTest, FolderChangedThenCancelledIsUsedByTheNextConversion) {
    window->show();
    const QString before = window->outputstatus()->text();
    const std::string chosen = (temp / "chosen").string();
    dialogs::answerers().folder = [&](const QString&) { return QString::fromStdString(chosen); };
    // Cancel leaves the chosen folder live: the panel keeps its old text and no file is written,
    // yet the next conversion writes into that folder.
    inDialog([&] {
        dialogButton("browsebutton")->click();
        dialogButton("cancelbutton")->click();
    });
    EXPECT_EQ(window->outputstatus()->text(), before);
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));

    window->workspace().audioList.append(
        testsupport::fileRow(testsupport::fixture("sine_44100_stereo.wav"), true));
    window->refreshList();
    window->ConverttoWAV1Click();
    EXPECT_TRUE(std::filesystem::exists(temp / "chosen" / "sine_44100_stereo.wav"));

    // Showing the main window again reads the file: the change is gone.
    window->hide();
    // Showing again reloads the settings; with no file written, the default output folder returns.
    window->show();
    EXPECT_EQ(window->workspace().settings.outputFolder, window->folders().defaultOutputFolder);
}

// The list's folder command: the panel, its tooltip and the dialog all show the new folder,
// and Apply stores what the dialog showed.
TEST_F(OptionsInMainWindowTest, TheListsFolderCommandShowsEverywhere) {
    std::filesystem::create_directories(settingsFile().parent_path());
    window->show();
    dialogs::answerers().folder = [](const QString&) { return QStringLiteral("/music/picked"); };
    // The list's command stores the picked folder without the trailing slash the dialog's browse
    // button adds, and Apply writes it exactly as shown.
    window->runCommand(MainCommand::ChooseOutputFolder);
    EXPECT_EQ(window->outputstatus()->text(), "/music/picked");
    EXPECT_EQ(window->outputstatus()->toolTip(), "/music/picked");
    inDialog([&] {
        EXPECT_EQ(frmoption->findChild<QLineEdit*>(QStringLiteral("Efolder"))->text(),
                  "/music/picked");
        dialogButton("applybutton")->click();
    });
    EXPECT_NE(readText(settingsFile()).find("outfolder=/music/picked\n"), std::string::npos);
}

// The dialog stays above the main window: it is its transient, and its messages are its own.
TEST_F(OptionsInMainWindowTest, ItsMessagesBelongToTheDialog) {
    // vbrAt44100 lets VBR be ticked, so the switch to 48000 Hz inside the dialog raises the
    // CantFindCodec error whose owner is checked.
    window->workspace().wmaRates = vbrAt44100;
    window->show();
    inDialog([&] {
        EXPECT_EQ(frmoption->windowHandle()->transientParent(), window->windowHandle());
        frmoption->showPage(3);
        dialogButton("wmavbr")->click();
        frmoption->findChild<QComboBox*>(QStringLiteral("wmaratecom"))->setCurrentIndex(0);
    });
    ASSERT_EQ(answered.messages.size(), 1u);
    EXPECT_TRUE(
        testsupport::shows(answered.messages[0], MessageKind::Error, MessageId::CantFindCodec));
    // The message is owned by the dialog, not the main window.
    EXPECT_EQ(answered.messages[0].owner, frmoption.get());
}

TEST_F(OptionsInMainWindowTest, CodecLinksOpenTheHelpOnWma) {
    // The link opens the program's help window on wma.html; answered.opened stays empty, so
    // nothing goes to an outside opener.
    emit frmoption->findChild<QLabel*>(QStringLiteral("wmav9link"))->linkActivated("x");
    ASSERT_TRUE(helpWindow());
    EXPECT_TRUE(helpWindow()->isVisible());
    EXPECT_EQ(helpWindow()->browser()->source(), HelpWindow::pageUrl(QStringLiteral("wma.html")));
    EXPECT_TRUE(answered.opened.empty());
    helpWindow()->hide();
}

// The program's own start wires the dialog to the main window's "选项" command.
TEST(OptionsProgramTest, TheOptionsCommandOpensTheProgramsDialog) {
    testsupport::TempDir temp;
    AnsweredDialogs answered;
    FakeChecks fake;
    // Builds the program's windows with fake checks and a portable folder layout under the temp
    // folder; the timer below rejects the dialog so the command's modal run ends.
    ProgramWindows windows = createWindows(fake.checks(), AppFolders::portable(temp / "q"));
    ASSERT_TRUE(windows.frmoption);
    bool shown = false;
    QTimer::singleShot(0, windows.frmoption.get(), [&] {
        shown = windows.frmoption->isVisible();
        windows.frmoption->reject();
    });
    windows.frmmain->runCommand(MainCommand::Options);
    EXPECT_TRUE(shown);
}

// Pictures of the pages for docs/screenshots: $QUILLATONE_SCREENSHOT_DIR, or "screenshots"
// in the working folder.
TEST_F(OptionsDialogTest, ScreenshotsOfThePages) {
    const char* env = std::getenv("QUILLATONE_SCREENSHOT_DIR");
    // An unset or empty variable falls back to the screenshots folder under the working folder.
    auto out =
        env && *env ? std::filesystem::path(env) : std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(out);
    dialog->loadSettings();
    dialog->show();
    const char* const names[] = {"output", "wav",  "mp3", "wma", "ogg",
                                 "flac",   "opus", "m4a", "misc"};
    std::vector<QPixmap> shots;
    // One grab per page in tree order, each saved under its page name.
    for (int page = 0; page < 9; ++page) {
        dialog->showPage(page);
        QPixmap shot = dialog->grab();
        ASSERT_FALSE(shot.isNull());
        auto path = out / (std::string("options_") + names[page] + ".png");
        ASSERT_TRUE(shot.save(QString::fromStdString(path.string())));
        shots.push_back(shot);
    }
    // And all of them on one sheet, three rows of three.
    const QSize cell = shots.front().size();
    QPixmap sheet(cell.width() * 3, cell.height() * 3);
    sheet.fill(dialog->palette().color(QPalette::Window));
    QPainter painter(&sheet);
    // Shots are placed row by row: page i goes to column i % 3 and row i / 3, so page 5 (flac)
    // lands in column 2 of row 1; every cell takes the first shot's size and the window-colored
    // fill shows wherever a shot does not cover its cell.
    for (int i = 0; i < 9; ++i)
        painter.drawPixmap((i % 3) * cell.width(), (i / 3) * cell.height(),
                           shots[static_cast<std::size_t>(i)]);
    painter.end();
    ASSERT_TRUE(sheet.save(QString::fromStdString((out / "options_pages.png").string())));
}

}  // namespace
