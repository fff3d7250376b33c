#pragma once

// The conversion driver and the row job: every ticked row of the audio list becomes one output
// file of the chosen kind, decoded through the engine block by block with progress and cancel.

#include <cstdint>
#include <string>
#include <vector>

#include "convert/output_kinds.h"
#include "core/progress_state.h"
#include "convert/row_writer.h"
#include "list/audio_list.h"
#include "settings/converter_settings.h"

struct ReaderSet;

// The running batch's counters and stop flag.
struct BatchState {
    bool stopRequested = false;
    int finishedRows = 0;
    int progressBase = 0;
    int rowPercent = 0;
    std::vector<std::string> finishedOutputs;  // output paths of the rows counted, in order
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
    ReaderSet& readers;     // the header lengths the decode checks compare against
    WmaRateQuery wmaRates;  // empty: the engine's
};

// Runs one batch: the preconditions, the output folder, then one row job per ticked row.
void runConversion(ConversionContext context, OutputKind kind);

// The name of the n-th output of a batch (n counts from 1), never reaching outside the folder.
std::string outputNameFor(const AudioListRow& row, int n, OutputKind kind, int nameRule);

// The progress window's cancel: every row unticked, the stop flag set.
void cancelConversion(ConversionContext context);

// Opens a decoding stream on a source, in 16-bit stereo or in the source's own channels and
// sample type; 0 on failure (the engine's error code tells why).
std::uint32_t openDecodingSource(const std::string& path, bool sourceFormat = false);
