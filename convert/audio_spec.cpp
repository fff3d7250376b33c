/*
 * Maps sample types to their byte and bit widths, supplies a default speaker mask from the channel
 * count, and picks the integer type for a width, including the narrowest lossless one within a
 * limit.
 */
#include "convert/audio_spec.h"

// F32 falls to the default and takes 4 bytes.
unsigned AudioSpec::bytesPerSample() const {
    switch (type) {
        case SampleType::U8:
            return 1;
        case SampleType::S16:
            return 2;
        case SampleType::S24:
            return 3;
        default:
            return 4;
    }
}

// F32 falls to the default, 24.
unsigned AudioSpec::bits() const {
    switch (type) {
        case SampleType::U8:
            return 8;
        case SampleType::S16:
            return 16;
        case SampleType::S32:
            return 32;
        default:
            return 24;
    }
}

std::uint64_t AudioSpec::speakers() const {
    if (channelMask != 0) return channelMask;
    switch (channels) {
        case 1:
            return speaker::kFrontCentre;
        case 2:
            return speaker::kFrontLeft | speaker::kFrontRight;
        case 3:
            return 0x7;  // L R C
        case 4:
            return 0x33;  // L R, back L R
        case 5:
            return 0x37;  // L R C, back L R
        case 6:
            return 0x3F;  // 5.1
        case 7:
            return 0x13F;  // 6.1
        case 8:
            return 0x63F;  // 7.1
        default:
            // Past eight channels the low `channels` bits are set; at 64 or more every bit is,
            // since a 64-bit shift by 64 is undefined.
            return channels >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << channels) - 1;
    }
}

// Any other width becomes S16, e.g. 20 -> S16.
SampleType integerType(unsigned bits) {
    switch (bits) {
        case 8:
            return SampleType::U8;
        case 24:
            return SampleType::S24;
        case 32:
            return SampleType::S32;
        default:
            return SampleType::S16;
    }
}

// channelMask stays 0, so speakers() uses the layout for the count.
AudioSpec audioSpecOf(const PcmFormat& pcm) {
    AudioSpec f;
    f.rate = pcm.sampleRate;
    f.channels = pcm.channels;
    f.type = integerType(pcm.bitsPerSample);
    return f;
}

SampleType losslessType(SampleType source, unsigned maxBits) {
    SampleType type = source == SampleType::F32 ? SampleType::S24 : source;
    AudioSpec f;
    f.type = type;
    // E.g. S32 with maxBits 24: 32 > 24 gives integerType(24) = S24.
    return f.bits() <= maxBits ? type : integerType(maxBits);
}
