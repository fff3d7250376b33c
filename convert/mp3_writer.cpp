/*
 * Turns the converter settings into LameSettings and drives a LameEncoder to write an MP3 file.
 * open configures the encoder before the file is created, then asks the pipeline for 16-bit PCM at
 * the MP3 rate and channel count. consume and finish pass that PCM to the encoder and write each
 * call's output at once. finish then overwrites the first frame with the VBR/Info frame and closes
 * both. writeTags runs afterwards and adds ID3v1 and a prepended ID3v2. On error, close is called
 * and the failure is reported.
 */
#include "convert/mp3_writer.h"

#include <algorithm>
#include <cerrno>

#include "convert/output_file.h"
#include "core/host.h"
#include "settings/converter_settings.h"
#include "convert/output_tags.h"
#include "tags/id3v1.h"
#include "tags/mp3_tag_writer.h"
#include "tags/tag_model_render.h"

namespace {

// These are in the options dialog's order and are indexed by mp3ModeIndex.
constexpr LameChannelMode kModes[] = {LameChannelMode::Mono, LameChannelMode::Stereo,
                                      LameChannelMode::JointStereo, LameChannelMode::DualChannel};
// mp3QualityIndex picks LAME's algorithm quality from low to high: index 2 gives 2, the best of
// the three.
constexpr int kQualities[] = {9, 5, 2};  // 低, 中, 高

// What each encode mode (CBR, ABR, VBR, PRESET) sets beyond the common fields.
struct EncodeModeRow {
    bool vbr;
    LameVbrMethod method;
    bool cbrBitRate;  // the chosen bit rate as the CBR rate
    bool abrBitRate;  // the chosen bit rate as the ABR mean
    bool vbrQuality;  // the VBR quality setting
    bool preset;      // the preset setting
};
// This is indexed by mp3EncodeMode; the PRESET row leaves its rates to the preset mapping.
constexpr EncodeModeRow kEncodeModes[] = {
    {false, LameVbrMethod::Default, true, false, false, false},  // CBR
    {true, LameVbrMethod::Abr, false, true, false, false},       // ABR
    {true, LameVbrMethod::Default, false, false, true, false},   // VBR
    {true, LameVbrMethod::Default, false, false, false, true},   // PRESET
};

// The encoder's codes as the program's messages.
Message statusMessage(int status) {
    // A few codes share one message; any other code is shown as its bare number.
    switch (status) {
        case kLameBufferTooSmall:
            return MessageId::LameBufferSmall;
        case kLameNoMemory:
            return MessageId::LameNoMemory;
        case kLameNotInitialised:
        case kLameNotOpen:
            return MessageId::LameNotOpen;
        case kLamePsychoacousticFailed:
            return MessageId::LamePsycho;
        case kLameCannotStart:
            return MessageId::LameCannotStart;
        case kLameSettingRefused:
        case kLameRefused:
            return MessageId::LameRefused;
        default:
            return Message(MessageId::ErrorCode, {{"code", std::to_string(status)}});
    }
}

// The settings as the options dialog names them, for a refusal.
Message describe(const LameSettings& l) {
    // This array is indexed by the LameChannelMode value (Stereo 0 to Mono 3), which is why its
    // order differs from kModes.
    static const MessageId modes[] = {MessageId::ChoiceStereo, MessageId::ChoiceJointStereo,
                                      MessageId::ChoiceDualChannel, MessageId::ChoiceMono};
    auto settings = [&](MessageId id, const char* name, long long value) {
        return Message(id, {{"rate", std::to_string(l.sampleRate)}, {name, std::to_string(value)}})
            .part("mode", modes[static_cast<int>(l.mode)]);
    };
    // Presets run with vbr set, so they have to be recognized before the CBR, ABR and VBR cases.
    if (l.preset != kLamePresetNone)
        return settings(MessageId::Mp3SettingsPreset, "preset", l.preset);
    if (!l.vbr) return settings(MessageId::Mp3SettingsCbr, "kbps", l.bitRate);
    if (l.vbrMethod == LameVbrMethod::Abr)
        return settings(MessageId::Mp3SettingsAbr, "kbps", l.abrBitRate / 1000);
    return settings(MessageId::Mp3SettingsVbr, "quality", l.vbrQuality);
}

}  // namespace

LameSettings lameSettingsFrom(const ConverterSettings& s) {
    LameSettings l;
    l.sampleRate = s.mp3RateHz();
    l.mode = settings_lists::entryOr(kModes, s.mp3ModeIndex, 2);
    // Rates of 32 kHz and above are MPEG-1, with bit rates from 32 to 320; at 22050 Hz the range
    // becomes 8 to 160.
    const bool mpeg1 = l.sampleRate >= 32000;
    l.mpegVersion = mpeg1 ? 1 : 0;
    l.bitRate = mpeg1 ? 32 : 8;
    l.maxBitRate = mpeg1 ? 320 : 160;
    const int chosenBitRate = s.mp3BitRateKbps();
    const EncodeModeRow& row = settings_lists::entryOr(kEncodeModes, s.mp3EncodeMode, 0);
    l.vbr = row.vbr;
    l.vbrMethod = row.method;
    // Only CBR replaces the minimum with the chosen rate; the VBR modes keep the version's minimum
    // as their floor.
    if (row.cbrBitRate) l.bitRate = chosenBitRate;
    // This is stored in bit/s, and configure divides it back: a choice of 128 becomes 128000, and
    // LAME is given 128 again.
    l.abrBitRate = row.abrBitRate ? chosenBitRate * 1000 : 0;
    l.vbrQuality = row.vbrQuality ? std::clamp(s.mp3VbrQuality, 0, 9) : 0;
    if (row.preset) {
        const int index = std::clamp(s.mp3PresetIndex, 0, 24);
        // Dialog indexes 0 to 14 are the preset numbers themselves, and 15 to 24 give 1000 to
        // 10000, so 15 maps to 1000 and 24 to 10000.
        l.preset = index <= 14 ? index : (index - 14) * 1000;
        // Only the ABR and CBR presets, 11 and 12, read this.
        l.presetBitRate = chosenBitRate;
    }
    l.quality = settings_lists::entryOr(kQualities, s.mp3QualityIndex, 1);
    // The frame header's flags, as the check boxes say.
    l.copyright = s.mp3Copyright;
    l.original = s.mp3Original;
    l.privateBit = s.mp3Private;
    return l;
}

