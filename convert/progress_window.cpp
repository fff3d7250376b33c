/*
 * Shows a batch's progress in a non-modal dialog that stays on top: a row gauge, a total gauge, a
 * failure line and an elapsed-time clock. attach supplies the main window and the callbacks.
 * showBatch resets the window and shows it, and refresh copies each ProgressState into the
 * widgets. Every 200 ms the timer updates the clock, and once the total gauge reaches its maximum
 * it ends the run. At that point it enables OK, reveals the failure line and calls finished.
 * running_ decides whether close and Escape are refused. The main window is disabled from show
 * until close.
 */
#include "convert/progress_window.h"

#include <QCloseEvent>
#include <QColor>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/dialogs.h"

namespace {

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Each gauge starts at 0..100; refresh later gives the total gauge the batch's own maximum.
QProgressBar* makeGauge(QWidget* parent, const char* name) {
    auto* gauge = new QProgressBar(parent);
    gauge->setObjectName(QString::fromLatin1(name));
    gauge->setRange(0, 100);
    gauge->setValue(0);
    gauge->setTextVisible(false);
    return gauge;
}

// The failure count in red that stays readable under any skin: dark red on light windows,
// light red on dark ones. A skin's style sheet may still colour it (#failedinfo).
class FailureLabel : public QLabel {
public:
    explicit FailureLabel(QWidget* parent) : QLabel(parent) { recolour(); }

protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        // setPalette in recolour raises another PaletteChange, and the flag keeps that from
        // recursing.
        if (event->type() == QEvent::PaletteChange && !recolouring_) recolour();
    }

private:
    void recolour() {
        recolouring_ = true;
        QPalette shown = palette();
        // A window colour with lightness below 128 counts as dark and gets the light red.
        bool dark = shown.color(QPalette::Window).lightness() < 128;
        shown.setColor(QPalette::WindowText, dark ? QColor(0xff, 0x80, 0x80) : QColor(0xa0, 0, 0));
        setPalette(shown);
        recolouring_ = false;
    }

    bool recolouring_ = false;
};

}  // namespace

