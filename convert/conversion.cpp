#include "convert/conversion.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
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
#include "tags/ogg_vorbis.h"
#include "tags/tag_model_read.h"

namespace {

Message decodeFailureReason(int code) {
    switch (code) {
        case engine::kErrorFileOpen:
            return MessageId::DecodeOpenFailed;
        case engine::kErrorFormat:
            return MessageId::DecodeNotAudio;
        case engine::kErrorCodec:
            return MessageId::DecodeNoDecoder;
        case engine::kErrorNotDecodable:
            return MessageId::DecodeNoFormatDecoder;
        case engine::kErrorWmaProtected:
            return MessageId::DecodeProtected;
        default:
            return Message(MessageId::ErrorCode, {{"code", std::to_string(code)}});
    }
}

Message cannotConvert(const std::string& file, int code) {
    return Message(MessageId::CannotConvert, {{"file", file}})
        .part("reason", decodeFailureReason(code));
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

// Keeps what a row job tells the user for the batch to pass on in list order; a job has no
// event loop to turn and no progress window of its own.
class RowHost : public Host {
public:
    void showMessage(MessageKind kind, const Message& message) override {
        messages.push_back({kind, message, false});
    }
    void setStatusText(const Message& message) override {
        messages.push_back({MessageKind::Information, message, true});
    }

    std::vector<RowMessage> messages;
};

class RowJob {
public:
    RowJob(const RowTask& task, const RowJobSetup& setup)
        : task_(task), setup_(setup), readers_(oggVorbis_) {}
    ~RowJob() {
        if (stream_) engine::streamFree(stream_);
    }

    RowOutcome run();

private:
    RowResult convert();
    RowResult failOpen();
    int percentAt(std::uint64_t position) const;
    // Reads the row's audio once through the writer's audio path for its peak; false when
    // the user stopped the batch meanwhile.
    bool scanPeak(AudioPipeline& pipeline);
    // A block's worth, less at the span's end; 0 once the span is read.
    std::uint32_t nextBlockBytes() const;
    // How far the row is, the scan taking the first half when there is one.
    void reportProgress(int percent);
    bool cancelled() const { return setup_.cancel.load(std::memory_order_relaxed); }
    RowResult abandon(RowWriter& writer);
    // An abandoned or failed row: the partial output stands under its name.
    RowResult keepPartial(RowResult result);

    const RowTask& task_;
    const RowJobSetup& setup_;
    const std::string& sourcePath_ = task_.sourcePath;
    const std::string& outputPath_ = task_.outputPath;
    RowHost host_;
    TOggVorbis oggVorbis_;
    ReaderSet readers_;
    std::unique_ptr<PendingOutput> output_;
    bool keepOutput_ = false;
    bool tagStepFailed_ = false;
    engine::Handle stream_ = 0;
    Span span_;
    bool scanned_ = false;
    int rowPercent_ = 0;
};

RowOutcome RowJob::run() {
    RowOutcome outcome;
    outcome.result = convert();
    outcome.messages = std::move(host_.messages);
    outcome.output = outputPath_;
    outcome.tagStepFailed = tagStepFailed_;
    if (output_ && keepOutput_) outcome.pending = std::move(output_);
    return outcome;
}

RowResult RowJob::failOpen() {
    int code = engine::errorGetCode();
    if (pathtext::typeText(sourcePath_) == "wma" && code == engine::kErrorWmaProtected) {
        host_.showMessage(MessageKind::Information, MessageId::WmaProtected);
        return RowResult::Failed;
    }
    host_.showMessage(MessageKind::Error, cannotConvert(sourcePath_, code));
    return RowResult::Failed;
}

int RowJob::percentAt(std::uint64_t position) const {
    std::uint64_t end = span_.toSourceEnd ? engine::streamGetLength(stream_) : span_.end;
    if (end <= span_.start || end == UINT64_MAX) return 0;
    long double done = static_cast<long double>(position) - static_cast<long double>(span_.start);
    return static_cast<int>(done / static_cast<long double>(end - span_.start) * 100);
}

void RowJob::reportProgress(int percent) {
    rowPercent_ = percent;
    setup_.progress.report(scanned_ ? 50 + percent / 2 : percent);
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
        setup_.progress.report(percentAt(engine::channelGetPosition(stream_)) / 2);
        setup_.progress.betweenBlocks();
        if (cancelled()) return false;
    }
    pipeline.finishScan();
    scanned_ = true;
    return engine::channelSetPosition(stream_, span_.start);
}

RowResult RowJob::abandon(RowWriter& writer) {
    engine::streamFree(stream_);
    stream_ = 0;
    writer.abandon();
    host_.setStatusText(MessageId::UserStopped);
    return RowResult::Abandoned;
}

RowResult RowJob::keepPartial(RowResult result) {
    keepOutput_ = true;
    return result;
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

RowResult RowJob::convert() {
    const CueTrack* track = task_.track ? &*task_.track : nullptr;
    const ConverterSettings& settings = setup_.settings;
    const OutputKindRow& kindRow = outputKindRow(setup_.kind);
    // The quality path and the lossless outputs start from the source's own samples.
    const bool sourceFormat =
        resampleModeFrom(settings.resampler) == ResampleMode::Quality ||
        (kindRow.keepsSourceFormat && kindRow.keepsSourceFormat(settings));
    stream_ = openDecodingSource(sourcePath_, sourceFormat, setup_.oneDecoderThread);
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
            host_.showMessage(MessageKind::Error,
                              Message(MessageId::TrackStartBeyondEnd, {{"file", sourcePath_}}));
            return RowResult::Failed;
        }
    }

