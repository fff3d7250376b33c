#include "player/playback.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "core/host.h"
#include "list/audio_list.h"

namespace {

constexpr const char* kPlayableExtensions[] = {".mp3", ".wav",  ".ogg", ".wma", ".ape", ".mpc",
                                               ".spx", ".flac", ".aac", ".ofr", ".wv"};

// The extension from the file name's last "." on, its first five characters, lower-cased.
std::string playExtension(const std::string& path) {
    std::size_t name = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (name != std::string::npos && dot < name)) return {};
    std::string ext = path.substr(dot, 5);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool isPlayable(const std::string& ext) {
    return std::find(std::begin(kPlayableExtensions), std::end(kPlayableExtensions), ext) !=
           std::end(kPlayableExtensions);
}

}  // namespace

Playback::Playback(Host& host) : host_(host) {}

Playback::~Playback() {
    if (playStream_) engine::streamFree(playStream_);
}

bool Playback::openForPlay(const std::string& path, const std::string& title) {
    std::string ext = playExtension(path);
    engine::channelStop(playStream_);
    if (!isPlayable(ext)) return false;
    engine::streamFree(playStream_);
    forgetStream();
    playStream_ = engine::streamCreateFile(path, 0);
    engine::ChannelInfo info;
    if (!engine::channelGetInfo(playStream_, info)) info = {};
    std::string bits = info.sourceBits ? std::to_string(info.sourceBits) : "未知";
    bpsText_ = "Bit:" + bits + " Freq:" + std::to_string(info.rate) +
               " Ch:" + std::to_string(info.channels);
    titleText_ = title;
    if (playStream_ == 0) return false;
    // The new stream plays as the sliders and the equalizer are set.
    engine::channelSetAttributes(playStream_, volume_, balance_);
    if (eqOn_) attachBands();
    return true;
}

void Playback::forgetStream() {
    playStream_ = 0;
    trackStart_ = 0;
    eqSlots_.fill(0);  // the bands went with their stream
}

bool Playback::startPlayback() {
    engine::channelStop(playStream_);
    if (engine::channelPlay(playStream_)) return true;
    host_.showMessage(MessageKind::Error, "无法创建流");
    return false;
}

void Playback::stopAndRewind() {
    engine::channelStop(playStream_);
    engine::channelSetPosition(playStream_, trackStart_);
}

void Playback::pausePlayback() {
    engine::channelPause(playStream_);
}

void Playback::resumePlayback() {
    engine::channelPlay(playStream_);
}

void Playback::releasePlayback() {
    engine::streamFree(playStream_);
    forgetStream();
}

std::int64_t Playback::bytesToMs(std::uint64_t bytes) const {
    if (bytes == std::numeric_limits<std::uint64_t>::max()) return 0;  // the engine's error
    bytes = bytes > trackStart_ ? bytes - trackStart_ : 0;
    double seconds = engine::channelBytesToSeconds(playStream_, bytes);
    if (seconds < 0) return 0;
    // Single-precision seconds, as the player has always counted; halves round to even.
    return static_cast<std::int64_t>(std::nearbyint(double(static_cast<float>(seconds)) * 1000));
}

std::int64_t Playback::lengthMs() const {
    return bytesToMs(engine::streamGetLength(playStream_));
}

std::int64_t Playback::positionMs() const {
    return bytesToMs(engine::channelGetPosition(playStream_));
}

void Playback::seekMs(std::int64_t ms) {
    float seconds = static_cast<float>(ms) / 1000.0f;
    std::uint64_t bytes = engine::channelSecondsToBytes(playStream_, seconds);
    if (bytes == std::numeric_limits<std::uint64_t>::max()) return;
    engine::channelSetPosition(playStream_, trackStart_ + bytes);
}

void Playback::setVolume(int volume) {
    if (volume > 100) volume = 100;
    if (volume < -1) volume = 0;
    if (volume != -1) volume_ = volume;
    engine::channelSetAttributes(playStream_, volume, engine::kPanUnchanged);
}

void Playback::setBalance(int balance) {
    balance_ = std::clamp(balance, -100, 100);
    engine::channelSetAttributes(playStream_, engine::kVolumeUnchanged, balance_);
}

bool Playback::playSelectedRow(const AudioListRow* selected, std::size_t index) {
    if (!selected) return false;
    currentRow = index;
    if (selected->isCueTrack()) return playCueTrack(*selected);
    if (!openForPlay(selected->fullPath(), selected->fileName)) return false;
    stopAndRewind();
    return startPlayback();
}

bool Playback::playCueTrack(const AudioListRow& row) {
    const CueTrack& track = row.cueTrack;
    if (!openForPlay(track.sourceFile, row.fileName)) return false;
    engine::ChannelInfo info;
    engine::channelGetInfo(playStream_, info);
    std::uint64_t frameBytes = info.channels * 2;
    // The exact samples a conversion of the track takes, not whole seconds.
    auto sample = [&](std::int64_t frames) {
        return static_cast<std::uint64_t>(
                   std::max<std::int64_t>(CueTrack::toSample(frames, info.rate), 0)) *
               frameBytes;
    };
    trackStart_ = sample(track.startFrames);
    if (track.endFrames >= 0) engine::channelSetEnd(playStream_, sample(track.endFrames));
    engine::channelSetPosition(playStream_, trackStart_);
    return startPlayback();
}

bool Playback::isPlaying() const {
    return engine::channelIsActive(playStream_) == engine::kActivePlaying;
}

bool Playback::atEnd() const {
    if (playStream_ == 0 || engine::channelIsActive(playStream_) != engine::kActiveStopped)
        return false;
    std::uint64_t length = engine::streamGetLength(playStream_);
    return length > trackStart_ && engine::channelGetPosition(playStream_) == length;
}

bool Playback::spectrum(std::array<float, engine::kFftBins>& magnitudes) const {
    return engine::channelGetData(playStream_, magnitudes.data(), engine::kDataFft512) != -1;
}

void Playback::attachBands() {
    for (std::size_t i = 0; i < kEqBands; ++i) {
        if (eqSlots_[i] == 0)
            eqSlots_[i] = engine::channelSetFx(playStream_, engine::kFxParamEq, 0);
        if (eqSlots_[i] != 0)
            engine::fxSetParameters(eqSlots_[i], {kEqCentres[i], kEqBandwidth, eqGains_[i]});
    }
}

void Playback::eqSwitch(bool on) {
    eqOn_ = on;
    bool wasPlaying = isPlaying();
    if (wasPlaying) engine::channelPause(playStream_);
    if (on) {
        attachBands();
    } else {
        for (auto& slot : eqSlots_)
            if (slot != 0 && engine::channelRemoveFx(playStream_, slot)) slot = 0;
    }
    if (wasPlaying) engine::channelPlay(playStream_);
}

void Playback::eqSetGains(const std::array<float, kEqBands>& gains) {
    for (std::size_t i = 0; i < kEqBands; ++i) {
        float gain = std::clamp(gains[i], -15.0f, 15.0f);
        eqGains_[i] = gain;
        if (eqSlots_[i] == 0) continue;
        engine::EqParameters stored;
        if (engine::fxGetParameters(eqSlots_[i], stored) && std::fabs(stored.gain - gain) < 0.001f)
            continue;
        engine::fxSetParameters(eqSlots_[i], {kEqCentres[i], kEqBandwidth, gain});
    }
}

void Playback::setAllStreamsVolume(int volume) {
    engine::engineSetGlobalVolume(static_cast<std::uint32_t>(std::clamp(volume, 0, 100)));
}
