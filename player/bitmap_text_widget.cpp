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
    : QWidget(parent), font_(font), art_(font.bitmap), ink_(glyphColour(art_.image())) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BitmapText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    update();
}

QRect BitmapText::glyphCell(QChar glyph) const {
    int index = font_.glyphs.indexOf(glyph);
    if (index < 0) return {};
    return QRect(QPoint(index % font_.columns * font_.cell.width(),
                        index / font_.columns * font_.cell.height()),
                 font_.cell);
}

void BitmapText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont fallback = font();
    fallback.setPixelSize(std::max(6, font_.cell.height() - 1));
    painter.setFont(fallback);
    painter.setPen(ink_);
    int x = 0;
    for (QChar c : text_) {
        if (x >= width()) break;
        if (QRect cell = glyphCell(c); !cell.isEmpty()) {
            art_.draw(painter, QPoint(x, 0), cell);
            x += cell.width();
        } else {
            QRect box(x, 0, painter.fontMetrics().horizontalAdvance(c), font_.cell.height());
            painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QString(c));
            x += box.width();
        }
    }
}
