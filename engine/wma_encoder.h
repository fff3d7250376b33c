#pragma once

// The engine's WMA encoder: 16-bit interleaved PCM in, a Windows Media Audio (version 2) file in
// an ASF container out, with descriptive attributes. Failures set errorGetCode().

#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/engine.h"

namespace engine {

// wmaEncodeGetRates: ask for VBR qualities instead of bit rates.
// wmaEncodeOpenFile: the attributes are given with wmaEncodeSetTag before the first audio.
constexpr std::uint32_t kWmaEncodeVbr = 0x10000;
constexpr std::uint32_t kWmaEncodeTags = 0x10000;

// The bit rates in bit/s (highest first) the encoder makes at that sample rate and channel
// count; with kWmaEncodeVbr the VBR qualities it offers. Empty when it offers none (and for VBR,
// which this encoder does not have); errorGetCode() then says why.
std::vector<std::uint32_t> wmaEncodeGetRates(std::uint32_t rate, std::uint32_t channels,
                                             std::uint32_t flags);

// Creates the file and opens an encoder writing it; `bitRate` in bit/s. 0 on failure:
// kErrorSampleRate, kErrorBitRate (the rate is fine, the bit rate is not), kErrorParameter
// (channels), kErrorWmaCodec, or kErrorCreate with errno telling why.
Handle wmaEncodeOpenFile(std::uint32_t rate, std::uint32_t channels, std::uint32_t flags,
                         std::uint32_t bitRate, const std::filesystem::path& path);

// Stores an attribute (UTF-8 name and text) for the file; a null name ends the list. Title,
// Author, Copyright and Description go into the content description, the others into the
// extended content description. Empty texts are not stored.
bool wmaEncodeSetTag(Handle encoder, const char* name, const char* text);

// Encodes `length` bytes of 16-bit interleaved PCM (whole sample frames; a partial frame at the
// end is kept for the next call). False with kErrorWrite (errno tells why) when the file cannot
// be written.
bool wmaEncodeWrite(Handle encoder, const void* buffer, std::uint32_t length);

// Encodes what is buffered, finishes the file with its index and header, writes the attributes
// and frees the encoder. After a failure the file stays as far as it was written.
bool wmaEncodeClose(Handle encoder);

}  // namespace engine