Mp3Writer::~Mp3Writer() {
    close();
}

OpenResult Mp3Writer::open(const WriterContext& context) {
    host_ = &context.host;
    shownPath_ = context.displayPath;
    const ConverterSettings& s = context.settings;
    const LameSettings lame = lameSettingsFrom(s);
    // Before the file exists: a refused configuration leaves nothing behind.
    if (int status = encoder_.open(lame); status != kLameOk) {
        const bool refusal = !encoder_.refusal().empty();
        Message message(refusal ? MessageId::CannotEncodeMp3Refused : MessageId::CannotEncodeMp3,
                        {{"file", shownPath_}});
        if (refusal) message.arg("refusal", encoder_.refusal());
        host_->showMessage(MessageKind::Error, std::move(message)
                                                   .part("reason", statusMessage(status))
                                                   .part("settings", describe(lame)));
        return OpenResult::Failed;
    }
    file_ = createOutputFile(context);
    // The encoder is closed so that the writer holds nothing once the batch stops.
    if (!file_) {
        encoder_.close();
        return OpenResult::StopBatch;
    }
    // The pipeline's target is exactly what LameEncoder::encode reads: 16-bit PCM at the MP3 rate,
    // with one or two channels.
    makePipeline(context, audioSpecOf(describeFormat(16, lame.sampleRate, lame.channels())),
                 ScaleOrder::BeforeConversion);
    return OpenResult::Opened;
}

bool Mp3Writer::consume(std::uint8_t* block, std::size_t n) {
    return encode(pipeline_->process(block, n));
}

bool Mp3Writer::encode(AudioPipeline::Bytes pcm) {
    auto [bytes, count] = pcm;
    if (count == 0) return true;
    // output() holds only this call's bytes, so they must be written before the next encode.
    if (int status = encoder_.encode(bytes, count); status != kLameOk) return encoderFailed(status);
    return writeOutput();
}

bool Mp3Writer::finish() {
    // The order matters: the pipeline's tail, then the encoder's last frames, then the VBR frame,
    // which needs the encoder still open.
    if (!encode(pipeline_->flush())) return false;
    if (int status = encoder_.flush(); status != kLameOk) return encoderFailed(status);
    if (!writeOutput()) return false;
    // LAME began the stream with a placeholder of the VBR frame's size; the output has no
    // tag yet, so it stands at offset 0.
    const std::vector<std::uint8_t> frame = encoder_.vbrFrame();
    // When no VBR header is asked for, the frame is empty and the file is left as written.
    if (!frame.empty() && (std::fseek(file_, 0, SEEK_SET) != 0 ||
                           std::fwrite(frame.data(), 1, frame.size(), file_) != frame.size()))
        return writeFailed();
    encoder_.close();
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    // A failed fclose is reported as a failed write.
    return closed || writeFailed();
}

void Mp3Writer::abandon() {
    close();
}

bool Mp3Writer::writeTags(const WriterContext& context) {
    const ConverterSettings& settings = context.settings;
    if (!settings.mp3WriteId3v1 && !settings.mp3WriteId3v2) return true;
    const TagModel model = outputTagModel(context);
    // ID3v1 is saved first, then the ID3v2 tag is prepended; a failure returns the result of
    // tagSaveFailed.
    if (settings.mp3WriteId3v1) {
        TID3v1 tag;
        tagrender::id3v1(model, tag, kConverterCredit);
        if (!tag.saveToFile(context.outputPath)) return tagSaveFailed(context);
    }
    if (settings.mp3WriteId3v2) return prependTag(context, tagrender::id3v2Tag(withCredit(model)));
    return true;
}

bool Mp3Writer::writeOutput() {
    const std::vector<std::uint8_t>& out = encoder_.output();
    if (!out.empty() && std::fwrite(out.data(), 1, out.size(), file_) != out.size())
        return writeFailed();
    return true;
}

bool Mp3Writer::encoderFailed(int status) {
    close();
    host_->showMessage(
        MessageKind::Error,
        Message(MessageId::Mp3ChunkFailed, {{"file", shownPath_}, {"code", std::to_string(status)}})
            .part("reason", statusMessage(status)));
    return false;
}

bool Mp3Writer::writeFailed() {
    // errno is read before close, because fclose may change it.
    const int error = errno;
    close();
    reportOutputError(shownPath_, OutputStep::Write, error, *host_);
    return false;
}

// This runs from the destructor, from abandon and on every error path; the null checks make
// repeated calls harmless.
void Mp3Writer::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    encoder_.close();
}
