/*
 * Wraps a Spectrum and repaints only when its picture changed. It paints by viewing the pixel
 * array as an image.
 */
#include "player/spectrum_widget.h"

#include <QPainter>

SpectrumWidget::SpectrumWidget(QWidget* parent) : QWidget(parent) {
    setObjectName("GaugePaintBox");
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(Spectrum::kWidth, Spectrum::kHeight);
}

void SpectrumWidget::buildSpectrumSurfaces() {
    spectrum_.buildSpectrumSurfaces();
    resize(Spectrum::kWidth, Spectrum::kHeight);
    update();
}

bool SpectrumWidget::updateSpectrum(const Playback& playback) {
    // On refusal the picture is unchanged, so no repaint is asked for.
    if (!spectrum_.updateSpectrum(playback)) return false;
    update();
    return true;
}

bool SpectrumWidget::updateSpectrum(const Spectrum::Magnitudes* magnitudes) {
    if (!spectrum_.updateSpectrum(magnitudes)) return false;
    update();
    return true;
}

bool SpectrumWidget::fall() {
    if (spectrum_.isBlank()) return false;
    // All-zero magnitudes make every level fall by 2 per tick, until isBlank() ends the falling.
    static const Spectrum::Magnitudes silence{};
    updateSpectrum(&silence);
    return true;
}

QImage SpectrumWidget::picture() const {
    const auto& pixels = spectrum_.picture();
    // Format_RGB32 reads each 0xAARRGGBB word as one pixel. copy() gives the image its own data,
    // which the spectrum's next tick will not overwrite.
    return QImage(reinterpret_cast<const uchar*>(pixels.data()), Spectrum::kWidth,
                  Spectrum::kHeight, Spectrum::kWidth * 4, QImage::Format_RGB32)
        .copy();
}

void SpectrumWidget::paintEvent(QPaintEvent*) {
    // One block per tick, blown up pixel for pixel on a larger display scale.
    QPainter painter(this);
    // Without smoothing, each picture pixel scales to a sharp block.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(0, 0, Spectrum::kWidth, Spectrum::kHeight), picture());
}
