/*
 * Turns a row's PCM into an Ogg Vorbis file. open sets up the encoder first, then the output file,
 * then a pipeline to 16-bit PCM at the encoder's rate and channels. consume and finish pass the
 * pipeline's output to the encoder and write whatever the encoder leaves in out_ straight to the
 * file. Each failure path shows its message and calls release.
 */
#include "convert/ogg_writer.h"

#include <cerrno>
#include <cstring>

#include "convert/output_file.h"
#include "convert/output_tags.h"
#include "core/host.h"
#include "settings/converter_settings.h"
#include "tags/tag_model_render.h"

VorbisSettings vorbisSettingsFor(const ConverterSettings& s) {
    VorbisSettings v;
    v.sampleRate = s.oggRateHz();
    v.channels = s.oggChannels();
    // Not clamped: a quality the combo cannot offer is for the encoder to refuse.
    v.quality = static_cast<float>(s.oggQualityIndex + 1) / 10.0f;
    return v;
}

OggWriter::~OggWriter() {
    release();
}

OpenResult OggWriter::open(const WriterContext& context) {
    host_ = &context.host;
    displayPath_ = context.displayPath;
    const ConverterSettings& settings = context.settings;
    const VorbisSettings vorbis = vorbisSettingsFor(settings);
    std::vector<std::string> comments;
    if (settings.oggWriteTags)
        comments = tagrender::vorbisFields(withCredit(outputTagModel(context)));
    encoder_ = std::make_unique<VorbisEncoder>();
    if (int r = encoder_->open(vorbis, comments); r != vorbis_error::kNone) {
        // Nothing is created: the row is left out and the batch goes on.
        host_->showMessage(MessageKind::Error,
                           Message(MessageId::OggStreamFailed, {{"code", std::to_string(r)}}));
        encoder_.reset();
        return OpenResult::Failed;
    }
    // The file is made only once the encoder has taken the settings. createOutputFile has already
    // shown its error, and this failure stops the batch rather than only the row.
    file_ = createOutputFile(context);
    if (!file_) {
        encoder_.reset();
        return OpenResult::StopBatch;
    }
    // For example, 44100 Hz stereo gives 4-byte frames.
    const PcmFormat target = describeFormat(16, static_cast<std::uint32_t>(vorbis.sampleRate),
                                            static_cast<unsigned>(vorbis.channels));
    makePipeline(context, audioSpecOf(target), ScaleOrder::BeforeConversion);
    return OpenResult::Opened;
}

bool OggWriter::consume(std::uint8_t* block, std::size_t n) {
    return encode(pipeline_->process(block, n));
}

bool OggWriter::encode(AudioPipeline::Bytes pcm) {
    auto [bytes, count] = pcm;
    // An empty result only means the pipeline gave nothing this time; the encoder is not called.
    if (count == 0) return true;
    // Both the row's block and the pipeline's buffer are suitably aligned for 16-bit samples.
    int r = encoder_->write(reinterpret_cast<const std::int16_t*>(bytes), count / 2, out_);
    if (r != vorbis_error::kNone) return encoderFailed(r);
    return store(out_);
}

bool OggWriter::finish() {
    // The pipeline's tail must reach the encoder before close asks for the final pages.
    if (!encode(pipeline_->flush())) return false;
    int r = encoder_->close(out_);
    if (r != vorbis_error::kNone) return encoderFailed(r);
    if (!store(out_)) return false;
    // file_ is cleared before the check, so writeFailed's release cannot close the same FILE a
    // second time.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) return writeFailed();
    release();
    return true;
}

void OggWriter::abandon() {
    release();
}

bool OggWriter::encoderFailed(int code) {
    host_->showMessage(MessageKind::Error,
                       Message(MessageId::OggEncoderFailed, {{"code", std::to_string(code)}}));
    release();
    return false;
}

bool OggWriter::store(const VorbisEncoder::Bytes& bytes) {
    // An empty buffer skips fwrite; a short write counts as a failure.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        return writeFailed();
    return true;
}

bool OggWriter::writeFailed() {
    // The report runs before release, so errno is still that of the failed fwrite or fclose.
    reportOutputError(displayPath_, OutputStep::Write, errno, *host_);
    release();
    return false;
}

// Every step checks or resets its member, so repeated calls do nothing more.
void OggWriter::release() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    encoder_.reset();
    pipeline_.reset();
}
