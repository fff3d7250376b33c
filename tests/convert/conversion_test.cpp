/*
 * Tests runConversion on a Workspace against a recording front end. The cases cover refusals, WAV
 * bytes compared with ffmpeg decodes and with the fast converter, normalisation progress, output
 * naming through outputNameFor, output folder creation and its failures, rows that fail, cancel,
 * and CUE tracks that split a source. ProgressState's gauges and texts are tested at the end.
 * FakeFrontEnd counts and records every host callback, and its onPump and onUpdate hooks let a
 * test act in the middle of a batch: cancel it, delete the output folder, or check state. The
 * engine is started once for the suite, and each test gets a fresh temporary folder and workspace.
 */
#include "convert/conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

#include "convert/wav_writer.h"
#include "core/progress_state.h"
#include "engine/engine.h"
#include "session/workspace.h"
#include "support/message_checks.h"
#include "support/test_support.h"

using testsupport::fixture;
using testsupport::readBytes;
using testsupport::shows;

namespace {

// Records what the conversion tells the front end; `onPump` runs at every turn of the loop.
class FakeFrontEnd : public RecordingHost {
public:
    // Called at every turn of the conversion loop; the optional hook runs after the count is
    // raised.
    void pumpEvents() override {
        ++pumps;
        if (onPump) onPump();
    }
    void setStatusText(const Message& message) override { status = message; }
    void showProgress(const ProgressState&) override { ++shown; }
    void closeProgress() override { ++closed; }
    // Keeps every row gauge value in order, so tests can check that the gauge only climbs and
    // where it ends.
    void updateProgress(const ProgressState& progress) override {
        ++updates;
        last = progress;
        rowValues.push_back(progress.rowValue);
        if (onUpdate) onUpdate();
    }

    // Hooks a test sets to act in the middle of a batch; a hook may clear itself to fire once.
    std::function<void()> onPump, onUpdate;
    ProgressState last;  // what the front end was last given
    std::vector<int> rowValues;
    Message status;
    int pumps = 0, shown = 0, closed = 0, updates = 0;
};

// Reads four little-endian bytes. The top byte is widened to uint32 before its shift so it never
// shifts into an int's sign bit.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Copies the samples in host byte order, which is the WAV data's little-endian order on a
// little-endian host.
std::vector<std::uint8_t> pcmBytes(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    // The guard keeps an empty vector's data pointer out of memcpy.
    if (!bytes.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

class ConversionTest : public ::testing::Test {
protected:
    // The engine is started once for the whole suite and freed after its last test.
    static void SetUpTestSuite() { engine::engineInit(-1, 44100, 0); }
    static void TearDownTestSuite() { engine::engineFree(); }

    // One job: the rows run between the front end's events, block by block.
    ConversionTest() : ws(host) {
        // Set without a trailing separator; the run appends one, as
        // WavWithDefaultSettingsHoldsTheDecodedBytesUnchanged checks.
        ws.settings.outputFolder = (dir / "out").string();
        ws.settings.jobs = 1;
    }

    void addFile(const std::filesystem::path& path, bool ticked = true) {
        ws.audioList.append(testsupport::fileRow(path, ticked));
    }

    // Builds a CUE row by hand. Start and end are in CUE frames of 1/75 s, and an end of -1 runs
    // to the end of the source.
    void addTrack(const std::string& title, const std::filesystem::path& source,
                  std::int64_t startFrames, std::int64_t endFrames) {
        AudioListRow row;
        row.fileName = title;
        row.folder = source.parent_path().string() + "/";
        row.typeText = "cue";
        row.ticked = true;
        row.cueTrack = {source.string(), startFrames, endFrames};
        ws.audioList.append(row);
    }

    // A path inside the output folder.
    std::filesystem::path out(const std::string& name) { return dir.path() / "out" / name; }

    testsupport::TempDir dir;
    FakeFrontEnd host;
    // Declared after host, so host already exists when the constructor passes it to ws.
    Workspace ws;
};

TEST_F(ConversionTest, RefusesAnEmptyOrUntickedList) {
    // The first run has an empty list. The second has one row, left unticked. Each run gives
    // exactly one information message.
    runConversion(ws, OutputKind::Wav);
    addFile(fixture("sine_22050_mono.wav"), false);
    runConversion(ws, OutputKind::Wav);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_TRUE(shows(host.messages[0], MessageKind::Information, MessageId::AddFilesFirst));
    EXPECT_TRUE(shows(host.messages[1], MessageKind::Information, MessageId::SelectFilesFirst));
    EXPECT_EQ(host.shown, 0);
    // Neither refusal opens the progress window or creates the output folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST_F(ConversionTest, WavWithDefaultSettingsHoldsTheDecodedBytesUnchanged) {
    auto source = fixture("sine_44100_stereo.flac");
    addFile(source);
    runConversion(ws, OutputKind::Wav);
    EXPECT_TRUE(host.messages.empty());
    auto wav = readBytes(out("sine_44100_stereo.wav"));
    auto expected = pcmBytes(testsupport::ffmpegDecode(source));
    // Default settings leave the decoded PCM untouched: a 44-byte header, then exactly the decoded
    // bytes.
    ASSERT_EQ(wav.size(), 44 + expected.size());
    // The RIFF size at offset 4 counts everything after the first 8 bytes; the data size at offset
    // 40 counts everything after the header.
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), wav.begin() + 44));
    auto header = makeWavHeader(describeFormat(16, 44100, 2));
    // Bytes 8 to 39 equal a fresh 16-bit, 44100 Hz stereo header, which leaves out both size
    // fields.
    EXPECT_TRUE(std::equal(header.begin() + 8, header.begin() + 40, wav.begin() + 8));

