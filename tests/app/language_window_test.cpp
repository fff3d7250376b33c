// Every window in each of the two languages: walks every widget, menu entry, tooltip, combo
// entry, column header and help page, and fails on what the other language left behind.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QXmlStreamReader>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/about_dialog.h"
#include "app/help_window.h"
#include "app/program.h"
#include "app/splash_window.h"
#include "convert/progress_window.h"
#include "core/progress_state.h"
#include "main_window_fixture.h"
#include "player/equalizer_window.h"
#include "player/player_window.h"
#include "settings/converter_settings.h"
#include "settings/options_dialog.h"
#include "tags/collect_tags.h"
#include "tags/id3v1.h"
#include "tags/properties_dialog.h"

namespace {

// The texts the Chinese interface keeps in English because the program's own texts are these.
constexpr std::string_view kEnglishInChinese[] = {
    "unknown",          // a CUE track's size
    "Bit Rate:",        // the WMA page
    "VBR Quality:",     // the WMA page
    "Quality Preset:",  // the MP3 page
    "Can't find codec", "VOL",    "BAL", "EQUALIZER",
    "RESPONSE",         "PRESET", "ON",  // the player's and equalizer's faces
};

// One piece of visible text and where it came from: class, object name and the kind of text.
struct Shown {
    QString where;
    QString text;
};

// Widgets whose text is the user's data (paths, file names, the playing title).
const QSet<QString> kDataWidgets = {QStringLiteral("outputstatus"), QStringLiteral("lname"),
                                    QStringLiteral("lpath"), QStringLiteral("TitleText"),
                                    QStringLiteral("productname")};

// Rich text is reduced to plain text so that HTML tags and attributes are not taken for English
// words. Plain strings pass unchanged.
QString plain(const QString& text) {
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// For example, a QLabel named lpath gives "QLabel lpath". An unnamed object leaves a trailing
// space.
QString nameOf(const QObject* object) {
    return QString::fromLatin1(object->metaObject()->className()) + QLatin1Char(' ') +
           object->objectName();
}

void addText(std::vector<Shown>& out, const QObject* object, const char* what,
             const QString& text) {
    // Blank or whitespace-only texts are skipped, so an empty tooltip or title never counts as a
    // leftover.
    if (!text.trimmed().isEmpty())
        out.push_back({nameOf(object) + QLatin1Char('/') + QLatin1String(what), plain(text)});
}

// The header and the cells of a view; the columns in `dataColumns` (names, paths) are skipped.
void addModel(std::vector<Shown>& out, const QAbstractItemView* view,
              const QSet<int>& dataColumns = {}) {
    // A view without a model contributes nothing.
    const QAbstractItemModel* model = view->model();
    if (!model) return;
    for (int column = 0; column < model->columnCount(); ++column)
        addText(out, view, "header", model->headerData(column, Qt::Horizontal).toString());
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column) {
            if (dataColumns.contains(column)) continue;
            const QModelIndex index = model->index(row, column);
            // Both the display text and the tooltip of every kept cell are gathered.
            addText(out, view, "cell", index.data(Qt::DisplayRole).toString());
            addText(out, view, "cell tooltip", index.data(Qt::ToolTipRole).toString());
        }
}

void addAction(std::vector<Shown>& out, const QAction* action) {
    addText(out, action, "action", action->text());
    // A tooltip equal to the text with its '&' markers removed only repeats the text, so it is
    // added just when it differs. For example, text "&Open" with tooltip "Open" adds nothing.
    if (action->toolTip() != QString(action->text()).remove(QLatin1Char('&')))
        addText(out, action, "action tooltip", action->toolTip());
}

// Everything `window` and its children show as text.
std::vector<Shown> textsOf(QWidget& window) {
    std::vector<Shown> out;
    addText(out, &window, "title", window.windowTitle());
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    // findChildren returns descendants only, so the window itself is put first to get its own tips
    // and, if it is a label or button, its text.
    widgets.prepend(&window);
    for (QWidget* w : widgets) {
        // Widgets named in kDataWidgets are skipped whole, including their tooltips.
        if (kDataWidgets.contains(w->objectName())) continue;
        addText(out, w, "tooltip", w->toolTip());
        addText(out, w, "status tip", w->statusTip());
        addText(out, w, "what's this", w->whatsThis());
        // Child windows such as popups report their own titles. The walked window's title was
        // added before the loop.
        if (w->isWindow() && w != &window) addText(out, w, "title", w->windowTitle());
        if (auto* label = qobject_cast<QLabel*>(w)) addText(out, w, "text", label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            addText(out, w, "text", button->text());
        if (auto* box = qobject_cast<QGroupBox*>(w)) addText(out, w, "title", box->title());
        if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i) addText(out, w, "item", combo->itemText(i));
        if (auto* tabs = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i) {
                addText(out, w, "tab", tabs->tabText(i));
                addText(out, w, "tab tooltip", tabs->tabToolTip(i));
            }
        if (auto* menu = qobject_cast<QMenu*>(w)) addText(out, w, "menu", menu->title());
        // A combo's drop-down list and a view's header show what the combo and view give.
        if (w->inherits("QComboBoxListView") || qobject_cast<QHeaderView*>(w)) continue;
        if (auto* browser = qobject_cast<QTextBrowser*>(w))
            addText(out, w, "page", browser->toPlainText());
        else if (auto* view = qobject_cast<QAbstractItemView*>(w))
            // The audio list's name and folder columns are the user's.
            addModel(out, view,
                     w->objectName() == QLatin1String("audiolist") ? QSet<int>{0, 4} : QSet<int>{});
    }
    // Actions are not widgets, so they are walked separately over the whole tree, which also
    // covers actions held by menus.
    for (QAction* action : window.findChildren<QAction*>()) addAction(out, action);
    return out;
}

// Built once and shared. A text counts as containing the script if any single character falls in
// one of the three ranges.
const QRegularExpression& chinese() {
    static const QRegularExpression pattern(
        QStringLiteral("[\\x{2E80}-\\x{9FFF}\\x{3000}-\\x{303F}\\x{FF00}-\\x{FFEF}]"));
    return pattern;
}

// Words of two letters or more; access keys ("(&F)", "&M3U") are no words.
const QRegularExpression& latinWord() {
    // A letter followed by at least one letter or apostrophe. "Hz" and "don't" are words; a lone
    // "A" is not.
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z][A-Za-z']+"));
    return pattern;
}
const QRegularExpression& accessKey() {
    // Matches a bracketed key such as "(&F)" or "(F)", or any lone '&'. Removing it keeps "&M3U"
    // as "M3U" and drops "(F)" entirely.
    static const QRegularExpression pattern(QStringLiteral("\\(&?[A-Za-z]\\)|&"));
    return pattern;
}

// Latin words the Chinese interface keeps: names the formats fix, the genre list, the LAME
// presets, the face labels and the texts quoted in English.
QSet<QString> allowedInChinese() {
    QSet<QString> words;
    auto addWords = [&words](const QString& text) {
        // Access keys are stripped first, as in leftovers, and words are stored lower-case, so the
        // later lookup ignores case.
        for (auto it = latinWord().globalMatch(QString(text).remove(accessKey())); it.hasNext();)
            words.insert(it.next().captured().toLower());
    };
    for (std::string_view text : kEnglishInChinese)
        addWords(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    // Every genre name supplies its words too, so genre entries shown in the Chinese interface
    // pass.
    for (const char* genre : TID3v1::genreNames()) addWords(QString::fromUtf8(genre));
    auto addCaptions = [&addWords](const auto& captions) {
        for (const Caption& entry : captions) {
            // Only the Chinese caption of each entry is taken, giving the Latin words those lists
            // keep in Chinese.
            const std::string_view text = entry.text(Language::Chinese);
            addWords(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        }
    };
    addCaptions(settings_lists::kMp3Preset);
    addCaptions(settings_lists::kMainSkin);
    // Format names, units and other fixed terms are added by hand. They are lower-cased like every
    // other entry, so "PlS" also admits "pls".
    addWords(QStringLiteral(
        "Quillatone WAV MP3 WMA OGG APE FLAC OPUS Opus M4A AAC LC MPC SPX WV CUE cue MPEG ID3v "
        "ID3V PlS M3U CBR ABR VBR PRESET Hz Kbit kbps kbs KB MB GB bit Dll Window Windows Media "
        "Audio English track kB"));
    return words;
}

QStringList leftovers(const std::vector<Shown>& texts, bool english) {
    // The allowed set is built on the first call and kept for the whole run, for both languages.
    static const QSet<QString> allowed = allowedInChinese();
    QStringList found;
    for (const Shown& shown : texts) {
        // In English, a text fails if any character from the script ranges appears.
        if (english) {
            if (shown.text.contains(chinese()))
                found << shown.where + QStringLiteral(": ") + shown.text;
            continue;
        }
        // In Chinese, access keys are removed and each Latin word is checked against the allowed
        // set. The first disallowed word reports the whole text once, then the loop moves on. For
        // example, "Save file" fails on "save".
        const QString text = QString(shown.text).remove(accessKey());
        for (auto it = latinWord().globalMatch(text); it.hasNext();) {
            const QString w = it.next().captured();
            if (!allowed.contains(w.toLower())) {
                found << shown.where + QStringLiteral(": ") + shown.text;
                break;
            }
        }
    }
    return found;
}

// A batch of three MP3 rows ended, the second failed with a message.
void endBatchWithFailure(Tfrmenc& window) {
    ProgressState progress;
    // Starts a batch of three rows under the MP3 conversion caption.
    progress.startBatch(MessageId::ConvertToMp3Caption, 3);
    window.showBatch(progress);
    // The timer handler is called 52 times directly instead of waiting on a real timer.
    for (int i = 0; i < 52; ++i) window.Timer1Timer();
    progress.report(100, 0);
    // One failed row and a message are set before the final report, so refresh shows the ended
    // batch with its failure line.
    progress.failedRows = 1;
    window.addMessage(QStringLiteral("-"));
    progress.report(100, 200);
    window.refresh(progress);
    // One more timer tick follows the refresh, as the window would get after the batch ends.
    window.Timer1Timer();
}

class LanguageWalkTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // Translations are installed before any window is made, so each window is built in the
        // test's language.
        installTranslations(english() ? Language::English : Language::Chinese);
    }
    void TearDown() override { installTranslations(Language::Chinese); }
    bool english() const { return GetParam(); }

    void expectClean(QWidget& window) {
        // Reports the window's object name and every offending text, one per line, so a single run
        // lists all leftovers.
        const QStringList found = leftovers(textsOf(window), english());
        EXPECT_TRUE(found.isEmpty()) << window.objectName().toStdString() << ":\n"
                                     << found.join(QLatin1Char('\n')).toStdString();
    }

    testsupport::TempDir temp;
    FakeChecks fake;
    AnsweredDialogs answered;
};

TEST_P(LanguageWalkTest, EveryWindowSpeaksOneLanguage) {
    // The windows use the fake checks and a portable folder layout under the temporary folder.
    ProgramWindows windows = createWindows(fake.checks(), AppFolders::portable(temp / "q"));
    ASSERT_TRUE(windows.frmoption);
    Tfrmmain& main = *windows.frmmain;
    main.show();
    // A real file in the list: its length, size and type columns.
    const auto wav = temp / "tone.wav";
    std::filesystem::copy_file(testsupport::fixture("sine_44100_stereo.wav"), wav);
    // A real WAV fixture gives the list a row whose length, size and type columns hold computed
    // text to check.
    main.addPaths({QString::fromStdString(wav.string())});
    ASSERT_EQ(main.workspace().audioList.size(), 1u);
    expectClean(main);

    expectClean(*windows.frmoption);
    expectClean(*windows.frmplayer);
    expectClean(*windows.frmeq);
    expectClean(*windows.frmenc);
    // And at the end of a batch with a failed row: the failure line and its details link.
    endBatchWithFailure(*windows.frmenc);
    expectClean(*windows.frmenc);

    // The properties of the listed file, both tabs.
    collectTags(main.workspace().tagSources(), wav.string());
    // Tags read from the listed file into the workspace are shown in the properties window. The
    // empty callback does nothing.
    windows.frmprop->showTagSet(main.workspace().tagSet, [] {});
    expectClean(*windows.frmprop);

    Tfrmabout about(LinkAddresses{}, &main);
    expectClean(about);

    // The help window and every page of the help in this language.
    HelpWindow help;
    expectClean(help);
    // Pages are scanned only in English. Each page's plain text goes to leftovers as one text, and
    // the window title must also be free of the script.
    if (english())
        for (const HelpPage& page : helpPages()) {
            help.openPage(QString::fromLatin1(page.file));
            const QStringList found =
                leftovers({{QString::fromLatin1(page.file), help.browser()->toPlainText()}}, true);
            EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
            EXPECT_FALSE(help.windowTitle().contains(chinese())) << page.file;
        }
    main.close();
}

// Pictures of every window in this language for docs/screenshots/lang, as <window>_zh.png or
// <window>_en.png: written to $QUILLATONE_SCREENSHOT_DIR/lang, or "screenshots/lang" in the
// working folder.
TEST_P(LanguageWalkTest, Screenshots) {
    const char* env = std::getenv("QUILLATONE_SCREENSHOT_DIR");
    const auto out = (env && *env ? std::filesystem::path(env)
                                  : std::filesystem::current_path() / "screenshots") /
                     "lang";
    std::filesystem::create_directories(out);
    const std::string suffix = english() ? "_en.png" : "_zh.png";
    // Each picture is taken after adjustSize, so the widget is shown at its size hint. An empty
    // grab stops this save with a failure.
    auto save = [&](QWidget& widget, const std::string& name) {
        widget.adjustSize();
        const QPixmap shot = widget.grab();
        ASSERT_FALSE(shot.isNull()) << name;
        EXPECT_TRUE(shot.save(QString::fromStdString((out / (name + suffix)).string()))) << name;
    };

    // Nothing is saved: the folders are only shown.
    ProgramWindows windows =
        createWindows(fake.checks(), AppFolders::portable("/home/lin/Quillatone/quillatone"));
    ASSERT_TRUE(windows.frmoption);
    Tfrmmain& main = *windows.frmmain;
    main.show();
    QStringList files;
    // Four fixtures in different formats are copied in, so the list shows rows of several types.
    for (const char* fixture : {"sine_44100_stereo.wav", "sine_44100_stereo_tagged.mp3",
                                "noise_32000_mono.ogg", "sine_44100_stereo.wma"}) {
        const auto copy = temp / fixture;
        std::filesystem::copy_file(testsupport::fixture(fixture), copy);
        files << QString::fromStdString(copy.string());
    }
    main.addPaths(files);
    // Ticks the second row, then refreshes the model and the ticked count so the picture shows
    // them.
    main.workspace().audioList[1].ticked = true;
    main.audioListModel()->refreshTicks();
    main.showTickedCount();
    // The main window is saved without adjustSize, at its current size.
    main.grab().save(QString::fromStdString((out / ("main_window" + suffix)).string()));
    for (QMenu* menu : main.findChildren<QMenu*>())
        if (!menu->objectName().isEmpty()) save(*menu, menu->objectName().toStdString());

    Tfrmoption& options = *windows.frmoption;
    options.loadSettings();
    options.show();
    const char* const pages[] = {"output", "wav",  "mp3", "wma", "ogg",
                                 "flac",   "opus", "m4a", "misc"};
    // The file names assume showPage numbers the nine pages in the order of the pages array.
    for (int page = 0; page < 9; ++page) {
        options.showPage(page);
        options.grab().save(QString::fromStdString(
            (out / (std::string("options_") + pages[page] + suffix)).string()));
    }
    options.hide();

    const auto mp3 = temp / "sine_44100_stereo_tagged.mp3";
    collectTags(main.workspace().tagSources(), mp3.string());
    windows.frmprop->showTagSet(main.workspace().tagSet, [] {});
    windows.frmprop->show();
    windows.frmprop->grab().save(
        QString::fromStdString((out / ("properties_general" + suffix)).string()));
    // Index 1 is the second tab, which the tags picture is taken from.
    windows.frmprop->infopage()->setCurrentIndex(1);
    windows.frmprop->grab().save(
        QString::fromStdString((out / ("properties_tags" + suffix)).string()));
    windows.frmprop->hide();

    endBatchWithFailure(*windows.frmenc);
    QApplication::processEvents();  // the layout follows the new texts
    windows.frmenc->grab().save(QString::fromStdString((out / ("progress" + suffix)).string()));
    // The progress window's OK button is clicked once its picture is saved.
    windows.frmenc->btnok->click();
    windows.frmplayer->show();
    windows.frmplayer->grab().save(QString::fromStdString((out / ("player" + suffix)).string()));
    windows.frmeq->show();
    windows.frmeq->grab().save(QString::fromStdString((out / ("equalizer" + suffix)).string()));

    Tfrmabout about(LinkAddresses{}, &main);
    about.show();
    about.grab().save(QString::fromStdString((out / ("about" + suffix)).string()));
    Tfrmsplash splash;
    splash.grab().save(QString::fromStdString((out / ("splash" + suffix)).string()));
    HelpWindow help;
    help.openPage(QStringLiteral("convert.html"));
    help.show();
    help.grab().save(QString::fromStdString((out / ("help" + suffix)).string()));
    main.close();
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageWalkTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "English" : "Chinese"; });

