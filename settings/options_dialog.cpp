/*
 * The options dialog: it builds one page of controls per output kind, each control named after the
 * key that stores it, and binds them through the tables of `settingSections()`, so every edit is
 * written straight into the shared `ConverterSettings` record. `showRecord` does the reverse with
 * the controls' signals blocked, so showing the record never writes it back. The WMA bit rate and
 * quality lists are not filled from the tables. They are refilled from the encoder through
 * `links_.wmaRates`, and `noCodec` and `fallBackToOfferedWma` recover when it offers nothing.
 * `loadSettings` reloads and refreshes everything, Apply commits the WMA values and saves, and
 * Cancel commits them and closes.
 */
#include "settings/options_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "app/dialogs.h"
#include "core/host.h"

// Both codec links on the WMA page open this one page through `links_.openHelp`.
const char* const kWmaHelpPage = "wma.html";

namespace {

namespace lists = settings_lists;

// Used for unit texts and for captions that are shown untranslated.
QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A number the user steps through but cannot type.
class SteppedSpinBox : public QSpinBox {
public:
    // The line edit is read-only, so the value changes only through the arrows or the keyboard,
    // always within the range set here.
    SteppedSpinBox(int low, int high, QWidget* parent) : QSpinBox(parent) {
        setRange(low, high);
        lineEdit()->setReadOnly(true);
    }
};

// The MP3 VBR quality: stepped by its arrows, or chosen on a slider that a click on the number
// pops up under it.
class SliderSpinBox : public SteppedSpinBox {
public:
    // The filter on the line edit turns a click on the number into the slider pop-up instead of
    // placing a text cursor.
    SliderSpinBox(int low, int high, QWidget* parent) : SteppedSpinBox(low, high, parent) {
        lineEdit()->installEventFilter(this);
    }

protected:
    // Returning true swallows the press so the read-only edit never sees it; every other event
    // goes to the base class.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress) {
            popUpSlider();
            return true;
        }
        return SteppedSpinBox::eventFilter(watched, event);
    }

private:
    // A `Qt::Popup` frame closes when the user clicks outside it, and `WA_DeleteOnClose` then
    // deletes it, so each click builds a fresh slider. Moving the slider calls `setValue` on the
    // spin box, so anything connected to the spin box's `valueChanged` sees every step as if the
    // arrows had been used.
    void popUpSlider() {
        auto* popup = new QFrame(this, Qt::Popup);
        popup->setObjectName(QStringLiteral("vbrqualityslider"));
        popup->setAttribute(Qt::WA_DeleteOnClose);
        popup->setFrameShape(QFrame::StyledPanel);
        auto* slider = new QSlider(Qt::Horizontal, popup);
        slider->setRange(minimum(), maximum());
        slider->setPageStep(1);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setValue(value());
        connect(slider, &QSlider::valueChanged, this, &QSpinBox::setValue);
        auto* row = new QHBoxLayout(popup);
        row->setContentsMargins(4, 4, 4, 4);
        row->addWidget(slider);
        // At least 120 px wide, or as wide as the spin box, and placed directly under it:
        // `mapToGlobal(QPoint(0, height()))` is the spin box's bottom-left corner in screen
        // coordinates.
        popup->resize(std::max(width(), 120), popup->sizeHint().height());
        popup->move(mapToGlobal(QPoint(0, height())));
        popup->show();
        slider->setFocus();
    }
};

// A list that asks for fresh entries each time it drops down.
class RefreshingComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Runs just before the list opens so it can replace the entries; when it is empty, the list
    // opens as it is.
    std::function<void()> beforePopup;
    void showPopup() override {
        if (beforePopup) beforePopup();
        QComboBox::showPopup();
    }
};

// The object name is how `bindControls`, `showRecord` and the other methods find a control with
// `findChild`. It must match the `control` text of its `SettingKey`.
template <class W, class... Args>
W* named(const char* name, Args&&... args) {
    auto* w = new W(std::forward<Args>(args)...);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A drop-down list that widens to fit its longest entry.
QComboBox* list(const char* name) {
    auto* combo = named<QComboBox>(name);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

// A label that carries a mnemonic moves the focus to its control.
QLabel* labelFor(const QString& caption, QWidget* buddy) {
    auto* label = new QLabel(caption);
    label->setBuddy(buddy);
    return label;
}

// The control followed by a unit text.
QWidget* withUnit(QWidget* control, const char* unit) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(control);
    row->addWidget(new QLabel(text(unit)));
    row->addStretch(1);
    return box;
}

// The form sits at the top of the page; the stretch under it takes the spare height, and the
// fields keep their natural width.
QFormLayout* formOn(QWidget* page) {
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(8, 8, 8, 8);
    column->addLayout(form);
    column->addStretch(1);
    return form;
}

// Reads the leading digits of a list entry and stops at the first non-digit, so "128" gives 128.
// An empty text, or one that starts with a non-digit, gives 0.
int numberIn(const QString& entry) {
    int value = 0;
    for (QChar c : entry) {
        if (!c.isDigit()) break;
        value = value * 10 + c.digitValue();
    }
    return value;
}

// The format pages are named as the output kinds' rows name their options page.
// The language choices: what the combo shows, and the words stored for them.
const char* const kLanguageCaptions[] = {QT_TRANSLATE_NOOP("Tfrmoption", "自动"),
                                         QT_TRANSLATE_NOOP("Tfrmoption", "中文"), "English"};
// Parallel to `kLanguageCaptions`: the combo's entry i stores word i.
const char* const kLanguageWords[] = {"auto", "zh_CN", "en"};

// In the same order as the widgets `buildPages` adds to `pages_`, so a tree row's index is also
// its page's index.
const char* const kPageNames[] = {
    QT_TRANSLATE_NOOP("Tfrmoption", "输出"), "WAV", "MP3", "WMA", "OGG", "FLAC", "OPUS", "M4A",
    QT_TRANSLATE_NOOP("Tfrmoption", "杂项")};

}  // namespace

