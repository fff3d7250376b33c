/*
 * Draws the splash once in the constructor into a pixmap, and only copies that pixmap when
 * painting.
 */
#include "app/splash_window.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

namespace {
constexpr int kWidth = 400;
constexpr int kHeight = 230;
}  // namespace

Tfrmsplash::Tfrmsplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmsplash"));
    setFixedSize(kWidth, kHeight);
    qreal ratio = devicePixelRatioF();
    // The pixmap is in device pixels. Scaling the painter keeps the text at logical 400×230
    // coordinates, and setDevicePixelRatio makes drawPixmap show it at that logical size.
    picture_ = QPixmap(QSize(kWidth, kHeight) * ratio);
    picture_.fill(Qt::black);
    QPainter painter(&picture_);
    QSvgRenderer(QStringLiteral(":/splash.svg")).render(&painter);
    // The picture has no words but the names; the line under the title is in the windows'
    // language.
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(17);
    painter.scale(ratio, ratio);
    painter.setFont(font);
    painter.setPen(QColor(0xcf, 0xe3, 0xff));
    painter.drawText(QPointF(30, 112), tr("音频格式转换与播放"));
    painter.end();
    picture_.setDevicePixelRatio(ratio);
    // Centred on the primary screen when there is one; otherwise the window keeps its default
    // position.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void Tfrmsplash::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}