    // A track's end inside its image is a position, kept like a count.
    const HeaderLength promised =
        span_.toSourceEnd ? headerLength(readers_, stream_, sourcePath_, info.rate * frameBytes)
                          : HeaderLength{span_.end, true};

    if (!kindRow.create) {
        host_.showMessage(MessageKind::Error,
                          Message(MessageId::KindNotBuilt, {{"kind", kindRow.name}}));
        return RowResult::StopBatch;
    }
    std::unique_ptr<RowWriter> writer = kindRow.create();
    const bool stopsBeforeProgress = kindRow.stopsBeforeProgress;
    // The writer writes a temporary file; the output takes its name when the batch reaches
    // the row.
    output_ = std::make_unique<PendingOutput>();
    PendingOutput& output = *output_;
    if (!output.create(outputPath_)) {
        const int cause = errno;
        reportOutputError(outputPath_, OutputStep::Create, cause, host_);
        // Only a folder that takes no file at all ends the batch; anything else is this row's.
        const std::string folder = pathtext::folder(outputPath_);
        return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0
                   ? RowResult::StopBatch
                   : RowResult::Failed;
    }
    std::unique_ptr<SourceTags> sourceTags;
    WriterContext context{host_,
                          settings,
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
    if (AudioPipeline* pipeline = writer->pipeline(); pipeline && pipeline->needsPeakScan()) {
        if (!scanPeak(*pipeline)) {
            if (cancelled()) return keepPartial(abandon(*writer));
            host_.showMessage(MessageKind::Error,
                              cannotConvert(sourcePath_, engine::errorGetCode()));
            writer->abandon();
            output.discard();
            return RowResult::Failed;
        }
    }
    DecodeCheck decoded(span_.start, promised.bytes, info.rate, frameBytes, promised.exact,
                        promised.endMissing);
    // A row that did not decode leaves no output.
    auto decodeFailed = [&](const Message& reason) {
        host_.showMessage(MessageKind::Error, reason);
        writer->abandon();
        output.discard();
        return RowResult::Failed;
    };

    std::vector<std::uint8_t> block(kBlockBytes);
    while (engine::channelIsActive(stream_)) {
        const std::uint32_t want = nextBlockBytes();
        if (want == 0) break;
        std::int32_t n = engine::channelGetData(stream_, block.data(), want);
        if (n < 0) return decodeFailed(decoded.error(sourcePath_));
        decoded.delivered(static_cast<std::uint64_t>(n));
        if (!writer->consume(block.data(), static_cast<std::size_t>(n))) {
            writer->abandon();
            return keepPartial(RowResult::Failed);
        }
        if (stopsBeforeProgress && cancelled()) return keepPartial(abandon(*writer));
        reportProgress(percentAt(engine::channelGetPosition(stream_)));
        if (track && rowPercent_ >= 100) break;
        if (!stopsBeforeProgress && cancelled()) return keepPartial(abandon(*writer));
        setup_.progress.betweenBlocks();
    }

    if (auto reason = decoded.shortfall(sourcePath_)) return decodeFailed(*reason);
    bool finished = writer->finish();
    engine::streamFree(stream_);
    stream_ = 0;
    if (!finished) return keepPartial(RowResult::Failed);
    {
        // A tag that cannot be written leaves the output as it was before the tag step.
        TagStepGuard guard(output.path());
        if (!writer->writeTags(context)) {
            tagStepFailed_ = true;
            if (!guard.restore()) reportOutputError(outputPath_, OutputStep::Restore, errno, host_);
        }
    }
    return keepPartial(RowResult::Finished);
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
    if (error)
        ws.host.showMessage(MessageKind::Error, Message(MessageId::CannotCreateOutputFolderBecause,
                                                        {{"folder", folder}})
                                                    .part("reason", systemErrorMessage(error)));
    else
        ws.host.showMessage(MessageKind::Error,
                            Message(MessageId::CannotCreateOutputFolder, {{"folder", folder}}));
    return false;
}

// Failed rows are done all the same: the gauge fills and the batch reaches its end.
void countFailedRows(const ConversionContext& ws, int rows) {
    ws.batch.progressBase += rows * 100;
    ws.progress.failedRows += rows;
    ws.progress.setTotal(ws.batch.progressBase);
    ws.host.updateProgress(ws.progress);
}

// Hands a row's kept messages to the front end; its messages are the reason its row is marked
// with when it fails.
std::vector<Message> passOn(Host& host, const std::vector<RowMessage>& messages) {
    std::vector<Message> reasons;
    for (const auto& message : messages) {
        if (message.status) {
            host.setStatusText(message.message);
            continue;
        }
        reasons.push_back(message.message);
        host.showMessage(message.kind, message.message);
    }
    return reasons;
}

void markFailed(AudioList& list, std::size_t i, std::vector<Message> reasons) {
    if (i >= list.size()) return;
    if (reasons.empty()) reasons.push_back(MessageId::ConversionFailed);
    list[i].failure = std::move(reasons);
}

Message notConvertedMessage(const std::string& folder, const std::vector<std::string>& rows) {
    std::string files;
    for (const auto& name : rows) files += "\n" + name;
    return Message(MessageId::OutputFolderStopped, {{"folder", folder}, {"files", files}});
}

constexpr int kMaxJobs = 64;

// One row of the running batch. The batch's thread owns it but for `done` and `outcome`,
// which the worker sets under the batch's lock, and `percent`, which the job keeps current.
struct BatchRow {
    std::size_t index = 0;  // in the audio list
    RowTask task;
    int ordinal = 0;  // among the rows started, from 1; 0: not started
    bool done = false;
    RowOutcome outcome;
    std::atomic<int> percent{0};
};

// The rows of a batch run by a number of jobs; outcomes are handed on in list order.
class Batch {
public:
    Batch(const ConversionContext& ws, OutputKind kind, std::string folder, int ticked,
          std::vector<std::unique_ptr<BatchRow>> rows)
        : ws_(ws),
          kind_(kind),
          folder_(std::move(folder)),
          ticked_(ticked),
          settings_(ws.settings),
          rows_(std::move(rows)) {}

