/*
 * Draws a QAbstractSlider's thumb from the face artwork and turns mouse positions into values.
 * span() is the travel left once the thumb's length is taken off, and upsideDown() flips vertical
 * sliders so the top is the maximum. thumbRect() and valueAt() convert between value and pixel
 * through QStyle using both. A left press holds the slider down until the left button is released.
 */
#include "player/bitmap_slider_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

BitmapSlider::BitmapSlider(Qt::Orientation orientation, const FaceBitmap& art,
                           const ButtonCells& thumb, QWidget* parent)
    : QAbstractSlider(parent), art_(art), thumb_(thumb) {
    setOrientation(orientation);
    setFocusPolicy(Qt::NoFocus);
}

int BitmapSlider::span() const {
    const QSize t = thumb_.normal.size();
    // Clamped at 0 so that a slider smaller than its thumb has no travel. For example, width 100
    // with a 10-pixel thumb gives a span of 90.
    return orientation() == Qt::Horizontal ? std::max(0, width() - t.width())
                                           : std::max(0, height() - t.height());
}

// Vertical sliders have their maximum at the top.
bool BitmapSlider::upsideDown() const {
    return orientation() == Qt::Horizontal ? invertedAppearance() : !invertedAppearance();
}

QRect BitmapSlider::thumbRect() const {
    const QSize t = thumb_.normal.size();
    // Across the slider, the thumb is centred in the other direction.
    int offset = QStyle::sliderPositionFromValue(minimum(), maximum(), sliderPosition(), span(),
                                                 upsideDown());
    if (orientation() == Qt::Horizontal) {
        return QRect(QPoint(offset, (height() - t.height()) / 2), t);
    }
    return QRect(QPoint((width() - t.width()) / 2, offset), t);
}

int BitmapSlider::valueAt(QPoint point) const {
    const QSize t = thumb_.normal.size();
    // Taking off half the thumb puts the thumb's centre under the pointer. With range 0..100, span
    // 90 and a 10-pixel thumb, x 50 gives along 45 and so value 50.
    int along =
        orientation() == Qt::Horizontal ? point.x() - t.width() / 2 : point.y() - t.height() / 2;
    return QStyle::sliderValueFromPosition(minimum(), maximum(), std::clamp(along, 0, span()),
                                           span(), upsideDown());
}

void BitmapSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    art_.draw(painter, thumbRect(), isSliderDown() ? thumb_.pressed : thumb_.normal);
}

void BitmapSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setSliderDown(true);
    setSliderPosition(valueAt(event->position().toPoint()));
    update();
}

void BitmapSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!isSliderDown()) return;
    setSliderPosition(valueAt(event->position().toPoint()));
}

void BitmapSlider::mouseReleaseEvent(QMouseEvent* event) {
    // A release of another button, or one without a press first, neither moves nor frees the
    // slider.
    if (event->button() != Qt::LeftButton || !isSliderDown()) return;
    setSliderPosition(valueAt(event->position().toPoint()));
    setSliderDown(false);
    update();
}
