/*
 * Owns the engine streams behind playback: a current track and at most one track queued to follow
 * it. Tracks are opened from paths or list rows, checked against the format table, positioned for
 * cue ranges and given the stored volume, balance and equalizer bands. Failures are reported to
 * the host as a message or as status text. Byte positions become milliseconds measured from the
 * track's start, and volume, balance and equalizer changes go to both streams. adoptQueued() makes
 * the queued track current once the current one has ended and the queued one has started.
 */
#include "player/playback.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "core/host.h"
#include "list/audio_list.h"
#include "readers/format_table.h"

namespace {

// The engine's all-ones failure value for 64-bit positions and lengths.
constexpr std::uint64_t kFailed64 = std::numeric_limits<std::uint64_t>::max();

// The extension from the file name's last "." on, its first five characters, lower-cased.
std::string playExtension(const std::string& path) {
    // For example, "/music/a.b/Song.FLAC" gives ".flac", "/music/a.b/song" gives nothing because
    // its last dot lies in a folder name, and ".mpeg4" is cut to ".mpeg".
    std::size_t name = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (name != std::string::npos && dot < name)) return {};
    std::string ext = path.substr(dot, 5);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Every type of the format table plays (OptimFROG is refused by the engine with its reason).
bool isPlayable(const std::string& ext) {
    // The dot is dropped before the lookup, so a bare "." is not playable.
    return ext.size() > 1 && findFormat(std::string_view(ext).substr(1)) != nullptr;
}

// Why the engine could not open a file, in the user's words.
MessageId openFailureReason(int error) {
    // Codes not listed here, unknown ones included, are reported as not audio.
    switch (error) {
        case engine::kErrorFileOpen:
            return MessageId::PlayNoFile;
        case engine::kErrorWmaProtected:
            return MessageId::PlayProtected;
        case engine::kErrorNotDecodable:
        case engine::kErrorCodec:
            return MessageId::PlayNoDecoder;
        case engine::kErrorStart:
        case engine::kErrorInit:
            return MessageId::PlayNoOutput;
        default:
            return MessageId::PlayNotAudio;
    }
}

}  // namespace

Playback::Playback(Host& host) : host_(host) {}

Playback::~Playback() {
    freeTrack(queued_);
    freeTrack(current_);
}

void Playback::freeTrack(Track& track) {
    // A zero stream has nothing to free; the reset also clears the path, start and effect slots.
    if (track.stream) engine::streamFree(track.stream);
    track = Track{};
}

void Playback::tellFailure(const std::string& path, MessageId reason, Tell tell) {
    const Message text = Message(MessageId::CannotPlay, {{"file", path}}).part("reason", reason);
    if (tell == Tell::Message)
        host_.showMessage(MessageKind::Error, text);
    else
        host_.setStatusText(text);
}

bool Playback::openTrack(const std::string& path, const std::string& title, const CueTrack* cue,
                         Tell tell, Track& track) {
    engine::Handle stream = engine::streamCreateFile(path, 0);
    if (stream == 0) {
        tellFailure(path, openFailureReason(engine::errorGetCode()), tell);
        return false;
    }
    if (!toldNoSound_ && !engine::engineHasSound()) {
        toldNoSound_ = true;  // once: the controls go on working, unheard
        host_.showMessage(MessageKind::Information, MessageId::NoSoundDevice);
    }
    engine::ChannelInfo info;
    // A failed query leaves zeros, so the face shows rate and channels as 0 and the bit depth as
    // the translated unknown.
    if (!engine::channelGetInfo(stream, info)) info = {};
    // The player's face shows it in the host's language.
    std::string bits = info.sourceBits
                           ? std::to_string(info.sourceBits)
                           : std::string(catalogText(MessageId::Unknown, host_.language()));
    track.stream = stream;
    track.path = path;
    track.bpsText = "Bit:" + bits + " Freq:" + std::to_string(info.rate) +
                    " Ch:" + std::to_string(info.channels);
    track.titleText = title;
    if (cue) {
        // The exact samples a conversion of the track takes, not whole seconds.
        std::uint64_t frameBytes = info.channels * 2;
        auto sample = [&](std::int64_t frames) {
            return static_cast<std::uint64_t>(
                       std::max<std::int64_t>(CueTrack::toSample(frames, info.rate), 0)) *
                   frameBytes;
        };
        track.start = sample(cue->startFrames);
        // A negative end frame sets no end on the stream.
        if (cue->endFrames >= 0) engine::channelSetEnd(stream, sample(cue->endFrames));
        if (track.start > 0) engine::channelSetPosition(stream, track.start);
    }
    // The new stream plays as the sliders and the equalizer are set.
    engine::channelSetAttributes(stream, volume_, balance_);
    // With the equalizer off, no effect slots are attached; eqSwitch() attaches them later.
    if (eqOn_) attachBands(track);
    return true;
}

