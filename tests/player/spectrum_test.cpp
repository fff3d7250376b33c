#include "player/spectrum.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint32_t kBlack = 0xff000000;

struct SpectrumTest : ::testing::Test {
    Spectrum spectrum;
    Spectrum::Magnitudes silence{};

    // A tick with one magnitude at one bin.
    bool tick(int bin, float magnitude) {
        Spectrum::Magnitudes m{};
        m[bin] = magnitude;
        return spectrum.updateSpectrum(&m);
    }
    bool quietTick() { return spectrum.updateSpectrum(&silence); }

    // Height of band `band`'s bar in the picture: gradient-coloured pixels in all three columns.
    int barHeight(int band) const {
        int x = 4 * band + 2, height = 0;
        for (int row = Spectrum::kBarRows - 1; row >= 0; --row) {
            for (int dx = 0; dx < 3; ++dx)
                if (spectrum.pixel(x + dx, row) != spectrum.gradient(row)) return height;
            ++height;
        }
        return height;
    }
    // Row of band `band`'s peak mark in the picture, -1 when none shows.
    int markRow(int band) const {
        int x = 4 * band + 2;
        for (int row = 0; row < Spectrum::kBarRows; ++row)
            if (spectrum.pixel(x, row) == Spectrum::kPeakColour &&
                spectrum.pixel(x + 2, row) == Spectrum::kPeakColour)
                return row;
        return -1;
    }
};

}  // namespace

TEST_F(SpectrumTest, SurfacesBackgroundAndGradient) {
    const auto& p = spectrum;
    EXPECT_EQ(p.gradient(0), 0xffff2000u);
    for (int row = 7; row <= 12; ++row) EXPECT_EQ(p.gradient(row), 0xffffff00u) << row;
    EXPECT_EQ(p.gradient(13), 0xfff5ff00u);
    EXPECT_EQ(p.gradient(23), 0xff91ff00u);  // (145, 255, 0)
    // Black with dotted blue lines down the left edge and along the bottom.
    EXPECT_EQ(p.pixel(0, 24), 0xff0000ffu);
    EXPECT_EQ(p.pixel(0, 23), kBlack);
    EXPECT_EQ(p.pixel(0, 22), 0xff0000ffu);
    EXPECT_EQ(p.pixel(2, 24), 0xff0000ffu);
    EXPECT_EQ(p.pixel(101, 24), kBlack);
    EXPECT_EQ(p.pixel(50, 10), kBlack);
    for (int band = 0; band < Spectrum::kBands; ++band) EXPECT_EQ(barHeight(band), 0);
}

// Which bins belong to which band, and how much each band is lifted.
TEST_F(SpectrumTest, BandsTakeTheLargestMagnitudeOfTheirBins) {
    struct Case {
        int bin;
        float magnitude;
        int band;
        int level;
    } cases[] = {
        {1, 0.3f, 0, 24},     {0, 1.0f, -1, 0},  // bin 0 (the DC) belongs to no band
        {2, 0.1f, 1, 9},                         // 1.15 x 0.1 x 80 = 9.2
        {4, 0.1f, 3, 12},     {6, 0.1f, 3, 12},   {7, 0.1f, 4, 13},  // 11.6, 12.8
        {180, 0.05f, 24, 18},                                        // 4.6 x 0.05 x 80 = 18.4
        {181, 1.0f, -1, 0},   {255, 1.0f, -1, 0},                    // beyond the last band
        {1, 0.0125f, 0, 1},                                          // exactly 1
        {1, 0.03125f, 0, 2},                                         // 2.5 rounds to even
        {1, 0.09375f, 0, 8},                                         // 7.5 rounds to even
        {1, 0.15625f, 0, 12},                                        // 12.5 rounds to even
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "bin " << c.bin << " magnitude " << c.magnitude);
        spectrum.buildSpectrumSurfaces();
        spectrum.updateSpectrum(nullptr);  // levels back to 0
        ASSERT_TRUE(tick(c.bin, c.magnitude));
        for (int band = 0; band < Spectrum::kBands; ++band)
            EXPECT_EQ(spectrum.bandLevels()[band], band == c.band ? c.level : 0) << band;
        if (c.band >= 0) {
            EXPECT_EQ(barHeight(c.band), std::min(c.level, 24));
        }
    }
}

// 0.5 in bin 1 is level 40, drawn as a full bar; in silence it falls by 2 a tick, so the bar
// stays full for 8 more ticks, then shrinks by 2 a tick. Its mark rides on top and then falls.
TEST_F(SpectrumTest, LoudBarFallsTwoPerTick) {
    ASSERT_TRUE(tick(1, 0.5f));
    EXPECT_EQ(spectrum.bandLevels()[0], 40);
    EXPECT_EQ(barHeight(0), 24);
    EXPECT_EQ(markRow(0), -1);  // raised with the bar: not drawn
    std::vector<int> levels, heights;
    for (int i = 0; i < 12; ++i) {
        quietTick();
        levels.push_back(spectrum.bandLevels()[0]);
        heights.push_back(barHeight(0));
    }
    EXPECT_EQ(levels, (std::vector<int>{38, 36, 34, 32, 30, 28, 26, 24, 22, 20, 18, 16}));
    EXPECT_EQ(heights, (std::vector<int>{24, 24, 24, 24, 24, 24, 24, 24, 22, 20, 18, 16}));
    EXPECT_EQ(markRow(0), 0);  // held at the top
}

