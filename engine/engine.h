#pragma once

// The audio engine: decoding streams (and later playback, effects and WMA encoding) behind
// 32-bit handles, with positions and lengths in bytes of decoded 16-bit PCM.

#include <cstdint>
#include <filesystem>
#include <string>

namespace engine {

using Handle = std::uint32_t;  // 0 means failure

// Stream creation flag: a decoding stream, read with channelGetData, never played.
constexpr std::uint32_t kStreamDecode = 0x200000;

// Error codes reported by errorGetCode() after a failed call.
enum ErrorCode : int {
    kOk = 0,
    kErrorMemory = 1,
    kErrorFileOpen = 2,         // the file cannot be opened or read
    kErrorHandle = 5,           // not a handle of a live stream
    kErrorFormat = 6,           // the file is not audio of a type the engine knows
    kErrorPosition = 7,         // position outside the stream
    kErrorInit = 8,             // the engine was not initialised
    kErrorStart = 9,            // output could not be started
    kErrorAlready = 14,         // already initialised
    kErrorParameter = 20,       // an argument out of range
    kErrorSampleRate = 25,      // the encoder cannot make that sample rate and channel count
    kErrorCreate = 33,          // the output file cannot be created
    kErrorCodec = 44,           // no decoder for the stream's codec
    kErrorEnded = 45,           // the stream has ended
    kErrorWmaProtected = 1000,  // a WMA file protected by DRM
    kErrorNotDecodable = 1001,  // a known format no open decoder reads (OptimFROG)
    kErrorWrite = 1002,         // the output file cannot be written
    kErrorWmaCodec = 1003,      // no WMA encoder in this build
    kErrorBitRate = 1004,       // the encoder refuses that bit rate at that sample rate
    kErrorUnknown = -1,
};

// Stream types reported in ChannelInfo::type.
enum StreamType : std::uint32_t {
    kTypeUnknown = 0,
    kTypeWav = 1,
    kTypeMp3 = 2,
    kTypeOgg = 3,
    kTypeWma = 4,
    kTypeApe = 5,
    kTypeMpc = 6,
    kTypeSpx = 7,
    kTypeFlac = 8,
    kTypeAac = 9,
    kTypeMp4 = 10,
    kTypeWv = 11,
    kTypeOfr = 12,
};

struct ChannelInfo {
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;  // 1 or 2: more are mixed down to two
    std::uint32_t flags = 0;     // the flags the stream was created with
    std::uint32_t type = kTypeUnknown;
    std::uint32_t sourceBits = 0;  // bits per sample of the source, 0 when unknown
};

// Version of the engine: major << 16 | minor.
std::uint32_t engineGetVersion();
// True when the FFmpeg libraries found at run time are the ones the program was built against.
bool engineVersionMatches();
// Human-readable versions of the libraries found at run time, one "name version" per line.
std::string libraryVersions();

// Initialises the engine for output device `device` (-1 default, 0 no sound, 1 first device)
// at `rate`. Succeeds on a machine without a sound device (output then goes nowhere).
bool engineInit(int device, std::uint32_t rate, std::uint32_t flags);
bool engineStart();
void engineFree();

int errorGetCode();
// For the engine's parts in other files: the code errorGetCode() reports next.
void setErrorCode(int code);

Handle streamCreateFile(const std::filesystem::path& path, std::uint32_t flags);
bool streamFree(Handle handle);

bool channelGetInfo(Handle handle, ChannelInfo& info);
// Decoding streams: copies up to `length` bytes of interleaved 16-bit PCM into `buffer`
// and returns the count (fewer at the end, 0 once ended); -1 on failure.
std::int32_t channelGetData(Handle handle, void* buffer, std::uint32_t length);
// 1 while data remain, 0 once the last byte has been delivered (or on a bad handle).
std::uint32_t channelIsActive(Handle handle);
// Position and length in bytes of PCM; UINT64_MAX on failure.
std::uint64_t channelGetPosition(Handle handle);
std::uint64_t streamGetLength(Handle handle);
// Sample-accurate: the next byte delivered is the one at `bytes` (rounded down to a frame).
bool channelSetPosition(Handle handle, std::uint64_t bytes);
double channelBytesToSeconds(Handle handle, std::uint64_t bytes);
std::uint64_t channelSecondsToBytes(Handle handle, double seconds);

}  // namespace engine
