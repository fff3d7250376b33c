#include "convert/progress_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "convert/conversion.h"
#include "session/workspace.h"

namespace {

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QProgressBar* makeGauge(QWidget* parent, const char* name) {
    auto* gauge = new QProgressBar(parent);
    gauge->setObjectName(QString::fromLatin1(name));
    gauge->setRange(0, 100);
    gauge->setValue(0);
    gauge->setTextVisible(false);
    return gauge;
}

}  // namespace

Tfrmenc::Tfrmenc(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmenc"));
    setWindowTitle(QStringLiteral("转换音频文件"));
    // On top of the other windows, and no buttons in the title bar: cancel is the way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    setModal(false);

    Label1 = makeLabel(this, "Label1", QStringLiteral("当前文件"));
    ripbar = makeGauge(this, "ripbar");
    ripprcent = makeLabel(this, "ripprcent", QStringLiteral("0% 完成"));
    Label2 = makeLabel(this, "Label2", QStringLiteral("全部文件"));
    tripbar = makeGauge(this, "tripbar");
    totalprecnt = makeLabel(this, "totalprecnt", QStringLiteral("0% 完成"));
    riptime = makeLabel(this, "riptime", QStringLiteral("时间:00.00"));
    spSkinButton1 = new QPushButton(QStringLiteral("取消(&C)"), this);
    spSkinButton1->setObjectName(QStringLiteral("spSkinButton1"));
    btnok = new QPushButton(QStringLiteral("确定(&O)"), this);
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

void Tfrmenc::attach(Workspace& workspace, QWidget* mainWindow) {
    workspace_ = &workspace;
    mainWindow_ = mainWindow;
}

void Tfrmenc::showBatch() {
    if (!workspace_) return;
    setWindowTitle(QString::fromStdString(workspace_->progress.caption));
    refresh();
    if (mainWindow_) move(mainWindow_->geometry().center() - rect().center());
    show();
    raise();
}

void Tfrmenc::refresh() {
    if (!workspace_) return;
    const ProgressState& p = workspace_->progress;
    ripbar->setValue(p.rowValue);
    tripbar->setMaximum(p.totalMaximum);
    tripbar->setValue(p.totalValue);
    ripprcent->setText(QString::fromStdString(p.rowText));
    totalprecnt->setText(QString::fromStdString(p.totalText));
}

void Tfrmenc::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void Tfrmenc::closeEvent(QCloseEvent* event) {
    FormClose();
    QDialog::closeEvent(event);
}

void Tfrmenc::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

void Tfrmenc::FormShow() {
    if (mainWindow_) mainWindow_->setEnabled(false);
    btnok->setEnabled(false);
    Timer1->start();
    if (workspace_) workspace_->progress.elapsedTicks = 0;
}

void Tfrmenc::FormClose() {
    if (mainWindow_) mainWindow_->setEnabled(true);
    Timer1->stop();
}

void Tfrmenc::Timer1Timer() {
    if (!workspace_) return;
    riptime->setText(QString::fromStdString(workspace_->progress.tick()));
    if (workspace_->progress.complete()) {
        Timer1->stop();
        btnok->setEnabled(true);
        workspace_->host.setStatusText("转换结束！");
    }
}

void Tfrmenc::spSkinButton1Click() {
    if (workspace_) cancelConversion(*workspace_);
    close();
}

void Tfrmenc::btnokClick() {
    close();
    if (workspace_ && workspace_->settings.openFolderWhenDone)
        workspace_->host.openExternal(workspace_->settings.outputFolder);
}
