/*
 * Checks that the bitmap text widget draws each character from its font-bitmap cell. It also
 * checks that characters missing from the font are still drawn, and that text wider than the
 * widget scrolls. Expected glyph cells come from glyphCell and are compared with the screenshot
 * one after another, advancing by each cell's width.
 */
#include "player/bitmap_text_widget.h"

#include <gtest/gtest.h>

#include <QTest>

#include "face_pixels.h"

using facetest::shot;
using facetest::showsCell;

TEST(BitmapTextTest, DrawsEachGlyphFromItsCell) {
    struct Case {
        GlyphFont font;
        QSize size;
        QString text;
    } cases[] = {
        {face::timeFont(), {49, 15}, "62:05"},
        {face::stateFont(), {9, 9}, "U"},
        {face::textFont(), {41, 9}, "128 kbs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        BitmapText text(c.font);
        text.resize(c.size);
        text.setText(c.text);
        QImage picture = shot(text);
        FaceBitmap art(c.font.bitmap);
        // Glyphs are laid side by side from the left edge with no gap, so each starts where the
        // previous cell's width ends.
        int x = 0;
        for (QChar glyph : c.text) {
            QRect cell = text.glyphCell(glyph);
            ASSERT_FALSE(cell.isEmpty()) << int(glyph.unicode());
            EXPECT_TRUE(showsCell(picture, {x, 0}, art, cell)) << x;
            x += cell.width();
        }
    }
}

TEST(BitmapTextTest, GlyphCellsFollowTheFontsOrder) {
    BitmapText time(face::timeFont()), state(face::stateFont()), text(face::textFont());
    // Cells run left to right in the font's glyph order, wrapping into rows. ':' at x = 90 is ten
    // 9-pixel time glyphs after '0', and a character outside the font gives an empty rectangle.
    EXPECT_EQ(time.glyphCell('0'), QRect(0, 0, 9, 15));
    EXPECT_EQ(time.glyphCell(':'), QRect(90, 0, 9, 15));
    EXPECT_EQ(state.glyphCell('S'), QRect(18, 0, 9, 9));
    EXPECT_EQ(text.glyphCell(' '), QRect(0, 0, 5, 9));
    EXPECT_EQ(text.glyphCell('A'), QRect(5, 9, 5, 9));
    EXPECT_EQ(text.glyphCell('~'), QRect(150, 18, 5, 9));
    EXPECT_TRUE(time.glyphCell('x').isEmpty());
}

// "Bit:未知" — the Chinese word is not in the font but still shows, in the font's colour.
TEST(BitmapTextTest, CharactersOutsideTheFontAreStillDrawn) {
    BitmapText text(face::textFont());
    text.resize(60, 9);
    text.setText(QString::fromUtf8("Bit:未知"));
    QImage picture = shot(text);
    QColor ink = QColor(0xc4, 0xf1, 0xe3);
    // x starts at 20 because "Bit:" takes four 5-pixel glyphs. A pixel counts as inked when its
    // summed red and green difference from the ink colour is under 60, so only the fallback-drawn
    // characters are counted.
    int inked = 0;
    for (int y = 0; y < 9; ++y)
        for (int x = 20; x < 60; ++x) {
            QColor p = picture.pixelColor(x, y);
            inked += std::abs(p.red() - ink.red()) + std::abs(p.green() - ink.green()) < 60;
        }
    EXPECT_GT(inked, 6);
    // The text widget lets mouse events pass through to whatever lies beneath it.
    EXPECT_TRUE(text.testAttribute(Qt::WA_TransparentForMouseEvents));
}

// "Bit:16 Freq:44100 Ch:2" does not fit the player's 41 pixels: scrolling runs it leftwards and
// round again; a text that fits stays put.
TEST(BitmapTextTest, LongTextRunsWhenScrolling) {
    BitmapText text(face::textFont());
    text.resize(41, 9);
    text.setText("Bit:16 Freq:44100 Ch:2");
    // 22 characters of 5 pixels make 110 pixels, well over the 41-pixel width, so scrolling has
    // work to do.
    EXPECT_EQ(text.textWidth(), 22 * 5);
    text.setScrolling(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return text.scrollOffset() >= 3; }, 5000));
    int offset = text.scrollOffset();
    FaceBitmap art("text");
    // 'F' is the eighth character, so unscrolled it starts at 7 * 5 = 35. Scrolling moves it left
    // by the offset.
    EXPECT_TRUE(showsCell(shot(text), {35 - offset, 0}, art, text.glyphCell('F')));
    text.setText("Bit:8");
    // Setting a new text puts the offset back to 0.
    EXPECT_EQ(text.scrollOffset(), 0);
    EXPECT_FALSE(text.isScrolling());  // a text that fits needs no timer
    QTest::qWait(350);
    EXPECT_EQ(text.scrollOffset(), 0);
    // 'i' is the second glyph, at x = 5. This shows the short text stayed unscrolled after the
    // wait.
    EXPECT_TRUE(showsCell(shot(text), {5, 0}, art, text.glyphCell('i')));
}
