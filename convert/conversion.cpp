#include "convert/conversion.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "convert/decode_check.h"
#include "convert/output_file.h"
#include "convert/output_name_text.h"
#include "convert/output_target.h"
#include "core/path_text.h"
#include "core/system_error.h"
#include "engine/engine.h"
#include "engine/wma_encoder.h"
#include "readers/format_table.h"
#include "tags/collect_tags.h"
#include "tags/tag_model_read.h"

namespace {

std::string decodeFailureReason(int code) {
    switch (code) {
        case engine::kErrorFileOpen:
            return "无法打开文件";
        case engine::kErrorFormat:
            return "不是可以识别的音频文件";
        case engine::kErrorCodec:
            return "没有能解码此文件的解码器";
        case engine::kErrorNotDecodable:
            return "没有能解码此格式的解码器";
        case engine::kErrorWmaProtected:
            return "文件已被保护";
        default:
            return "错误代码 " + std::to_string(code);
    }
}

// The length the source's header promises, in bytes of decoded PCM, and whether it is a count
// or an estimate: what its reader reads there (the engine's length becomes what was decoded
// once a short stream has ended); the engine's estimate for a type without a reader.
struct HeaderLength {
    std::uint64_t bytes = DecodeCheck::kUnknown;
    bool exact = false;
    bool endMissing = false;
};

HeaderLength headerLength(ReaderSet& readers, engine::Handle stream, const std::string& path,
                          std::uint32_t bytesPerSecond) {
    if (const FormatEntry* entry = findFormat(pathtext::typeText(path))) {
        StreamInfoReader& reader = entry->reader(readers);
        if (reader.readFile(path) && reader.isValid()) {
            LengthPromise promise = reader.promisedLength();
            if (promise.seconds > 0)
                return {static_cast<std::uint64_t>(promise.seconds * bytesPerSecond),
                        promise.exact, promise.endMissing};
        }
    }
    std::uint64_t length = engine::streamGetLength(stream);
    return {length == UINT64_MAX ? DecodeCheck::kUnknown : length, false};
}

// The layout a decoding stream delivers.
AudioSpec deliveredFormat(const engine::ChannelInfo& info) {
    AudioSpec f;
    f.rate = info.rate;
    f.channels = info.channels;
    f.channelMask = info.channelMask;
    switch (info.sampleType) {
        case engine::kSampleU8:
            f.type = SampleType::U8;
            break;
        case engine::kSampleS24:
            f.type = SampleType::S24;
            break;
        case engine::kSampleS32:
            f.type = SampleType::S32;
            break;
        case engine::kSampleF32:
            f.type = SampleType::F32;
            break;
        default:
            f.type = SampleType::S16;
            break;
    }
    return f;
}

// Where a row's audio lies in its decoded stream, in bytes.
struct Span {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // one past the last byte
    bool toSourceEnd = true;
};

class RowJob {
public:
    RowJob(const ConversionContext& ws, OutputKind kind, std::string outputPath,
           std::string sourcePath)
        : ws_(ws),
          kind_(kind),
          outputPath_(std::move(outputPath)),
          sourcePath_(std::move(sourcePath)) {}
    ~RowJob() {
        if (stream_) engine::streamFree(stream_);
    }

    RowResult run(const CueTrack* track);

private:
    RowResult failOpen();
    int percentAt(std::uint64_t position) const;
    // Reads the row's audio once through the writer's audio path for its peak; false when
    // the user stopped the batch meanwhile.
    bool scanPeak(AudioPipeline& pipeline);
    // A block's worth, less at the span's end; 0 once the span is read.
    std::uint32_t nextBlockBytes() const;
    // How far the row is, the scan taking the first half when there is one.
    void reportProgress(int percent);
    RowResult abandon(RowWriter& writer);

