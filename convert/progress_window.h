#pragma once

// The progress window of a conversion batch: row and total gauges, elapsed time, cancel, and
// OK once the batch is done. It shows the workspace's ProgressState.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class Workspace;

class Tfrmenc : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmenc(QWidget* parent = nullptr);

    // The workspace whose batch it shows, and the main window it disables while shown.
    void attach(Workspace& workspace, QWidget* mainWindow);

    // Shows the window for a new batch (caption and gauges from the progress state).
    void showBatch();
    // Copies the progress state into the gauges and labels.
    void refresh();

    QLabel* Label1;
    QProgressBar* ripbar;
    QLabel* ripprcent;
    QLabel* Label2;
    QProgressBar* tripbar;
    QLabel* totalprecnt;
    QLabel* riptime;
    QPushButton* spSkinButton1;
    QPushButton* btnok;
    QTimer* Timer1;

public slots:
    void Timer1Timer();
    void spSkinButton1Click();
    void btnokClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;  // Escape does not close the window

private:
    void FormShow();
    void FormClose();

    Workspace* workspace_ = nullptr;
    QWidget* mainWindow_ = nullptr;
};
