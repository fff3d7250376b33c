/*
 * Checks the equalizer model, which maps five slider positions and a gain onto a playback stream's
 * ten band effects and the engine's global volume, and which reads and writes presets and player
 * settings. The fixture ties a recording host, a playback writing to a raw disk device and an
 * equalizer together. openTone writes and opens a short sine WAV so that the band slots exist.
 * Tests change sliders or gain, call apply to push the values into the engine, and read the band
 * gains back through the effect handles. File tests work in a temporary directory and compare the
 * exact text written.
 */
#include "player/equalizer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/host.h"
#include "settings/converter_settings.h"
#include "support/disk_audio.h"
#include "support/message_checks.h"
#include "support/test_support.h"
#include "support/tone_wav.h"

using engine::EqParameters;

namespace {

// Reads a whole file into one string.
std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the file's contents with the given text.
void writeText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file) << text;
}

class EqualizerTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::DiskAudio device{dir / "device.raw"};
    RecordingHost host;
    Playback playback{host};
    Equalizer eq{playback};

    // The frame count is seconds times 44100, truncated, and the tone is a 1000 Hz stereo sine at
    // half amplitude. Opening must succeed before the band slots can be read.
    void openTone(double seconds = 0.05) {
        auto frames = static_cast<std::size_t>(44100 * seconds);
        testsupport::writeWav(dir / "tone.wav", 44100, 2,
                              testsupport::sineSamples(1000, 44100, 2, frames, 0.5));
        ASSERT_TRUE(playback.openForPlay((dir / "tone.wav").string(), "tone"));
    }
    // Reads the gain the engine now holds for one band. A failed read is reported with the band
    // index.
    float bandGain(std::size_t band) {
        EqParameters p;
        EXPECT_TRUE(engine::fxGetParameters(playback.eqSlots()[band], p)) << band;
        return p.gain;
    }
};

TEST_F(EqualizerTest, EachSliderDrivesItsOwnBands) {
    openTone();
    // The bands are switched on and applied first, so every slot carries a gain before the
    // snapshot is taken.
    eq.switchBands(true);
    eq.apply();
    struct Case {
        std::size_t slider;
        int position;
        std::vector<std::size_t> bands;  // the bands that take the position
    };
    // Slider 0 at 20 is beyond the range and lands on 15.
    const Case cases[] = {{1, 6, {2}},         // 310 Hz
                          {4, -3, {7, 8, 9}},  // 10000, 12000, 14000 Hz
                          {0, 20, {0, 1}},     // limited to 15
                          {2, -4, {3, 4}},
                          {3, 9, {5, 6}}};
    for (const auto& c : cases) {
        // This snapshot of every band lets the check prove that the bands a slider does not drive
        // kept their gains.
        std::array<float, Playback::kEqBands> before{};
        for (std::size_t b = 0; b < before.size(); ++b) before[b] = bandGain(b);
        ASSERT_TRUE(eq.setBand(c.slider, c.position));
        eq.apply();
        float expected = static_cast<float>(std::clamp(c.position, -15, 15));
        for (std::size_t b = 0; b < Playback::kEqBands; ++b) {
            bool driven = std::find(c.bands.begin(), c.bands.end(), b) != c.bands.end();
            EXPECT_EQ(bandGain(b), driven ? expected : before[b])
                << "slider " << c.slider << " band " << Playback::kEqCentres[b];
        }
    }
    EXPECT_FALSE(eq.setBand(0, 15));  // where it is already: nothing to run
    // 99 is clamped to 15, which is already the slider's value, so this too is no change.
    EXPECT_FALSE(eq.setBand(0, 99));
}

