/*
 * Checks the face bitmaps behind the player widgets. Each named bitmap must load at its expected
 * size, and every cell the controls use must lie inside it without being entirely see-through
 * magenta. Window masks must cut out the magenta corners, and a display scale of two must draw
 * from the separate large bitmap. The helpers turn the button and toggle cell tables into lists of
 * rectangles so that one loop can check every bitmap.
 */
#include "player/face_bitmap_widget.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// True only when every pixel of the cell is magenta, ignoring alpha; such a cell would draw
// nothing.
bool allMagenta(const QImage& image, QRect cell) {
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if ((image.pixel(x, y) & 0xffffff) != 0xff00ff) return false;
    return true;
}

struct ArtCase {
    const char* name;
    QSize size;
    std::vector<QRect> cells;
};

// A push button has two cells and a toggle has four. These functions list them so the size and
// content checks can walk them.
std::vector<QRect> cellsOf(const ButtonCells& c) {
    return {c.normal, c.pressed};
}
std::vector<QRect> cellsOf(const ToggleCells& c) {
    return {c.off, c.offPressed, c.on, c.onPressed};
}
// Takes the first list by value and returns it with the second appended, so calls can nest.
std::vector<QRect> join(std::vector<QRect> a, const std::vector<QRect>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// Every bitmap the windows use is there at its size, and every cell the controls draw lies
// inside it and shows something: the artwork and the cell table stay in step.
TEST(FaceBitmapTest, EveryBitmapHasItsSizeAndCells) {
    using namespace face;
    const ArtCase cases[] = {
        {"mainpl", {275, 105}, {{0, 0, 275, 105}}},
        {"eqmain", {275, 105}, {{0, 0, 275, 105}}},
        {"pbuttons",
         {84, 24},
         join(join(join(cellsOf(kPrev), cellsOf(kPlay)), join(cellsOf(kPause), cellsOf(kStop))),
              join(cellsOf(kNext), cellsOf(kOpen)))},
        {"shrpt", {48, 48}, join(cellsOf(kRepeat), cellsOf(kShuffle))},
        {"eqplbtn", {40, 60}, join(cellsOf(kEqButton), cellsOf(kPlButton))},
        {"closemin", {18, 18}, join(cellsOf(kClose), cellsOf(kMinimise))},
        {"eqon", {20, 48}, cellsOf(kEqOn)},
        {"preset", {32, 30}, cellsOf(kPreset)},
        {"poscur", {28, 7}, cellsOf(kPositionThumb)},
        {"volbal", {20, 8}, cellsOf(kVolumeThumb)},
        {"slider", {3, 54}, {kSliderTrack}},
        {"playpaus", {27, 9}, {{0, 0, 9, 9}, {9, 0, 9, 9}, {18, 0, 9, 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaceBitmap art(c.name);
        ASSERT_FALSE(art.isNull());
        EXPECT_EQ(art.size(), c.size);
        for (const QRect& cell : c.cells) {
            EXPECT_TRUE(art.image().rect().contains(cell)) << cell.x() << "," << cell.y();
            EXPECT_FALSE(allMagenta(art.image(), cell)) << cell.x() << "," << cell.y();
        }
    }
    for (const GlyphFont& font : {stateFont(), timeFont(), textFont()}) {
        SCOPED_TRACE(font.bitmap.toStdString());
        FaceBitmap art(font.bitmap);
        // The row count is rounded up, so a partly filled last row of glyphs still takes a full
        // row of cells. For example, 31 glyphs in 10 columns need 4 rows.
        int rows = (font.glyphs.size() + font.columns - 1) / font.columns;
        EXPECT_EQ(art.size(), QSize(font.columns * font.cell.width(), rows * font.cell.height()));
    }
    // An unknown name gives a null bitmap.
    EXPECT_TRUE(FaceBitmap("no-such-bitmap").isNull());
}

TEST(FaceBitmapTest, MaskLeavesOutTheMagentaCorners) {
    for (const char* name : {"mainpl", "eqmain"}) {
        SCOPED_TRACE(name);
        FaceBitmap face(name);
        QRegion mask = face.mask();
        // Both faces have magenta corners, which lie outside the mask. The middle and a point on
        // the left edge halfway down lie inside it, and the bounding box still spans the full 275
        // by 105.
        EXPECT_FALSE(mask.contains(QPoint(0, 0)));
        EXPECT_FALSE(mask.contains(QPoint(274, 104)));
        EXPECT_TRUE(mask.contains(QPoint(137, 50)));
        EXPECT_TRUE(mask.contains(QPoint(0, 52)));  // the edge itself is part of the window
        EXPECT_EQ(mask.boundingRect(), QRect(0, 0, 275, 105));
    }
}

// On a display scale of 2 the face comes from the twice-as-large drawing, not from the small
// one blown up: its fine lines fall on pixels a doubled bitmap could not have.
TEST(FaceBitmapTest, DrawsFromTheLargeBitmapAtScaleTwo) {
    FaceBitmap face("mainpl");
    QImage large(":/player/mainpl@2x.bmp");
    ASSERT_EQ(large.size(), QSize(550, 210));

    // With a device pixel ratio of 2, the painter works in 275 by 105 logical pixels on 550 by 210
    // physical ones.
    QImage screen(550, 210, QImage::Format_RGB32);
    screen.setDevicePixelRatio(2);
    screen.fill(Qt::black);
    {
        QPainter painter(&screen);
        // Source and target are given in the small bitmap's logical pixels.
        face.draw(painter, QRect(0, 0, 275, 105), QRect(0, 0, 275, 105));
    }
    int differing = 0, notDoubled = 0;
    for (int y = 0; y < 210; ++y) {
        for (int x = 0; x < 550; ++x) {
            QRgb want = large.pixel(x, y);
            // Magenta pixels of the large bitmap are see-through, so they are not compared.
            if ((want & 0xffffff) == 0xff00ff) continue;
            // differing counts pixels the draw did not take from the large bitmap. notDoubled
            // counts pixels where the large bitmap differs from the small one doubled pixel by
            // pixel.
            differing += (screen.pixel(x, y) & 0xffffff) != (want & 0xffffff);
            notDoubled += (want & 0xffffff) != (face.image().pixel(x / 2, y / 2) & 0xffffff);
        }
    }
    EXPECT_EQ(differing, 0);
    // Over 1000 such pixels show that the large bitmap has detail of its own. A zero differing
    // count therefore could not come from doubling the small bitmap.
    EXPECT_GT(notDoubled, 1000);
}
