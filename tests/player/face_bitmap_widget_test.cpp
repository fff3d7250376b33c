#include "player/face_bitmap_widget.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPainter>

#include "player/bitmap_button_widget.h"
#include "player/bitmap_slider_widget.h"
#include "player/bitmap_text_widget.h"
#include "player/spectrum_widget.h"

namespace {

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

std::vector<QRect> cellsOf(const ButtonCells& c) {
    return {c.normal, c.pressed};
}
std::vector<QRect> cellsOf(const ToggleCells& c) {
    return {c.off, c.offPressed, c.on, c.onPressed};
}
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
        int rows = (font.glyphs.size() + font.columns - 1) / font.columns;
        EXPECT_EQ(art.size(), QSize(font.columns * font.cell.width(), rows * font.cell.height()));
    }
    EXPECT_TRUE(FaceBitmap("no-such-bitmap").isNull());
}

TEST(FaceBitmapTest, MaskLeavesOutTheMagentaCorners) {
    for (const char* name : {"mainpl", "eqmain"}) {
        SCOPED_TRACE(name);
        FaceBitmap face(name);
        QRegion mask = face.mask();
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

    QImage screen(550, 210, QImage::Format_RGB32);
    screen.setDevicePixelRatio(2);
    screen.fill(Qt::black);
    {
        QPainter painter(&screen);
        face.draw(painter, QRect(0, 0, 275, 105), QRect(0, 0, 275, 105));
    }
    int differing = 0, notDoubled = 0;
    for (int y = 0; y < 210; ++y) {
        for (int x = 0; x < 550; ++x) {
            QRgb want = large.pixel(x, y);
            if ((want & 0xffffff) == 0xff00ff) continue;
            differing += (screen.pixel(x, y) & 0xffffff) != (want & 0xffffff);
            notDoubled += (want & 0xffffff) != (face.image().pixel(x / 2, y / 2) & 0xffffff);
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(notDoubled, 1000);
}

namespace {

// A face with the controls at their places, as the player and equalizer windows put them.
class FacePreview : public QWidget {
public:
    explicit FacePreview(const QString& name) : face_(name) { setFixedSize(face_.size()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        face_.draw(painter, rect(), QRect(QPoint(), face_.size()));
    }

private:
    FaceBitmap face_;
};

}  // namespace

// docs/screenshots/player_artwork.png: written when QUILLATONE_SCREENSHOT_DIR is set.
TEST(FaceBitmapTest, PreviewSheet) {
    QByteArray dir = qgetenv("QUILLATONE_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "QUILLATONE_SCREENSHOT_DIR not set";

    FacePreview player("mainpl");
    FaceBitmap pbuttons("pbuttons"), shrpt("shrpt"), eqpl("eqplbtn"), closemin("closemin"),
        poscur("poscur"), volbal("volbal");
    const std::pair<ButtonCells, QPoint> buttons[] = {
        {face::kPrev, {23, 79}}, {face::kPlay, {48, 79}},  {face::kPause, {71, 79}},
        {face::kStop, {95, 79}}, {face::kNext, {120, 80}}, {face::kOpen, {144, 79}}};
    for (const auto& [cells, at] : buttons) (new BitmapButton(pbuttons, cells, &player))->move(at);
    (new BitmapButton(closemin, face::kMinimise, &player))->move(238, 5);
    (new BitmapButton(closemin, face::kClose, &player))->move(247, 5);
    (new TwoStateButton(shrpt, face::kRepeat, &player))->move(168, 79);
    auto* shuffle = new TwoStateButton(shrpt, face::kShuffle, &player);
    shuffle->move(192, 79);
    shuffle->setChecked(true);
    auto* eq = new TwoStateButton(eqpl, face::kEqButton, &player);
    eq->move(219, 78);
    eq->setChecked(true);
    (new TwoStateButton(eqpl, face::kPlButton, &player))->move(238, 78);
    auto* position = new BitmapSlider(Qt::Horizontal, poscur, face::kPositionThumb, &player);
    position->setGeometry(32, 66, 218, 7);
    position->setRange(0, 100);
    position->setValue(37);
    auto* volume = new BitmapSlider(Qt::Horizontal, volbal, face::kVolumeThumb, &player);
    volume->setGeometry(127, 50, 70, 8);
    volume->setRange(0, 100);
    volume->setValue(70);
    auto* balance = new BitmapSlider(Qt::Horizontal, volbal, face::kVolumeThumb, &player);
    balance->setGeometry(210, 50, 48, 8);
    balance->setRange(-100, 100);
    balance->setValue(0);
    auto* state = new BitmapText(face::stateFont(), &player);
    state->setGeometry(24, 23, 9, 9);
    state->setText("P");
    auto* time = new BitmapText(face::timeFont(), &player);
    time->setGeometry(39, 20, 49, 15);
    time->setText("02:47");
    auto* bps = new BitmapText(face::textFont(), &player);
    bps->setGeometry(126, 36, 41, 9);
    bps->setText("128 kbs");
    auto* title = new QLabel(QString::fromUtf8("夜航船 - Night Ferry"), &player);
    title->setGeometry(130, 20, 134, 13);
    title->setStyleSheet("color: #c4f1e3; background: transparent");
    auto* gauge = new SpectrumWidget(&player);
    gauge->move(18, 37);
    gauge->buildSpectrumSurfaces();
    Spectrum::Magnitudes loud{};
    const float shape[] = {0.22f, 0.3f,   0.27f,  0.2f,   0.16f,  0.12f,  0.1f,  0.09f,  0.07f,
                           0.06f, 0.055f, 0.05f,  0.04f,  0.035f, 0.03f,  0.03f, 0.026f, 0.022f,
                           0.02f, 0.016f, 0.015f, 0.012f, 0.01f,  0.008f, 0.006f};
    int bin = 1;
    for (int band = 0; band < Spectrum::kBands; ++band)
        for (; bin <= Spectrum::kBandTops[band]; ++bin) loud[bin] = shape[band];
    gauge->updateSpectrum(&loud);
    Spectrum::Magnitudes quieter = loud;
    for (float& m : quieter) m *= 0.55f;
    for (int i = 0; i < 3; ++i) gauge->updateSpectrum(&quieter);

    FacePreview equalizer("eqmain");
    auto* gain = new BitmapSlider(Qt::Vertical, volbal, face::kVolumeThumb, &equalizer);
    gain->setGeometry(97, 26, 10, 55);
    gain->setRange(0, 100);
    gain->setValue(50);
    const int bands[] = {6, 3, -2, 1, 5};
    for (int i = 0; i < 5; ++i) {
        auto* slider = new BitmapSlider(Qt::Vertical, volbal, face::kVolumeThumb, &equalizer);
        slider->setGeometry(121 + 24 * i, 26, 10, 55);
        slider->setRange(-15, 15);
        slider->setValue(bands[i]);
    }
    (new TwoStateButton(FaceBitmap("eqon"), face::kEqOn, &equalizer))->move(20, 64);
    (new BitmapButton(FaceBitmap("preset"), face::kPreset, &equalizer))->move(48, 62);
    (new BitmapButton(closemin, face::kClose, &equalizer))->move(247, 5);

    // The two faces at display scale 2, one below the other, on a dark desk, and under them the
    // control bitmaps at scale 2, magenta and all.
    QImage sheet(600, 700, QImage::Format_RGB32);
    sheet.fill(QColor("#1e1e24"));
    QPainter painter(&sheet);
    for (auto [widget, y] : {std::pair<QWidget*, int>{&player, 14}, {&equalizer, 238}}) {
        QImage shot(550, 210, QImage::Format_RGB32);
        shot.setDevicePixelRatio(2);
        shot.fill(QColor("#1e1e24"));
        widget->render(&shot, {}, {}, QWidget::DrawChildren);
        shot.setDevicePixelRatio(1);
        painter.drawImage(QPoint(25, y), shot);
    }
    const std::vector<std::vector<const char*>> rows = {
        {"pbuttons", "shrpt", "eqplbtn", "eqon", "preset", "closemin", "slider"},
        {"poscur", "volbal", "playpaus", "nums_ex"},
        {"text"}};
    int y = 466;
    for (const auto& row : rows) {
        int x = 25, height = 0;
        for (const char* name : row) {
            QImage art(QString(":/player/%1@2x.bmp").arg(name));
            art.setDevicePixelRatio(1);  // drawn pixel for pixel
            painter.drawImage(QPoint(x, y), art);
            x += art.width() + 12;
            height = std::max(height, art.height());
        }
        y += height + 10;
    }
    painter.end();
    QDir().mkpath(QString::fromLocal8Bit(dir));
    QString path = QString::fromLocal8Bit(dir) + "/player_artwork.png";
    ASSERT_TRUE(sheet.save(path)) << path.toStdString();
}
