/*
 * Loads player artwork from resources as a scale-1 bitmap and an optional 2x one, and makes
 * magenta pixels see-through. It draws cells of the artwork without smoothing, taking the 2x copy
 * on high-density displays, and it defines the bitmap fonts.
 */
#include "player/face_bitmap_widget.h"

#include <QBitmap>
#include <QPaintDevice>
#include <QPainter>

namespace {

constexpr QRgb kMagenta = 0xffff00ff;

QPixmap seeThrough(const QImage& image) {
    QPixmap pixmap = QPixmap::fromImage(image);
    // MaskInColor masks out exactly the magenta pixels, so they are transparent when drawn.
    pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(kMagenta, Qt::MaskInColor)));
    return pixmap;
}

}  // namespace

FaceBitmap::FaceBitmap(const QString& name) {
    QImage image(":/player/" + name + ".bmp");
    if (image.isNull()) return;
    image_ = image.convertToFormat(QImage::Format_RGB32);
    normal_ = seeThrough(image_);
    QImage doubled(":/player/" + name + "@2x.bmp");
    if (!doubled.isNull()) doubled_ = seeThrough(doubled.convertToFormat(QImage::Format_RGB32));
}

QRegion FaceBitmap::mask() const {
    if (isNull()) return {};
    return QRegion(QBitmap::fromImage(image_.createMaskFromColor(kMagenta, Qt::MaskInColor)));
}

void FaceBitmap::draw(QPainter& painter, const QRect& target, const QRect& source) const {
    if (isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    bool scaled =
        painter.device() && painter.device()->devicePixelRatioF() > 1 && !doubled_.isNull();
    if (scaled) {
        // Scale-1 source coordinates are doubled for the 2x bitmap: source (20,27,113,19) reads
        // (40,54,226,38).
        QRect doubledSource(source.topLeft() * 2, source.size() * 2);
        painter.drawPixmap(target, doubled_, doubledSource);
    } else {
        painter.drawPixmap(target, normal_, source);
    }
    painter.restore();
}

namespace face {

GlyphFont stateFont() {
    return {"playpaus", "PUS", {9, 9}, 3};
}

GlyphFont timeFont() {
    return {"nums_ex", "0123456789:", {9, 15}, 11};
}

GlyphFont textFont() {
    QString glyphs;
    // Printable ASCII from ' ' to '~': 95 glyphs, filling three rows of 32.
    for (char c = ' '; c <= '~'; ++c) glyphs += QChar(c);
    return {"text", glyphs, {5, 9}, 32};
}

}  // namespace face