// A gain within 0.001 dB of the band's own is not sent again; one further off is.
TEST_F(EqualizerTest, StepWithinAThousandthSendsNothing) {
    openTone();
    eq.switchBands(true);
    eq.setBand(1, 6);
    eq.apply();
    engine::Handle slot = playback.eqSlots()[2];
    struct Case {
        float stored;
        float after;
    };
    // 6.0005 and 5.9995 are 0.0005 from the slider's 6, inside the 0.001 tolerance, so apply
    // leaves them alone. 6.002 and 5.99 are further off and are set back to 6.
    const Case cases[] = {{6.0005f, 6.0005f}, {5.9995f, 5.9995f}, {6.002f, 6.0f}, {5.99f, 6.0f}};
    for (const auto& c : cases) {
        // Writes a gain straight into the band's slot, around the equalizer, while keeping the 310
        // Hz centre.
        ASSERT_TRUE(engine::fxSetParameters(slot, {310, 3, c.stored}));
        eq.apply();
        EXPECT_FLOAT_EQ(bandGain(2), c.after) << c.stored;
    }
}

// The gain slider is the volume of every stream, whether the bands are on or off.
TEST_F(EqualizerTest, GainZeroSilencesEveryStream) {
    openTone(0.2);
    // The global volume must follow the gain with the bands both on and off.
    for (bool on : {true, false}) {
        eq.switchBands(on);
        eq.setGain(0);
        eq.apply();
        EXPECT_EQ(engine::engineGetGlobalVolume(), 0u) << on;
        eq.setGain(80);
        eq.apply();
        EXPECT_EQ(engine::engineGetGlobalVolume(), 80u) << on;
    }
    eq.setGain(0);
    eq.apply();
    ASSERT_TRUE(playback.startPlayback());
    ASSERT_TRUE(testsupport::waitWhilePlaying(playback.stream()));
    // What the device heard has no non-silent part, so every sample written during playback was
    // silent.
    EXPECT_TRUE(testsupport::withoutSilence(device.heard()).empty());
}

TEST_F(EqualizerTest, GraphAndReset) {
    using P = Equalizer::Point;
    // Here point 0 sits at y = 15, and each later point stands for one slider at y = 15 minus its
    // position. Slider 0 at 6 gives 9, and slider 4 at -15 gives 30.
    eq.setBand(0, 6);
    eq.setBand(4, -15);
    auto line = eq.responseLine();
    EXPECT_EQ(line[0], (P{0, 15}));
    EXPECT_EQ(line[1], (P{15, 9}));
    EXPECT_EQ(line[2], (P{30, 15}));
    EXPECT_EQ(line[5], (P{72, 30}));
    // The gain maps to a y from 30 at gain 0 up to 0 at gain 100, with 50 at the middle, 15. The
    // other pairs pin down the results near both ends and at 67.
    const std::pair<int, int> gains[] = {{50, 15}, {100, 0}, {0, 30}, {1, 29}, {99, 1}, {67, 10}};
    for (auto [gain, y] : gains) {
        eq.setGain(gain);
        EXPECT_EQ(eq.gainLineY(), y) << gain;
    }
    // Reset puts every slider back to 0 and the gain to 50.
    eq.reset();
    for (const auto& point : eq.responseLine()) EXPECT_EQ(point.y, 15);
    EXPECT_EQ(eq.gainLineY(), 15);
    EXPECT_EQ(eq.gain(), 50);
}

TEST_F(EqualizerTest, PresetNamesGetTheExtensionOnce) {
    const std::pair<const char*, const char*> names[] = {
        {"rock", "rock.eq"},         {"Rock.EQ", "Rock.EQ"}, {"x.Eq", "x.Eq"},
        {"a.eq.txt", "a.eq.txt.eq"}, {"live.", "live..eq"},  {".eq", ".eq"},
        {"v1.2", "v1.2.eq"}};
    // ".eq" is added unless the name already ends in it, in any letter case. A trailing dot is
    // kept, so "live." becomes "live..eq", and ".eq" alone counts as already having the extension.
    for (auto [chosen, written] : names)
        EXPECT_EQ(Equalizer::presetFile(dir / chosen), dir / written) << chosen;
}

