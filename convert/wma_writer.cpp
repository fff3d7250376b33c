#include "convert/wma_writer.h"

#include <cerrno>

#include "convert/output_file.h"
#include "core/host.h"
#include "engine/wma_encoder.h"
#include "settings/converter_settings.h"
#include "tags/collect_tags.h"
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

// The copyright of the tag the source's fields came from, for the WMA attribute of that name.
std::string sourceCopyright(const SourceTags& tags, const std::string& sourcePath) {
    switch (tags.tagSet.tagKind) {
        case TagKind::Id3v2:
            return tags.id3v2.copyright();
        case TagKind::ApeTag:
            return tags.apeTag.copyright();
        case TagKind::WmaAttributes: {
            // Collection keeps no attribute record; the header is read again for this one.
            WmaTagModule module;
            TTagsData record;
            return module.readWmaTags(sourcePath, record) ? record.copyright : std::string();
        }
        default:
            return {};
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
                reportOutputError(displayPath_, "创建", errno, *host_);
                return OpenResult::StopBatch;
            case engine::kErrorWrite:
                reportOutputError(displayPath_, "写入", errno, *host_);
                return OpenResult::Failed;
            default:
                return fail(openFailure(code, wma, channels));
        }
    }
    // "允许 WMA 标记" off: the output carries no tags at all.
    if (settings.wmaTags) {
        const SourceTags& tags = context.sourceTags();
        setWmaEncodeTags(encoder_, tags.tagSet, sourceCopyright(tags, context.sourcePath));
    }
    pipeline_.emplace(context.source,
                      describeFormat(16, static_cast<std::uint32_t>(wma.rate), channels),
                      settings.normalize, settings.normalizePercent, host_);
    return OpenResult::Opened;
}

bool WmaWriter::consume(std::uint8_t* block, std::size_t n) {
    auto [bytes, count] = pipeline_->normalizeThenConvert(block, n);
    if (count == 0) return true;
    return engine::wmaEncodeWrite(encoder_, bytes, static_cast<std::uint32_t>(count)) ||
           failWrite();
}

bool WmaWriter::finish() {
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
    reportOutputError(displayPath_, "写入", error, *host_);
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