    const ConversionContext& ws_;
    OutputKind kind_;
    std::string outputPath_;
    std::string sourcePath_;
    engine::Handle stream_ = 0;
    Span span_;
    bool scanned_ = false;
};

RowResult RowJob::failOpen() {
    int code = engine::errorGetCode();
    if (pathtext::typeText(sourcePath_) == "wma" && code == engine::kErrorWmaProtected) {
        ws_.host.showMessage(MessageKind::Information,
                             "此 WMA 文件无法被转换，原因是它已被保护了！");
        return RowResult::Failed;
    }
    ws_.host.showMessage(MessageKind::Error,
                         sourcePath_ + " 无法转换：" + decodeFailureReason(code));
    return RowResult::Failed;
}

int RowJob::percentAt(std::uint64_t position) const {
    std::uint64_t end = span_.toSourceEnd ? engine::streamGetLength(stream_) : span_.end;
    if (end <= span_.start || end == UINT64_MAX) return 0;
    long double done = static_cast<long double>(position) - static_cast<long double>(span_.start);
    return static_cast<int>(done / static_cast<long double>(end - span_.start) * 100);
}

void RowJob::reportProgress(int percent) {
    BatchState& batch = ws_.batch;
    batch.rowPercent = percent;
    ws_.progress.report(scanned_ ? 50 + percent / 2 : percent, batch.progressBase);
    ws_.host.updateProgress(ws_.progress);
}

std::uint32_t RowJob::nextBlockBytes() const {
    if (span_.toSourceEnd) return static_cast<std::uint32_t>(kBlockBytes);
    const std::uint64_t position = engine::channelGetPosition(stream_);
    if (position >= span_.end) return 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlockBytes, span_.end - position));
}

bool RowJob::scanPeak(AudioPipeline& pipeline) {
    std::vector<std::uint8_t> block(kBlockBytes);
    while (engine::channelIsActive(stream_)) {
        const std::uint32_t want = nextBlockBytes();
        if (want == 0) break;
        std::int32_t n = engine::channelGetData(stream_, block.data(), want);
        if (n <= 0) break;  // the second pass meets the failure and reports it
        pipeline.scan(block.data(), static_cast<std::size_t>(n));
        ws_.batch.rowPercent = percentAt(engine::channelGetPosition(stream_)) / 2;
        ws_.progress.report(ws_.batch.rowPercent, ws_.batch.progressBase);
        ws_.host.updateProgress(ws_.progress);
        ws_.host.pumpEvents();
        if (ws_.batch.stopRequested) return false;
    }
    pipeline.finishScan();
    scanned_ = true;
    return engine::channelSetPosition(stream_, span_.start);
}

RowResult RowJob::abandon(RowWriter& writer) {
    engine::streamFree(stream_);
    stream_ = 0;
    writer.abandon();
    ws_.host.setStatusText("用户停止了转换进程！");
    return RowResult::Abandoned;
}

namespace {

// A row's tags, read once: the file's own, or for a CUE track the sheet's with the image's
// pictures.
TagModel rowTagModel(const CueTrack* track, const std::string& sourcePath) {
    TagModel file = tagread::fromFile(sourcePath);
    if (!track) return file;
    TagModel sheet = track->tags;
    sheet.pictures = std::move(file.pictures);
    return sheet;
}

}  // namespace