TEST_F(EqualizerTest, SavesAndLoadsPresets) {
    eq.setBand(0, 3);
    eq.setBand(1, -7);
    eq.setBand(4, 15);
    eq.setGain(90);  // not part of a preset
    // An existing file keeps what else it holds.
    writeText(dir / "mine.EQ", "; my preset\n[Preset]\nSlider2=1\nComment=warm\n[Other]\nx=1\n");
    // Saving into an existing file returns the path written and rewrites only the slider keys.
    // Comments, other keys and other sections stay in place.
    EXPECT_EQ(eq.savePreset(dir / "mine.EQ", host), dir / "mine.EQ");
    std::string text = readText(dir / "mine.EQ");
    EXPECT_NE(text.find("; my preset"), std::string::npos);
    EXPECT_NE(text.find("Comment=warm"), std::string::npos);
    EXPECT_NE(text.find("[Other]\nx=1"), std::string::npos);
    EXPECT_EQ(text.find("gain"), std::string::npos);
    // Slider2 comes from the save, -7, not the 1 the file held before.
    EXPECT_EQ(Equalizer::readPreset(dir / "mine.EQ"), (Equalizer::Bands{3, -7, 0, 0, 15}));

    // A name without the extension is saved with ".eq" added. A new file holds only the Preset
    // section with Slider1 to Slider5.
    EXPECT_EQ(eq.savePreset(dir / "new", host), dir / "new.eq");
    EXPECT_EQ(readText(dir / "new.eq"),
              "[Preset]\nSlider1=3\nSlider2=-7\nSlider3=0\nSlider4=0\nSlider5=15\n");

    // Missing, out-of-range and non-numeric keys.
    writeText(dir / "odd.eq", "[preset]\nslider1=40\nSlider2=-16\nSlider4=loud\nSlider5=-2\n");
    // Section and key names match in any letter case. Out-of-range values clamp to -15..15, and
    // missing or non-numeric keys read as 0.
    EXPECT_EQ(Equalizer::readPreset(dir / "odd.eq"), (Equalizer::Bands{15, -15, 0, 0, -2}));
    // A missing file gives all-zero bands and sends no message to the host.
    EXPECT_EQ(Equalizer::readPreset(dir / "absent.eq"), (Equalizer::Bands{}));
    EXPECT_TRUE(host.messages.empty());

    // A folder that is not there: the user is told and nothing else happens.
    EXPECT_EQ(eq.savePreset(dir / "no" / "such", host), std::filesystem::path());
    // The one error names the target path with the extension added.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(testsupport::shows(host.messages[0], MessageKind::Error,
                                   MessageId::CannotWriteSettings,
                                   {{"file", (dir / "no" / "such.eq").string()}}));
}

TEST_F(EqualizerTest, PlayerSettingsRoundTrip) {
    ConverterSettings settings;
    settings.eqEnabled = true;
    settings.eqGain = 70;
    // 99 is out of range, and loadFrom clamps it to 15.
    settings.eqBands = {1, -2, 3, -4, 99};
    eq.loadFrom(settings);
    EXPECT_TRUE(eq.isOn());
    EXPECT_EQ(eq.gain(), 70);
    EXPECT_EQ(eq.bands(), (Equalizer::Bands{1, -2, 3, -4, 15}));
    // A stored "on" equalizes from the first stream played.
    eq.apply();
    openTone();
    // Slider 0 drives band 0 and slider 4 drives band 9, so these two show the loaded 1 and 15.
    EXPECT_EQ(bandGain(0), 1.0f);
    EXPECT_EQ(bandGain(9), 15.0f);

    eq.setBand(2, -9);
    eq.setGain(20);
    eq.switchBands(false);
    ConverterSettings stored;
    writeText(dir / "q.ini", "[misc]\npls=1\n");
    // The existing settings file keeps its other sections. The player section is appended with eq,
    // gain and eq1..eq5 in that order, and the passed settings are updated as well.
    ASSERT_TRUE(eq.writeSettings(stored, dir / "q.ini", host));
    EXPECT_EQ(readText(dir / "q.ini"),
              "[misc]\npls=1\n[player]\neq=0\ngain=20\neq1=1\neq2=-2\neq3=-9\neq4=-4\neq5=15\n");
    EXPECT_EQ(stored.eqGain, 20);
    EXPECT_FALSE(stored.eqEnabled);
}

}  // namespace
