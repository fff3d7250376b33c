#pragma once

// The player's spectrum display (GaugePaintBox): shows the picture a Spectrum composes, 102 x 25
// pixels, sharp at any display scale. The player window calls buildSpectrumSurfaces() each time
// it is shown and updateSpectrum() on each display tick.

#include <QWidget>

#include "player/spectrum.h"

class SpectrumWidget : public QWidget {
    Q_OBJECT
public:
    explicit SpectrumWidget(QWidget* parent = nullptr);

    // Resizes to 102 x 25 and shows a blank display; the peak marks go back to 0.
    void buildSpectrumSurfaces();
    // False when the engine refuses: the levels go to 0 and the last picture stays.
    bool updateSpectrum(const Playback& playback);
    bool updateSpectrum(const Spectrum::Magnitudes* magnitudes);
    // One tick of silence: the bars fall and the marks drop. False once nothing shows.
    bool fall();

    const Spectrum& spectrum() const { return spectrum_; }
    // The picture as shown.
    QImage picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Spectrum spectrum_;
};