RowResult RowJob::run(const CueTrack* track) {
    BatchState& batch = ws_.batch;
    batch.stopRequested = false;
    batch.rowPercent = 0;

    const OutputKindRow& kindRow = outputKindRow(kind_);
    // The quality path and the lossless outputs start from the source's own samples.
    const bool sourceFormat =
        resampleModeFrom(ws_.settings.resampler) == ResampleMode::Quality ||
        (kindRow.keepsSourceFormat && kindRow.keepsSourceFormat(ws_.settings));
    stream_ = openDecodingSource(sourcePath_, sourceFormat);
    if (!stream_) return failOpen();
    engine::ChannelInfo info;
    engine::channelGetInfo(stream_, info);
    const std::uint32_t frameBytes = engine::frameBytesOf(info);

    if (track) {
        span_.start =
            static_cast<std::uint64_t>(CueTrack::toSample(track->startFrames, info.rate)) *
            frameBytes;
        span_.toSourceEnd = track->endFrames < 0;
        if (!span_.toSourceEnd)
            span_.end =
                static_cast<std::uint64_t>(CueTrack::toSample(track->endFrames, info.rate)) *
                frameBytes;
        if (!engine::channelSetPosition(stream_, span_.start)) {
            ws_.host.showMessage(MessageKind::Error,
                                 sourcePath_ + " 无法转换：音轨的开始位置超出了文件的长度");
            return RowResult::Failed;
        }
    }

    // Read before the writer opens: the readers share objects with tag reading.
    // A track's end inside its image is a position, kept like a count.
    const HeaderLength promised =
        span_.toSourceEnd ? headerLength(ws_.readers, stream_, sourcePath_, info.rate * frameBytes)
                          : HeaderLength{span_.end, true};

    if (!kindRow.create) {
        ws_.host.showMessage(MessageKind::Error,
                             std::string("这个版本还不能转换为 ") + kindRow.name + " 文件");
        return RowResult::StopBatch;
    }
    std::unique_ptr<RowWriter> writer = kindRow.create();
    const bool stopsBeforeProgress = kindRow.stopsBeforeProgress;
    // The writer writes a temporary file; the output takes its name when the row ends.
    PendingOutput output;
    if (!output.create(outputPath_)) {
        const int cause = errno;
        reportOutputError(outputPath_, "创建", cause, ws_.host);
        // Only a folder that takes no file at all ends the batch; anything else is this row's.
        const std::string folder = pathtext::folder(outputPath_);
        return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0
                   ? RowResult::StopBatch
                   : RowResult::Failed;
    }
    std::unique_ptr<SourceTags> sourceTags;
    WriterContext context{ws_.host,
                          ws_.settings,
                          sourcePath_,
                          output.path(),
                          outputPath_,
                          describeFormat(16, info.rate, std::min(info.channels, 2u)),
                          [&]() -> const SourceTags& {
                              if (!sourceTags) {
                                  sourceTags = std::make_unique<SourceTags>();
                                  sourceTags->model = rowTagModel(track, sourcePath_);
                              }
                              return *sourceTags;
                          },
                          deliveredFormat(info)};
    switch (writer->open(context)) {
        case OpenResult::Opened:
            break;
        case OpenResult::Failed:
            return RowResult::Failed;
        case OpenResult::StopBatch:
            return RowResult::StopBatch;
    }
    // An abandoned or failed row: the partial output stands under its name.
    auto keepPartial = [&](RowResult result) {
        if (!output.commit()) reportOutputError(outputPath_, "创建", errno, ws_.host);
        return result;
    };
    if (AudioPipeline* pipeline = writer->pipeline(); pipeline && pipeline->needsPeakScan()) {
        if (!scanPeak(*pipeline)) {
            if (batch.stopRequested) return keepPartial(abandon(*writer));
            ws_.host.showMessage(MessageKind::Error, sourcePath_ + " 无法转换：" +
                                                         decodeFailureReason(engine::errorGetCode()));
            writer->abandon();
            output.discard();
            return RowResult::Failed;
        }
    }
    DecodeCheck decoded(span_.start, promised.bytes, info.rate, frameBytes, promised.exact,
                        promised.endMissing);
    // A row that did not decode leaves no output.
    auto decodeFailed = [&](const std::string& reason) {
        ws_.host.showMessage(MessageKind::Error, sourcePath_ + " " + reason);
        writer->abandon();
        output.discard();
        return RowResult::Failed;
    };

    std::vector<std::uint8_t> block(kBlockBytes);
    while (engine::channelIsActive(stream_)) {
        const std::uint32_t want = nextBlockBytes();
        if (want == 0) break;
        std::int32_t n = engine::channelGetData(stream_, block.data(), want);
        if (n < 0) return decodeFailed(decoded.error());
        decoded.delivered(static_cast<std::uint64_t>(n));
        if (!writer->consume(block.data(), static_cast<std::size_t>(n))) {
            writer->abandon();
            return keepPartial(RowResult::Failed);
        }
        if (stopsBeforeProgress && batch.stopRequested) return keepPartial(abandon(*writer));
        reportProgress(percentAt(engine::channelGetPosition(stream_)));
        if (track && batch.rowPercent >= 100) break;
        if (!stopsBeforeProgress && batch.stopRequested) return keepPartial(abandon(*writer));
        ws_.host.pumpEvents();
    }

    if (std::string reason = decoded.shortfall(); !reason.empty()) return decodeFailed(reason);
    bool finished = writer->finish();
    engine::streamFree(stream_);
    stream_ = 0;
    if (!finished) return keepPartial(RowResult::Failed);
    {
        // A tag that cannot be written leaves the output as it was before the tag step.
        TagStepGuard guard(output.path());
        if (!writer->writeTags(context)) {
            batch.tagFailures += 1;
            if (!guard.restore()) reportOutputError(outputPath_, "恢复", errno, ws_.host);
        }
    }
    // A folder standing at the name, or a name the file system refuses: this row fails alone.
    if (!output.commit()) {
        reportOutputError(outputPath_, "创建", errno, ws_.host);
        return RowResult::Failed;
    }
    batch.finishedRows += 1;
    batch.finishedOutputs.push_back(outputPath_);
    batch.progressBase += 100;
    ws_.progress.setTotal(batch.progressBase);
    ws_.host.updateProgress(ws_.progress);
    return RowResult::Finished;
}

