#include "player/player_control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "core/host.h"
#include "list/audio_list.h"
#include "player/playback.h"
#include "support/disk_audio.h"
#include "support/message_checks.h"
#include "support/test_support.h"
#include "support/tone_wav.h"

using namespace std::chrono_literals;

namespace {

TEST(TimePosText, KeepsMinutesBeyondAnHour) {
    struct Case {
        std::int64_t ms;
        const char* text;
    };
    const Case cases[] = {{0, "00:00"},        {999, "00:00"},     {59999, "00:59"},
                          {61000, "01:01"},    {3599999, "59:59"}, {3725000, "62:05"},
                          {6000000, "100:00"}, {-5, "00:00"}};
    for (const auto& c : cases) EXPECT_EQ(timePosText(c.ms), c.text) << c.ms;
}

AudioList listOf(std::size_t rows) {
    AudioList list;
    for (std::size_t i = 0; i < rows; ++i) {
        AudioListRow row;
        row.fileName = "row" + std::to_string(i) + ".wav";
        row.folder = "/nowhere/";
        list.append(row);
    }
    return list;
}

TEST(ShuffleOrder, EveryOtherRowOnceBeforeAnyComesAgain) {
    AudioList list = listOf(5);
    ShuffleOrder order(7);
    std::size_t current = 2;
    std::set<std::size_t> round;
    for (int pick = 0; pick < 200; ++pick) {
        std::size_t next = order.pick(list, current);
        ASSERT_LT(next, 5u);
        EXPECT_NE(next, current) << pick;
        EXPECT_TRUE(round.insert(next).second) << "row " << next << " again at " << pick;
        // A round plays the four rows other than the one playing when it began.
        if (round.size() == 4) round.clear();
        current = next;
    }
}

TEST(ShuffleOrder, IsRandomAndStartsOverWhenTheListChanges) {
    AudioList list = listOf(4);
    std::set<std::vector<std::size_t>> firstRounds;
    for (std::uint32_t seed = 0; seed < 30; ++seed) {
        ShuffleOrder order(seed);
        std::vector<std::size_t> rows;
        std::size_t current = 0;
        for (int i = 0; i < 3; ++i) rows.push_back(current = order.pick(list, current));
        firstRounds.insert(rows);
    }
    EXPECT_GT(firstRounds.size(), 3u);  // not the list's order, nor any one order

    ShuffleOrder order(3);
    std::size_t first = order.pick(list, 0);
    list.append(AudioListRow{});  // a changed list: every row but the current is due again
    std::set<std::size_t> seen;
    std::size_t current = first;
    for (int i = 0; i < 4; ++i) seen.insert(current = order.pick(list, current));
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_FALSE(seen.count(first));

    AudioList one = listOf(1);
    EXPECT_EQ(ShuffleOrder(1).pick(one, 0), 0u);
    EXPECT_EQ(ShuffleOrder(1).pick(AudioList{}, 0), 0u);
}

using Samples = std::vector<std::int16_t>;

// What the device played from the first sound to the last: silence inside stays in.
Samples trimmed(const Samples& stereo) {
    std::size_t first = 0, last = stereo.size() / 2;
    auto silent = [&](std::size_t frame) { return stereo[2 * frame] == 0 && stereo[2 * frame + 1] == 0; };
    while (first < last && silent(first)) ++first;
    while (last > first && silent(last - 1)) --last;
    return Samples(stereo.begin() + static_cast<long>(2 * first),
                   stereo.begin() + static_cast<long>(2 * last));
}

// Never silent on either side: a gap in what is heard is a run of zeros.
Samples counterStereo(std::size_t frames, int from = 1) {
    Samples s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        auto v = static_cast<std::int16_t>((from + static_cast<int>(i)) % 30000 + 1);
        s[2 * i] = v;
        s[2 * i + 1] = static_cast<std::int16_t>(-v);
    }
    return s;
}

class PlayerControlTest : public ::testing::Test {
protected:
    explicit PlayerControlTest(int deviceDelayMs = 5) : device(dir / "device.raw", 44100, deviceDelayMs) {}

    testsupport::TempDir dir;
    testsupport::DiskAudio device;
    RecordingHost host;
    Playback playback{host};
    AudioList list;
    PlayerControl control{playback, list};

