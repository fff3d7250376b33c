#pragma once

// A slider drawn as a thumb from the face artwork over whatever its window paints behind it
// (the track is part of the face). A QAbstractSlider: setRange(), setValue() (kept within the
// range; setting the value it has emits nothing), valueChanged(), sliderPressed(),
// sliderReleased() and isSliderDown() work as usual.
//
// The mouse: pressing anywhere puts the thumb's centre under the pointer and holds the slider
// down, moving drags it, releasing lets go (sliderReleased(), value() is where it was let go).
// The wheel steps it. Horizontal sliders grow to the right; vertical ones upwards.

#include <QAbstractSlider>

#include "player/face_bitmap_widget.h"

class BitmapSlider : public QAbstractSlider {
    Q_OBJECT
public:
    BitmapSlider(Qt::Orientation orientation, const FaceBitmap& art, const ButtonCells& thumb,
                 QWidget* parent = nullptr);
    // Where the thumb is drawn, in the slider's own pixels.
    QRect thumbRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int valueAt(QPoint point) const;
    int span() const;
    bool upsideDown() const;

    FaceBitmap art_;
    ButtonCells thumb_;
};