// `s_` is the record that `links_.settings` points to. The order of the calls below matters: the
// controls must exist before they are bound, and they must be bound before `showRecord` fills
// them, which it does with their signals blocked.
Tfrmoption::Tfrmoption(OptionsDialogLinks links, QWidget* parent)
    : QDialog(parent), links_(std::move(links)), s_(*links_.settings) {
    setObjectName(QStringLiteral("frmoption"));
    setWindowTitle(tr("选项"));
    // No close, minimise or help buttons: the dialog ends through its own two buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    buildPages();
    bindControls();
    showRecord();
    showEncodeMode();
    enableWmaLists();
    // Nothing is asked of the encoder before the first load: the lists show the record.
    wmaBitRates_->addItem(QString::number(s_.wmaBitRate / 1000));
    showPage(0);
    // The dialog is never smaller than 453×283, even when the layout's size hint is smaller.
    resize(sizeHint().expandedTo(QSize(453, 283)));
}

Tfrmoption::~Tfrmoption() = default;

// A snapshot of the five stored WMA fields. `noCodec` puts it back into the record when the
// encoder refuses the current choice.
Tfrmoption::StoredWma Tfrmoption::StoredWma::from(const ConverterSettings& s) {
    return {s.wmaRateIndex, s.wmaChannelsIndex, s.wmaBitRate, s.wmaVbrQuality, s.wmaVbr};
}

void Tfrmoption::StoredWma::putInto(ConverterSettings& s) const {
    s.wmaRateIndex = rateIndex;
    s.wmaChannelsIndex = channelsIndex;
    s.wmaBitRate = bitRate;
    s.wmaVbrQuality = vbrQuality;
    s.wmaVbr = vbr;
}

// The tree on the left selects a page of the stack on the right; Apply and Cancel sit under both.
void Tfrmoption::buildPages() {
    tree_ = named<QTreeWidget>("optiontree");
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(false);
    tree_->setColumnCount(1);
    for (const char* name : kPageNames) tree_->addTopLevelItem(new QTreeWidgetItem({tr(name)}));
    tree_->setFixedWidth(113);
    // The tree row index equals the page index because both follow `kPageNames`; a null item (when
    // the selection is cleared) changes nothing.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) pages_->setCurrentIndex(tree_->indexOfTopLevelItem(item));
    });

    pages_ = named<QStackedWidget>("optionpages");
    pages_->addWidget(buildOutputPage());
    pages_->addWidget(buildWavPage());
    pages_->addWidget(buildMp3Page());
    pages_->addWidget(buildWmaPage());
    pages_->addWidget(buildOggPage());
    pages_->addWidget(buildFlacPage());
    pages_->addWidget(buildOpusPage());
    pages_->addWidget(buildM4aPage());
    pages_->addWidget(buildMiscPage());

    auto* product = named<QLabel>("productname", QStringLiteral("Quillatone"));
    QFont productFont = font();
    productFont.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    productFont.setPixelSize(19);
    productFont.setBold(true);
    product->setFont(productFont);
    auto* apply = named<QPushButton>("applybutton", tr("应用(&A)"));
    auto* cancel = named<QPushButton>("cancelbutton", tr("取消(&O)"));
    // Without auto-default, pressing Enter in a field does not trigger Apply.
    for (auto* button : {apply, cancel}) {
        button->setAutoDefault(false);
        button->setMinimumSize(75, 25);
    }
    connect(apply, &QPushButton::clicked, this, &Tfrmoption::applyClick);
    // Cancel goes through the `reject` override, so the WMA values are committed before the dialog
    // closes.
    connect(cancel, &QPushButton::clicked, this, &Tfrmoption::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(tree_);
    top->addWidget(pages_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(product);
    bottom->addStretch(1);
    bottom->addWidget(apply);
    bottom->addWidget(cancel);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(8, 8, 8, 8);
    whole->addLayout(top, 1);
    whole->addLayout(bottom);
}

QWidget* Tfrmoption::buildOutputPage() {
    auto* page = named<QWidget>("outputpanel");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(8, 8, 8, 8);
    column->addWidget(new QLabel(tr("选择用来保存 mp3,wav,wma 或 ogg 文件的文件夹")));
    auto* folder = named<QLineEdit>("Efolder");
    // Read-only, so the folder text changes only through `chooseFolder`'s picker.
    folder->setReadOnly(true);
    folder->setMinimumWidth(200);
    auto* browse = named<QToolButton>("browsebutton");
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, &Tfrmoption::chooseFolder);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folder, 1);
    folderRow->addWidget(browse);
    column->addLayout(folderRow);
    column->addWidget(new QLabel(tr("用于输出文件的命名规则")));
    column->addWidget(list("namerulecom"));
    auto* normalizeRow = new QHBoxLayout;
    normalizeRow->addWidget(named<QCheckBox>("anormcheck", tr("规范化音量至")));
    // The spin box holds whole numbers 1..100, while the record's `normalizePercent` is a double:
    // the Percent binding stores the int, and `showRecord` rounds the double back.
    auto* percent = new SteppedSpinBox(1, 100, page);
    percent->setObjectName(QStringLiteral("cnormvalue"));
    normalizeRow->addWidget(percent);
    normalizeRow->addWidget(new QLabel(QStringLiteral("%")));
    normalizeRow->addWidget(new QLabel(tr("在转换时")));
    normalizeRow->addStretch(1);
    column->addLayout(normalizeRow);
    column->addWidget(named<QCheckBox>("besidecheck", tr("与源文件相同的文件夹")));
    column->addWidget(named<QCheckBox>("opencheck", tr("转换完成之后打开输出文件夹")));
    column->addStretch(1);
    return page;
}

