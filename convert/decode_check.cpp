#include "convert/decode_check.h"

#include <algorithm>

#include "core/length_text.h"

DecodeCheck::DecodeCheck(std::uint64_t start, std::uint64_t promisedEnd, std::uint32_t rate,
                         std::uint32_t frameBytes, bool exact, bool endMissing)
    : start_(start),
      promised_(promisedEnd != kUnknown && promisedEnd > start ? promisedEnd - start : 0),
      known_(promisedEnd != kUnknown),
      exact_(exact),
      endMissing_(endMissing),
      bytesPerSecond_(std::max<std::uint32_t>(rate * frameBytes, 1)),
      frameBytes_(frameBytes) {}

std::string DecodeCheck::at() const {
    return lengthText(double(start_ + delivered_) / bytesPerSecond_);
}

std::optional<Message> DecodeCheck::shortfall(const std::string& file) const {
    // A header that promises nothing (a WAV file without samples) is kept to its word.
    if (delivered_ == 0 && (promised_ > 0 || !known_))
        return Message(MessageId::DecodeNothing, {{"file", file}, {"time", at()}});
    // Lengths from headers without a frame count (MP3 without a VBR header, ADTS) are
    // estimates from the bit rate: a fifth, and at least one second, of leeway. A counted
    // length is kept to the last frame: a source cut short is a failed row.
    if (endMissing_) return Message(MessageId::DecodeTruncated, {{"file", file}, {"time", at()}});
    const std::uint64_t leeway = exact_ ? kLongestFrame * frameBytes_
                                        : std::max<std::uint64_t>(promised_ / 5, bytesPerSecond_);
    if (!known_ || delivered_ + leeway >= promised_) return std::nullopt;
    return Message(MessageId::DecodeShort,
                   {{"file", file},
                    {"time", at()},
                    {"length", lengthText(double(start_ + promised_) / bytesPerSecond_)}});
}

Message DecodeCheck::error(const std::string& file) const {
    return Message(MessageId::DecodeError, {{"file", file}, {"time", at()}});
}
