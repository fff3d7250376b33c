#pragma once

// Whether a row's decoding gave what its source promised. A source that decodes to nothing,
// or stops far short of the length its header gives (a truncated or damaged file), is a
// failed row, not a short output.

#include <cstdint>
#include <optional>
#include <string>

#include "core/messages.h"

class DecodeCheck {
public:
    // `start` and `promisedEnd`: the row's span in the decoded stream, in bytes (kUnknown when
    // the header tells no length); `rate` and `frameBytes` of the decoded 16-bit PCM. An exact
    // promise (a sample or frame count) may fall short by one codec frame at most; an estimate
    // from the bit rate by a fifth.
    static constexpr std::uint64_t kUnknown = UINT64_MAX;
    // The longest frame of the lossy codecs read (Vorbis long blocks; WMA, MP3 and AAC are
    // shorter), in sample frames.
    static constexpr std::uint64_t kLongestFrame = 8192;
    // `endMissing`: the source is known to be cut (its stream's end mark is missing), whatever
    // it delivers.
    DecodeCheck(std::uint64_t start, std::uint64_t promisedEnd, std::uint32_t rate,
                std::uint32_t frameBytes, bool exact, bool endMissing = false);

    void delivered(std::uint64_t bytes) { delivered_ += bytes; }

    // After the last block: why the row of `file` failed, nothing when it did not.
    std::optional<Message> shortfall(const std::string& file) const;
    // A decoding error in mid-stream, with the position reached.
    Message error(const std::string& file) const;

private:
    std::string at() const;

    std::uint64_t start_;
    std::uint64_t promised_;
    bool known_;
    bool exact_;
    bool endMissing_;
    std::uint32_t bytesPerSecond_;
    std::uint32_t frameBytes_;
    std::uint64_t delivered_ = 0;
};
