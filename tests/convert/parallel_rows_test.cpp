// Rows converted side by side: whatever the number of jobs, a batch gives the same files, names,
// messages, marks and playlists as one job, and a cancel stops every running row.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/playlists.h"
#include "engine/engine.h"
#include "session/workspace.h"
#include "support/message_checks.h"
#include "support/test_support.h"
#include "support/tone_wav.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testsupport::fixture;

class BatchHost : public RecordingHost {
public:
    void setStatusText(const Message& message) override { status = message; }
    void closeProgress() override { ++closed; }
    void pumpEvents() override {
        if (onPump) onPump();
    }
    void updateProgress(const ProgressState& progress) override { last = progress; }
    void showProgress(const ProgressState& progress) override {
        last = progress;
        if (onShow) onShow();
    }

    std::function<void()> onPump, onShow;
    ProgressState last;
    Message status;
    int closed = 0;
};

std::string relative(std::string text, const fs::path& folder) {
    const std::string prefix = folder.string();
    for (std::size_t at; (at = text.find(prefix)) != std::string::npos;)
        text.replace(at, prefix.size(), "<out>");
    return text;
}

// What a batch left: every file in its folder and everything it said.
struct BatchRecord {
    std::map<std::string, Bytes> files;
    std::vector<std::string> messages;
    std::vector<std::string> outputs;
    std::vector<std::string> failures;
    int finishedRows = 0;
    int failedRows = 0;
    int tagFailures = 0;
    int rowGauge = 0;
    bool complete = false;
    bool operator==(const BatchRecord&) const = default;
};

class ParallelRowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine::engineInit(-1, 44100, 0); }
    static void TearDownTestSuite() { engine::engineFree(); }

    // A dozen mixed rows: several types, two pairs whose names collide, a CUE track, a source
    // cut short (a failure mid-batch) and an unticked row.
    void addMixedRows(AudioList& list) {
        const fs::path cut = dir / "cut" / "sine_44100_stereo.wav";
        if (!fs::exists(cut)) {
            fs::create_directories(cut.parent_path());
            Bytes whole = testsupport::readBytes(fixture("sine_44100_stereo.wav"));
            whole.resize(whole.size() / 2);
            testsupport::writeBytes(cut, whole);
        }
        for (const char* name :
             {"sine_44100_stereo.flac", "noise_32000_mono.ogg", "sine_22050_mono_cbr.mp3",
              "sine_44100_stereo.wav", "tagged_22050_mono.wma", "sine_96000_stereo_24bit.wav",
              "surround_48000_51.flac", "sine_44100_stereo.ape", "tones_48000_stereo.mp4"})
            list.append(testsupport::fileRow(fixture(name)));
        list.append(testsupport::fileRow(cut));
        list.append(testsupport::fileRow(fixture("speech_16000_mono.wav"), false));
        AudioListRow track;
        track.fileName = "sine_44100_stereo";  // the same name as a file row before it
        track.folder = fixture("tones_48000_stereo.wav").parent_path().string() + "/";
        track.typeText = "cue";
        track.ticked = true;
        track.cueTrack = {fixture("tones_48000_stereo.wav").string(), 75, 150};
        list.append(track);
    }

    BatchRecord runBatch(OutputKind kind, int jobs, const std::string& folder) {
        BatchHost host;
        Workspace ws(host);
        ws.settings.outputFolder = (dir / folder).string();
        ws.settings.usePls = ws.settings.useM3u = true;
        ws.settings.jobs = jobs;
        addMixedRows(ws.audioList);
        runConversion(ws, kind);
        writePlaylists(ws.settings, ws.batch, host);

        BatchRecord record;
        const fs::path out = dir / folder;
        for (const auto& entry : fs::directory_iterator(out)) {
            Bytes bytes = testsupport::readBytes(entry.path());
            if (entry.path().extension() == ".ogg") bytes = testsupport::withoutOggSerials(std::move(bytes));
            if (entry.path().extension() == ".pls" || entry.path().extension() == ".m3u") {
                const std::string text = relative({bytes.begin(), bytes.end()}, out);
                bytes.assign(text.begin(), text.end());
            }
            record.files[entry.path().filename().string()] = std::move(bytes);
        }
        for (const auto& m : host.messages) record.messages.push_back(relative(m.text, out));
        for (const auto& o : ws.batch.finishedOutputs) record.outputs.push_back(relative(o, out));
        for (const auto& row : ws.audioList.rows())
            record.failures.push_back(relative(renderLines(row.failure, Language::Chinese), out));
        record.finishedRows = ws.batch.finishedRows;
        record.failedRows = host.last.failedRows;
        record.tagFailures = ws.batch.tagFailures;
        record.rowGauge = host.last.rowValue;
        record.complete = host.last.complete();
        return record;
    }

    testsupport::TempDir dir;
};