    void run(int jobs) {
        if (jobs == 1)
            runHere();
        else
            runOnWorkers(jobs);
    }

private:
    // One job on this thread: every block shows at once and lets the front end's events in.
    class HereProgress : public RowProgress {
    public:
        HereProgress(Batch& batch) : batch_(batch) {}
        void report(int percent) override {
            batch_.ws_.progress.report(percent, batch_.ws_.batch.progressBase);
            batch_.ws_.host.updateProgress(batch_.ws_.progress);
            batch_.takeStop();
        }
        void betweenBlocks() override {
            batch_.ws_.host.pumpEvents();
            batch_.takeStop();
        }

    private:
        Batch& batch_;
    };

    // A job on a worker: a block only notes how far the row is; this thread shows it.
    class NotedProgress : public RowProgress {
    public:
        explicit NotedProgress(std::atomic<int>& percent) : percent_(percent) {}
        void report(int percent) override { percent_.store(percent, std::memory_order_relaxed); }

    private:
        std::atomic<int>& percent_;
    };

    void takeStop() {
        if (ws_.batch.stopRequested) cancel_.store(true);
    }

    // The list may change while events come in: a row unticked meanwhile does not start.
    bool mayStart(const BatchRow& row) const {
        return !cancel_.load() && row.index < ws_.audioList.size() &&
               ws_.audioList[row.index].ticked;
    }

