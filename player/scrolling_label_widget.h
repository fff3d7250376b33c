#pragma once

// Texts too long for their place on the player's face: a Marquee moves such a text left a pixel
// every 100 ms and brings it round again after a gap, and runs its timer only while the text is
// wider than its widget. ScrollingLabel is a plain text label that scrolls this way.

#include <QLabel>
#include <QTimer>
#include <functional>

class Marquee : public QObject {
    Q_OBJECT
public:
    // `textWidth` measures the whole text in pixels; `gap` is the space before it comes again.
    Marquee(QWidget* widget, std::function<int()> textWidth, int gap);
    void setEnabled(bool on);
    // After the text changed: back to the start, moving only if needed.
    void refresh();
    // After the widget's width changed: moving on only if still needed.
    void fit();
    // How far the text has moved left.
    int offset() const { return offset_; }
    // Where the text's second copy starts, seen from the first.
    int lap() const { return textWidth_() + gap_; }
    bool isRunning() const { return timer_.isActive(); }

private:
    void step();

    QWidget* widget_;
    std::function<int()> textWidth_;
    int gap_;
    bool enabled_ = false;
    QTimer timer_;
    int offset_ = 0;
};

class ScrollingLabel : public QLabel {
    Q_OBJECT
public:
    explicit ScrollingLabel(QWidget* parent = nullptr);
    void setText(const QString& text);
    const Marquee& marquee() const { return marquee_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Marquee marquee_;
};
