#pragma once

// The conversion driver and the row job: every ticked row of the audio list becomes one output
// file of the chosen kind, decoded through the engine block by block with progress and cancel.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/output_kinds.h"
#include "convert/output_target.h"
#include "core/host.h"
#include "core/progress_state.h"
#include "convert/row_writer.h"
#include "list/audio_list.h"
#include "settings/converter_settings.h"

struct ReaderSet;

// The running batch's counters and stop flag. Only the thread that runs the batch touches it.
struct BatchState {
    bool stopRequested = false;
    int finishedRows = 0;
    int progressBase = 0;
    std::vector<std::string> finishedOutputs;  // output paths of the rows counted, in list order
    int tagFailures = 0;                       // rows whose tags could not be written
};

enum class RowResult { Finished, Abandoned, Failed, StopBatch };

// What a batch works on, lent by its owner (the workspace) for the batch's length.
struct ConversionContext {
    Host& host;
    AudioList& audioList;
    ConverterSettings& settings;  // the output folder gains its separator here
    BatchState& batch;
    ProgressState& progress;
    ReaderSet& readers;     // kept for the owner's other uses; each row job reads with its own
    WmaRateQuery wmaRates;  // empty: the engine's
};

// Runs one batch: the preconditions, the output folder, then one row job per ticked row,
// settings.jobs of them at a time (one: on the calling thread, between its events). Results,
// messages and outputs come out in list order whatever the number of jobs.
void runConversion(ConversionContext context, OutputKind kind);

// The name of the n-th output of a batch (n counts from 1), never reaching outside the folder.
std::string outputNameFor(const AudioListRow& row, int n, OutputKind kind, int nameRule);

// The progress window's cancel: every row unticked, the stop flag set.
void cancelConversion(ConversionContext context);

// Opens a decoding stream on a source, in 16-bit stereo or in the source's own channels and
// sample type; 0 on failure (the engine's error code tells why).
std::uint32_t openDecodingSource(const std::string& path, bool sourceFormat = false,
                                 bool oneThread = false);

// One row of a batch, decided before the batch starts.
struct RowTask {
    std::string sourcePath;
    std::optional<CueTrack> track;
    std::string outputPath;  // the final name, unique in the batch
};

// Something a row job told the user, kept until the batch reaches its row.
struct RowMessage {
    MessageKind kind = MessageKind::Error;
    Message message;
    bool status = false;  // a status-panel text, not a message
};

// What a row job hands back. Its output stays under a temporary name until the batch reaches
// the row in list order, so that names and playlists do not depend on which job ended first.
struct RowOutcome {
    RowResult result = RowResult::Failed;
    std::vector<RowMessage> messages;
    std::string output;  // the final name
    bool tagStepFailed = false;
    std::unique_ptr<PendingOutput> pending;  // the file to name; empty when none stays
};

// Where a row job reports how far it is (0..100, the peak scan taking the first half).
class RowProgress {
public:
    virtual ~RowProgress() = default;
    virtual void report(int percent) = 0;
    // Between two blocks, after the cancel token was last looked at.
    virtual void betweenBlocks() {}
};

// Everything a row job needs besides its row; it touches nothing else.
struct RowJobSetup {
    OutputKind kind;
    const ConverterSettings& settings;  // a snapshot taken when the batch started
    const std::atomic<bool>& cancel;    // looked at after every block
    RowProgress& progress;
    bool oneDecoderThread = false;  // several jobs run side by side
};

// Converts one row. Safe to run on any thread, several at once.
RowOutcome runRowJob(const RowTask& task, const RowJobSetup& setup);
