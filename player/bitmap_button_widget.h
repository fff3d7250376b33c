#pragma once

// Buttons drawn from cells of the face artwork. They are QAbstractButtons: clicked(),
// pressed(), released(), toggled(), setToolTip() and the rest work as usual. Each takes its
// cell's size; the window only moves it into place. They never take the keyboard focus.

#include <QAbstractButton>

#include "player/face_bitmap_widget.h"

// Shows the normal cell, or the pressed cell while the mouse holds it down.
class BitmapButton : public QAbstractButton {
    Q_OBJECT
public:
    BitmapButton(const FaceBitmap& art, const ButtonCells& cells, QWidget* parent = nullptr);
    QSize sizeHint() const override { return cells_.normal.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FaceBitmap art_;
    ButtonCells cells_;
};

// Checkable: a click flips it (then clicked(checked) and toggled(checked)); setChecked() flips
// it without clicked(). Shows the on or off cell, pressed while held down.
class TwoStateButton : public QAbstractButton {
    Q_OBJECT
public:
    TwoStateButton(const FaceBitmap& art, const ToggleCells& cells, QWidget* parent = nullptr);
    QSize sizeHint() const override { return cells_.off.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FaceBitmap art_;
    ToggleCells cells_;
};