    void runHere() {
        for (auto& row : rows_) {
            if (!mayStart(*row)) continue;
            row->ordinal = ++started_;
            HereProgress progress(*this);
            const RowJobSetup setup{kind_, settings_, cancel_, progress, false};
            row->outcome = runRowJob(row->task, setup);
            if (!handOn(*row)) return;
        }
    }

    void runOnWorkers(int jobs) {
        std::vector<std::thread> workers;
        for (int i = 0; i < jobs; ++i) workers.emplace_back([this] { work(); });
        std::size_t next = 0, handed = 0;
        int finishedBefore = 0;
        bool ending = false;
        for (;;) {
            while (!ending && next < rows_.size() && started_ - finishedJobs() < jobs) {
                BatchRow& row = *rows_[next++];
                if (!mayStart(row)) continue;
                row.ordinal = ++started_;
                {
                    std::lock_guard lock(mutex_);
                    queue_.push_back(&row);
                }
                work_.notify_one();
            }
            while (handed < next) {
                BatchRow& row = *rows_[handed];
                if (row.ordinal != 0) {
                    std::lock_guard lock(mutex_);
                    if (!row.done) break;
                }
                ++handed;
                if (row.ordinal == 0) continue;
                // After a row that ended the batch nothing more is named or told.
                if (ending)
                    row.outcome = RowOutcome{};
                else if (!handOn(row))
                    ending = true, cancel_.store(true);
            }
            if (handed == rows_.size() || ((ending || cancel_.load()) && handed == next)) break;
            showRunningRows(handed, next);
            ws_.host.pumpEvents();
            takeStop();
            std::unique_lock lock(mutex_);
            done_.wait_for(lock, std::chrono::milliseconds(50),
                           [&] { return finishedJobs_ != finishedBefore; });
            finishedBefore = finishedJobs_;
        }
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        work_.notify_all();
        for (auto& worker : workers) worker.join();
    }

    void work() {
        for (;;) {
            BatchRow* row = nullptr;
            {
                std::unique_lock lock(mutex_);
                work_.wait(lock, [&] { return closing_ || !queue_.empty(); });
                if (queue_.empty()) return;
                row = queue_.front();
                queue_.pop_front();
            }
            NotedProgress progress(row->percent);
            const RowJobSetup setup{kind_, settings_, cancel_, progress, true};
            RowOutcome outcome = runRowJob(row->task, setup);
            {
                std::lock_guard lock(mutex_);
                row->outcome = std::move(outcome);
                row->done = true;
                finishedJobs_ += 1;
            }
            done_.notify_one();
        }
    }

    int finishedJobs() {
        std::lock_guard lock(mutex_);
        return finishedJobs_;
    }

    // The row gauge follows the first running row in list order; the total counts the work
    // of every row not yet handed on (short of whole, so that it fills only at the end).
    void showRunningRows(std::size_t from, std::size_t to) {
        int first = -1, others = 0;
        for (std::size_t i = from; i < to; ++i) {
            if (rows_[i]->ordinal == 0) continue;
            const int percent = std::min(rows_[i]->percent.load(std::memory_order_relaxed), 99);
            if (first < 0)
                first = percent;
            else
                others += percent;
        }
        ws_.progress.report(std::max(first, 0), ws_.batch.progressBase + others);
        ws_.host.updateProgress(ws_.progress);
    }