    // The batch ran to its end: the total gauge is full, and the folder got its separator.
    EXPECT_EQ(ws.batch.finishedRows, 1);
    EXPECT_TRUE(ws.progress.complete());
    EXPECT_EQ(ws.progress.caption, MessageId::ConvertToWavCaption);
    EXPECT_EQ(ws.progress.totalPercent, 100);
    EXPECT_EQ(host.status.id, MessageId::Converting);
    EXPECT_EQ(ws.settings.outputFolder, (dir / "out").string() + "/");
    EXPECT_GT(host.pumps, 0);
}

TEST_F(ConversionTest, WavConvertsToTheConfiguredLayoutBlockByBlock) {
    auto source = fixture("sine_44100_stereo.wav");
    addFile(source);
    ws.settings.resampler = "fast";  // the older stepping and scaling, kept byte for byte
    ws.settings.wavRateIndex = 2;    // "22050"
    ws.settings.wavBitsIndex = 0;    // 8 bits
    ws.settings.wavChannelsIndex = 0;
    ws.settings.normalize = true;
    ws.settings.normalizePercent = 50;
    runConversion(ws, OutputKind::Wav);
    auto wav = readBytes(out("sine_44100_stereo.wav"));
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav[22], 1);             // channels
    EXPECT_EQ(le32(wav, 24), 22050u);  // rate
    EXPECT_EQ(le32(wav, 28), 22050u);  // bytes per second
    EXPECT_EQ(wav[32], 1);             // block align
    EXPECT_EQ(wav[34], 8);             // bits

    // The same blocks through the converter and the 8-bit scaling give the same bytes.
    auto pcm = pcmBytes(testsupport::ffmpegDecode(source));
    PcmFormat from = describeFormat(16, 44100, 2), to = describeFormat(8, 22050, 1);
    // The buffer is sized for one full 19200-byte block plus one byte of slack.
    std::vector<std::uint8_t> expected, buffer(estimateOutputBytes(to, from, 19200) + 1);
    // 19200-byte blocks, the same block size the conversion uses, so each block's conversion and
    // scaling line up byte for byte.
    for (std::size_t at = 0; at < pcm.size(); at += 19200) {
        std::size_t n = std::min<std::size_t>(19200, pcm.size() - at);
        std::size_t m = convertBlock(to, buffer.data(), n, pcm.data() + at, from);
        // Fast mode scales each block after converting it, at the 50% setting.
        normalize8(buffer.data(), m, 0.5);
        expected.insert(expected.end(), buffer.begin(), buffer.begin() + static_cast<long>(m));
    }
    ASSERT_EQ(wav.size(), 44 + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), wav.begin() + 44));
}