Tfrmenc::Tfrmenc(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmenc"));
    setWindowTitle(tr("转换音频文件"));
    // On top of the other windows, and no buttons in the title bar: the window manager is asked
    // for no close button, and closeEvent() refuses what it sends anyway while the batch runs.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    setModal(false);

    Label1 = makeLabel(this, "Label1", tr("当前文件"));
    ripbar = makeGauge(this, "ripbar");
    ripprcent = makeLabel(this, "ripprcent", tr("0% 完成"));
    Label2 = makeLabel(this, "Label2", tr("全部文件"));
    tripbar = makeGauge(this, "tripbar");
    totalprecnt = makeLabel(this, "totalprecnt", tr("0% 完成"));
    failedinfo = new FailureLabel(this);
    failedinfo->setObjectName(QStringLiteral("failedinfo"));
    failedinfo->setTextFormat(Qt::RichText);
    // The label is rich text, so clicking the details link raises linkActivated, which opens the
    // collected messages.
    failedinfo->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(failedinfo, &QLabel::linkActivated, this, [this] { showDetails(); });
    failedinfo->hide();
    riptime = makeLabel(this, "riptime", tr("时间:00.00"));
    spSkinButton1 = new QPushButton(tr("取消(&C)"), this);
    spSkinButton1->setObjectName(QStringLiteral("spSkinButton1"));
    btnok = new QPushButton(tr("确定(&O)"), this);
    btnok->setObjectName(QStringLiteral("btnok"));
    btnok->setEnabled(false);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(200);

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(ripprcent, 0, 1, Qt::AlignRight);
    grid->addWidget(ripbar, 1, 0, 1, 2);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(totalprecnt, 2, 1, Qt::AlignRight);
    grid->addWidget(tripbar, 3, 0, 1, 2);
    grid->addWidget(failedinfo, 4, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(riptime);
    buttons->addStretch();
    buttons->addWidget(spSkinButton1);
    buttons->addWidget(btnok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    setFixedSize(411, 193);

    connect(Timer1, &QTimer::timeout, this, &Tfrmenc::Timer1Timer);
    connect(spSkinButton1, &QPushButton::clicked, this, &Tfrmenc::spSkinButton1Click);
    connect(btnok, &QPushButton::clicked, this, &Tfrmenc::btnokClick);
}

void Tfrmenc::attach(QWidget* mainWindow, Actions actions) {
    mainWindow_ = mainWindow;
    actions_ = std::move(actions);
}

void Tfrmenc::showBatch(const ProgressState& progress) {
    setWindowTitle(QString::fromUtf8(catalogText(progress.caption, frontEndLanguage()).data()));
    messages_.clear();
    refresh(progress);
    // refresh runs first, so hiding the failure line afterwards keeps a fresh batch from opening
    // with the previous batch's failures showing.
    failedinfo->hide();
    running_ = true;
    // Centres the dialog over the main window by aligning the two centres.
    if (mainWindow_) move(mainWindow_->geometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}

void Tfrmenc::refresh(const ProgressState& progress) {
    ripbar->setValue(progress.rowValue);
    tripbar->setMaximum(progress.totalMaximum);
    tripbar->setValue(progress.totalValue);
    ripprcent->setText(
        QString::fromStdString(percentDoneText(progress.rowPercent, frontEndLanguage())));
    totalprecnt->setText(
        QString::fromStdString(percentDoneText(progress.totalPercent, frontEndLanguage())));
    failedRows_ = progress.failedRows;
    showEndLine(failureText(progress, frontEndLanguage()));
    // A row that fails after its last block was shown is counted after the end was noticed.
    if (!running_ && isVisible()) showFailures();
}

void Tfrmenc::closeBatch() {
    // running_ is cleared before close(), or closeEvent would refuse the close.
    running_ = false;
    close();
}

void Tfrmenc::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void Tfrmenc::closeEvent(QCloseEvent* event) {
    if (running_) return event->ignore();  // cancel is the only way out of a running batch
    FormClose();
    QDialog::closeEvent(event);
}

void Tfrmenc::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // As the cancel button; after the batch the window waits for OK.
        if (running_) spSkinButton1Click();
        // Returning here also keeps Escape from QDialog's default handling, which would close the
        // window.
        return;
    }
    QDialog::keyPressEvent(event);
}

void Tfrmenc::addMessage(const QString& text) {
    messages_ << text;
    // Redraws with the last failure text from refresh, adding the link when this is the first
    // message.
    showEndLine(failureText_);
}

void Tfrmenc::showEndLine(const std::string& failureText) {
    failureText_ = failureText;
    // The text is escaped because the label renders HTML; the details link is appended only once
    // there are messages.
    QString line = QString::fromStdString(failureText).toHtmlEscaped();
    if (!messages_.isEmpty())
        line += QStringLiteral(" <a href=\"details\">%1</a>").arg(tr("详细信息..."));
    failedinfo->setText(line);
}

void Tfrmenc::showDetails() {
    // The details show as an error when any row failed, and as information otherwise.
    dialogs::showMessage(this, {failedRows_ > 0 ? MessageKind::Error : MessageKind::Information,
                                messages_.join(QLatin1Char('\n')), false});
}

void Tfrmenc::FormShow() {
    if (mainWindow_) mainWindow_->setEnabled(false);
    btnok->setEnabled(false);
    btnok->setDefault(false);
    // Focus starts on cancel, and OK stays disabled until the timer sees the batch end.
    spSkinButton1->setFocus();
    Timer1->start();
    // The clock restarts from zero; the first tick shows 200 ms.
    elapsedTicks_ = 0;
}

void Tfrmenc::FormClose() {
    if (mainWindow_) mainWindow_->setEnabled(true);
    Timer1->stop();
}

void Tfrmenc::Timer1Timer() {
    riptime->setText(QString::fromStdString(elapsedText(++elapsedTicks_, frontEndLanguage())));
    // The batch counts as ended only when the total gauge equals its maximum, as refresh last set
    // them.
    if (tripbar->value() != tripbar->maximum()) return;
    Timer1->stop();
    running_ = false;
    btnok->setEnabled(true);
    // Enter now confirms; it must not reach cancel, which unticks every row.
    btnok->setDefault(true);
    btnok->setFocus();
    showFailures();
    if (actions_.finished) actions_.finished();
}

void Tfrmenc::showFailures() {
    failedinfo->setVisible(failedRows_ > 0 || !messages_.isEmpty());
}

void Tfrmenc::spSkinButton1Click() {
    // Clearing running_ first lets the close() below pass closeEvent.
    running_ = false;
    if (actions_.cancel) actions_.cancel();
    close();
}

void Tfrmenc::btnokClick() {
    // Closing first re-enables the main window through FormClose before confirm runs. OK is
    // enabled only after the timer has cleared running_, so the close is never refused.
    close();
    if (actions_.confirm) actions_.confirm();
}
