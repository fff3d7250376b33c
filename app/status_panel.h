#pragma once

// A panel of the status bar. A text too long for it is cut in the middle with "…", so both
// ends of a path stay readable; the tooltip then holds all of it. text() is the whole text.

#include <QLabel>

class StatusPanel : public QLabel {
    Q_OBJECT
public:
    explicit StatusPanel(const QString& text, QWidget* parent = nullptr);

    // The text as painted now.
    QString shownText() const;

    // Never wider than asked for: a long path must not push the window or the other panels.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
