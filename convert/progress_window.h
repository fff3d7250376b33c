#pragma once

// The progress window of a conversion batch: row and total gauges, elapsed time, cancel, and
// OK once the batch is done. It shows the progress state the host hands it and keeps its own
// clock; it knows nothing of the batch beyond that.

#include <QDialog>
#include <QStringList>
#include <functional>

#include "core/progress_state.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class Tfrmenc : public QDialog {
    Q_OBJECT
public:
    // What the window's buttons and its end detection do to the rest of the program.
    struct Actions {
        std::function<void()> cancel;    // untick every row and stop the batch
        std::function<void()> finished;  // the total gauge is full
        std::function<void()> confirm;   // OK, after the window closed
    };

    explicit Tfrmenc(QWidget* parent = nullptr);

    // The main window it disables while shown, and what its buttons do.
    void attach(QWidget* mainWindow, Actions actions);

    // Shows the window for a new batch (caption and gauges from the progress state).
    void showBatch(const ProgressState& progress);
    // Copies the progress state into the gauges and labels.
    void refresh(const ProgressState& progress);
    // Closes the window whatever the batch's state (the batch was cancelled).
    void closeBatch();
    // A message of the running batch, kept for the details the end line offers.
    void addMessage(const QString& text);
    const QStringList& messages() const { return messages_; }
    // Opens the details: every message of the batch in one box.
    void showDetails();
    // Between showBatch and the end or cancel: the title bar cannot close the window.
    bool running() const { return running_; }
    int elapsedTicks() const { return elapsedTicks_; }

    QLabel* Label1;
    QProgressBar* ripbar;
    QLabel* ripprcent;
    QLabel* Label2;
    QProgressBar* tripbar;
    QLabel* totalprecnt;
    // "有 N 个文件转换失败" and a link to the batch's messages, once a batch with failures or
    // messages has ended.
    QLabel* failedinfo;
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
    void keyPressEvent(QKeyEvent* event) override;  // Escape cancels a running batch

private:
    void FormShow();
    void FormClose();
    void showFailures();
    void showEndLine(const std::string& failureText);

    QWidget* mainWindow_ = nullptr;
    Actions actions_;
    int failedRows_ = 0;
    QStringList messages_;
    std::string failureText_;
    int elapsedTicks_ = 0;  // timer events handled since the window was last shown
    bool running_ = false;
};
