#pragma once

// A line of text drawn from a bitmap font (face::stateFont(), timeFont(), textFont()), from the
// left edge, cut off at the widget's right edge. A character the font lacks (Chinese, say) is
// drawn with the widget's own font in the font's glyph colour, as high as a cell.
//
// A text wider than the widget can run: with setScrolling(true) it moves left a pixel every
// 100 ms and comes round again after a gap of three cells (a text that fits stays put, and no
// timer runs for it).
//
// Mouse presses go through to the window below, so a face window is dragged by its texts too.

#include <QWidget>

#include "player/face_bitmap_widget.h"
#include "player/scrolling_label_widget.h"

class BitmapText : public QWidget {
    Q_OBJECT
public:
    BitmapText(const GlyphFont& font, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The cell of `glyph` in the font's bitmap; empty when the font lacks it.
    QRect glyphCell(QChar glyph) const;
    void setScrolling(bool on);
    // How far a running text has moved left; 0 after setText().
    int scrollOffset() const { return marquee_.offset(); }
    bool isScrolling() const { return marquee_.isRunning(); }
    // The whole text's width in pixels.
    int textWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont fallbackFont() const;
    int drawText(QPainter& painter, int x) const;

    GlyphFont font_;
    FaceBitmap art_;
    QColor ink_;
    QString text_;
    Marquee marquee_;
};
