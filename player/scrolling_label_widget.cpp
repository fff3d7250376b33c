/*
 * Marquee moves an overlong text by stepping an offset on a 100 ms timer and asking its widget to
 * repaint. ScrollingLabel gives it the text's pixel width and, while the timer runs, paints the
 * text twice, a lap apart. Otherwise it paints as a plain QLabel. A new text starts again from the
 * left through refresh(); a resize keeps the current offset through fit().
 */
#include "player/scrolling_label_widget.h"

#include <QPainter>

Marquee::Marquee(QWidget* widget, std::function<int()> textWidth, int gap)
    : QObject(widget), widget_(widget), textWidth_(std::move(textWidth)), gap_(gap) {
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &Marquee::step);
}

void Marquee::setEnabled(bool on) {
    enabled_ = on;
    refresh();
}

void Marquee::refresh() {
    offset_ = 0;
    fit();
}

void Marquee::fit() {
    bool needed = enabled_ && textWidth_() > widget_->width();
    // The timer is started or stopped only when its state must change, so a fit() during scrolling
    // keeps the timer's rhythm.
    if (needed != timer_.isActive()) needed ? timer_.start() : timer_.stop();
    if (!needed) offset_ = 0;
    widget_->update();
}

void Marquee::step() {
    // Wraps at one lap: text 200 px and gap 24 give offsets 0..223, and at 0 the second copy
    // stands where the first began.
    offset_ = (offset_ + 1) % lap();
    widget_->update();
}

ScrollingLabel::ScrollingLabel(QWidget* parent)
    : QLabel(parent),
      marquee_(this, [this] { return fontMetrics().horizontalAdvance(text()); },
               fontMetrics().averageCharWidth() * 4) {
    marquee_.setEnabled(true);
}

void ScrollingLabel::setText(const QString& text) {
    // Setting the same text again returns early, so repeated updates do not jump the scroll back
    // to the start.
    if (text == QLabel::text()) return;
    QLabel::setText(text);
    marquee_.refresh();
}

void ScrollingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    marquee_.fit();
}

void ScrollingLabel::paintEvent(QPaintEvent* event) {
    if (!marquee_.isRunning()) return QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    QRect line = contentsRect();
    line.setWidth(fontMetrics().horizontalAdvance(text()) + 1);
    line.moveLeft(-marquee_.offset());
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, text());
    // The second copy follows one lap to the right and fills the space the first leaves as it
    // moves off.
    line.moveLeft(line.left() + marquee_.lap());
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, text());
}