TEST_F(ConversionTest, PeakNormalisationMeasuresTheRowInItsFirstHalf) {
    auto source = fixture("tones_48000_stereo.wav");  // resampled to the default 44100 Hz
    addFile(source);
    ws.settings.normalize = true;
    ws.settings.normalizePercent = 50;
    runConversion(ws, OutputKind::Wav);
    for (const auto& m : host.messages) ADD_FAILURE() << m.text;
    // The gauge climbs once: the scan to half, the conversion the rest.
    EXPECT_TRUE(std::is_sorted(host.rowValues.begin(), host.rowValues.end()));
    EXPECT_TRUE(std::any_of(host.rowValues.begin(), host.rowValues.end(),
                            [](int v) { return v > 0 && v <= 50; }));
    EXPECT_EQ(host.rowValues.back(), 100);

    auto wav = readBytes(out("tones_48000_stereo.wav"));
    ASSERT_GT(wav.size(), 44u);
    // The largest absolute 16-bit sample in the data after the header.
    int peak = 0;
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2)
        peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(wav[i] | wav[i + 1] << 8))));
    // The peak must be within 0.1 dB of 50% of full scale.
    EXPECT_NEAR(20 * std::log10(peak / (0.5 * 32767)), 0, 0.1);
}

TEST_F(ConversionTest, AnEmptySourceGivesAHeaderOnly) {
    auto empty = dir / "empty.wav";
    auto header = makeWavHeader(describeFormat(16, 44100, 2));
    // The source is a bare header with no samples.
    testsupport::writeBytes(empty, {header.begin(), header.end()});
    addFile(empty);
    runConversion(ws, OutputKind::Wav);
    auto wav = readBytes(out("empty.wav"));
    ASSERT_EQ(wav.size(), 44u);
    // With no data the RIFF size is 44 − 8 = 36 and the data size is 0.
    EXPECT_EQ(le32(wav, 4), 36u);
    EXPECT_EQ(le32(wav, 40), 0u);
}

TEST_F(ConversionTest, NamesOutputsByTrackNumberOrSourceName) {
    // Five copies of one file; only the second and fifth are ticked.
    for (int i = 0; i < 5; ++i) addFile(fixture("sine_22050_mono.wav"), i == 1 || i == 4);
    // This rule numbers outputs by their place among the ticked rows, so the two outputs are
    // Track1 and Track2 and there is no Track3.
    ws.settings.nameRule = 1;
    runConversion(ws, OutputKind::Wav);
    EXPECT_TRUE(std::filesystem::exists(out("Track1.wav")));
    EXPECT_TRUE(std::filesystem::exists(out("Track2.wav")));
    EXPECT_FALSE(std::filesystem::exists(out("Track3.wav")));

    struct Case {
        std::string folder, fileName;
        OutputKind kind;
        std::string expected;
    };
    // In these cases outputNameFor drops the row's extension, keeps only the last path component,
    // and falls back to Track plus the number passed (3) when no usable name remains. For example,
    // "Vol. 2" loses everything from its last dot and becomes "Vol.mp3".
    const Case cases[] = {
        {"/music/", "song.flac", OutputKind::Wav, "song.wav"},
        {"/music/", "Vol. 2", OutputKind::Mp3, "Vol.mp3"},
        {"/music/", "Intro", OutputKind::Ogg, "Intro.ogg"},
        {"/music/", "noext", OutputKind::Ape, "noext.ape"},
        {"/music.d/", "noext", OutputKind::Wma,
         "noext.wma"},  // a dot in the folder is no extension
        // Titles never lead out of the output folder.
        {"/music/", "AC/DC", OutputKind::Wav, "DC.wav"},
        {"/music/", "../../x", OutputKind::Wav, "x.wav"},
        {"/music/", "..", OutputKind::Wav, "Track3.wav"},
        {"/music/", "a/.", OutputKind::Wav, "Track3.wav"},
        {"/music/", "sub/", OutputKind::Wav, "Track3.wav"},
    };
    for (const auto& c : cases) {
        AudioListRow row;
        row.folder = c.folder;
        row.fileName = c.fileName;
        EXPECT_EQ(outputNameFor(row, 3, c.kind, 0), c.expected) << c.fileName;
    }
    // A track's title is its whole name: no extension in it, nothing before a colon dropped.
    const std::pair<const char*, const char*> tracks[] = {
        {"Vol. 1", "Vol. 1.wav"},       {"Vol. 2", "Vol. 2.wav"},
        {"Part 1: Intro", "Part 1: Intro.wav"}, {"AC/DC", "AC_DC.wav"},
        {"", "Track3.wav"},             {"..", "Track3.wav"},
    };
    // A CUE row keeps its title whole. A slash becomes an underscore, and an empty title or ".."
    // falls back to Track3.
    for (const auto& [title, expected] : tracks) {
        AudioListRow row;
        row.folder = "/music/";
        row.fileName = title;
        row.typeText = "cue";
        EXPECT_EQ(outputNameFor(row, 3, OutputKind::Wav, 0), expected) << title;
    }
}

