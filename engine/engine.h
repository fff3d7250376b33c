#pragma once

// The audio engine: decoding and playback streams, equalizer effects and the spectrum behind
// 32-bit handles, with positions and lengths in bytes of decoded 16-bit PCM at the source's rate.
//
// Playback streams are mixed on the engine's audio thread (SDL2) into one output device at the
// rate given to engineInit; they decode ahead into a small buffer on a thread of their own, so
// every call here returns quickly. All calls may be made from any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace engine {

using Handle = std::uint32_t;  // 0 means failure

// Stream creation flag: a decoding stream, read with channelGetData, never played. Without it
// (flags 0) the stream is a playback stream.
constexpr std::uint32_t kStreamDecode = 0x200000;
// With kStreamDecode: deliver the source's own channels (in its order) and sample type instead
// of 16-bit stereo, for outputs that must not lose anything. Positions count in its frames.
constexpr std::uint32_t kStreamSourceFormat = 0x400000;
// With kStreamDecode: the decoder runs on the calling thread alone (for callers that decode
// several streams at once and would otherwise oversubscribe the cores).
constexpr std::uint32_t kStreamOneThread = 0x800000;

// How a decoding stream's samples are laid out: interleaved, little-endian.
enum SampleType : std::uint32_t {
    kSampleS16 = 0,  // signed 16-bit (the default mode's only type)
    kSampleU8 = 1,   // unsigned 8-bit, 128 is silence
    kSampleS24 = 2,  // signed 24-bit in three bytes
    kSampleS32 = 3,  // signed 32-bit
    kSampleF32 = 4,  // 32-bit float, full scale at 1.0
};

constexpr std::uint32_t sampleBytes(std::uint32_t type) {
    return type == kSampleU8 ? 1 : type == kSampleS16 ? 2 : type == kSampleS24 ? 3 : 4;
}

// channelGetData with this length on a playback stream: 256 floats, the magnitudes of a 512-point
// FFT of the last 512 frames the stream sent to the device (left and right averaged, Hann
// window). Bin k is k x rate / 512 Hz; a full-scale sine gives about 1 in its bin.
constexpr std::uint32_t kDataFft512 = 0x80000000;
constexpr std::size_t kFftBins = 256;

// channelIsActive results for playback streams.
enum ActiveState : std::uint32_t {
    kActiveStopped = 0,  // stopped, never started, or ended
    kActivePlaying = 1,
    kActivePaused = 3,
};

// Effect type of channelSetFx: one peaking equalizer band.
constexpr int kFxParamEq = 7;

// Parameters of a peaking equalizer band.
struct EqParameters {
    float centre = 1000;   // Hz; bands at or above half the output rate do nothing
    float bandwidth = 12;  // semitones
    float gain = 0;        // dB, -15..15
};

// channelSetAttributes: values that leave the attribute as it is.
constexpr int kVolumeUnchanged = -1;
constexpr int kPanUnchanged = -101;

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
    kErrorNotAvailable = 37,    // not available on this kind of stream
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
    std::uint32_t channels = 0;  // 1 or 2: more are mixed down to two (kStreamSourceFormat: all)
    std::uint32_t flags = 0;     // the flags the stream was created with
    std::uint32_t type = kTypeUnknown;
    std::uint32_t sourceBits = 0;  // bits per sample of the source, 0 when unknown
    std::uint32_t sampleType = kSampleS16;
    // The speaker of each channel as WAVE_FORMAT_EXTENSIBLE bits (front left 1, front right 2,
    // centre 4, LFE 8, ...); 0 when the source does not say.
    std::uint64_t channelMask = 0;
};

constexpr std::uint32_t frameBytesOf(const ChannelInfo& info) {
    return info.channels * sampleBytes(info.sampleType);
}

// True when the FFmpeg libraries found at run time are the ones the program was built against.
bool engineVersionMatches();
// True when WMA can be decoded and encoded (the wmav2 codec and the ASF container are there).
bool wmaAvailable();