bool Playback::openRow(const AudioListRow& row, Tell tell, Track& track) {
    // Cue tracks skip the extension check and open their source file, with the row's name as
    // title.
    if (row.isCueTrack())
        return openTrack(row.cueTrack.sourceFile, row.fileName, &row.cueTrack, tell, track);
    std::string path = row.fullPath();
    if (!isPlayable(playExtension(path))) {
        tellFailure(path, MessageId::PlayNotPlayableType, tell);
        return false;
    }
    return openTrack(path, row.fileName, nullptr, tell, track);
}

void Playback::replaceCurrent(Track track) {
    // The queued stream was chained to the old current one, so it is freed too.
    freeTrack(queued_);
    freeTrack(current_);
    current_ = std::move(track);
}

bool Playback::openForPlay(const std::string& path, const std::string& title, Tell tell) {
    if (!isPlayable(playExtension(path))) {
        tellFailure(path, MessageId::PlayNotPlayableType, tell);
        return false;
    }
    Track track;
    if (!openTrack(path, title, nullptr, tell, track)) return false;
    replaceCurrent(std::move(track));
    return true;
}

bool Playback::startPlayback() {
    engine::channelStop(current_.stream);
    if (engine::channelPlay(current_.stream)) return true;
    // The message names the file when the current track has a path.
    host_.showMessage(MessageKind::Error,
                      current_.path.empty()
                          ? Message(MessageId::CannotCreateStream)
                          : Message(MessageId::CannotCreateStreamOf, {{"file", current_.path}}));
    return false;
}

void Playback::stopAndRewind() {
    engine::channelStop(current_.stream);
    // A fresh stream already stands at its start, decoded ahead: keep that.
    if (engine::channelGetPosition(current_.stream) != current_.start)
        engine::channelSetPosition(current_.stream, current_.start);
}

void Playback::pausePlayback() {
    engine::channelPause(current_.stream);
}

void Playback::resumePlayback() {
    engine::channelPlay(current_.stream);
}

void Playback::releasePlayback() {
    freeTrack(queued_);
    freeTrack(current_);
}

std::int64_t Playback::bytesToMs(std::uint64_t bytes) const {
    if (bytes == kFailed64) return 0;  // the engine's error
    // For example, with the start at byte 1,000,000 and the engine at 1,176,400, 176,400 bytes
    // remain. That is one second at 44,100 Hz stereo 16-bit, giving 1000 ms. Positions before the
    // start count as 0.
    bytes = bytes > current_.start ? bytes - current_.start : 0;
    double seconds = engine::channelBytesToSeconds(current_.stream, bytes);
    if (seconds < 0) return 0;
    // Single-precision seconds, as the player has always counted; halves round to even.
    return static_cast<std::int64_t>(std::nearbyint(double(static_cast<float>(seconds)) * 1000));
}

std::int64_t Playback::lengthMs() const {
    return bytesToMs(engine::streamGetLength(current_.stream));
}

std::int64_t Playback::positionMs() const {
    return bytesToMs(engine::channelGetPosition(current_.stream));
}

void Playback::seekMs(std::int64_t ms) {
    float seconds = static_cast<float>(ms) / 1000.0f;
    std::uint64_t bytes = engine::channelSecondsToBytes(current_.stream, seconds);
    if (bytes == kFailed64) return;
    // The offset is added to the track's start, so cue tracks seek within their own range.
    engine::channelSetPosition(current_.stream, current_.start + bytes);
}

void Playback::setVolume(int volume) {
    // Above 100 becomes 100 and below -1 becomes 0; -1 is passed to the engine without changing
    // the stored volume_.
    if (volume > 100) volume = 100;
    if (volume < -1) volume = 0;
    if (volume != -1) volume_ = volume;
    // Both streams take the change, so a queued track does not start at the old volume.
    for (const Track* track : {&current_, &queued_})
        engine::channelSetAttributes(track->stream, volume, engine::kPanUnchanged);
}

void Playback::setBalance(int balance) {
    balance_ = std::clamp(balance, -100, 100);
    for (const Track* track : {&current_, &queued_})
        engine::channelSetAttributes(track->stream, engine::kVolumeUnchanged, balance_);
}

bool Playback::playSelectedRow(const AudioListRow* selected, std::size_t index) {
    if (!selected) return false;
    return playRow(*selected, index);
}

bool Playback::playRow(const AudioListRow& row, std::size_t index, Tell tell) {
    Track track;
    if (!openRow(row, tell, track)) return false;
    track.row = index;
    replaceCurrent(std::move(track));
    // Reached only after a successful open; a failed open leaves the previous track and currentRow
    // untouched.
    currentRow = index;
    return startPlayback();
}