TEST_F(ConversionTest, CreatesTheOutputFolderWithItsParentsOrSaysWhyNot) {
    addFile(fixture("sine_22050_mono.wav"));
    ws.settings.outputFolder = (dir / "new" / "deeper").string();
    runConversion(ws, OutputKind::Wav);
    // Both missing parents are created on the way.
    EXPECT_TRUE(std::filesystem::exists(dir / "new" / "deeper" / "sine_22050_mono.wav"));

    // A plain file where a folder would have to be created.
    testsupport::writeBytes(dir / "blocker", {1});
    ws.settings.outputFolder = (dir / "blocker" / "sub").string();
    // Resets the count so the check below concerns only the second run.
    host.shown = 0;
    runConversion(ws, OutputKind::Wav);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(shows(host.messages[0], MessageKind::Error,
                      MessageId::CannotCreateOutputFolderBecause,
                      {{"folder", (dir / "blocker" / "sub").string() + "/"}}));
    EXPECT_TRUE(testsupport::hasPart(host.messages[0].message, MessageId::ErrNotFolder));
    EXPECT_EQ(host.shown, 0);
}

TEST_F(ConversionTest, ReportsUndecodableSourcesAndGoesOn) {
    auto garbage = dir / "broken.mp3";
    // An MP3 name over bytes that are not audio.
    testsupport::writeBytes(garbage, std::vector<std::uint8_t>(3000, 0x55));
    // A file with the "OFR " marker, padded with zeros to 100 bytes.
    std::vector<std::uint8_t> ofr = {'O', 'F', 'R', ' '};
    ofr.resize(100);
    testsupport::writeBytes(dir / "song.ofr", ofr);
    addFile(garbage);
    addFile(dir / "song.ofr");
    addFile(fixture("sine_22050_mono.wav"));
    runConversion(ws, OutputKind::Wav);
    ASSERT_EQ(host.messages.size(), 2u);
    // Each source that cannot be decoded gets its own error, in list order, and the good row after
    // them is still converted.
    EXPECT_TRUE(shows(host.messages[0], MessageKind::Error, MessageId::CannotConvert,
                      {{"file", garbage.string()}}));
    EXPECT_TRUE(shows(host.messages[1], MessageKind::Error, MessageId::CannotConvert,
                      {{"file", (dir / "song.ofr").string()}}));
    EXPECT_EQ(ws.batch.finishedRows, 1);
    // The failed rows count as done, so the batch ends; the window is told how many failed.
    EXPECT_TRUE(host.last.complete());
    EXPECT_EQ(host.last.failedRows, 2);
    EXPECT_EQ(host.last.failureMessage(),
              countedMessage(MessageId::FilesFailedOne, MessageId::FilesFailedMany, 2));
    EXPECT_EQ(host.last.totalPercent, 100);
    EXPECT_TRUE(std::filesystem::exists(out("sine_22050_mono.wav")));

    // The next batch starts with no failures and an empty gauge.
    ws.audioList.rows().erase(ws.audioList.rows().begin(), ws.audioList.rows().begin() + 2);
    // The hook fires at the first pump of the next batch, checks that the failure count was reset,
    // then removes itself.
    host.onPump = [&] {
        EXPECT_EQ(ws.progress.failedRows, 0);
        host.onPump = nullptr;
    };
    runConversion(ws, OutputKind::Wav);
    EXPECT_EQ(host.last.failedRows, 0);
    EXPECT_TRUE(host.last.complete());
}