    // A row of a tone file `frames` long at 44100 Hz.
    void addTone(const std::string& name, std::size_t frames, double frequency = 440) {
        testsupport::writeWav(dir / name, 44100, 2,
                              testsupport::sineSamples(frequency, 44100, 2, frames, 0.5));
        list.append(testsupport::fileRow(dir / name));
    }
    void addFile(const std::string& name, const Samples& stereo) {
        testsupport::writeWav(dir / name, 44100, 2, stereo);
        list.append(testsupport::fileRow(dir / name));
    }
    void select(std::size_t row) {
        for (auto& r : list.rows()) r.selected = false;
        list[row].selected = true;
    }
    // Ticks as the display timer does while it runs, until `done` or a time limit.
    template <typename Done>
    bool tickUntil(Done done, std::chrono::milliseconds limit = 20s) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            if (control.displayTimerOn()) control.displayTick();
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    // Ticks until the display stops; the rows that played, in order.
    std::vector<std::size_t> rowsPlayedToTheEnd() {
        std::vector<std::size_t> rows{playback.currentRow};
        engine::Handle stream = playback.stream();
        EXPECT_TRUE(tickUntil([&] {
            if (playback.stream() != stream) {
                stream = playback.stream();
                rows.push_back(playback.currentRow);
                EXPECT_EQ(playback.titleText(), list[playback.currentRow].fileName);
            }
            return !control.displayTimerOn();
        }));
        return rows;
    }
};

// Next and previous wrap round the list and play their row, selected or not.
TEST_F(PlayerControlTest, NextAndPreviousWrapAroundThreeRows) {
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) addTone(name, 44100);
    struct Case {
        std::size_t from;
        bool next;
        std::size_t to;
    };
    const Case cases[] = {{2, true, 0}, {0, false, 2}, {1, false, 0}, {0, true, 1},
                          {1, true, 2}, {2, false, 1}, {7, true, 0},  {7, false, 2}};
    for (const auto& c : cases) {
        playback.currentRow = c.from;
        c.next ? control.next() : control.previous();
        EXPECT_EQ(playback.currentRow, c.to) << c.from << (c.next ? " next" : " previous");
        EXPECT_EQ(playback.titleText(), list[c.to].fileName);
        EXPECT_TRUE(playback.isPlaying());
        EXPECT_EQ(control.stateGlyph(), PlayerControl::kPlaying);
    }
    EXPECT_TRUE(host.messages.empty());
    AudioList empty;
    PlayerControl none(playback, empty);
    playback.currentRow = 5;
    none.next();
    EXPECT_EQ(playback.currentRow, 0u);
    none.previous();
    EXPECT_EQ(playback.currentRow, 0u);
}

// A row that cannot be played is named, with why; the song that plays goes on untouched.
TEST_F(PlayerControlTest, RowsThatCannotPlayAreNamedAndTheSongPlaysOn) {
    addTone("a.wav", 441000);
    testsupport::writeBytes(dir / "c.mid", std::vector<std::uint8_t>(3000, 0x33));
    testsupport::writeBytes(dir / "b.mp3", std::vector<std::uint8_t>(3000, 0x33));
    list.append(testsupport::fileRow(dir / "b.mp3"));
    list.append(testsupport::fileRow(dir / "gone.flac"));  // not there (any more)
    list.append(testsupport::fileRow(dir / "c.mid"));
    select(0);
    ASSERT_TRUE(control.playSelected());
    engine::Handle a = playback.stream();
    struct Case {
        void (PlayerControl::*command)();
        std::size_t select;  // the list's size: none
        std::string file;
        MessageId reason;
    };
    const Case cases[] = {
        {&PlayerControl::next, 4, (dir / "b.mp3").string(), MessageId::PlayNotAudio},
        {&PlayerControl::next, 4, (dir / "gone.flac").string(), MessageId::PlayNoFile},
        {&PlayerControl::next, 4, (dir / "c.mid").string(), MessageId::PlayNotPlayableType},
        {&PlayerControl::play, 2, (dir / "gone.flac").string(), MessageId::PlayNoFile},
        {&PlayerControl::previous, 4, (dir / "b.mp3").string(), MessageId::PlayNotAudio},
    };
    for (const auto& c : cases) {
        host.messages.clear();
        for (auto& r : list.rows()) r.selected = false;
        if (c.select < list.size()) list[c.select].selected = true;
        (control.*c.command)();
        ASSERT_EQ(host.messages.size(), 1u) << c.file;
        EXPECT_TRUE(testsupport::shows(host.messages[0], MessageKind::Error, MessageId::CannotPlay,
                                       {{"file", c.file}}));
        EXPECT_TRUE(testsupport::hasPart(host.messages[0].message, c.reason));
        EXPECT_EQ(playback.stream(), a);
        EXPECT_TRUE(playback.isPlaying()) << c.file;
        EXPECT_EQ(playback.titleText(), "a.wav");
        EXPECT_EQ(control.stateGlyph(), PlayerControl::kPlaying);
    }
}

