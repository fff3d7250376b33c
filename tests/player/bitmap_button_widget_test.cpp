/*
 * Checks the bitmap push button and the two-state button by taking screenshots and comparing
 * regions with cells of their face bitmap. Each test builds a widget from a named bitmap and a
 * cell-table entry. It then drives the widget with simulated mouse presses and releases and counts
 * the signals it emits. The pressed cell must show only while the button is held, and clicked
 * fires on release, not on press.
 */
#include "player/bitmap_button_widget.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "face_pixels.h"

using facetest::shot;
using facetest::showsCell;

TEST(BitmapButtonTest, ShowsThePressedCellWhileHeldAndClicksOnRelease) {
    FaceBitmap art("pbuttons");
    // The widget takes its size from its cell, here 13 by 12, without any resize call.
    BitmapButton button(art, face::kPlay);
    EXPECT_EQ(button.size(), QSize(13, 12));
    QSignalSpy clicked(&button, &QAbstractButton::clicked);

    EXPECT_TRUE(showsCell(shot(button), {0, 0}, art, face::kPlay.normal));
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_TRUE(showsCell(shot(button), {0, 0}, art, face::kPlay.pressed));
    EXPECT_FALSE(showsCell(shot(button), {0, 0}, art, face::kPlay.normal));
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(showsCell(shot(button), {0, 0}, art, face::kPlay.normal));
}

// Both buttons are cut from one shared bitmap, and each must show its own cell. The last check
// fails if both draw the same row.
TEST(BitmapButtonTest, CloseAndMinimiseUseTheirRowsOfOneBitmap) {
    FaceBitmap art("closemin");
    BitmapButton close(art, face::kClose), minimise(art, face::kMinimise);
    EXPECT_TRUE(showsCell(shot(close), {0, 0}, art, face::kClose.normal));
    EXPECT_TRUE(showsCell(shot(minimise), {0, 0}, art, face::kMinimise.normal));
    EXPECT_FALSE(showsCell(shot(minimise), {0, 0}, art, face::kClose.normal));
}

TEST(TwoStateButtonTest, AClickFlipsItAndSetCheckedDoesNotClick) {
    FaceBitmap art("shrpt");
    TwoStateButton repeat(art, face::kRepeat);
    EXPECT_EQ(repeat.size(), QSize(21, 12));
    EXPECT_FALSE(repeat.isChecked());
    QSignalSpy clicked(&repeat, &QAbstractButton::clicked);
    QSignalSpy toggled(&repeat, &QAbstractButton::toggled);

    EXPECT_TRUE(showsCell(shot(repeat), {0, 0}, art, face::kRepeat.off));
    QTest::mousePress(&repeat, Qt::LeftButton);
    // While the button is held, it shows its pressed cell for the unchecked state. The checked
    // state itself changes only on release.
    EXPECT_TRUE(showsCell(shot(repeat), {0, 0}, art, face::kRepeat.offPressed));
    QTest::mouseRelease(&repeat, Qt::LeftButton);
    EXPECT_TRUE(repeat.isChecked());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_TRUE(clicked.at(0).at(0).toBool());  // clicked reports the new state
    EXPECT_TRUE(showsCell(shot(repeat), {0, 0}, art, face::kRepeat.on));
    QTest::mousePress(&repeat, Qt::LeftButton);
    EXPECT_TRUE(showsCell(shot(repeat), {0, 0}, art, face::kRepeat.onPressed));
    QTest::mouseRelease(&repeat, Qt::LeftButton);
    EXPECT_FALSE(repeat.isChecked());

    repeat.setChecked(true);  // the shuffle button turning repeat on
    // setChecked changes the state without a click. clicked stays at the two mouse clicks, while
    // toggled counts those two plus this one, three in all.
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_EQ(toggled.count(), 3);
    EXPECT_TRUE(showsCell(shot(repeat), {0, 0}, art, face::kRepeat.on));
}
