/*
 * Paints QAbstractButtons from cells of one face bitmap. The plain button picks its normal or
 * pressed cell, and the checkable one picks from four cells. Each button sizes itself to its
 * normal or off cell when it is built.
 */
#include "player/bitmap_button_widget.h"

#include <QPainter>

BitmapButton::BitmapButton(const FaceBitmap& art, const ButtonCells& cells, QWidget* parent)
    : QAbstractButton(parent), art_(art), cells_(cells) {
    setFocusPolicy(Qt::NoFocus);
    resize(cells.normal.size());
}

void BitmapButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    art_.draw(painter, rect(), isDown() ? cells_.pressed : cells_.normal);
}

TwoStateButton::TwoStateButton(const FaceBitmap& art, const ToggleCells& cells, QWidget* parent)
    : QAbstractButton(parent), art_(art), cells_(cells) {
    setFocusPolicy(Qt::NoFocus);
    setCheckable(true);
    resize(cells.off.size());
}

void TwoStateButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // isChecked() picks the on or off pair of cells, and isDown() picks the pressed member of that
    // pair.
    const QRect& cell = isChecked() ? (isDown() ? cells_.onPressed : cells_.on)
                                    : (isDown() ? cells_.offPressed : cells_.off);
    art_.draw(painter, rect(), cell);
}
