/*
 * Checks how the bitmap slider maps between value, thumb position and pointer position, for a
 * horizontal position slider and a vertical band slider. The tests set values or simulate presses,
 * drags and clicks. They then compare the thumb rectangle, the drawn cell and the pressed and
 * released signals.
 */
#include "player/bitmap_slider_widget.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "face_pixels.h"

using facetest::shot;
using facetest::showsCell;

namespace {

// The player's position slider: 218 x 7, 0..100, a 14-pixel thumb.
struct PositionSlider : ::testing::Test {
    FaceBitmap art{"poscur"};
    BitmapSlider slider{Qt::Horizontal, art, face::kPositionThumb};
    PositionSlider() {
        slider.resize(218, 7);
        slider.setRange(0, 100);
    }
};

}  // namespace

// Travel is the width less the thumb, 218 - 14 = 204 pixels, so value 50 puts the thumb at 50 *
// 204 / 100 = 102. Values outside 0..100 are clamped first, so 250 lands at 204 and -5 at 0.
TEST_F(PositionSlider, ThumbFollowsTheValueAndStaysInRange) {
    struct Case {
        int set, value, thumbX;
    } cases[] = {{0, 0, 0}, {50, 50, 102}, {100, 100, 204}, {250, 100, 204}, {-5, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        slider.setValue(c.set);
        EXPECT_EQ(slider.value(), c.value);
        EXPECT_EQ(slider.thumbRect(), QRect(c.thumbX, 0, 14, 7));
        EXPECT_TRUE(showsCell(shot(slider), {c.thumbX, 0}, art, face::kPositionThumb.normal));
    }
}

// Pressing puts the thumb under the pointer and holds it; the release reports where it was let
// go (the player seeks there).
TEST_F(PositionSlider, PressDragAndReleaseAtTheMiddle) {
    QSignalSpy pressed(&slider, &QAbstractSlider::sliderPressed);
    QSignalSpy released(&slider, &QAbstractSlider::sliderReleased);
    // This is captured inside the sliderReleased handler. It therefore records the value at the
    // moment of release, not after the later clicks in this test.
    int valueAtRelease = -1;
    QObject::connect(&slider, &QAbstractSlider::sliderReleased,
                     [&] { valueAtRelease = slider.value(); });

    // Pressing centres the thumb on the pointer, so the thumb's left edge goes to 30 - 7 = 23.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(30, 3));
    EXPECT_TRUE(slider.isSliderDown());
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(slider.value(), 11);  // (30 - 7) of 204
    EXPECT_TRUE(
        showsCell(shot(slider), slider.thumbRect().topLeft(), art, face::kPositionThumb.pressed));
    QTest::mouseMove(&slider, QPoint(109, 3));
    // 109 - 7 = 102 of 204 pixels is exactly halfway, hence a value of 50 at release.
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(109, 3));
    EXPECT_FALSE(slider.isSliderDown());
    EXPECT_EQ(released.count(), 1);
    EXPECT_EQ(valueAtRelease, 50);
    // Beyond the ends the value stops at the range's ends.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(217, 3));
    // At x = 217 the centred thumb would start at 210, past the last position 204, so the value
    // clamps to 100. At x = 0 it would start at -7 and clamps to 0.
    EXPECT_EQ(slider.value(), 100);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(0, 3));
    EXPECT_EQ(slider.value(), 0);
}

// Only a real change emits valueChanged. The spy is attached after the first set, so that set is
// not counted.
TEST_F(PositionSlider, SettingTheSameValueEmitsNothing) {
    slider.setValue(40);
    QSignalSpy changed(&slider, &QAbstractSlider::valueChanged);
    slider.setValue(40);
    EXPECT_EQ(changed.count(), 0);
    slider.setValue(41);
    EXPECT_EQ(changed.count(), 1);
}

// The equalizer's band slider: 10 x 55, -15..15, maximum at the top.
TEST(BitmapSliderTest, VerticalSliderHasItsMaximumAtTheTop) {
    FaceBitmap art("volbal");
    BitmapSlider slider(Qt::Vertical, art, face::kVolumeThumb);
    slider.resize(10, 55);
    slider.setRange(-15, 15);
    slider.setValue(0);
    EXPECT_EQ(slider.thumbRect().topLeft(), QPoint(0, 24));  // 47 pixels of travel, 0 halfway
    slider.setValue(15);
    EXPECT_EQ(slider.thumbRect().topLeft(), QPoint(0, 0));
    EXPECT_TRUE(showsCell(shot(slider), {0, 0}, art, face::kVolumeThumb.normal));

    // Clicks also centre the thumb on the pointer. At y = 51 its top lands at 47, the bottom end,
    // hence -15; at y = 4 it lands at 0, the top, hence 15.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(5, 51));
    EXPECT_EQ(slider.value(), -15);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(5, 4));
    EXPECT_EQ(slider.value(), 15);
    // At y = 26 the top lands at 22, and 15 - 22 * 30 / 47 is about 0.96, which comes out as 1.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(5, 26));
    EXPECT_EQ(slider.value(), 1);
}