TEST_F(SpectrumTest, NewValueBelowTheLevelNeverFallsFasterThanTwo) {
    tick(1, 0.25f);    // 20
    tick(1, 0.0125f);  // 1: the bar only drops to 18
    EXPECT_EQ(spectrum.bandLevels()[0], 18);
    tick(1, 0.2125f);  // 17: 16, then raised to 17
    EXPECT_EQ(spectrum.bandLevels()[0], 17);
    tick(1, 0.3f);  // up at once
    EXPECT_EQ(spectrum.bandLevels()[0], 24);
}

// A mark at 10 stays at row 14 while it is held and during the tick it starts to fall by 0,
// then falls by 0.3, 0.6, 0.9 ... a tick until it is gone.
TEST_F(SpectrumTest, PeakMarkHoldsThenFallsFaster) {
    std::array<std::uint16_t, Spectrum::kBands> levels{};
    levels[3] = 10;
    spectrum.drawSpectrum(levels);
    EXPECT_FLOAT_EQ(spectrum.peakMark(3), 10.01f);
    levels[3] = 0;
    std::vector<int> rows;
    std::vector<float> marks;
    for (int i = 0; i < 16; ++i) {
        spectrum.drawSpectrum(levels);
        rows.push_back(markRow(3));
        marks.push_back(spectrum.peakMark(3));
    }
    EXPECT_EQ(rows,
              (std::vector<int>{14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 15, 15, 16, 17, 19, 21}));
    const float expected[] = {10.01f, 10.01f, 10.01f, 10.01f, 10.01f, 10.01f, 10.01f, 10.01f,
                              10.01f, 9.71f,  9.11f,  8.21f,  7.01f,  5.51f,  3.71f,  1.61f};
    for (std::size_t i = 0; i < marks.size(); ++i) EXPECT_NEAR(marks[i], expected[i], 1e-4) << i;
    spectrum.drawSpectrum(levels);  // 1.61 - 3.9: below 0, so 0
    EXPECT_EQ(markRow(3), 23);
    EXPECT_EQ(spectrum.peakMark(3), 0);
    spectrum.drawSpectrum(levels);
    EXPECT_EQ(markRow(3), -1);
    // Only band 3's column shows anything.
    for (int x = 1; x < Spectrum::kWidth; ++x)
        for (int y = 0; y < Spectrum::kBarRows; ++y) EXPECT_EQ(spectrum.pixel(x, y), kBlack);
}

TEST_F(SpectrumTest, SilenceShowsEmptyBarsAndMarksStayThenVanish) {
    for (int i = 0; i < 5; ++i) quietTick();
    for (int band = 0; band < Spectrum::kBands; ++band) EXPECT_EQ(barHeight(band), 0);
    EXPECT_EQ(markRow(0), -1);

    tick(1, 0.0625f);  // level 5: mark raised to 5.01
    int ticksShown = 0;
    for (int i = 0; i < 40; ++i) {
        quietTick();
        ticksShown += markRow(0) >= 0;
    }
    EXPECT_EQ(barHeight(0), 0);
    EXPECT_EQ(markRow(0), -1);
    EXPECT_GT(ticksShown, 9);
    EXPECT_LT(ticksShown, 20);
}

// The engine refusing: nothing is drawn, so the last picture stays; the levels are 0, so the next
// accepted tick starts the bars from nothing.
TEST_F(SpectrumTest, RefusedSpectrumKeepsTheLastPicture) {
    tick(1, 0.5f);
    tick(7, 0.1f);
    Spectrum::Picture before = spectrum.picture();
    EXPECT_FALSE(spectrum.updateSpectrum(nullptr));
    EXPECT_EQ(spectrum.picture(), before);
    for (auto level : spectrum.bandLevels()) EXPECT_EQ(level, 0);
    tick(2, 0.1f);  // band 1 at 9; band 0 had 38 before the refusal, now nothing
    EXPECT_EQ(spectrum.bandLevels()[0], 0);
    EXPECT_EQ(barHeight(0), 0);
    EXPECT_EQ(barHeight(1), 9);
}

TEST_F(SpectrumTest, BuildingTheSurfacesBlanksTheDisplayAndClearsTheMarks) {
    tick(1, 0.5f);
    quietTick();
    EXPECT_GT(spectrum.peakMark(0), 24.0f);
    spectrum.buildSpectrumSurfaces();
    EXPECT_EQ(spectrum.peakMark(0), 0);
    EXPECT_EQ(barHeight(0), 0);
    EXPECT_EQ(spectrum.bandLevels()[0], 38);  // the levels are the player's, kept
}