QWidget* Tfrmoption::buildWavPage() {
    auto* page = named<QWidget>("wavpanel");
    auto* form = formOn(page);
    const std::pair<const char*, const char*> rows[] = {
        {QT_TR_NOOP("频率:"), "wavecombo"},
        {QT_TR_NOOP("比特率:"), "wavebitcombo"},
        {QT_TR_NOOP("声道模式:"), "wavechannelcombo"},
        {QT_TR_NOOP("重采样:"), "resamplercombo"}};
    // The captions are only marked by `QT_TR_NOOP`; they are translated here by `tr`.
    for (const auto& [caption, name] : rows) {
        auto* combo = list(name);
        form->addRow(labelFor(tr(caption), combo), combo);
    }
    return page;
}

QWidget* Tfrmoption::buildMp3Page() {
    auto* page = named<QWidget>("mp3panel");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(8, 8, 8, 8);
    auto* v1 = named<QRadioButton>("mp3id3v1check", QStringLiteral("ID3v&1"));
    auto* v2 = named<QRadioButton>("mp3id3v2check", QStringLiteral("ID3v&2"));
    // The group makes the two ID3 buttons mutually exclusive. Only v1's toggle is connected here,
    // so `mp3WriteId3v1` follows v1.
    id3Group_ = new QButtonGroup(page);
    id3Group_->addButton(v1);
    id3Group_->addButton(v2);
    connect(v1, &QRadioButton::toggled, this, [this](bool on) { s_.mp3WriteId3v1 = on; });
    auto* checks = new QGridLayout;
    checks->addWidget(v1, 0, 0);
    checks->addWidget(v2, 1, 0);
    checks->addWidget(named<QCheckBox>("mp3copycheck", tr("有版权(&C)")), 0, 1);
    checks->addWidget(named<QCheckBox>("mp3origcheck", tr("是原创(&O)")), 1, 1);
    checks->addWidget(named<QCheckBox>("mp3privcheck", tr("受保护(&P)")), 2, 1);
    column->addLayout(checks);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    const std::pair<const char*, const char*> rows[] = {{QT_TR_NOOP("采样频率(&R):"), "mp3ratecom"},
                                                        {QT_TR_NOOP("声道模式(&M):"), "mp3modecom"},
                                                        {QT_TR_NOOP("MPEG 品质(&P):"), "CQuality"},
                                                        {QT_TR_NOOP("编码模式(&E):"), "cmode"}};
    for (const auto& [caption, name] : rows) {
        auto* combo = list(name);
        form->addRow(labelFor(tr(caption), combo), combo);
    }
    // One place, three controls: the encode mode decides which one shows.
    auto* bitRates = list("mp3bitcom");
    auto* quality = new SliderSpinBox(0, 9, page);
    quality->setObjectName(QStringLiteral("mp3vbrqualitycom"));
    auto* preset = list("cpreset");
    auto* place = new QWidget;
    auto* placeRow = new QHBoxLayout(place);
    placeRow->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : {static_cast<QWidget*>(bitRates), static_cast<QWidget*>(quality),
                       static_cast<QWidget*>(preset)})
        placeRow->addWidget(w);
    placeRow->addStretch(1);
    modeLabel_ = named<QLabel>("Label11", tr("比特率(&B):"));
    modeLabel_->setBuddy(bitRates);
    // Wide enough for the longest of its three texts, so that switching moves nothing.
    int widest = 0;
    // Measured on the same untranslated texts that `showEncodeMode` puts into the label, plus 2 px
    // of slack.
    for (const char* caption : {"Bit Rate:", "VBR Quality:", "Quality Preset:"})
        widest = std::max(widest, modeLabel_->fontMetrics().horizontalAdvance(text(caption)));
    modeLabel_->setMinimumWidth(widest + 2);
    form->addRow(modeLabel_, place);
    column->addLayout(form);
    column->addStretch(1);
    return page;
}

