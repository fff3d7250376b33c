/*
 * Checks the equalizer window: how it reads and writes the player section of the settings file,
 * and how its sliders, on button and preset actions reach the playback's band effects. The shared
 * player-window fixture supplies the playback, the host, a temporary directory and helpers that
 * find controls by object name. File dialogs are answered by a replaceable callback, so saving and
 * loading presets run without a user.
 */
#include "player/equalizer_window.h"

#include <QAction>
#include <fstream>

#include "player_windows_fixture.h"

namespace {

using namespace playertest;
using EqualizerWindowTest = PlayerWindowTest;

// The "player" settings: read when the window is made, written each time it is hidden.
TEST_F(EqualizerWindowTest, EqualizerSettingsReadAndWritten) {
    {
        std::ofstream ini(dir / "p.ini");
        // eq2 and eq5 feed Slide2 and Slide5, and -40 is out of range.
        ini << "[player]\neq=1\ngain=30\neq2=6\neq5=-40\n";
    }
    ConverterSettings stored;
    // Settings are read during construction, so the controls already show them and the gain is
    // already the engine's global volume.
    Tfrmeq window(playback, {stored, dir / "p.ini", dir.path().string() + "/"}, host);
    EXPECT_TRUE(control<QAbstractButton>(&window, "EqOnCheck")->isChecked());
    EXPECT_EQ(control<QAbstractSlider>(&window, "GainSlider")->value(), 30);
    EXPECT_EQ(control<QAbstractSlider>(&window, "Slide2")->value(), 6);
    EXPECT_EQ(control<QAbstractSlider>(&window, "Slide5")->value(), -15);  // limited
    EXPECT_EQ(engine::engineGetGlobalVolume(), 30u);
    // A stored "on" equalizes from the first play.
    addTone("a.wav", 1);
    ASSERT_TRUE(playback.openForPlay((dir / "a.wav").string(), "a"));
    for (std::size_t band = 0; band < Playback::kEqBands; ++band) {
        engine::EqParameters p;
        ASSERT_TRUE(engine::fxGetParameters(playback.eqSlots()[band], p)) << band;
        // Slide2 drives band 2 and Slide5 drives bands 7 to 9, so the others stay at 0.
        EXPECT_EQ(p.gain, band == 2 ? 6.0f : band >= 7 ? -15.0f : 0.0f) << band;
    }

    control<QAbstractSlider>(&window, "Slide1")->setValue(-5);
    control<QAbstractSlider>(&window, "GainSlider")->setValue(75);
    window.show();
    // Hiding the window is what writes the settings.
    window.hide();
    auto bytes = testsupport::readBytes(dir / "p.ini");
    // Keys already in the file keep their order, and the clamped value is written back. eq1, eq3
    // and eq4, which were absent, are appended after them.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "[player]\neq=1\ngain=75\neq2=6\neq5=-15\neq1=-5\neq3=0\neq4=0\n");
    // Switched off and hidden again: written again.
    control<QAbstractButton>(&window, "EqOnCheck")->click();
    window.show();
    // Closing also hides the window, so the off state is written. Reading it back with
    // loadEqualizerSettings checks the round trip.
    window.close();
    ConverterSettings reread;
    loadEqualizerSettings(reread, dir / "p.ini");
    EXPECT_FALSE(reread.eqEnabled);
    EXPECT_EQ(reread.eqGain, 75);
    EXPECT_EQ(reread.eqBands, (std::array<int, 5>{-5, 6, 0, 0, -15}));
}

TEST_F(EqualizerWindowTest, EqualizerSlidersButtonAndPresets) {
    addTone("a.wav", 1);
    select(0);
    player.playSelectedRow();
    click(&eq, "EqOnCheck");
    // Switching the equalizer on while a track plays creates the band slots, so slot 2 holds a
    // live handle.
    ASSERT_NE(playback.eqSlots()[2], 0u);
    control<QAbstractSlider>(&eq, "Slide2")->setValue(6);
    engine::EqParameters band;
    ASSERT_TRUE(engine::fxGetParameters(playback.eqSlots()[2], band));
    EXPECT_EQ(band.gain, 6.0f);

    std::vector<dialogs::PickFile> asked;
    QString answer;
    // Every file dialog goes to this callback, which records the request and returns answer. An
    // empty answer acts as a cancel.
    dialogs::answerers().pickFile = [&](const dialogs::PickFile& request) {
        asked.push_back(request);
        return answer;
    };
    auto trigger = [&](const char* action) { control<QAction>(&eq, action)->trigger(); };
    answer = QString::fromStdString((dir / "warm").string());
    trigger("savePreset");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "保存预设");
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(asked[0].filters, QStringList("预设 (*.eq)"));
    // The dialog opens in the eq folder under the data folder, and that folder exists afterwards.
    EXPECT_EQ(asked[0].folder.toStdString(), (dir / "data" / "eq/").string());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "data" / "eq"));
    // The answer had no extension, so the preset goes to warm.eq.
    EXPECT_EQ(Equalizer::readPreset(dir / "warm.eq"), (Equalizer::Bands{0, 6, 0, 0, 0}));

    // Reset moves the sliders back to 0 and the gain to 50, and the band effect follows at once.
    trigger("resetPreset");
    EXPECT_EQ(control<QAbstractSlider>(&eq, "Slide2")->value(), 0);
    EXPECT_EQ(control<QAbstractSlider>(&eq, "GainSlider")->value(), 50);
    ASSERT_TRUE(engine::fxGetParameters(playback.eqSlots()[2], band));
    EXPECT_EQ(band.gain, 0.0f);

    {
        std::ofstream preset(dir / "bright.eq");
        preset << "[Preset]\nSlider1=-4\nSlider3=2\nSlider5=99\n";
    }
    answer = QString::fromStdString((dir / "bright.eq").string());
    trigger("loadPreset");
    EXPECT_EQ(asked.back().title, "载入预设");
    EXPECT_FALSE(asked.back().save);
    // The missing Slider2 and Slider4 read as 0, and 99 is clamped to 15. Slide5's 15 reaches band
    // 9.
    const int expected[] = {-4, 0, 2, 0, 15};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(control<QAbstractSlider>(&eq, ("Slide" + std::to_string(i + 1)).c_str())->value(),
                  expected[i]);
    ASSERT_TRUE(engine::fxGetParameters(playback.eqSlots()[9], band));
    EXPECT_EQ(band.gain, 15.0f);

    answer.clear();  // cancelled: nothing changes
    trigger("loadPreset");
    EXPECT_EQ(control<QAbstractSlider>(&eq, "Slide1")->value(), -4);
    // Cancelling sends no message to the host.
    EXPECT_TRUE(host.messages.empty());
}

}  // namespace