// The glyph is what the engine does, and play, next and previous play whatever came before.
TEST_F(PlayerControlTest, GlyphAndStateAfterStopOrPause) {
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) addTone(name, 441000);
    struct Case {
        const char* before;
        void (PlayerControl::*then)();
        std::size_t row;
    };
    const Case cases[] = {
        {"stop", &PlayerControl::play, 1},  {"stop", &PlayerControl::next, 2},
        {"stop", &PlayerControl::previous, 0}, {"pause", &PlayerControl::play, 1},
        {"pause", &PlayerControl::next, 2}, {"pause", &PlayerControl::previous, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        select(1);
        ASSERT_TRUE(control.playSelected());
        std::string before = c.before;
        if (before == "stop") {
            control.stop();
            EXPECT_EQ(control.stateGlyph(), PlayerControl::kStopped);
            EXPECT_EQ(control.timeText(), "00:00");
            EXPECT_EQ(control.sliderPosition(), 0);
        } else {
            control.pause();
            EXPECT_EQ(control.stateGlyph(), PlayerControl::kPaused);
            EXPECT_FALSE(control.displayTimerOn());
        }
        (control.*c.then)();
        EXPECT_EQ(playback.currentRow, c.row);
        EXPECT_TRUE(playback.isPlaying());
        EXPECT_EQ(control.stateGlyph(), PlayerControl::kPlaying);
        EXPECT_TRUE(control.displayTimerOn());
    }
    // Pause, play, pause: the second pause pauses.
    control.pause();
    control.play();
    control.pause();
    EXPECT_EQ(engine::channelIsActive(playback.stream()), engine::kActivePaused);
    EXPECT_EQ(control.stateGlyph(), PlayerControl::kPaused);
    control.pause();  // and pause on a paused stream resumes it
    EXPECT_TRUE(playback.isPlaying());
    // Space: pauses, resumes, and plays a stopped stream.
    control.playPause();
    EXPECT_EQ(control.stateGlyph(), PlayerControl::kPaused);
    control.playPause();
    EXPECT_EQ(control.stateGlyph(), PlayerControl::kPlaying);
    control.stop();
    control.playPause();
    EXPECT_EQ(control.stateGlyph(), PlayerControl::kPlaying);
}

TEST_F(PlayerControlTest, SliderSeeksOnRelease) {
    // 200 000 ms at 8000 Hz mono.
    testsupport::writeWav(dir / "long.wav", 8000, 1, std::vector<std::int16_t>(1600000, 500));
    list.append(testsupport::fileRow(dir / "long.wav"));
    select(0);
    ASSERT_TRUE(control.playSelected());
    ASSERT_EQ(playback.lengthMs(), 200000);
    playback.seekMs(20000);
    ASSERT_TRUE(tickUntil([&] { return control.sliderPosition() == 10; }));
    control.beginSeek();
    playback.seekMs(150000);
    ASSERT_TRUE(tickUntil([&] { return control.timeText().starts_with("02:3"); }));
    EXPECT_EQ(control.sliderPosition(), 10);  // the time moves on, the thumb does not
    playback.pausePlayback();
    control.endSeek(50);
    EXPECT_FALSE(control.seeking());
    EXPECT_EQ(playback.positionMs(), 100000);
    playback.resumePlayback();
    control.displayTick();
    EXPECT_EQ(control.sliderPosition(), 50);
    // The keys' steps, kept within the track.
    playback.pausePlayback();
    control.seekBy(-5000);
    EXPECT_EQ(playback.positionMs(), 95000);
    control.seekBy(-500000);
    EXPECT_EQ(playback.positionMs(), 0);
    control.seekBy(500000);
    EXPECT_EQ(playback.positionMs(), 200000);
}

// A VBR AAC stream (ADTS: no length anywhere) that is quiet for 6 s and loud for 3 s: its
// length is estimated from the quiet part's rate, 7.4 s where it is 9 s.
std::filesystem::path shortEstimateAac(const testsupport::TempDir& dir) {
    int status = -1;
    testsupport::runCommand(
        "cd " + testsupport::shellQuote(dir.path().string()) +
            " && sox -V1 -R -n -b 16 -r 44100 -c 2 quiet.wav synth 6 sine 440 gain -60"
            " && sox -V1 -R -n -b 16 -r 44100 -c 2 loud.wav synth 3 whitenoise gain -3"
            " && sox quiet.wav loud.wav source.wav"
            " && ffmpeg -nostdin -v error -y -i source.wav -c:a aac -q:a 2 estimated.aac",
        &status);
    EXPECT_EQ(status, 0);
    return dir / "estimated.aac";
}

