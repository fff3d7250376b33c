#pragma once

// The part of a row job that varies with the output format: a writer takes the decoded 16-bit
// PCM block by block and makes the output file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/pcm_format.h"

class Host;
class Workspace;
struct ConverterSettings;

enum class OutputKind { Wav = 0, Mp3 = 1, Wma = 2, Ogg = 3, Ape = 4 };

// What a writer is given when its row job opens.
struct RowContext {
    Workspace& workspace;
    std::string outputPath;
    std::string sourcePath;
    PcmFormat source;  // 16 bits at the source's rate and channels
};

// Brings blocks from the source layout to the target layout, with the normalisation setting;
// owns the output buffer, allocated once per row.
class PcmPipeline {
public:
    PcmPipeline(const PcmFormat& source, const PcmFormat& target, bool normalize, double percent,
                Host* host);
    // Normalise the 16-bit block in place, then convert: the bytes to hand on.
    std::pair<const std::uint8_t*, std::size_t> normalizeThenConvert(std::uint8_t* block,
                                                                     std::size_t n);
    // Convert, then normalise what will be written (16- or 8-bit routine by the target).
    std::pair<const std::uint8_t*, std::size_t> convertThenNormalize(std::uint8_t* block,
                                                                     std::size_t n);

private:
    PcmFormat source_;
    PcmFormat target_;
    bool converting_;
    bool normalize_;
    double factor_;
    Host* host_;
    std::vector<std::uint8_t> buffer_;
};

class RowWriter {
public:
    virtual ~RowWriter() = default;
    // Creates the output. On failure it has shown its message; `stopsBatch` then says whether
    // the whole command ends (an output file that cannot be created).
    virtual bool open(const RowContext& context) = 0;
    virtual bool consume(std::uint8_t* block, std::size_t n) = 0;
    virtual bool finish() = 0;
    // Cancel or failure: the partial output stays on disk as written.
    virtual void abandon() = 0;
    // Writers that test the stop flag right after handing on a block (before the progress).
    virtual bool stopsBeforeProgress() const { return false; }
    // After a normal finish: the source's tags into the closed output. False on failure
    // (the message has been shown); the row still counts.
    virtual void writeTags(const RowContext& context) { (void)context; }
    bool stopsBatch = false;
};

// The writer for a kind, or nullptr when this build has none for it.
std::unique_ptr<RowWriter> createRowWriter(OutputKind kind);