QWidget* Tfrmoption::buildWmaPage() {
    auto* page = named<QWidget>("wmapanel");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(8, 8, 8, 8);
    column->addWidget(named<QCheckBox>("wmatagcheck", tr("允许 WMA 标记")));
    wmaVbr_ = named<QCheckBox>("wmavbr", tr("使用 VBR"));
    wmaQualities_ = list("wmavbrquality");
    // A placeholder equal to the record's default quality, shown until the encoder is first asked.
    wmaQualities_->addItem(QStringLiteral("50"));
    auto* vbrRow = new QHBoxLayout;
    vbrRow->addWidget(wmaVbr_);
    vbrRow->addSpacing(12);
    vbrRow->addWidget(labelFor(tr("品质:"), wmaQualities_));
    vbrRow->addWidget(wmaQualities_);
    vbrRow->addStretch(1);
    column->addLayout(vbrRow);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    auto* rates = list("wmaratecom");
    form->addRow(labelFor(tr("采样频率(&R):"), rates), withUnit(rates, "Hz"));
    auto* channels = list("wmachannelcom");
    form->addRow(labelFor(tr("声道模式(&M):"), channels), channels);
    auto* bitRates = new RefreshingComboBox;
    bitRates->setObjectName(QStringLiteral("wmabitcom"));
    bitRates->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Room for at least four characters even while the list holds a single short entry.
    bitRates->setMinimumContentsLength(4);
    // Opening the list asks again, but the chosen rate stays when it is still offered.
    bitRates->beforePopup = [this] { refreshWmaRates(true); };
    wmaBitRates_ = bitRates;
    form->addRow(labelFor(tr("比特率(&B):"), bitRates), withUnit(bitRates, "Kbit/s"));
    column->addLayout(form);

    // The encoder is built in: the two codec links lead to the help page that says so.
    auto* codecRow = new QHBoxLayout;
    codecRow->addWidget(new QLabel(tr("安装 Window Media Audio 解码器:")));
    const std::pair<const char*, const char*> links[] = {{"wmav7link", "V7[1.9MB]"},
                                                         {"wmav9link", "V9[3.86MB](VBR)"}};
    for (const auto& [name, caption] : links) {
        auto* link = named<QLabel>(name);
        link->setTextFormat(Qt::RichText);
        // The href is the help page name, but the handler ignores it and always opens
        // `kWmaHelpPage`, and only when an `openHelp` link is set.
        link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                          .arg(QString::fromLatin1(kWmaHelpPage), text(caption)));
        link->setCursor(Qt::PointingHandCursor);
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        connect(link, &QLabel::linkActivated, this, [this] {
            if (links_.openHelp) links_.openHelp(kWmaHelpPage);
        });
        codecRow->addWidget(link);
    }
    codecRow->addStretch(1);
    column->addStretch(1);
    column->addLayout(codecRow);
    return page;
}

QWidget* Tfrmoption::buildOggPage() {
    auto* page = named<QWidget>("oggpanel");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(8, 8, 8, 8);
    column->addWidget(named<QCheckBox>("oggid3check", tr("允许 ID3V&2")));
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    auto* rates = list("oggratecom");
    form->addRow(labelFor(tr("采样频率(&R):"), rates), withUnit(rates, "Hz"));
    auto* channels = list("oggchannelcom");
    form->addRow(labelFor(tr("声道模式(&M):"), channels), channels);
    auto* quality = list("oggqualitycom");
    form->addRow(labelFor(tr("比特率(&B):"), quality), withUnit(quality, "Kbit/s"));
    column->addLayout(form);
    column->addStretch(1);
    return page;
}

namespace {

// A page of one number the user types or steps, with its unit and a note under it.
QWidget* numberPage(const char* name, const QString& caption, const char* control, int low,
                    int high, const char* unit, const QString& note) {
    auto* page = named<QWidget>(name);
    QFormLayout* form = formOn(page);
    auto* spin = named<QSpinBox>(control);
    spin->setRange(low, high);
    form->addRow(labelFor(caption, spin), withUnit(spin, unit));
    auto* hint = new QLabel(note);
    hint->setWordWrap(true);
    form->addRow(hint);
    return page;
}

}  // namespace

QWidget* Tfrmoption::buildFlacPage() {
    // The range 0..8 is the one `ConverterSettings::flacLevel` documents.
    return numberPage("flacpanel", tr("压缩级别(&L):"), "flaclevelspin", 0, 8, "(0 - 8)",
                      tr("级别越高文件越小，编码越慢；解码速度相同。"));
}

QWidget* Tfrmoption::buildOpusPage() {
    // Opus bit rate in kbit/s, 6..510; the record's default is 160.
    return numberPage("opuspanel", tr("比特率(&B):"), "opusbitratespin", 6, 510, "Kbit/s",
                      tr("输出为 48000 Hz；多于两个声道的源混为立体声。"));
}

