#pragma once

// A line of text drawn from a bitmap font (face::stateFont(), timeFont(), textFont()), from the
// left edge, cut off at the widget's right edge. A character the font lacks (Chinese, say) is
// drawn with the widget's own font in the font's glyph colour, as high as a cell.
//
// Mouse presses go through to the window below, so a face window is dragged by its texts too.

#include <QWidget>

#include "player/face_bitmap_widget.h"

class BitmapText : public QWidget {
    Q_OBJECT
public:
    BitmapText(const GlyphFont& font, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The cell of `glyph` in the font's bitmap; empty when the font lacks it.
    QRect glyphCell(QChar glyph) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GlyphFont font_;
    FaceBitmap art_;
    QColor ink_;
    QString text_;
};