bool Playback::playCueTrack(const AudioListRow& row, Tell tell) {
    // Reopens the row under the current row index, keeping the list position.
    return playRow(row, currentRow, tell);
}

bool Playback::queueRow(const AudioListRow& row, std::size_t index) {
    // Any earlier queued track is dropped first, so at most one waits; without a current stream
    // nothing can be queued.
    dropQueued();
    if (current_.stream == 0) return false;
    Track track;
    if (!openRow(row, Tell::Status, track)) return false;
    track.row = index;
    if (!engine::channelQueue(current_.stream, track.stream)) {
        // A stream the engine refused to chain is freed at once.
        freeTrack(track);
        return false;
    }
    queued_ = std::move(track);
    return true;
}

void Playback::dropQueued() {
    // The chain is cleared before the queued stream is freed.
    if (queued_.stream) engine::channelQueue(current_.stream, 0);
    freeTrack(queued_);
}

bool Playback::adoptQueued() {
    if (queued_.stream == 0 || !engine::channelHasEnded(current_.stream)) return false;
    // The handover needs the current stream ended and the queued one playing or already ended;
    // otherwise nothing changes.
    bool started = engine::channelIsActive(queued_.stream) == engine::kActivePlaying ||
                   engine::channelHasEnded(queued_.stream);
    if (!started) return false;
    freeTrack(current_);
    current_ = std::move(queued_);
    queued_ = Track{};
    currentRow = current_.row;
    return true;
}

bool Playback::isPlaying() const {
    return engine::channelIsActive(current_.stream) == engine::kActivePlaying;
}

bool Playback::isPaused() const {
    return engine::channelIsActive(current_.stream) == engine::kActivePaused;
}

bool Playback::atEnd() const {
    // With no stream, atEnd is false, whatever the engine would report for handle 0.
    return current_.stream != 0 && engine::channelHasEnded(current_.stream);
}

bool Playback::spectrum(std::array<float, engine::kFftBins>& magnitudes) const {
    // -1 from the engine means no FFT data was available.
    return engine::channelGetData(current_.stream, magnitudes.data(), engine::kDataFft512) != -1;
}

void Playback::attachBands(Track& track) {
    for (std::size_t i = 0; i < kEqBands; ++i) {
        engine::Handle& slot = track.eqSlots[i];
        // Slots already attached are reused, so repeated calls only update parameters. A slot the
        // engine refused stays 0 and is tried again on the next call.
        if (slot == 0) slot = engine::channelSetFx(track.stream, engine::kFxParamEq, 0);
        if (slot != 0) engine::fxSetParameters(slot, {kEqCentres[i], kEqBandwidth, eqGains_[i]});
    }
}

void Playback::eqSwitch(bool on) {
    eqOn_ = on;
    bool wasPlaying = isPlaying();
    // The stream is paused while effects are added or removed and resumed afterwards; a paused or
    // stopped stream stays as it was.
    if (wasPlaying) engine::channelPause(current_.stream);
    for (Track* track : {&current_, &queued_}) {
        if (track->stream == 0) continue;
        if (on) {
            attachBands(*track);
        } else {
            // A slot is cleared only when its removal succeeded, so a failed removal is tried
            // again on the next switch-off.
            for (auto& slot : track->eqSlots)
                if (slot != 0 && engine::channelRemoveFx(track->stream, slot)) slot = 0;
        }
    }
    if (wasPlaying) engine::channelPlay(current_.stream);
}

void Playback::setGains(Track& track) {
    for (std::size_t i = 0; i < kEqBands; ++i) {
        engine::Handle slot = track.eqSlots[i];
        if (slot == 0) continue;
        engine::EqParameters stored;
        // Bands whose stored gain is already within 0.001 of the wanted one are not written again.
        if (engine::fxGetParameters(slot, stored) && std::fabs(stored.gain - eqGains_[i]) < 0.001f)
            continue;
        engine::fxSetParameters(slot, {kEqCentres[i], kEqBandwidth, eqGains_[i]});
    }
}

void Playback::eqSetGains(const std::array<float, kEqBands>& gains) {
    // Gains are limited to ±15, so 20 becomes 15 and -18 becomes -15; the limited values also
    // serve streams opened later.
    for (std::size_t i = 0; i < kEqBands; ++i) eqGains_[i] = std::clamp(gains[i], -15.0f, 15.0f);
    setGains(current_);
    setGains(queued_);
}

void Playback::setAllStreamsVolume(int volume) {
    // Clamped to 0–100 before the unsigned conversion, so -5 becomes 0 rather than a huge value.
    engine::engineSetGlobalVolume(static_cast<std::uint32_t>(std::clamp(volume, 0, 100)));
}