QWidget* Tfrmoption::buildM4aPage() {
    // AAC bit rate in kbit/s, 16..320; the record's default is 192.
    return numberPage("m4apanel", tr("比特率(&B):"), "m4abitratespin", 16, 320, "Kbit/s",
                      tr("AAC-LC 编码；多于两个声道的源混为立体声。"));
}

QWidget* Tfrmoption::buildMiscPage() {
    auto* page = named<QWidget>("miscpanel");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(8, 8, 8, 8);
    column->addWidget(named<QCheckBox>("plscheck", tr("使用 &PlS")));
    column->addWidget(named<QCheckBox>("m3ucheck", tr("使用 &M3U")));
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    auto* name = named<QLineEdit>("editplaylist");
    name->setMinimumWidth(120);
    form->addRow(labelFor(tr("播放清单名称(&N):"), name), name);
    auto* skins = list("mainskincom");
    form->addRow(labelFor(tr("选择外观:"), skins), skins);
    auto* jobs = new SteppedSpinBox(1, kMaxJobCount, page);
    jobs->setObjectName(QStringLiteral("jobsspin"));
    form->addRow(labelFor(tr("同时转换的文件数:"), jobs), jobs);
    auto* language = list("languagecom");
    // Filled here rather than from the tables; its binding and its display are handled separately
    // in `bindControls` and `showRecord`.
    for (const char* caption : kLanguageCaptions) language->addItem(tr(caption));
    form->addRow(labelFor(tr("界面语言:"), language), language);
    // `loadLanguageSetting` is read before any window exists, so a new language can only show at
    // the next start.
    auto* languageNote = named<QLabel>("languagenote", tr("界面语言在下次启动时生效。"));
    languageNote->setWordWrap(true);
    form->addRow(languageNote);
    column->addLayout(form);
    column->addStretch(1);
    return page;
}

// Every stored setting's control writes its value into the record as the user changes it.
void Tfrmoption::bindControls() {
    for (const SettingSection& section : settingSections())
        for (const SettingKey& key : section.keys) {
            // A key is skipped when it has no control, when its control is not found below, or
            // when it carries committed WMA values.
            if (!key.control || key.committed) continue;  // the WMA offers are filled apart
            QWidget* w = findChild<QWidget*>(QString::fromLatin1(key.control));
            if (!w) continue;
            switch (key.kind) {
                case SettingKind::Index:
                case SettingKind::Word:
                    if (auto* combo = qobject_cast<QComboBox*>(w)) {
                        // The entries come from the key's `choices` in the front-end language, in
                        // list order, so an entry's position is the stored index.
                        for (Caption choice : key.choices)
                            combo->addItem(QString::fromUtf8(
                                choice.text(frontEndLanguage()).data(),
                                static_cast<qsizetype>(choice.text(frontEndLanguage()).size())));
                        connect(combo, &QComboBox::currentIndexChanged, this, [this, &key](int i) {
                            // An index of -1 arrives when the list is cleared or nothing is
                            // chosen; the record is left alone then. For a Word key, entry i
                            // stores `words[i]`.
                            if (i < 0) return;
                            if (key.kind == SettingKind::Word)
                                s_.*key.text = std::string(key.words[static_cast<std::size_t>(i)]);
                            else
                                s_.*key.integer = i;
                        });
                    }
                    break;
                case SettingKind::Flag:
                    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                        // Made checkable so that a plain button also toggles and reports its
                        // state.
                        button->setCheckable(true);
                        connect(button, &QAbstractButton::toggled, this,
                                [this, field = key.flag](bool on) { s_.*field = on; });
                    }
                    break;
                case SettingKind::Text:
                    if (auto* edit = qobject_cast<QLineEdit*>(w))
                        connect(edit, &QLineEdit::textChanged, this,
                                [this, field = key.text](const QString& value) {
                                    s_.*field = value.toStdString();
                                });
                    break;
                case SettingKind::Integer:
                    if (auto* spin = qobject_cast<QSpinBox*>(w))
                        connect(spin, &QSpinBox::valueChanged, this,
                                [this, field = key.integer](int value) { s_.*field = value; });
                    break;
                case SettingKind::Percent:
                    if (auto* spin = qobject_cast<QSpinBox*>(w))
                        connect(spin, &QSpinBox::valueChanged, this,
                                [this, field = key.number](int value) { s_.*field = value; });
                    break;
            }
        }

    // The WMA lists show what the encoder offers: bit rates in whole kbit/s, qualities as is.
    connect(wmaBitRates_, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The entries are in kbit/s, so "128" stores 128000 bit/s.
        if (i >= 0) s_.wmaBitRate = numberIn(wmaBitRates_->itemText(i)) * 1000;
    });
    connect(wmaQualities_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0) s_.wmaVbrQuality = numberIn(wmaQualities_->itemText(i));
    });

    // The reactions, after the record has the new value.
    auto* cmode = findChild<QComboBox*>(QStringLiteral("cmode"));
    connect(cmode, &QComboBox::currentIndexChanged, this, [this] { showEncodeMode(); });
    // `clicked` comes only from the user, not from `setChecked` in `enableWmaLists`, so showing
    // the record never starts an encoder query.
    connect(wmaVbr_, &QAbstractButton::clicked, this, [this] {
        enableWmaLists();
        refreshWmaRates();
    });
    // A new rate or channel mode can change what the encoder offers, so the active list is asked
    // again.
    for (const char* name : {"wmaratecom", "wmachannelcom"})
        connect(findChild<QComboBox*>(QString::fromLatin1(name)), &QComboBox::currentIndexChanged,
                this, [this] { refreshWmaRates(); });
    // Every change of the skin list applies its skin at once, saved or not.
    connect(findChild<QComboBox*>(QStringLiteral("mainskincom")), &QComboBox::currentIndexChanged,
            this, [this] { applyChosenSkin(); });
    connect(findChild<QComboBox*>(QStringLiteral("languagecom")), &QComboBox::currentIndexChanged,
            this, [this](int i) {
                // Entries outside the word table (none are added) leave `s_.language` as it is.
                if (i >= 0 && i < static_cast<int>(std::size(kLanguageWords)))
                    s_.language = kLanguageWords[i];
            });
}