// Every text of the English translation is finished and not empty, with the same
// placeholders as its source: lrelease would ship an unfinished text as the Chinese one.
TEST(TranslationFileTest, EveryEnglishTextIsFinished) {
    // The .ts file is read from the source tree, whose folder the macro gives at build time.
    QFile file(QStringLiteral(QUILLATONE_SOURCE_DIR "/i18n/quillatone_en.ts"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    int messages = 0;
    QString source;
    // Matches %1, %2 and so on. Sorting lets reordered placeholders still match: "%2 of %1" and
    // "%1 to %2" both give %1, %2.
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    auto placeholders = [](const QString& text) {
        QStringList found;
        for (auto it = placeholder.globalMatch(text); it.hasNext();) found << it.next().captured();
        found.sort();
        return found;
    };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        // Each source is kept so the translation that follows in the same message can be compared
        // with it.
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            ++messages;
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            const QString text = xml.readElementText();
            // A type attribute such as unfinished or vanished makes the text fail. Only a missing
            // attribute passes.
            EXPECT_TRUE(type.isEmpty()) << source.toStdString() << " is " << type.toStdString();
            EXPECT_FALSE(text.trimmed().isEmpty()) << source.toStdString();
            EXPECT_FALSE(text.contains(chinese())) << source.toStdString();
            EXPECT_EQ(placeholders(text), placeholders(source)) << source.toStdString();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // With zero messages, an empty or unread file would pass every other check.
    EXPECT_GT(messages, 0);
}

}  // namespace
