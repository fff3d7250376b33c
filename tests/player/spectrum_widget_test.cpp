/*
 * Checks that the spectrum gauge shows exactly its own picture, keeps that picture on screen when
 * an update without magnitudes is refused, and scales it up by whole pixel blocks on a display
 * scale of 2.
 */
#include "player/spectrum_widget.h"

#include <gtest/gtest.h>

#include <QPainter>

TEST(SpectrumWidgetTest, ShowsThePictureAndKeepsItWhenRefused) {
    SpectrumWidget gauge;
    EXPECT_EQ(gauge.objectName(), "GaugePaintBox");
    gauge.resize(10, 10);
    // buildSpectrumSurfaces sets the size itself, so the 10 x 10 resize does not survive.
    gauge.buildSpectrumSurfaces();
    EXPECT_EQ(gauge.size(), QSize(102, 25));

    Spectrum::Magnitudes loud{};
    loud[1] = 0.5f;
    ASSERT_TRUE(gauge.updateSpectrum(&loud));
    QImage shown = gauge.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(102, 25));
    EXPECT_EQ(shown, gauge.picture());
    EXPECT_EQ(shown.pixel(3, 0), gauge.spectrum().gradient(0));  // band 0 at full height
    EXPECT_EQ(shown.pixel(7, 23), 0xff000000u);                  // band 1 empty

    // The cast picks the pointer overload; a null pointer must return false and leave the grab
    // unchanged.
    EXPECT_FALSE(gauge.updateSpectrum(static_cast<const Spectrum::Magnitudes*>(nullptr)));
    EXPECT_EQ(gauge.grab().toImage().convertToFormat(QImage::Format_RGB32), shown);
}

// On a display scale of 2 each picture pixel becomes a sharp 2 x 2 block.
TEST(SpectrumWidgetTest, ScalesUpWithoutBlurring) {
    SpectrumWidget gauge;
    Spectrum::Magnitudes loud{};
    loud[1] = 0.3f;
    gauge.updateSpectrum(&loud);
    // 204 x 50 at ratio 2 is the 102 x 25 picture in logical pixels.
    QImage screen(204, 50, QImage::Format_RGB32);
    screen.setDevicePixelRatio(2);
    gauge.render(&screen);
    QImage small = gauge.picture();
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 204; ++x)
            ASSERT_EQ(screen.pixel(x, y), small.pixel(x / 2, y / 2)) << x << "," << y;
}
