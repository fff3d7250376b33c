/*
 * Draws a line of text from a bitmap font and falls back to the widget's own font for characters
 * the glyph string lacks. Scrolling is handed to a Marquee, which asks textWidth() for the length
 * to run. setText() and resizes tell the marquee to refresh or refit. Each paint draws the text
 * shifted left by the marquee's offset and, once shifted, a second copy one lap later so the text
 * comes round.
 */
#include "player/bitmap_text_widget.h"

#include <QPainter>

namespace {

// The font's colour: its first pixel that is not magenta.
QColor glyphColour(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QRgb p = image.pixel(x, y); (p & 0xffffff) != 0xff00ff) return QColor(p);
    return Qt::white;
}

}  // namespace

BitmapText::BitmapText(const GlyphFont& font, QWidget* parent)
    : QWidget(parent),
      font_(font),
      art_(font.bitmap),
      ink_(glyphColour(art_.image())),
      marquee_(this, [this] { return textWidth(); }, 3 * font.cell.width()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BitmapText::setScrolling(bool on) {
    marquee_.setEnabled(on);
}

void BitmapText::setText(const QString& text) {
    // Unchanged text returns early so that a running scroll is not restarted.
    if (text == text_) return;
    text_ = text;
    marquee_.refresh();
}

void BitmapText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    marquee_.fit();
}

QRect BitmapText::glyphCell(QChar glyph) const {
    int index = font_.glyphs.indexOf(glyph);
    if (index < 0) return {};
    // Glyphs are laid out row by row, font_.columns to a row. With 10 columns and 5x6 cells, index
    // 23 sits at (15, 12).
    return QRect(QPoint(index % font_.columns * font_.cell.width(),
                        index / font_.columns * font_.cell.height()),
                 font_.cell);
}

QFont BitmapText::fallbackFont() const {
    QFont fallback = font();
    // The fallback font is one pixel below the cell height, but never under 6 pixels.
    fallback.setPixelSize(std::max(6, font_.cell.height() - 1));
    return fallback;
}

int BitmapText::textWidth() const {
    QFontMetrics metrics(fallbackFont());
    int width = 0;
    for (QChar c : text_) {
        QRect cell = glyphCell(c);
        width += cell.isEmpty() ? metrics.horizontalAdvance(c) : cell.width();
    }
    return width;
}

// Draws the text from `x` on; returns where it ends.
int BitmapText::drawText(QPainter& painter, int x) const {
    for (QChar c : text_) {
        if (x >= width()) break;
        if (QRect cell = glyphCell(c); !cell.isEmpty()) {
            // Glyphs wholly left of the edge are not drawn but still advance x, so a scrolled text
            // keeps its place.
            if (x + cell.width() > 0) art_.draw(painter, QPoint(x, 0), cell);
            x += cell.width();
        } else {
            QRect box(x, 0, painter.fontMetrics().horizontalAdvance(c), font_.cell.height());
            painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QString(c));
            x += box.width();
        }
    }
    return x;
}

void BitmapText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(fallbackFont());
    painter.setPen(ink_);
    int offset = marquee_.offset();
    drawText(painter, -offset);
    // The second copy starts one lap after the first, and the marquee's lap includes the
    // three-cell gap.
    if (offset > 0) drawText(painter, marquee_.lap() - offset);
}