// Puts the record into the controls without running their reactions.
void Tfrmoption::showRecord() {
    for (const SettingSection& section : settingSections())
        for (const SettingKey& key : section.keys) {
            if (!key.control || key.committed) continue;
            QWidget* w = findChild<QWidget*>(QString::fromLatin1(key.control));
            if (!w) continue;
            const QSignalBlocker quiet(w);
            switch (key.kind) {
                case SettingKind::Index:
                    if (auto* combo = qobject_cast<QComboBox*>(w))
                        combo->setCurrentIndex(std::clamp(s_.*key.integer, 0, combo->count() - 1));
                    break;
                case SettingKind::Word:
                    if (auto* combo = qobject_cast<QComboBox*>(w)) {
                        // A word that is not in the key's list shows the first entry.
                        auto it = std::find(key.words.begin(), key.words.end(), s_.*key.text);
                        combo->setCurrentIndex(
                            it == key.words.end() ? 0 : static_cast<int>(it - key.words.begin()));
                    }
                    break;
                case SettingKind::Flag:
                    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                        // A stored "off" for one radio button must not leave the other on.
                        const bool radio = button->group() != nullptr;
                        // While exclusive, a group refuses to uncheck its checked button, so
                        // exclusivity is lifted for the `setChecked` call.
                        if (radio) button->group()->setExclusive(false);
                        button->setChecked(s_.*key.flag);
                        if (radio) button->group()->setExclusive(true);
                    }
                    break;
                case SettingKind::Text:
                    if (auto* edit = qobject_cast<QLineEdit*>(w))
                        edit->setText(QString::fromStdString(s_.*key.text));
                    break;
                case SettingKind::Integer:
                    if (auto* spin = qobject_cast<QSpinBox*>(w)) spin->setValue(s_.*key.integer);
                    break;
                case SettingKind::Percent:
                    if (auto* spin = qobject_cast<QSpinBox*>(w))
                        spin->setValue(static_cast<int>(std::lround(s_.*key.number)));
                    break;
            }
        }
    auto* language = findChild<QComboBox*>(QStringLiteral("languagecom"));
    {
        const QSignalBlocker quiet(language);
        const auto* word = std::find(std::begin(kLanguageWords), std::end(kLanguageWords),
                                     std::string_view(s_.language));
        // An unknown word reads as "auto", as the program takes it at start.
        language->setCurrentIndex(word == std::end(kLanguageWords)
                                      ? 0
                                      : static_cast<int>(word - std::begin(kLanguageWords)));
    }
    // v1 is shown on only when v1 alone is stored; with both flags on, v1 shows off. Its signal is
    // blocked, so `mp3WriteId3v1` is not written here.
    auto* v1 = findChild<QAbstractButton*>(QStringLiteral("mp3id3v1check"));
    const QSignalBlocker quiet(v1);
    id3Group_->setExclusive(false);
    v1->setChecked(s_.mp3WriteId3v1 && !s_.mp3WriteId3v2);
    id3Group_->setExclusive(true);
}

// A `mainSkinIndex` outside `kMainSkin` gives entry 0, "default".
std::string Tfrmoption::mainSkinName() const {
    return std::string(
        lists::entryOr(lists::kMainSkin, s_.mainSkinIndex, 0).text(frontEndLanguage()));
}

// Setting the tree item also switches the stack through the tree's signal; the page is set
// directly as well, in case the item is already current and no signal fires.
void Tfrmoption::showPage(int page) {
    tree_->setCurrentItem(tree_->topLevelItem(page));
    pages_->setCurrentIndex(page);
}

