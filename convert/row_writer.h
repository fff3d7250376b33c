#pragma once

// The part of a row job that varies with the output format: a writer takes the decoded PCM
// block by block and makes the output file. Writers see only what they need: the host, the
// settings the batch started with, the source's layout and, on request, the source's tags.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/audio_pipeline.h"
#include "convert/pcm_format.h"

class Host;
struct ConverterSettings;
struct SourceTags;

// Decoded 16-bit PCM handed to a writer per block; the pipelines are sized from it.
constexpr std::size_t kBlockBytes = 19200;

enum class OutputKind { Wav = 0, Mp3 = 1, Wma = 2, Ogg = 3, Ape = 4, Flac = 5, Opus = 6, M4a = 7 };
inline constexpr std::size_t kOutputKindCount = 8;

// What a writer is given when its row job opens.
struct WriterContext {
    Host& host;
    const ConverterSettings& settings;  // the batch's snapshot of the settings
    std::string sourcePath;
    std::string outputPath;   // where to write (may be a temporary name)
    std::string displayPath;  // the output's final name, for messages
    PcmFormat source;         // 16 bits at the source's rate and (at most two) channels
    // The source's tags, read once per row on the first request.
    std::function<const SourceTags&()> sourceTags;
    // What consume() is given; unset (rate 0): 16 bits as `source`.
    AudioSpec delivered = {};

    AudioSpec input() const { return delivered.rate ? delivered : audioSpecOf(source); }
    // The audio path from the input to `target`, with the settings' resampler and volume.
    PipelineOptions pipelineOptions(ScaleOrder order) const;
};

// Failed: the row is not counted and the batch goes on; StopBatch ends the command.
enum class OpenResult { Opened, Failed, StopBatch };

class RowWriter {
public:
    virtual ~RowWriter() = default;
    // The writer's audio path once open (the row job runs the peak scan through it).
    AudioPipeline* pipeline() { return pipeline_ ? pipeline_.get() : nullptr; }
    // Creates the output. On failure it has shown its message.
    virtual OpenResult open(const WriterContext& context) = 0;
    // Takes at most kBlockBytes; false on failure (message shown).
    virtual bool consume(std::uint8_t* block, std::size_t n) = 0;
    virtual bool finish() = 0;
    // Cancel or failure: the partial output stays on disk as written.
    virtual void abandon() = 0;
    // After a normal finish: the source's tags into the closed output. False when they could
    // not be written (the message has been shown); the row still counts.
    virtual bool writeTags(const WriterContext& context) {
        (void)context;
        return true;
    }

protected:
    void makePipeline(const WriterContext& context, const AudioSpec& target, ScaleOrder order);

    std::unique_ptr<AudioPipeline> pipeline_;
};