    // Names the row's output and tells its messages and result; false when the batch ends here.
    bool handOn(BatchRow& row) {
        RowOutcome& outcome = row.outcome;
        RowResult result = outcome.result;
        if (outcome.pending && !outcome.pending->commit()) {
            // A folder standing at the name, or a name the file system refuses: this row fails.
            const int cause = errno;
            RowHost told;
            reportOutputError(outcome.output, OutputStep::Create, cause, told);
            outcome.messages.insert(outcome.messages.end(), told.messages.begin(),
                                    told.messages.end());
            if (result == RowResult::Finished) result = RowResult::Failed;
        }
        std::vector<Message> reasons = passOn(ws_.host, outcome.messages);
        AudioList& list = ws_.audioList;
        if (result == RowResult::Failed || result == RowResult::StopBatch)
            markFailed(list, row.index, std::move(reasons));
        if (outcome.tagStepFailed) ws_.batch.tagFailures += 1;
        // Beside the sources every row has a folder of its own: one refusing ends no batch.
        if (result == RowResult::StopBatch && settings_.outputBesideSource)
            result = RowResult::Failed;
        switch (result) {
            case RowResult::Finished:
                ws_.batch.finishedRows += 1;
                ws_.batch.finishedOutputs.push_back(outcome.output);
                // The row gauge shows the row whole, as one job leaves it when the batch ends.
                ws_.progress.report(100, ws_.batch.progressBase);
                ws_.batch.progressBase += 100;
                ws_.host.updateProgress(ws_.progress);
                return true;
            case RowResult::Abandoned:
                return true;
            case RowResult::Failed:
                countFailedRows(ws_, 1);
                return true;
            case RowResult::StopBatch:
                break;
        }
        std::vector<std::string> left;
        for (std::size_t k = row.index; k < list.size(); ++k)
            if (list[k].ticked && isBatchRow(k)) left.push_back(list[k].fileName);
        for (std::size_t k = row.index + 1; k < list.size(); ++k)
            if (list[k].ticked && isBatchRow(k))
                list[k].failure = {Message(MessageId::OutputFolderNotConverted)};
        ws_.host.showMessage(MessageKind::Error, notConvertedMessage(folder_, left));
        countFailedRows(ws_, ticked_ - row.ordinal + 1);
        return false;
    }

    bool isBatchRow(std::size_t index) const {
        return std::any_of(rows_.begin(), rows_.end(),
                           [&](const auto& row) { return row->index == index; });
    }

    const ConversionContext& ws_;
    OutputKind kind_;
    std::string folder_;
    int ticked_;
    const ConverterSettings settings_;  // what every row reads, fixed for the batch
    std::vector<std::unique_ptr<BatchRow>> rows_;
    std::atomic<bool> cancel_{false};
    int started_ = 0;

    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::deque<BatchRow*> queue_;
    bool closing_ = false;
    int finishedJobs_ = 0;
};

}  // namespace

std::uint32_t openDecodingSource(const std::string& path, bool sourceFormat, bool oneThread) {
    return engine::streamCreateFile(std::filesystem::path(path),
                                    engine::kStreamDecode |
                                        (sourceFormat ? engine::kStreamSourceFormat : 0) |
                                        (oneThread ? engine::kStreamOneThread : 0));
}

RowOutcome runRowJob(const RowTask& task, const RowJobSetup& setup) {
    return RowJob(task, setup).run();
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
        ws.host.showMessage(MessageKind::Error, MessageId::NoWmaCodec);
    AudioList& list = ws.audioList;
    if (list.empty()) {
        ws.host.showMessage(MessageKind::Information, MessageId::AddFilesFirst);
        return;
    }
    if (list.tickedCount() == 0) {
        ws.host.showMessage(MessageKind::Information, MessageId::SelectFilesFirst);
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
    batch.stopRequested = false;
    batch.finishedRows = 0;
    batch.progressBase = 0;
    batch.finishedOutputs.clear();
    batch.tagFailures = 0;
    ws.host.setStatusText(MessageId::Converting);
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

    std::vector<std::unique_ptr<BatchRow>> rows;
    for (std::size_t i = 0; i < rowCount; ++i) {
        if (!list[i].ticked || outputs[i].empty()) continue;
        auto row = std::make_unique<BatchRow>();
        row->index = i;
        row->task.sourcePath = list[i].isCueTrack() ? list[i].cueTrack.sourceFile : list[i].fullPath();
        if (list[i].isCueTrack()) row->task.track = list[i].cueTrack;
        row->task.outputPath = outputs[i];
        rows.push_back(std::move(row));
    }
    Batch(ws, kind, folder, ticked, std::move(rows)).run(std::clamp(ws.settings.jobs, 1, kMaxJobs));
}

void cancelConversion(ConversionContext workspace) {
    workspace.audioList.untickAll();
    workspace.batch.stopRequested = true;
    workspace.host.closeProgress();
}