// An output that cannot take its name (a folder stands there) fails its row alone, marked with
// the reason; the other rows are converted.
TEST_F(ConversionTest, AnOutputThatCannotBeCreatedFailsItsRowAlone) {
    ws.settings.nameRule = 1;
    for (int i = 0; i < 3; ++i) addFile(fixture("sine_22050_mono.wav"));
    // A failure left over from an earlier batch; the run clears it, as checked below.
    ws.audioList[0].failure = {MessageId::ConversionFailed};
    // A folder that takes the second output's name.
    std::filesystem::create_directories(dir / "out" / "Track2.wav");
    runConversion(ws, OutputKind::Wav);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(shows(host.messages[0], MessageKind::Error, MessageId::CannotCreateFile,
                      {{"file", out("Track2.wav").string()}}));
    EXPECT_EQ(ws.batch.finishedRows, 2);
    EXPECT_EQ(host.last.failedRows, 1);
    EXPECT_TRUE(host.last.complete());
    EXPECT_TRUE(std::filesystem::exists(out("Track1.wav")));
    EXPECT_TRUE(std::filesystem::is_directory(out("Track2.wav")));
    EXPECT_TRUE(std::filesystem::exists(out("Track3.wav")));
    EXPECT_TRUE(ws.audioList[0].failure.empty());
    // The failed row carries the same message the host was shown.
    EXPECT_EQ(ws.audioList[1].failure, std::vector<Message>{host.messages[0].message});
    EXPECT_TRUE(ws.audioList[2].failure.empty());
    // Nothing but the outputs is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "out")) ++entries;
    // Track1.wav, Track3.wav and the blocking folder; the failed row leaves no other file behind.
    EXPECT_EQ(entries, 3);
}

// An output folder that takes no file (here: gone after the first row) stops the batch and
// names the rows not converted.
TEST_F(ConversionTest, AnUnwritableOutputFolderStopsTheBatchNamingTheRowsLeft) {
    addFile(fixture("sine_22050_mono.wav"));
    // Unticked, so it is not part of the batch.
    addFile(fixture("noise_32000_mono.ogg"), false);
    addFile(fixture("sine_44100_stereo.wav"));
    addFile(fixture("sine_44100_stereo.flac"));
    // After the first row is done, the whole output folder is deleted.
    host.onUpdate = [&] {
        if (ws.batch.finishedRows == 1) std::filesystem::remove_all(dir / "out");
    };
    runConversion(ws, OutputKind::Wav);
    ASSERT_EQ(host.messages.size(), 2u);
    // messages[0] is the third row's failure. This second message names each row left, with a
    // newline before each name.
    EXPECT_TRUE(shows(host.messages[1], MessageKind::Error, MessageId::OutputFolderStopped,
                      {{"folder", out("").string()},
                       {"files", "\nsine_44100_stereo.wav\nsine_44100_stereo.flac"}}));
    EXPECT_EQ(ws.batch.finishedRows, 1);
    // Both rows the batch could not write count as failed.
    EXPECT_EQ(host.last.failedRows, 2);
    EXPECT_TRUE(host.last.complete());
    EXPECT_TRUE(ws.audioList[0].failure.empty());
    EXPECT_TRUE(ws.audioList[1].failure.empty());  // not in the batch
    EXPECT_EQ(ws.audioList[2].failure, std::vector<Message>{host.messages[0].message});
    EXPECT_FALSE(ws.audioList[3].failure.empty());
}

