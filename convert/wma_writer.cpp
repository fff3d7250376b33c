/*
 * Makes WMA outputs through the engine's encoder, which creates and writes the file itself. open
 * checks the settings, opens the encoder at the WMA rate and channel count, ends its tag list
 * empty and builds a 16-bit pipeline to that layout. consume and finish feed the encoder. finish
 * or abandon closes the handle and zeroes it, so it is closed once. The attributes are added
 * afterwards by writeTags, and setWmaEncodeTags is the path that hands tags to the encoder
 * instead.
 */
#include "convert/wma_writer.h"

#include <cerrno>

#include "convert/output_file.h"
#include "core/host.h"
#include "engine/wma_encoder.h"
#include "settings/converter_settings.h"
#include "convert/output_tags.h"
#include "tags/tag_model_render.h"
#include "tags/wma_tags.h"

namespace {

// Any count other than one or two is given as a number.
Message channelText(unsigned channels) {
    if (channels == 1) return MessageId::ChannelMonoFull;
    if (channels == 2) return MessageId::ChannelStereo;
    return Message(MessageId::ChannelCount, {{"count", std::to_string(channels)}});
}

// Why the encoder would not open, in the user's words.
Message openFailure(int code, const WmaEncodeValues& wma, unsigned channels) {
    const Message format = Message(MessageId::WmaFormat, {{"rate", std::to_string(wma.rate)}})
                               .part("channels", channelText(channels));
    // Rate and parameter errors both name the format. A bit rate error also names the rate in
    // kbps, so 128000 shows as 128. Unknown codes show their number.
    switch (code) {
        case engine::kErrorSampleRate:
        case engine::kErrorParameter:
            return Message(MessageId::WmaCannotEncodeFormat).part("format", format);
        case engine::kErrorBitRate:
            return Message(MessageId::WmaRefusesBitRate,
                           {{"kbps", std::to_string(wma.bitRate / 1000)}})
                .part("format", format);
        case engine::kErrorWmaCodec:
            return MessageId::WmaNoEncoder;
        default:
            return Message(MessageId::ErrorCode, {{"code", std::to_string(code)}});
    }
}

}  // namespace

WmaWriter::~WmaWriter() {
    abandon();
}

OpenResult WmaWriter::open(const WriterContext& context) {
    host_ = &context.host;
    displayPath_ = context.displayPath;
    const ConverterSettings& settings = context.settings;
    const WmaEncodeValues& wma = settings.wmaEncode;
    // The channel index counts from zero: index 0 gives mono and index 1 gives stereo.
    const unsigned channels = static_cast<unsigned>(wma.channelIndex) + 1;
    auto fail = [&](const Message& reason) {
        host_->showMessage(
            MessageKind::Error,
            Message(MessageId::CannotEncodeWma, {{"file", displayPath_}}).part("reason", reason));
        return OpenResult::Failed;
    };
    // VBR settings are refused before any file is created.
    if (wma.vbr) return fail(MessageId::WmaNoVbr);

    encoder_ = engine::wmaEncodeOpenFile(
        static_cast<std::uint32_t>(wma.rate), channels, engine::kWmaEncodeTags,
        static_cast<std::uint32_t>(wma.bitRate), context.outputPath);
    // Only a failure to create the file stops the whole batch. A write failure or an encoder that
    // refuses the format fails just this row.
    if (!encoder_) {
        switch (int code = engine::errorGetCode()) {
            case engine::kErrorCreate:
                reportOutputError(displayPath_, OutputStep::Create, errno, *host_);
                return OpenResult::StopBatch;
            case engine::kErrorWrite:
                reportOutputError(displayPath_, OutputStep::Write, errno, *host_);
                return OpenResult::Failed;
            default:
                return fail(openFailure(code, wma, channels));
        }
    }
    // The attributes come with writeTags, into the finished file.
    engine::wmaEncodeSetTag(encoder_, nullptr, nullptr);
    // The pipeline delivers 16-bit PCM at exactly the rate and channels the encoder was opened
    // with.
    makePipeline(context,
                 audioSpecOf(describeFormat(16, static_cast<std::uint32_t>(wma.rate), channels)),
                 ScaleOrder::BeforeConversion);
    return OpenResult::Opened;
}

bool WmaWriter::writeTags(const WriterContext& context) {
    // "允许 WMA 标记" off: the output carries no tags at all.
    if (!context.settings.wmaTags) return true;
    // A failed attribute write returns whatever tagSaveFailed returns.
    return tagrender::writeAsfAttributes(context.outputPath, outputTagModel(context), "Quillatone") ||
           tagSaveFailed(context);
}

bool WmaWriter::consume(std::uint8_t* block, std::size_t n) {
    return encode(pipeline_->process(block, n));
}

bool WmaWriter::encode(AudioPipeline::Bytes pcm) {
    auto [bytes, count] = pcm;
    // An empty pipeline result is not handed to the encoder.
    if (count == 0) return true;
    return engine::wmaEncodeWrite(encoder_, bytes, static_cast<std::uint32_t>(count)) ||
           failWrite();
}

bool WmaWriter::finish() {
    if (!encode(pipeline_->flush())) return false;
    bool ok = engine::wmaEncodeClose(encoder_);
    // Zeroed before the result is checked, so the failWrite that follows cannot close the handle a
    // second time.
    encoder_ = 0;
    return ok || failWrite();
}

void WmaWriter::abandon() {
    // Closed properly: the file holds what was encoded so far.
    if (encoder_) engine::wmaEncodeClose(encoder_);
    encoder_ = 0;
}

bool WmaWriter::failWrite() {
    // errno is read before abandon, whose close could change it.
    int error = errno;
    abandon();
    reportOutputError(displayPath_, OutputStep::Write, error, *host_);
    return false;
}

void setWmaEncodeTags(engine::Handle encoder, const TagSet& tags, const std::string& copyright) {
    std::string comment = tags.comment;
    // Strips every trailing CR and LF, so "nice\r\n" becomes "nice". A comment made only of line
    // breaks becomes empty and is left out.
    while (!comment.empty() && (comment.back() == '\n' || comment.back() == '\r'))
        comment.pop_back();
    const std::pair<const char*, std::string> attributes[] = {
        {"Title", tags.title},    {"Author", tags.artist},        {"Description", comment},
        {"Copyright", copyright}, {"WM/AlbumTitle", tags.album},  {"WM/Genre", tags.genreText()},
        {"WM/Year", tags.year},   {"WM/EncodedBy", "Quillatone"},
    };
    for (const auto& [name, text] : attributes)
        if (!text.empty()) engine::wmaEncodeSetTag(encoder, name, text.c_str());
    engine::wmaEncodeSetTag(encoder, nullptr, nullptr);
}