// A track ends when the engine has played it to its end, whatever its length was thought to
// be; the length and the slider follow the engine's as it becomes exact.
TEST_F(PlayerControlTest, EndOfTrackIsWhereTheStreamEnds) {
    testsupport::writeWav(dir / "exact.wav", 44100, 2,
                          testsupport::sineSamples(440, 44100, 2, 44100 * 2, 0.5));
    struct Case {
        std::filesystem::path file;
        std::int64_t estimateAtMost;
        std::int64_t realAtLeast;
    };
    const Case cases[] = {{dir / "exact.wav", 2000, 2000}, {shortEstimateAac(dir), 8000, 8950}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename());
        list.rows().clear();  // the only row: nothing follows it
        list.append(testsupport::fileRow(c.file));
        select(0);
        ASSERT_TRUE(control.playSelected());
        EXPECT_LE(playback.lengthMs(), c.estimateAtMost);
        std::int64_t last = 0;
        ASSERT_TRUE(tickUntil([&] {
            if (playback.isPlaying()) {
                last = playback.positionMs();
                // The display runs as long as the sound does.
                EXPECT_TRUE(control.displayTimerOn());
                EXPECT_LE(control.sliderPosition(), 100);
            }
            return !control.displayTimerOn();
        }));
        EXPECT_GE(last, c.realAtLeast - 100);
        EXPECT_GE(playback.lengthMs(), c.realAtLeast);
        EXPECT_EQ(playback.positionMs(), playback.lengthMs());
        EXPECT_EQ(control.sliderPosition(), 100);
        EXPECT_EQ(control.timeText(), timePosText(playback.lengthMs()));
        EXPECT_EQ(control.stateGlyph(), PlayerControl::kStopped);
        // The end is seekable once known: the last second again.
        playback.seekMs(playback.lengthMs() - 1000);
        EXPECT_TRUE(playback.startPlayback());
        EXPECT_TRUE(testsupport::waitWhilePlaying(playback.stream()));
        EXPECT_TRUE(playback.atEnd());
    }
}

// The device in real time: a busy machine starves no stream, so any silence is a gap.
class GaplessTest : public PlayerControlTest {
protected:
    GaplessTest() : PlayerControlTest(23) {}
};