bool wmaEncoderPresent(const ConversionContext& ws) {
    return !(ws.wmaRates ? ws.wmaRates(44100, 2, false) : engine::wmaEncodeGetRates(44100, 2, 0))
                .empty();
}

bool prepareOutputFolder(const ConversionContext& ws, std::string& folder) {
    folder = ws.settings.outputFolder;
    const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    if (!folder.empty() && folder.back() != separator && folder.back() != '/') {
        folder += separator;
        ws.settings.outputFolder = folder;
    }
    std::error_code error;
    if (!folder.empty()) {
        std::filesystem::create_directories(std::filesystem::path(folder), error);
        if (!error && std::filesystem::is_directory(std::filesystem::path(folder), error))
            return true;
    }
    ws.host.showMessage(
        MessageKind::Error,
        "无法创建输出文件夹 " + folder + (error ? "：" + systemErrorText(error) : std::string()));
    return false;
}

// Failed rows are done all the same: the gauge fills and the batch reaches its end.
void countFailedRows(const ConversionContext& ws, int rows) {
    ws.batch.progressBase += rows * 100;
    ws.progress.failedRows += rows;
    ws.progress.setTotal(ws.batch.progressBase);
    ws.host.updateProgress(ws.progress);
}

// Passes everything on to the front end and keeps the row's messages: the reason its row is
// marked with when it fails.
class RowMessages : public Host {
public:
    explicit RowMessages(Host& frontEnd) : frontEnd_(frontEnd) {}
    void showMessage(MessageKind kind, const std::string& text) override {
        texts.push_back(text);
        frontEnd_.showMessage(kind, text);
    }
    void pumpEvents() override { frontEnd_.pumpEvents(); }
    bool openExternal(const std::string& target) override {
        return frontEnd_.openExternal(target);
    }
    void setStatusText(const std::string& text) override { frontEnd_.setStatusText(text); }
    void showProgress(const ProgressState& progress) override {
        frontEnd_.showProgress(progress);
    }
    void updateProgress(const ProgressState& progress) override {
        frontEnd_.updateProgress(progress);
    }
    void closeProgress() override { frontEnd_.closeProgress(); }

    std::vector<std::string> texts;

private:
    Host& frontEnd_;
};

void markFailed(AudioList& list, std::size_t i, const std::vector<std::string>& texts) {
    if (i >= list.size()) return;
    std::string reason;
    for (const auto& text : texts) reason += (reason.empty() ? "" : "\n") + text;
    list[i].failure = reason.empty() ? "转换失败" : reason;
}

std::string notConvertedText(const std::string& folder, const std::vector<std::string>& rows) {
    std::string text = "输出文件夹 " + folder + " 无法写入，转换已停止。以下文件未转换：";
    for (const auto& name : rows) text += "\n" + name;
    return text;
}

}  // namespace

std::uint32_t openDecodingSource(const std::string& path, bool sourceFormat) {
    return engine::streamCreateFile(
        std::filesystem::path(path),
        engine::kStreamDecode | (sourceFormat ? engine::kStreamSourceFormat : 0));
}

std::string outputNameFor(const AudioListRow& row, int n, OutputKind kind, int nameRule) {
    const std::string extension = outputKindRow(kind).extension;
    const std::string track = "Track" + std::to_string(n);
    if (nameRule != 0) return track + extension;
    // Titles come from other people's files: no control characters, nothing that names a folder.
    // A track's title is its whole name ("Vol. 2" has no extension to drop).
    std::string name = row.isCueTrack() ? row.fileName : pathtext::stem(row.folder + row.fileName);
    // A name that would be the folder itself or its parent is no name.
    name = name.empty() || name == "." || name == ".." ? track : safeNameText(name);
    return name + extension;
}

