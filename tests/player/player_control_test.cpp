#include "player/player_control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "core/host.h"
#include "list/audio_list.h"
#include "player/playback.h"
#include "support/disk_audio.h"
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

class PlayerControlTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::DiskAudio device{dir / "device.raw"};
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
};

// Three rows; with nothing selected the buttons only move the index.
TEST_F(PlayerControlTest, NextAndPreviousWrapAroundThreeRows) {
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) addTone(name, 4410);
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
    }
    EXPECT_EQ(playback.stream(), 0u);
    EXPECT_FALSE(control.displayTimerOn());
    AudioList empty;
    PlayerControl none(playback, empty);
    none.next();
    none.previous();
    EXPECT_EQ(playback.currentRow, 0u);
}

// With a row selected, next and previous play row currentRow, not the selected one; next skips a
// row that cannot be opened, previous starts the last stream again from its start.
TEST_F(PlayerControlTest, NextAndPreviousPlayTheirRow) {
    addTone("a.wav", 441000);
    addTone("b.wav", 441000);
    testsupport::writeBytes(dir / "c.mp3", std::vector<std::uint8_t>(3000, 0x33));
    list.append(testsupport::fileRow(dir / "c.mp3"));
    list.append(testsupport::fileRow(testsupport::fixture("tones_48000_stereo.mp4")));
    addTone("e.wav", 441000);
    select(4);
    control.next();
    EXPECT_EQ(playback.currentRow, 1u);
    EXPECT_EQ(playback.titleText(), "b.wav");
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_TRUE(control.displayTimerOn());
    EXPECT_EQ(control.stateGlyph(), PlayerControl::kStopped);  // next leaves the glyph

    control.next();
    EXPECT_EQ(playback.currentRow, 2u);
    EXPECT_EQ(playback.stream(), 0u);
    control.next();
    EXPECT_EQ(playback.currentRow, 3u);
    EXPECT_TRUE(host.messages.empty());  // both skipped silently
    control.displayTick();
    EXPECT_FALSE(control.displayTimerOn());

    control.next();
    EXPECT_EQ(playback.titleText(), "e.wav");
    engine::Handle e = playback.stream();
    ASSERT_TRUE(tickUntil([&] { return playback.positionMs() > 200; }));
    control.previous();  // ".mp4" is not played: the stream of e starts again
    EXPECT_EQ(playback.currentRow, 3u);
    EXPECT_EQ(playback.stream(), e);
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_LT(playback.positionMs(), 200);
    EXPECT_TRUE(control.displayTimerOn());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(PlayerControlTest, PauseAlternatesAndPlayDoesNotResetIt) {
    addTone("a.wav", 441000);
    select(0);
    ASSERT_TRUE(control.playSelected());
    EXPECT_EQ(control.stateGlyph(), PlayerControl::kPlaying);
    EXPECT_TRUE(control.displayTimerOn());

    control.pause();
    EXPECT_EQ(control.stateGlyph(), PlayerControl::kPaused);
    EXPECT_FALSE(control.displayTimerOn());
    EXPECT_EQ(engine::channelIsActive(playback.stream()), engine::kActivePaused);

    control.play();
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_TRUE(control.displayTimerOn());
    EXPECT_EQ(control.stateGlyph(), PlayerControl::kPaused);  // play leaves the glyph

    control.pause();  // resumes: the alternation was still set
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_EQ(control.stateGlyph(), PlayerControl::kPlaying);
    EXPECT_TRUE(control.displayTimerOn());
    EXPECT_FALSE(control.resumesOnPause());

    ASSERT_TRUE(tickUntil([&] { return control.sliderPosition() > 0; }));
    control.stop();
    EXPECT_EQ(control.stateGlyph(), PlayerControl::kStopped);
    EXPECT_EQ(control.sliderPosition(), 0);
    EXPECT_FALSE(control.displayTimerOn());
    EXPECT_EQ(playback.positionMs(), 0);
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
}

// The engine stops a stream at its end by itself; the first tick after that ends the track.
TEST_F(PlayerControlTest, EndOfTrackWithBothOffStopsTheDisplay) {
    addTone("a.wav", 4410);
    select(0);
    ASSERT_TRUE(control.playSelected());
    ASSERT_TRUE(testsupport::waitWhilePlaying(playback.stream()));
    control.displayTick();
    EXPECT_FALSE(control.displayTimerOn());
    EXPECT_EQ(control.sliderPosition(), 100);
    EXPECT_EQ(control.timeText(), "00:00");
    EXPECT_EQ(playback.currentRow, 0u);
    EXPECT_FALSE(playback.isPlaying());
}

TEST_F(PlayerControlTest, RepeatReplaysTheSelectedRow) {
    addTone("a.wav", 22050);
    addTone("b.wav", 22050);
    addTone("c.wav", 22050);
    select(0);
    ASSERT_TRUE(control.playSelected());
    control.toggleRepeat();
    EXPECT_TRUE(control.repeat());
    EXPECT_FALSE(control.shuffle());
    select(2);
    ASSERT_TRUE(testsupport::waitWhilePlaying(playback.stream()));
    control.displayTick();  // one tick after the engine stopped it is enough
    EXPECT_EQ(playback.currentRow, 2u);
    EXPECT_EQ(playback.titleText(), "c.wav");
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_TRUE(control.displayTimerOn());
    // And again, at the end of that one.
    engine::Handle first = playback.stream();
    ASSERT_TRUE(tickUntil([&] { return playback.stream() != first; }));
    EXPECT_EQ(playback.currentRow, 2u);
    EXPECT_TRUE(playback.isPlaying());
}

TEST_F(PlayerControlTest, ShufflePlaysOtherRowsInRandomOrder) {
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"}) addTone(name, 4410);
    select(0);
    ASSERT_TRUE(control.playSelected());
    control.setShuffleSeed(11);
    control.toggleShuffle();
    EXPECT_TRUE(control.shuffle());
    EXPECT_FALSE(control.repeat());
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

    // With nothing selected, the end of a track only moves the index.
    for (auto& row : list.rows()) row.selected = false;
    std::size_t before = playback.currentRow;
    ASSERT_TRUE(tickUntil([&] { return !control.displayTimerOn(); }));
    EXPECT_NE(playback.currentRow, before);
    EXPECT_EQ(playback.stream(), stream);
}

TEST_F(PlayerControlTest, RepeatAndShuffleExcludeEachOther) {
    EXPECT_FALSE(control.repeat());
    EXPECT_FALSE(control.shuffle());
    control.toggleShuffle();
    control.toggleShuffle();
    EXPECT_FALSE(control.shuffle());
    EXPECT_TRUE(control.repeat());
    control.toggleRepeat();
    EXPECT_TRUE(control.shuffle());
    EXPECT_FALSE(control.repeat());
}

}  // namespace
