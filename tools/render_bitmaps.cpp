// Build tool: renders the player's SVG artwork into the bitmaps the program carries.
//
//   render_bitmaps OUT_DIR FILE.svg...
//
// Each FILE.svg becomes OUT_DIR/FILE.bmp at its own size and OUT_DIR/FILE@2x.bmp at twice that
// size (for display scales above 1). The bitmaps have no alpha: a pixel at least half covered
// takes the drawing's colour at full strength, every other pixel the mask colour magenta, so
// the edges of a masked face stay crisp and free of pink fringes.

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

namespace {

QImage render(QSvgRenderer& svg, int scale) {
    QImage art(svg.defaultSize() * scale, QImage::Format_ARGB32);
    art.fill(Qt::transparent);
    QPainter painter(&art);
    svg.render(&painter, QRectF(QPointF(0, 0), art.size()));
    painter.end();

    QImage bitmap(art.size(), QImage::Format_RGB888);
    for (int y = 0; y < art.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(art.constScanLine(y));
        for (int x = 0; x < art.width(); ++x) {
            QRgb p = in[x];
            bitmap.setPixel(
                x, y, qAlpha(p) >= 128 ? qRgb(qRed(p), qGreen(p), qBlue(p)) : qRgb(255, 0, 255));
        }
    }
    return bitmap;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: render_bitmaps OUT_DIR FILE.svg...\n");
        return 2;
    }
    QString outDir = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        QString source = QString::fromLocal8Bit(argv[i]);
        QSvgRenderer svg(source);
        if (!svg.isValid() || svg.defaultSize().isEmpty()) {
            std::fprintf(stderr, "render_bitmaps: cannot read %s\n", argv[i]);
            return 1;
        }
        QString name = outDir + "/" + QFileInfo(source).completeBaseName();
        for (int scale : {1, 2}) {
            QString target = name + (scale == 1 ? ".bmp" : "@2x.bmp");
            if (!render(svg, scale).save(target, "BMP")) {
                std::fprintf(stderr, "render_bitmaps: cannot write %s\n", qPrintable(target));
                return 1;
            }
        }
    }
    return 0;
}