TEST_F(ParallelRowsTest, EveryKindGivesTheSameBatchWithAnyNumberOfJobs) {
    for (OutputKind kind :
         {OutputKind::Wav, OutputKind::Mp3, OutputKind::Ogg, OutputKind::Ape, OutputKind::Wma}) {
        SCOPED_TRACE(outputKindRow(kind).name);
        const std::string name = outputKindRow(kind).name;
        const BatchRecord one = runBatch(kind, 1, name + "-1");
        const BatchRecord four = runBatch(kind, 4, name + "-4");
        // Eleven ticked rows: ten outputs and the cut source failing, in list order.
        EXPECT_EQ(one.finishedRows, 10);
        EXPECT_EQ(one.failedRows, 1);
        EXPECT_TRUE(one.complete);
        ASSERT_EQ(one.messages.size(), 1u);
        EXPECT_EQ(one.files.size(), 12u);  // ten outputs and two playlists
        EXPECT_EQ(one.outputs[0], "<out>/sine_44100_stereo" + std::string(outputKindRow(kind).extension));
        EXPECT_EQ(one.outputs[9], "<out>/sine_44100_stereo (5)" + std::string(outputKindRow(kind).extension));
        EXPECT_EQ(one.messages, four.messages);
        EXPECT_EQ(one.outputs, four.outputs);
        EXPECT_EQ(one.failures, four.failures);
        EXPECT_EQ(one.finishedRows, four.finishedRows);
        EXPECT_EQ(one.failedRows, four.failedRows);
        EXPECT_EQ(one.tagFailures, four.tagFailures);
        EXPECT_EQ(one.complete, four.complete);
        EXPECT_EQ(one.rowGauge, four.rowGauge);  // the last row shown whole in both
        ASSERT_EQ(one.files.size(), four.files.size());
        for (const auto& [file, bytes] : one.files) {
            auto other = four.files.find(file);
            ASSERT_NE(other, four.files.end()) << file;
            EXPECT_TRUE(bytes == other->second) << file;
        }
    }
}

// An output folder that takes no file (gone once the batch has started) ends the batch at the
// first row in list order, with the same messages as one job and no file of a later row.
TEST_F(ParallelRowsTest, AFolderThatRefusesEndsTheBatchAsOneJobDoes) {
    std::vector<std::vector<std::string>> said;
    for (int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        BatchHost host;
        Workspace ws(host);
        const fs::path out = dir / "refusing";
        ws.settings.outputFolder = out.string();
        ws.settings.jobs = jobs;
        addMixedRows(ws.audioList);
        host.onShow = [&] { fs::remove_all(out); };
        runConversion(ws, OutputKind::Wav);
        said.emplace_back();
        for (const auto& m : host.messages) said.back().push_back(m.text);
        ASSERT_EQ(host.messages.size(), 2u);
        EXPECT_TRUE(testsupport::shows(host.messages[1], MessageKind::Error,
                                       MessageId::OutputFolderStopped,
                                       {{"folder", out.string() + "/"}}));
        EXPECT_EQ(ws.batch.finishedRows, 0);
        EXPECT_TRUE(host.last.complete());
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(ws.audioList[1].failure,
                  std::vector<Message>{Message(MessageId::OutputFolderNotConverted)});
    }
    EXPECT_EQ(said[0], said[1]);
}

// Cancel stops every running row at its next block: each keeps its partial output under its
// name, as one job keeps its row's, and no later row starts.
TEST_F(ParallelRowsTest, CancelStopsEveryRunningRow) {
    // A minute each: far longer than the first turn of the batch's loop.
    for (int i = 0; i < 4; ++i)
        testsupport::writeWav(dir / ("long" + std::to_string(i) + ".wav"), 44100, 2,
                              testsupport::sineSamples(440 + i, 44100, 2, 44100 * 60, 0.5));
    BatchHost host;
    Workspace ws(host);
    ws.settings.outputFolder = (dir / "out").string();
    ws.settings.jobs = 2;
    for (int i = 0; i < 4; ++i)
        ws.audioList.append(testsupport::fileRow(dir / ("long" + std::to_string(i) + ".wav")));
    host.onPump = [&] {
        if (ws.batch.stopRequested) return;
        cancelConversion(ws);  // the progress window's cancel button
    };
    runConversion(ws, OutputKind::Wav);
    EXPECT_EQ(host.status.id, MessageId::UserStopped);
    EXPECT_EQ(host.closed, 1);
    EXPECT_EQ(ws.batch.finishedRows, 0);
    EXPECT_TRUE(host.messages.empty());
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir / "out"))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"long0.wav", "long1.wav"}));
    for (const char* name : {"long0.wav", "long1.wav"}) {
        const Bytes partial = testsupport::readBytes(dir / "out" / name);
        ASSERT_GE(partial.size(), 44u + 19200u);
        EXPECT_EQ(partial[4], 36);  // the header as first written: the row never finished
        EXPECT_LT(partial.size(), 44u + 44100u * 4 * 60);
    }
}

}  // namespace