// Mode 2 shows the VBR quality and mode 3 the preset; modes 0, 1 and any other value show the bit
// rates. The buddy follows, so the label's mnemonic always focuses the visible control.
void Tfrmoption::showEncodeMode() {
    auto* bitRates = findChild<QWidget*>(QStringLiteral("mp3bitcom"));
    auto* quality = findChild<QWidget*>(QStringLiteral("mp3vbrqualitycom"));
    auto* preset = findChild<QWidget*>(QStringLiteral("cpreset"));
    QWidget* shown = bitRates;
    const char* caption = "Bit Rate:";  // CBR and ABR
    if (s_.mp3EncodeMode == 2) shown = quality, caption = "VBR Quality:";
    if (s_.mp3EncodeMode == 3) shown = preset, caption = "Quality Preset:";
    for (QWidget* w : {bitRates, quality, preset}) w->setVisible(w == shown);
    modeLabel_->setText(text(caption));
    modeLabel_->setBuddy(shown);
}

// The check box is blocked while it is set, so the `clicked` reaction cannot start a refresh; only
// the list of the current mode is enabled.
void Tfrmoption::enableWmaLists() {
    const QSignalBlocker quiet(wmaVbr_);
    wmaVbr_->setChecked(s_.wmaVbr);
    wmaBitRates_->setEnabled(!s_.wmaVbr);
    wmaQualities_->setEnabled(s_.wmaVbr);
}

// The active list gets the encoder's offers; the first entry is chosen, or, when the record's
// value is among them, that one.
void Tfrmoption::fillWmaList(const std::vector<std::uint32_t>& offered, bool keepRecordValue) {
    QComboBox* active = s_.wmaVbr ? wmaQualities_ : wmaBitRates_;
    const int recordValue = s_.wmaVbr ? s_.wmaVbrQuality : s_.wmaBitRate / 1000;
    {
        const QSignalBlocker quiet(active);
        active->clear();
        for (std::uint32_t value : offered)
            active->addItem(QString::number(s_.wmaVbr ? value : value / 1000));
    }
    // `findText` needs an exact match, so 128000 is kept only if "128" is among the offers.
    int chosen = keepRecordValue ? active->findText(QString::number(recordValue)) : -1;
    // Going through -1 first makes the next call always emit `currentIndexChanged`, even when the
    // index is unchanged, so the binding writes the chosen entry's value into the record.
    active->setCurrentIndex(-1);
    active->setCurrentIndex(chosen >= 0 ? chosen : 0);
    showInactiveWmaValue();
}

// The list the mode does not use keeps showing the record's value.
void Tfrmoption::showInactiveWmaValue() {
    QComboBox* inactive = s_.wmaVbr ? wmaBitRates_ : wmaQualities_;
    const QString value = QString::number(s_.wmaVbr ? s_.wmaBitRate / 1000 : s_.wmaVbrQuality);
    if (inactive->currentText() == value) return;
    const QSignalBlocker quiet(inactive);
    inactive->clear();
    inactive->addItem(value);
}

// The channel index plus one is the channel count (0 → 1, 1 → 2). Without a `wmaRates` link the
// result is always empty.
std::vector<std::uint32_t> Tfrmoption::wmaOffers(bool vbr) const {
    return links_.wmaRates
               ? links_.wmaRates(wmaRateHz(s_.wmaRateIndex), s_.wmaChannelsIndex + 1, vbr)
               : std::vector<std::uint32_t>{};
}

// `ratesValid_` stays false while there is no offer, which makes `commitWma` leave the committed
// values alone. With `keepChosen` false, the first offered entry is taken.
void Tfrmoption::refreshWmaRates(bool keepChosen) {
    ratesValid_ = false;
    auto offered = wmaOffers(s_.wmaVbr);
    if (offered.empty()) return noCodec();
    ratesValid_ = true;
    fillWmaList(offered, keepChosen);
    showVbrOffered();
}

// "使用 VBR" only where the encoder has a VBR mode for this rate and channel count; VBR already
// on can always be switched off.
void Tfrmoption::showVbrOffered() {
    // The encoder is asked separately for VBR offers at the current rate and channel count.
    const bool offered = s_.wmaVbr || !wmaOffers(true).empty();
    wmaVbr_->setEnabled(offered);
    wmaVbr_->setToolTip(offered ? QString() : tr("WMA 编码器没有 VBR 模式"));
}

// An empty offer: said once, and only the WMA values go back to the stored ones (the rest of
// the dialog keeps its unsaved edits); when those offer nothing either, VBR goes off, then the
// first combination the encoder offers is taken.
void Tfrmoption::noCodec() {
    // A refresh run from inside this reaction leaves the message and the recovery to it.
    if (handlingNoCodec_) return;
    // The flag is cleared at the end, so only nested calls made during this method are cut short.
    handlingNoCodec_ = true;
    if (links_.host) links_.host->showMessage(MessageKind::Error, MessageId::CantFindCodec);
    // `storedWma_` is the last loaded or saved state, so the other pages keep their unsaved edits.
    storedWma_.putInto(s_);
    auto offered = wmaOffers(s_.wmaVbr);
    if (offered.empty() && s_.wmaVbr) {
        s_.wmaVbr = false;
        offered = wmaOffers(false);
    }
    // The rate and channel lists and the VBR box are brought back into line with the restored
    // record before the value list is refilled.
    showWmaChoices();
    if (!offered.empty()) {
        ratesValid_ = true;
        fillWmaList(offered, true);
        s_.commitWmaEncode();
    } else {
        // Neither the stored choice nor plain bit rates at that rate and channel count are
        // offered: other combinations are searched.
        fallBackToOfferedWma();
    }
    showVbrOffered();
    handlingNoCodec_ = false;
}

