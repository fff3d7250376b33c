#include "tags/properties_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "tags/tag_set.h"

namespace {

// The client area the dialog keeps at least, and its page control's size.
const QSize kClientSize(345, 331);
const QSize kPageSize(305, 249);
const QSize kButtonSize(75, 25);

// A value that may be longer than the dialog is wide (a deep folder, a long file name): shown
// shortened in the middle, whole in its tooltip, so that the dialog never grows or clips.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    void setFullText(const QString& text) {
        setText(text);
        setToolTip(text);
    }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QRect area = contentsRect();
        QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
        style()->drawItemText(&painter, area, Qt::AlignLeft | Qt::AlignVCenter, palette(),
                              isEnabled(), shown, foregroundRole());
    }
};

template <typename Widget>
Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* caption(const char* name, const QString& text) {
    return named(new QLabel(text), name);
}

// The picture the thumbnail shows: the front cover, else the first picture.
const TagPicture* coverOf(const TagModel& model) {
    for (const auto& p : model.pictures)
        if (p.type == TagPicture::kFrontCover) return &p;
    return model.pictures.empty() ? nullptr : &model.pictures.front();
}

// The memo shows LF line ends; the tag set keeps CR LF.
QString memoText(const std::string& comment) {
    return QString::fromStdString(comment).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

Tfrmprop::Tfrmprop(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmprop"));
    setWindowTitle(tr("属性"));
    // No caption buttons: the dialog closes through its own two buttons (or Esc).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    infopage_ = named(new QTabWidget, "infopage");
    infopage_->setMinimumSize(kPageSize);

    // General tab: the type's icon, then six captions with their values.
    auto* general = named(new QWidget, "spSkinTabSheet1");
    auto* generalLayout = new QVBoxLayout(general);
    generalLayout->setContentsMargins(12, 6, 12, 12);
    image_ = named(new QLabel, "Image1");
    image_->setFixedSize(32, 32);
    generalLayout->addWidget(image_);
    auto* details = new QGridLayout;
    details->setHorizontalSpacing(6);
    details->setVerticalSpacing(13);
    details->setColumnStretch(1, 1);
    const std::pair<const char*, const char*> captions[] = {
        {"Label1", QT_TR_NOOP("文件名称:")}, {"Label3", QT_TR_NOOP("文件类型:")},
        {"Label5", QT_TR_NOOP("文件路径:")}, {"Label4", QT_TR_NOOP("文件时间:")},
        {"Label6", QT_TR_NOOP("文件大小:")}, {"Label7", QT_TR_NOOP("文件信息:")}};
    QLabel** values[] = {&lname_, &ltype_, &lpath_, &ltime_, &lsize_, &linfo_};
    const char* valueNames[] = {"lname", "ltype", "lpath", "ltime", "lsize", "linfo"};
    for (int row = 0; row < 6; ++row) {
        details->addWidget(caption(captions[row].first, tr(captions[row].second)), row, 0);
        *values[row] = named(new ElidedLabel, valueNames[row]);
        details->addWidget(*values[row], row, 1);
    }
    generalLayout->addLayout(details);
    generalLayout->addStretch(1);
    infopage_->addTab(general, tr("常规"));

    // Tag tab: one framed panel with the edits, the genre list and the comment memo.
    id3panel_ = named(new QWidget, "id3panel");
    auto* id3Layout = new QVBoxLayout(id3panel_);
    id3Layout->setContentsMargins(9, 9, 9, 9);
    auto* panel = named(new QFrame, "spSkinPanel1");
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    id3Layout->addWidget(panel);
    auto* tags = new QGridLayout(panel);
    tags->setContentsMargins(10, 10, 10, 10);
    tags->setHorizontalSpacing(6);
    tags->setVerticalSpacing(7);
    etit_ = named(new QLineEdit, "etit");
    eart_ = named(new QLineEdit, "eart");
    ealb_ = named(new QLineEdit, "ealb");
    eyea_ = named(new QLineEdit, "eyea");
    egen_ = named(new QComboBox, "egen");
    egen_->setEditable(false);
    egen_->setMaxVisibleItems(8);
    egen_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    egen_->setMinimumContentsLength(8);
    ecom_ = named(new QPlainTextEdit, "ecom");
    ecom_->setLineWrapMode(QPlainTextEdit::NoWrap);
    ecom_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ecom_->setTabChangesFocus(true);
    // The memo keeps its original height when the rows below it take room.
    ecom_->setMinimumHeight(65);
    // Title, artist and album end where the genre begins; year and genre share a row.
    tags->addWidget(caption("Label2", tr("标题:")), 0, 0);
    tags->addWidget(etit_, 0, 1, 1, 2);
    tags->addWidget(caption("Label8", tr("歌手:")), 1, 0);
    tags->addWidget(eart_, 1, 1, 1, 2);
    tags->addWidget(caption("Label9", tr("专集:")), 2, 0);
    tags->addWidget(ealb_, 2, 1, 1, 2);
    tags->addWidget(caption("Label10", tr("年份:")), 3, 0);
    tags->addWidget(eyea_, 3, 1);
    tags->addWidget(caption("Label12", tr("流派:")), 3, 2, Qt::AlignRight);
    tags->addWidget(egen_, 3, 3);
    tags->addWidget(caption("Label11", tr("注释:")), 4, 0, Qt::AlignTop);
    tags->addWidget(ecom_, 4, 1, 1, 3);
    // What the tag holds beyond the six fields, read only.
    ltrack_ = named(new QLabel, "ltrack");
    ldisc_ = named(new QLabel, "ldisc");
    lalbumartist_ = named(new ElidedLabel, "lalbumartist");
    lcover_ = named(new QLabel, "lcover");
    lcover_->setFixedSize(32, 32);
    lcover_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    tags->addWidget(caption("Label13", tr("音轨:")), 5, 0);
    tags->addWidget(ltrack_, 5, 1);
    tags->addWidget(caption("Label14", tr("碟片:")), 5, 2, Qt::AlignRight);
    tags->addWidget(ldisc_, 5, 3);
    tags->addWidget(caption("Label15", tr("专集歌手:")), 6, 0);
    tags->addWidget(lalbumartist_, 6, 1);
    tags->addWidget(caption("Label16", tr("封面:")), 6, 2, Qt::AlignRight);
    tags->addWidget(lcover_, 6, 3);
    tags->setColumnStretch(1, 3);
    tags->setColumnStretch(2, 2);
    tags->setColumnStretch(3, 4);
    tags->setRowStretch(4, 1);
    infopage_->addTab(id3panel_, tr("ID3 标记"));
    // The tag page with its read-only rows needs more than the original page height.
    infopage_->setMinimumSize(kPageSize.expandedTo(
        id3panel_->minimumSizeHint() + QSize(4, infopage_->tabBar()->sizeHint().height() + 4)));

    okbtn_ = named(new QPushButton(tr("应用(&A)")), "okbtn");
    spSkinButton1_ = named(new QPushButton(tr("确定(&O)")), "spSkinButton1");
    cancelbtn_ = named(new QPushButton(tr("取消(&C)")), "cancelbtn");
    for (QPushButton* button : {okbtn_, spSkinButton1_, cancelbtn_})
        button->setMinimumSize(kButtonSize);
    // Enter in a field is OK: the edits are saved, then the dialog closes.
    okbtn_->setAutoDefault(false);
    cancelbtn_->setAutoDefault(false);
    spSkinButton1_->setDefault(true);
    connect(okbtn_, &QPushButton::clicked, this, &Tfrmprop::okbtnClick);
    connect(spSkinButton1_, &QPushButton::clicked, this, &Tfrmprop::spSkinButton1Click);
    connect(cancelbtn_, &QPushButton::clicked, this, &Tfrmprop::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(spSkinButton1_);
    buttons->addSpacing(8);
    buttons->addWidget(cancelbtn_);
    buttons->addSpacing(8);
    buttons->addWidget(okbtn_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 16, 30, 12);
    layout->setSpacing(11);
    layout->addWidget(infopage_, 1);
    layout->addLayout(buttons);

    // Not resizable: the original client area, or what the layout needs at least where the
    // font asks for more.
    setFixedSize(minimumSizeHint().expandedTo(kClientSize));
}

void Tfrmprop::showTagSet(TagSet& tags, std::function<void()> apply) {
    tags_ = &tags;
    apply_ = std::move(apply);

    const QString type = QString::fromStdString(tags.typeText).toLower();
    QIcon icon(QStringLiteral(":/icons/types/%1.svg").arg(type));
    image_->setPixmap(icon.pixmap(32, 32));
    const std::pair<QLabel*, const std::string*> details[] = {
        {lname_, &tags.nameText}, {ltype_, &tags.typeText}, {lpath_, &tags.pathText},
        {ltime_, &tags.timeText}, {lsize_, &tags.sizeText}, {linfo_, &tags.infoText}};
    for (const auto& [label, text] : details)
        static_cast<ElidedLabel*>(label)->setFullText(QString::fromStdString(*text));

    etit_->setText(QString::fromStdString(tags.title));
    eart_->setText(QString::fromStdString(tags.artist));
    ealb_->setText(QString::fromStdString(tags.album));
    eyea_->setText(QString::fromStdString(tags.year));
    egen_->clear();
    for (const std::string& name : tags.genreNames) egen_->addItem(QString::fromStdString(name));
    egen_->setCurrentIndex(
        tags.genreIndex >= 0 && tags.genreIndex < egen_->count() ? tags.genreIndex : 0);
    ecom_->setPlainText(memoText(tags.comment));

    const TagModel& m = tags.model;
    ltrack_->setText(QString::fromStdString(
        tagmodel::numberAndTotal(m, tagkey::kTrackNumber, tagkey::kTrackTotal)));
    ldisc_->setText(QString::fromStdString(
        tagmodel::numberAndTotal(m, tagkey::kDiscNumber, tagkey::kDiscTotal)));
    static_cast<ElidedLabel*>(lalbumartist_)
        ->setFullText(QString::fromStdString(m.first(tagkey::kAlbumArtist)));
    QPixmap thumbnail;
    const TagPicture* cover = coverOf(m);
    if (cover)
        thumbnail.loadFromData(reinterpret_cast<const uchar*>(cover->data.data()),
                               static_cast<uint>(cover->data.size()));
    if (!thumbnail.isNull()) {
        lcover_->setPixmap(
            thumbnail.scaled(lcover_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        // A picture Qt cannot draw is still there.
        lcover_->setText(cover ? tr("有") : tr("无"));
    }
    lcover_->setToolTip(
        cover
            ? tr("%1, %2 字节").arg(QString::fromStdString(cover->mimeType)).arg(cover->data.size())
            : QString());

    infopage_->setTabVisible(infopage_->indexOf(id3panel_), tags.tagPageShown);
    okbtn_->setVisible(tags.tagPageShown);
    okbtn_->setProperty("tagKind", static_cast<int>(tags.tagKind));
    infopage_->setCurrentIndex(0);
}

bool Tfrmprop::storeEdits() {
    if (!tags_) return false;
    const TagSet before = *tags_;
    tags_->title = etit_->text().toStdString();
    tags_->artist = eart_->text().toStdString();
    tags_->album = ealb_->text().toStdString();
    tags_->year = eyea_->text().toStdString();
    tags_->genreIndex = std::max(egen_->currentIndex(), 0);
    tags_->setTypedComment(ecom_->toPlainText().toStdString());
    return tags_->title != before.title || tags_->artist != before.artist ||
           tags_->album != before.album || tags_->year != before.year ||
           tags_->genreIndex != before.genreIndex || tags_->comment != before.comment;
}

void Tfrmprop::okbtnClick() {
    storeEdits();
    if (apply_) apply_();
}

void Tfrmprop::spSkinButton1Click() {
    // Only edits are written: a file nobody changed keeps its bytes and its time.
    if (storeEdits() && !okbtn_->isHidden() && apply_) apply_();
    accept();
}

void Tfrmprop::reject() {
    QDialog::reject();
}
