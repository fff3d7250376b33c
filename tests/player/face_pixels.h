#pragma once

// Pixel checks for the face widgets' tests.

#include <QImage>
#include <QWidget>

#include "player/face_bitmap_widget.h"

namespace facetest {

// The widget as it shows on a display of scale 1.
inline QImage shot(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// True when `picture` shows `cell` of `art` with its top left at `at` (magenta pixels of the cell
// are see-through and not compared).
inline bool showsCell(const QImage& picture, QPoint at, const FaceBitmap& art, QRect cell) {
    for (int y = 0; y < cell.height(); ++y) {
        for (int x = 0; x < cell.width(); ++x) {
            QRgb want = art.image().pixel(cell.x() + x, cell.y() + y);
            if ((want & 0xffffff) == 0xff00ff) continue;
            QPoint p = at + QPoint(x, y);
            if (!picture.rect().contains(p) || (picture.pixel(p) & 0xffffff) != (want & 0xffffff))
                return false;
        }
    }
    return true;
}

}  // namespace facetest