// Beside its source an output never replaces a file that is already there.
TEST_F(ConversionTest, OutputsBesideTheirSourcesReplaceNothing) {
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    std::filesystem::copy_file(fixture("sine_22050_mono.wav"), dir / "a" / "x.wav");
    std::filesystem::copy_file(fixture("sine_44100_stereo.flac"), dir / "b" / "x.flac");
    // An unrelated file already holding the name the second output would take.
    testsupport::writeBytes(dir / "b" / "x.wav", {'m', 'i', 'n', 'e'});
    addFile(dir / "a" / "x.wav");
    addFile(dir / "b" / "x.flac");
    // Each output goes into its source's folder. No playlist is written, so the output folder is
    // never created.
    ws.settings.outputBesideSource = true;
    ws.settings.usePls = false;
    runConversion(ws, OutputKind::Wav);
    for (const auto& m : host.messages) ADD_FAILURE() << m.text;
    // In both folders an x.wav already exists (in a it is the source itself), so each output takes
    // the name "x (2).wav".
    EXPECT_EQ(ws.batch.finishedOutputs,
              (std::vector<std::string>{(dir / "a" / "x (2).wav").string(),
                                        (dir / "b" / "x (2).wav").string()}));
    EXPECT_EQ(readBytes(dir / "b" / "x.wav"), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
    EXPECT_TRUE(readBytes(dir / "a" / "x.wav") == readBytes(fixture("sine_22050_mono.wav")));
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));  // no playlist asked for
}

// The batch goes on with the progress window shown: closing it would free the main window
// in the middle of a batch.
TEST_F(ConversionTest, ProtectedWmaIsAFailedRow) {
    // The fixture WMA's bytes are wrapped as a protected file.
    testsupport::writeBytes(dir / "locked.wma",
                            testsupport::protectedWma(readBytes(fixture("sine_22050_mono.wma"))));
    addFile(dir / "locked.wma");
    runConversion(ws, OutputKind::Wav);
    EXPECT_EQ(host.closed, 0);
    EXPECT_EQ(host.last.failedRows, 1);
    EXPECT_TRUE(host.last.complete());
    ASSERT_EQ(host.messages.size(), 1u);
    // A protected WMA is reported as information rather than an error.
    EXPECT_TRUE(shows(host.messages[0], MessageKind::Information, MessageId::WmaProtected));
}

TEST_F(ConversionTest, CancelStopsTheRowAndSkipsTheRest) {
    auto source = fixture("sine_44100_stereo.wav");
    ws.settings.nameRule = 1;
    for (int i = 0; i < 4; ++i) addFile(source);
    int pumpsAtRow2 = -1;
    // Fires at the first pump after row 1 has finished, which falls inside row 2, and cancels
    // once.
    host.onPump = [&] {
        if (ws.batch.finishedRows == 1 && pumpsAtRow2 < 0) {
            pumpsAtRow2 = host.pumps;
            cancelConversion(ws);  // the progress window's cancel button
        }
    };
    runConversion(ws, OutputKind::Wav);
    EXPECT_EQ(ws.batch.finishedRows, 1);
    // No row is left ticked after the cancel.
    EXPECT_EQ(ws.audioList.tickedCount(), 0u);
    EXPECT_EQ(host.status.id, MessageId::UserStopped);
    EXPECT_EQ(host.closed, 1);
    auto partial = readBytes(out("Track2.wav"));
    // The header sizes are never updated after a cancel: 36 and 0, as for an empty file.
    EXPECT_EQ(le32(partial, 4), 36u);  // the header as first written
    EXPECT_EQ(le32(partial, 40), 0u);
    // The block in hand when cancel was pressed, and one more: the flag is tested after writing.
    EXPECT_EQ(partial.size(), 44u + 2 * 19200u);
    EXPECT_FALSE(std::filesystem::exists(out("Track3.wav")));
    EXPECT_FALSE(std::filesystem::exists(out("Track4.wav")));
}

