// Build tool: renders the application icon into the PNG sizes the desktop's icon theme wants.
//
//   render_icons FILE.svg OUT_DIR SIZE...
//
// Each SIZE becomes OUT_DIR/NAME-SIZE.png, square, with the drawing's alpha kept.

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: render_icons FILE.svg OUT_DIR SIZE...\n");
        return 2;
    }
    QString source = QString::fromLocal8Bit(argv[1]);
    QSvgRenderer svg(source);
    if (!svg.isValid()) {
        std::fprintf(stderr, "render_icons: cannot read %s\n", argv[1]);
        return 1;
    }
    QString name = QString::fromLocal8Bit(argv[2]) + "/" + QFileInfo(source).completeBaseName();
    for (int i = 3; i < argc; ++i) {
        int size = std::atoi(argv[i]);
        if (size <= 0) {
            std::fprintf(stderr, "render_icons: bad size %s\n", argv[i]);
            return 2;
        }
        QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        QString target = name + "-" + QString::number(size) + ".png";
        if (!icon.save(target, "PNG")) {
            std::fprintf(stderr, "render_icons: cannot write %s\n", qPrintable(target));
            return 1;
        }
    }
    return 0;
}