// Initialises the engine for output device `device` (-1 or 1: the system's default, 0: no sound)
// mixing at `rate` Hz. Opens nothing yet: decoding needs no device.
bool engineInit(int device, std::uint32_t rate, std::uint32_t flags);
// Opens the output device and starts the audio thread (playing a stream does it when needed).
// Without a usable sound device, and for device 0, output goes to SDL's dummy driver, which
// consumes the sound in real time; SDL_AUDIODRIVER=disk writes it to SDL_DISKAUDIOFILE.
bool engineStart();
// Frees every stream and effect, closes the device and ends the audio thread.
void engineFree();
// False while the output runs on SDL's dummy driver (no usable sound device, or device 0):
// streams play on in real time, unheard. True before the output is open.
bool engineHasSound();

// The volume of all streams, 0..100 (default 100), applied on top of each stream's own.
bool engineSetGlobalVolume(std::uint32_t volume);
std::uint32_t engineGetGlobalVolume();

int errorGetCode();

Handle streamCreateFile(const std::filesystem::path& path, std::uint32_t flags);
bool streamFree(Handle handle);

bool channelGetInfo(Handle handle, ChannelInfo& info);
// Decoding streams: copies up to `length` bytes of interleaved 16-bit PCM into `buffer`
// and returns the count (fewer at the end, 0 once ended); -1 on failure.
// Playback streams: `length` kDataFft512 fills 256 floats (see there) and returns 1024.
std::int32_t channelGetData(Handle handle, void* buffer, std::uint32_t length);
// Decoding streams: 1 while data remain, 0 once the last byte has been delivered.
// Playback streams: an ActiveState. 0 on a bad handle.
std::uint32_t channelIsActive(Handle handle);
// Position and length in bytes of PCM; UINT64_MAX on failure. A playback stream's position is
// that of the next frame to be handed to the device.
std::uint64_t channelGetPosition(Handle handle);
std::uint64_t streamGetLength(Handle handle);
// Sample-accurate: the next byte delivered (or played) is the one at `bytes`, rounded down to a
// frame. A playing stream goes on playing from there. On a playback stream the call returns at
// once and the position reads `bytes` from then on; the stream's own thread does the seek (a
// slow one is heard as a short silence), and a position beyond an estimated end ends the stream.
bool channelSetPosition(Handle handle, std::uint64_t bytes);
double channelBytesToSeconds(Handle handle, std::uint64_t bytes);
std::uint64_t channelSecondsToBytes(Handle handle, double seconds);

// Playback streams. Play goes on from the current position (the start for a new stream); pause
// and stop both keep the position and the decoded data, so nothing is lost or repeated; they
// differ only in what channelIsActive reports. A stream that reaches its end stops by itself.
bool channelPlay(Handle handle);
bool channelPause(Handle handle);
bool channelStop(Handle handle);
// True when the stream stopped by itself at its end (not stopped, paused or never played).
bool channelHasEnded(Handle handle);
// Queues `next` (0: none) to start, sample for sample, where `handle` ends, so that the two join
// without a gap; `next` should be decoding ahead already (a newly created stream is). `handle`
// then ends as usual and `next` plays. Freeing either drops the queue.
bool channelQueue(Handle handle, Handle next);
// Volume 0..100 (default 100, kVolumeUnchanged keeps it) and pan -100 (left only) .. 100 (right
// only), default 0, kPanUnchanged keeps it. Applied to the stream's next frames.
bool channelSetAttributes(Handle handle, int volume, int pan);
bool channelGetAttributes(Handle handle, int& volume, int& pan);
// The stream plays as if its source ended at `bytes` (a CUE track inside an image). UINT64_MAX
// plays to the real end.
bool channelSetEnd(Handle handle, std::uint64_t bytes);

// Effects on a playback stream, applied in the order they were set. channelSetFx returns the
// effect's handle (0 on failure); the effect starts flat ({1000 Hz, 12 semitones, 0 dB}) and goes
// with its stream when that is freed. Parameter changes glide over a few milliseconds, so moving
// a band never clicks.
Handle channelSetFx(Handle handle, int type, int priority);
bool channelRemoveFx(Handle handle, Handle fx);
bool fxSetParameters(Handle fx, const EqParameters& parameters);
bool fxGetParameters(Handle fx, EqParameters& parameters);

}  // namespace engine