// CUE tracks laid end to end give back the whole source, sample for sample.
TEST_F(ConversionTest, TracksSplitTheSourceExactly) {
    struct Source {
        const char* name;
        int wavRateIndex;
        int wavChannelsIndex;
    };
    // WAV settings matching each source, so that the outputs hold the decoded samples as they are.
    for (const Source& s :
         {Source{"sine_44100_stereo.flac", 5, 1}, Source{"tones_48000_stereo_vbr.mp3", 6, 1},
          Source{"noise_32000_mono.wv", 4, 0}}) {
        // The rows from the previous source are cleared; the settings are then set for the next
        // one.
        ws.audioList.rows().clear();
        ws.settings.wavRateIndex = s.wavRateIndex;
        ws.settings.wavChannelsIndex = s.wavChannelsIndex;
        auto source = fixture(s.name);
        // INDEX 01 00:00:00, 00:00:37 and 00:01:37 (frames of 1/75 s); the last runs to the end.
        addTrack("One", source, 0, 37);
        // From frame 37 to frame 112: 75 frames, which is one second.
        addTrack("Two", source, 37, 75 + 37);
        addTrack("Three", source, 75 + 37, -1);
        runConversion(ws, OutputKind::Wav);
        for (const auto& m : host.messages) ADD_FAILURE() << m.text;
        EXPECT_EQ(ws.batch.finishedRows, 3);

        std::vector<std::uint8_t> joined;
        for (const char* title : {"One.wav", "Two.wav", "Three.wav"}) {
            auto wav = readBytes(out(title));
            ASSERT_GE(wav.size(), 44u);
            joined.insert(joined.end(), wav.begin() + 44, wav.end());
        }
        auto expected = pcmBytes(testsupport::ffmpegDecode(source));
        EXPECT_EQ(joined.size(), expected.size()) << s.name;
        // The three tracks joined hold the whole decode, with no gap and no overlap at the cuts.
        EXPECT_TRUE(joined == expected) << s.name;
        // Track two is exactly one second long.
        auto two = readBytes(out("Two.wav"));
        // A data size equal to the bytes per second is one second of audio.
        EXPECT_EQ(le32(two, 40), le32(two, 28)) << s.name;
    }
}