// The WMA encoder's controls as the record holds them, without their reactions.
void Tfrmoption::showWmaChoices() {
    const std::pair<const char*, int> shown[] = {{"wmaratecom", s_.wmaRateIndex},
                                                 {"wmachannelcom", s_.wmaChannelsIndex}};
    for (const auto& [name, index] : shown) {
        auto* combo = findChild<QComboBox*>(QString::fromLatin1(name));
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(index);
    }
    enableWmaLists();
}

// The first sample rate and channel mode the encoder offers bit rates for, said once.
bool Tfrmoption::fallBackToOfferedWma() {
    if (!links_.wmaRates) return false;
    for (int rate = 0; rate < static_cast<int>(lists::kWmaRate.size()); ++rate)
        for (int channels : {s_.wmaChannelsIndex, 1 - s_.wmaChannelsIndex}) {
            auto offered = links_.wmaRates(wmaRateHz(rate), channels + 1, false);
            if (offered.empty()) continue;
            s_.wmaRateIndex = rate;
            s_.wmaChannelsIndex = channels;
            showWmaChoices();
            ratesValid_ = true;
            fillWmaList(offered, false);
            s_.commitWmaEncode();
            if (links_.host)
                links_.host->showMessage(
                    MessageKind::Information,
                    Message(MessageId::WmaSettingsReplaced,
                            {{"rate", std::to_string(wmaRateHz(rate))}})
                        .part("channels",
                              lists::kChannels[static_cast<std::size_t>(channels)].id()));
            // The information message names the replacement rate and channel mode, so the user
            // sees what changed.
            return true;
        }
    return false;
}

bool Tfrmoption::loadSettings() {
    // Without a `load` link the record is taken as it is and counts as loaded.
    const bool loaded = links_.load ? links_.load() : true;
    // The snapshot is taken after loading, so `noCodec` falls back to the values just read from
    // the file.
    storedWma_ = StoredWma::from(s_);
    showRecord();
    showEncodeMode();
    enableWmaLists();
    ratesValid_ = false;
    auto offered = wmaOffers(s_.wmaVbr);
    if (!offered.empty()) {
        ratesValid_ = true;
        fillWmaList(offered, true);
        s_.commitWmaEncode();
        showVbrOffered();
    } else if (links_.wmaRates) {
        noCodec();
    }
    // Setting the skin list applies its skin, as a choice by the user does.
    if (loaded) applyChosenSkin();
    return loaded;
}

void Tfrmoption::applyChosenSkin() {
    if (links_.applySkin) links_.applySkin(mainSkinName());
    // Marked as applied even when no `applySkin` link is set.
    skinApplied_ = true;
}

void Tfrmoption::commitWma(bool fromApply) {
    // Until some list has been filled from real offers, the committed values stay as they were.
    if (!ratesValid_) return;
    const int quality = s_.wmaEncode.vbrQuality;
    s_.commitWmaEncode();
    // Apply takes the quality only in VBR mode; Cancel takes it always.
    if (fromApply && !s_.wmaVbr) s_.wmaEncode.vbrQuality = quality;
}

void Tfrmoption::chooseFolder() {
    QString folder = dialogs::chooseFolder(this, tr("选择输出文件夹"));
    // An empty result means the picker was cancelled, and the folder stays.
    if (folder.isEmpty()) return;
    // Ensures a trailing separator: "/music" becomes "/music/".
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    findChild<QLineEdit*>(QStringLiteral("Efolder"))->setText(folder);
}

void Tfrmoption::applyClick() {
    if (links_.showOutputFolder) links_.showOutputFolder(s_.outputFolder);
    // The WMA values are committed before saving, because the file's WMA bit rate and quality are
    // written from the committed values.
    commitWma(true);
    if (links_.save && !links_.save()) return;  // the failure has been shown; stay open
    // What was just saved becomes the baseline `noCodec` restores.
    storedWma_ = StoredWma::from(s_);
    accept();
}

void Tfrmoption::reject() {
    // Escape and the title bar also lead here, so every way out commits the WMA values.
    commitWma(false);
    QDialog::reject();
}

int Tfrmoption::showModal() {
    // The record may have changed while the dialog was hidden (the list's folder command).
    showRecord();
    if (links_.owner) {
        // Above its owner, also when one of its own pickers or messages opens.
        winId();
        if (QWindow* own = windowHandle())
            own->setTransientParent(links_.owner->window()->windowHandle());
        adjustSize();
        resize(size().expandedTo(QSize(453, 283)));
        // Centred on the owner's frame after being resized, so it uses its final size.
        move(links_.owner->frameGeometry().center() - rect().center());
    }
    // Blocks until Apply or Cancel ends the dialog, then returns the result code.
    return exec();
}