// With repeat and shuffle off the list plays in its order and stops after its last row, and
// files of one format join without a sample between them.
TEST_F(GaplessTest, ListPlaysInOrderWithoutGapsAndStops) {
    auto a = counterStereo(30000, 0), b = counterStereo(20000, 30000),
         c = counterStereo(25000, 50000);
    addFile("a.wav", a);
    addFile("b.wav", b);
    addFile("c.wav", c);
    playback.setVolume(100);
    select(0);
    ASSERT_TRUE(control.playSelected());
    EXPECT_EQ(rowsPlayedToTheEnd(), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(control.stateGlyph(), PlayerControl::kStopped);
    EXPECT_TRUE(playback.atEnd());
    Samples joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    joined.insert(joined.end(), c.begin(), c.end());
    auto heard = trimmed(device.heard());
    EXPECT_EQ(heard.size(), joined.size());
    EXPECT_TRUE(heard == joined);
    EXPECT_TRUE(host.messages.empty());
}

// Two tracks of one CUE image join sample for sample, as the image holds them.
TEST_F(GaplessTest, CueTracksOfOneImageJoinWithoutAGap) {
    auto image = counterStereo(44100 * 3);
    testsupport::writeWav(dir / "image.wav", 44100, 2, image);
    const std::int64_t starts[] = {0, 75 + 10, 150 + 20};  // 00:00:00, 00:01:10, 00:02:20
    for (int i = 0; i < 2; ++i) {
        AudioListRow row;
        row.fileName = "Track " + std::to_string(i + 1);
        row.typeText = "cue";
        row.cueTrack.sourceFile = (dir / "image.wav").string();
        row.cueTrack.startFrames = starts[i + 1];
        row.cueTrack.endFrames = i == 0 ? starts[2] : -1;
        list.append(row);
    }
    playback.setVolume(100);
    select(0);
    ASSERT_TRUE(control.playSelected());
    EXPECT_EQ(rowsPlayedToTheEnd(), (std::vector<std::size_t>{0, 1}));
    std::size_t from = (85 * 44100 + 37) / 75;
    Samples expected(image.begin() + static_cast<long>(2 * from), image.end());
    auto heard = trimmed(device.heard());
    EXPECT_EQ(heard.size(), expected.size());
    EXPECT_TRUE(heard == expected);
}

// Repeat after a file plays the row selected in the list, which need not be the one that ended;
// with nothing selected the list stops there.
TEST_F(PlayerControlTest, RepeatAfterAFilePlaysTheSelectedRow) {
    addTone("a.wav", 22050);
    addTone("b.wav", 22050);
    addTone("c.wav", 22050);
    select(1);
    ASSERT_TRUE(control.playSelected());
    control.toggleRepeat();
    EXPECT_TRUE(control.repeat());
    EXPECT_FALSE(control.shuffle());
    select(2);
    engine::Handle stream = playback.stream();
    int plays = 0;
    ASSERT_TRUE(tickUntil([&] {
        if (playback.stream() != stream) {
            stream = playback.stream();
            ++plays;
            EXPECT_EQ(playback.currentRow, 2u);
            EXPECT_EQ(playback.titleText(), "c.wav");
        }
        return plays == 2;
    }));
    for (auto& row : list.rows()) row.selected = false;
    ASSERT_TRUE(tickUntil([&] { return !control.displayTimerOn(); }));
    EXPECT_EQ(playback.stream(), stream);
    EXPECT_EQ(control.stateGlyph(), PlayerControl::kStopped);
}

// Repeat after a CUE track plays that track again, whatever is selected.
TEST_F(PlayerControlTest, RepeatAfterACueTrackPlaysItAgain) {
    testsupport::writeWav(dir / "image.wav", 22050, 2, Samples(2 * 22050 * 2));
    for (int i = 0; i < 2; ++i) {
        AudioListRow row;
        row.fileName = "Track " + std::to_string(i + 1);
        row.typeText = "cue";
        row.cueTrack.sourceFile = (dir / "image.wav").string();
        row.cueTrack.startFrames = i * 75;  // 00:00:00 and 00:01:00
        row.cueTrack.endFrames = i == 0 ? 75 : -1;
        list.append(row);
    }
    select(0);
    ASSERT_TRUE(control.playSelected());
    control.toggleRepeat();
    select(1);
    engine::Handle stream = playback.stream();
    int plays = 0;
    ASSERT_TRUE(tickUntil([&] {
        if (playback.stream() != stream) {
            stream = playback.stream();
            ++plays;
            EXPECT_EQ(playback.currentRow, 0u);
        }
        return plays == 2;
    }));
}

TEST_F(PlayerControlTest, ShufflePlaysOtherRowsInRandomOrder) {
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"}) addTone(name, 22050);
    select(0);
    ASSERT_TRUE(control.playSelected());
    control.setShuffleSeed(11);
    control.toggleShuffle();
    EXPECT_TRUE(control.shuffle());
    EXPECT_FALSE(control.repeat());
    for (auto& row : list.rows()) row.selected = false;  // the list plays on without a selection
    std::vector<std::size_t> played;
    engine::Handle stream = playback.stream();
    ASSERT_TRUE(tickUntil([&] {
        if (playback.stream() != stream) {
            stream = playback.stream();
            played.push_back(playback.currentRow);
            // The row picked is the one that was opened and started.
            EXPECT_EQ(playback.titleText(), list[playback.currentRow].fileName);
            EXPECT_TRUE(control.displayTimerOn());
        }
        return played.size() == 6;
    }));
    EXPECT_EQ(std::set<std::size_t>(played.begin(), played.begin() + 3),
              (std::set<std::size_t>{1, 2, 3}));
    for (std::size_t i = 1; i < played.size(); ++i) EXPECT_NE(played[i], played[i - 1]);
    EXPECT_NE(played,
              (std::vector<std::size_t>{1, 2, 3, 0, 1, 2}));  // the seed's order, not the list's
}

// Each button toggles itself; switching one on switches the other off; both off is reachable.
TEST_F(PlayerControlTest, RepeatAndShuffleToggle) {
    struct Step {
        bool repeatButton;
        bool repeat;
        bool shuffle;
    };
    const Step steps[] = {{false, false, true}, {true, true, false}, {true, false, false},
                          {true, true, false},  {false, false, true}, {false, false, false}};
    EXPECT_FALSE(control.repeat());
    EXPECT_FALSE(control.shuffle());
    for (const auto& s : steps) {
        s.repeatButton ? control.toggleRepeat() : control.toggleShuffle();
        EXPECT_EQ(control.repeat(), s.repeat);
        EXPECT_EQ(control.shuffle(), s.shuffle);
    }
}

}  // namespace