void runConversion(ConversionContext ws, OutputKind kind) {
    // Only a warning: the batch still runs, and each row says why it cannot be encoded.
    if (kind == OutputKind::Wma && !wmaEncoderPresent(ws))
        ws.host.showMessage(MessageKind::Error,
                            "你的系统中没有 Window Media Audio 编解码器，你必须安装它。");
    AudioList& list = ws.audioList;
    if (list.empty()) {
        ws.host.showMessage(MessageKind::Information, "请添加文件到列表");
        return;
    }
    if (list.tickedCount() == 0) {
        ws.host.showMessage(MessageKind::Information, "请选择要转换的文件");
        return;
    }
    // Beside the sources the output folder only takes the playlists.
    const bool beside = ws.settings.outputBesideSource;
    std::string folder;
    if ((!beside || ws.settings.usePls || ws.settings.useM3u) &&
        !prepareOutputFolder(ws, folder) && !beside)
        return;
    for (auto& row : list.rows()) row.failure.clear();

    BatchState& batch = ws.batch;
    batch.finishedRows = 0;
    batch.progressBase = 0;
    batch.finishedOutputs.clear();
    batch.tagFailures = 0;
    ws.host.setStatusText("正在转换");
    const int ticked = static_cast<int>(list.tickedCount());
    ws.progress.startBatch(outputKindRow(kind).caption, ticked);
    ws.host.showProgress(ws.progress);

    // Every output's name is decided before the first row starts, in list order: unique in
    // the batch and never one of its inputs.
    const std::size_t rowCount = list.size();
    std::vector<std::string> inputs;
    for (std::size_t i = 0; i < rowCount; ++i)
        if (list[i].ticked)
            inputs.push_back(list[i].isCueTrack() ? list[i].cueTrack.sourceFile
                                                  : list[i].fullPath());
    OutputNames names(inputs);
    std::vector<std::string> outputs(rowCount);
    for (std::size_t i = 0, n = 0; i < rowCount; ++i) {
        if (!list[i].ticked) continue;
        // Beside its source an output never takes the name of a file already there: it may
        // be another of the user's sources.
        const std::string rowFolder =
            beside ? pathtext::folder(list[i].isCueTrack() ? list[i].cueTrack.sourceFile
                                                           : list[i].fullPath())
                   : folder;
        outputs[i] = names.claim(
            rowFolder + outputNameFor(list[i], static_cast<int>(++n), kind, ws.settings.nameRule),
            beside);
    }

    int started = 0;
    for (std::size_t i = 0; i < rowCount && i < list.size(); ++i) {
        if (!list[i].ticked || outputs[i].empty()) continue;
        ++started;
        const AudioListRow row = list[i];  // the list may change while the job lets events in
        RowMessages messages(ws.host);
        const ConversionContext rowContext{messages,    ws.audioList, ws.settings, ws.batch,
                                           ws.progress, ws.readers,   ws.wmaRates};
        RowJob job(rowContext, kind, outputs[i],
                   row.isCueTrack() ? row.cueTrack.sourceFile : row.fullPath());
        RowResult result = job.run(row.isCueTrack() ? &row.cueTrack : nullptr);
        if (result == RowResult::Failed || result == RowResult::StopBatch)
            markFailed(list, i, messages.texts);
        // Beside the sources every row has a folder of its own: one refusing ends no batch.
        if (result == RowResult::StopBatch && ws.settings.outputBesideSource)
            result = RowResult::Failed;
        if (result == RowResult::Failed) countFailedRows(ws, 1);
        if (result == RowResult::StopBatch) {
            std::vector<std::string> left;
            for (std::size_t k = i; k < rowCount && k < list.size(); ++k)
                if (list[k].ticked && !outputs[k].empty()) left.push_back(list[k].fileName);
            for (std::size_t k = i + 1; k < rowCount && k < list.size(); ++k)
                if (list[k].ticked && !outputs[k].empty())
                    list[k].failure = "输出文件夹无法写入，未转换";
            ws.host.showMessage(MessageKind::Error, notConvertedText(folder, left));
            return countFailedRows(ws, ticked - started + 1);
        }
    }
}

void cancelConversion(ConversionContext workspace) {
    workspace.audioList.untickAll();
    workspace.batch.stopRequested = true;
    workspace.host.closeProgress();
}
