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

std::string channelText(unsigned channels) {
    return channels == 1 ? "单声道" : channels == 2 ? "立体声" : std::to_string(channels) + " 声道";
}

// Why the encoder would not open, in the user's words.
std::string openFailure(int code, const WmaEncodeValues& wma, unsigned channels) {
    const std::string format = std::to_string(wma.rate) + " Hz " + channelText(channels);
    switch (code) {
        case engine::kErrorSampleRate:
        case engine::kErrorParameter:
            return "WMA 编码器不能编码 " + format + " 的音频";
        case engine::kErrorBitRate:
            return "WMA 编码器不接受 " + format + " 时 " + std::to_string(wma.bitRate / 1000) +
                   " kbit/s 的比特率";
        case engine::kErrorWmaCodec:
            return "没有 WMA 编码器";
        default:
            return "错误代码 " + std::to_string(code);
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
    const unsigned channels = static_cast<unsigned>(wma.channelIndex) + 1;
    auto fail = [&](const std::string& reason) {
        host_->showMessage(MessageKind::Error, displayPath_ + " 无法编码为 WMA：" + reason);
        return OpenResult::Failed;
    };
    if (wma.vbr) return fail("WMA 编码器没有 VBR 模式");

    encoder_ = engine::wmaEncodeOpenFile(
        static_cast<std::uint32_t>(wma.rate), channels, engine::kWmaEncodeTags,
        static_cast<std::uint32_t>(wma.bitRate), context.outputPath);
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
    makePipeline(context,
                 audioSpecOf(describeFormat(16, static_cast<std::uint32_t>(wma.rate), channels)),
                 ScaleOrder::BeforeConversion);
    return OpenResult::Opened;
}

bool WmaWriter::writeTags(const WriterContext& context) {
    // "允许 WMA 标记" off: the output carries no tags at all.
    if (!context.settings.wmaTags) return true;
    return tagrender::writeAsfAttributes(context.outputPath, outputTagModel(context), "Quillatone") ||
           tagSaveFailed(context);
}

bool WmaWriter::consume(std::uint8_t* block, std::size_t n) {
    return encode(pipeline_->process(block, n));
}

bool WmaWriter::encode(AudioPipeline::Bytes pcm) {
    auto [bytes, count] = pcm;
    if (count == 0) return true;
    return engine::wmaEncodeWrite(encoder_, bytes, static_cast<std::uint32_t>(count)) ||
           failWrite();
}

bool WmaWriter::finish() {
    if (!encode(pipeline_->flush())) return false;
    bool ok = engine::wmaEncodeClose(encoder_);
    encoder_ = 0;
    return ok || failWrite();
}

void WmaWriter::abandon() {
    // Closed properly: the file holds what was encoded so far.
    if (encoder_) engine::wmaEncodeClose(encoder_);
    encoder_ = 0;
}

bool WmaWriter::failWrite() {
    int error = errno;
    abandon();
    reportOutputError(displayPath_, OutputStep::Write, error, *host_);
    return false;
}

void setWmaEncodeTags(engine::Handle encoder, const TagSet& tags, const std::string& copyright) {
    std::string comment = tags.comment;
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