// A real sheet through the add command: its tracks, converted, are the image sample for sample.
TEST_F(ConversionTest, ConvertsTheTracksOfAnImportedSheet) {
    auto image = dir / "disc.flac";
    std::filesystem::copy_file(fixture("sine_44100_stereo.flac"), image);
    // Track two has a pregap (INDEX 00) before its INDEX 01. The joined data shows each track
    // starting at its INDEX 01, so the pregap ends the track before it.
    std::string sheet =
        "FILE \"disc.flac\" WAVE\r\n"
        "  TRACK 01 AUDIO\r\n    TITLE \"Opening\"\r\n    INDEX 01 00:00:00\r\n"
        "  TRACK 02 AUDIO\r\n    TITLE \"Middle\"\r\n    INDEX 00 00:00:70\r\n"
        "    INDEX 01 00:01:01\r\n"
        "  TRACK 03 AUDIO\r\n    TITLE \"Coda\"\r\n    INDEX 01 00:02:74\r\n";
    testsupport::writeBytes(dir / "disc.cue", {sheet.begin(), sheet.end()});
    // Adding the sheet gives one row per track.
    ws.addOneFile((dir / "disc.cue").string());
    ASSERT_EQ(ws.audioList.size(), 3u);
    // The imported rows are ticked before converting.
    ws.audioList.tickAll();
    runConversion(ws, OutputKind::Wav);
    for (const auto& m : host.messages) ADD_FAILURE() << m.text;
    std::vector<std::uint8_t> joined;
    for (const char* name : {"Opening.wav", "Middle.wav", "Coda.wav"}) {
        auto wav = readBytes(out(name));
        ASSERT_GE(wav.size(), 44u) << name;
        // The data size at offset 40 is used rather than the file size, because the INFO chunk
        // follows the data.
        ASSERT_LE(44u + le32(wav, 40), wav.size()) << name;
        joined.insert(joined.end(), wav.begin() + 44, wav.begin() + 44 + le32(wav, 40));
    }
    EXPECT_TRUE(joined == pcmBytes(testsupport::ffmpegDecode(image)));
    // Track two: from 1 s + 1/75 s to 2 s + 74/75 s, at 588 samples a frame; the sheet's title
    // and track number follow the data as RIFF INFO.
    auto middle = readBytes(out("Middle.wav"));
    // From frame 76 to frame 224 is 148 CUE frames. At 588 samples a frame (44100 / 75), with 4
    // bytes a stereo sample, that gives 148 × 588 × 4 = 348096 bytes.
    EXPECT_EQ(le32(middle, 40), (2 * 75 + 74 - 76) * 588 * 4u);
    // The RIFF size covers the trailing LIST chunk as well.
    EXPECT_EQ(le32(middle, 4), middle.size() - 8);
    const std::string tail(middle.begin() + 44 + le32(middle, 40), middle.end());
    // The tail starts with "LIST", then its own 4-byte size, then "INFO".
    EXPECT_EQ(tail.substr(0, 12), std::string("LIST") + tail.substr(4, 4) + "INFO");
    EXPECT_NE(tail.find(std::string("INAM\x07\0\0\0Middle\0", 14)), std::string::npos);
    EXPECT_NE(tail.find(std::string("ITRK\x02\0\0\0" "2\0", 10)), std::string::npos);
}

TEST(ProgressStateTest, GaugesLabelsAndElapsedTime) {
    ProgressState p;
    p.setTotalMaximum(300);
    // In these numbers the total is the second argument plus the row value: 100 + 50 = 150, half
    // of 300.
    p.report(50, 100);
    EXPECT_EQ(p.rowValue, 50);
    EXPECT_EQ(p.totalValue, 150);
    EXPECT_EQ(p.rowPercent, 50);
    EXPECT_EQ(p.totalPercent, 50);
    // 200 + 120 is held at 300 and the row value at 100, but rowPercent is not clamped and stays
    // at 120.
    p.report(120, 200);  // gauges keep within their range
    EXPECT_EQ(p.rowValue, 100);
    EXPECT_EQ(p.totalValue, 300);
    EXPECT_EQ(p.rowPercent, 120);
    EXPECT_EQ(p.totalPercent, 100);
    EXPECT_TRUE(p.complete());
    p.setTotalMaximum(200);  // a lower maximum lowers the value
    EXPECT_EQ(p.totalValue, 200);

    const Language zh = Language::Chinese;
    EXPECT_EQ(percentDoneText(120, zh), "120% 完成");
    EXPECT_EQ(percentDoneText(50, Language::English), "50% done");
    // With no failed rows the failure text is empty.
    EXPECT_EQ(failureText(p, zh), "");
    p.failedRows = 2;
    EXPECT_EQ(failureText(p, zh), "有 2 个文件转换失败");
    EXPECT_EQ(failureText(p, Language::English), "2 files failed");
    // Counts are in fifths of a second: 4 is still 0 s, 5 is 1 s, and 5 × 3661 is 01:01:01.
    EXPECT_EQ(elapsedText(4, zh), "所用时间：00:00:00");
    EXPECT_EQ(elapsedText(5, zh), "所用时间：00:00:01");
    EXPECT_EQ(elapsedText(5 * 3661, zh), "所用时间：01:01:01");
    EXPECT_EQ(elapsedText(5 * 86401, zh), "所用时间：00:00:01");  // hours wrap after a day
    EXPECT_EQ(elapsedText(5 * 3661, Language::English), "Elapsed: 01:01:01");
}

}  // namespace
