/*
 * Turns a row's PCM into an Ogg Opus file through libopusenc. open checks the bit rate, gathers
 * the tags into OpusTags comments and has the library create the file itself. It then sets the bit
 * rate and the complexity and builds a float pipeline at 48 kHz. consume and finish feed that
 * pipeline's output to the encoder. Any library error goes through encoderFailed, which shows the
 * library's reason and releases the encoder and the pipeline.
 */
#include "convert/opus_writer.h"

#include <opus/opusenc.h>

#include <algorithm>
#include <cerrno>

#include "convert/output_file.h"
#include "convert/output_tags.h"
#include "core/host.h"
#include "settings/converter_settings.h"
#include "tags/tag_model_render.h"

namespace {

// Opus decodes at 48 kHz whatever the source's rate: encoding at it leaves the decoder nothing
// to resample.
constexpr std::uint32_t kOpusRate = 48000;
// The top of libopus's complexity range of 0 to 10.
constexpr int kComplexity = 10;
// Bounds the settings' value is checked against before anything exists; for example 96 passes and
// 5 is refused.
constexpr int kLowestBitRate = 6;     // kbit/s
constexpr int kHighestBitRate = 510;  // kbit/s

}  // namespace

OpusWriter::~OpusWriter() {
    release();
}

OpenResult OpusWriter::open(const WriterContext& context) {
    host_ = &context.host;
    displayPath_ = context.displayPath;
    const int kbps = context.settings.opusBitRate;
    if (!bitRateInRange("Opus", kbps, kLowestBitRate, kHighestBitRate, *host_))
        return OpenResult::Failed;
    AudioSpec target;
    target.rate = kOpusRate;
    // For example, a 6-channel source gives 2 channels and mono gives 1.
    target.channels = std::min(context.input().channels, 2u);
    target.type = SampleType::F32;

    OggOpusComments* comments = ope_comments_create();
    if (!comments) {
        // encoder_ is still null here, so the release inside only drops the pipeline.
        encoderFailed(OPE_ALLOC_FAIL);
        return OpenResult::Failed;
    }
    // Unlike the Ogg writer, no option is checked: the tags are always written.
    for (const std::string& field : tagrender::vorbisFields(withCredit(outputTagModel(context))))
        ope_comments_add_string(comments, field.c_str());
    int error = OPE_OK;
    // The 0 is mapping family 0, which covers only one or two channels. The min above keeps the
    // channel count within that.
    encoder_ = ope_encoder_create_file(context.outputPath.c_str(), comments,
                                       static_cast<opus_int32>(target.rate),
                                       static_cast<int>(target.channels), 0, &error);
    // The comments are destroyed on both paths, whether or not creation succeeded.
    ope_comments_destroy(comments);
    if (!encoder_) {
        // The library could not open the output, so this gets the same Create wording as other
        // writers and stops the batch.
        if (error == OPE_CANNOT_OPEN) {
            reportOutputError(displayPath_, OutputStep::Create, errno, *host_);
            return OpenResult::StopBatch;
        }
        encoderFailed(error);
        return OpenResult::Failed;
    }
    // The rate is given in bit/s: 128 kbit/s becomes 128000.
    if (int r = ope_encoder_ctl(encoder_, OPUS_SET_BITRATE(kbps * 1000)); r != OPE_OK) {
        encoderFailed(r);
        return OpenResult::Failed;
    }
    // The result is ignored: a refused complexity does not fail the row.
    ope_encoder_ctl(encoder_, OPUS_SET_COMPLEXITY(kComplexity));
    // The quality resampler whatever the settings say: the fast mode's stepping would alias.
    // Its high (20-bit) precision: the encoder discards far more.
    PipelineOptions options = context.pipelineOptions(ScaleOrder::BeforeConversion);
    options.mode = ResampleMode::Quality;
    options.resampleBits = 20;
    // The pipeline is built last, so none of the earlier failures leaves one behind.
    pipeline_ = std::make_unique<AudioPipeline>(context.input(), target, options, &context.host);
    return OpenResult::Opened;
}

bool OpusWriter::consume(std::uint8_t* block, std::size_t n) {
    return encode(pipeline_->process(block, n));
}

bool OpusWriter::encode(AudioPipeline::Bytes pcm) {
    auto [bytes, count] = pcm;
    // A float frame is 4 bytes per channel, so 8 for stereo.
    const unsigned frameBytes = pipeline_->output().frameBytes();
    // This also covers an empty result.
    if (count < frameBytes) return true;
    // The pipeline's buffer is aligned for floats.
    int r = ope_encoder_write_float(encoder_, reinterpret_cast<const float*>(bytes),
                                    static_cast<int>(count / frameBytes));
    // encoderFailed always gives false, so a failure propagates.
    return r == OPE_OK || encoderFailed(r);
}

bool OpusWriter::finish() {
    if (!encode(pipeline_->flush())) return false;
    // The last page's granule position marks where the source's samples end.
    if (int r = ope_encoder_drain(encoder_); r != OPE_OK) return encoderFailed(r);
    // Destroying the drained encoder closes its file.
    release();
    return true;
}

void OpusWriter::abandon() {
    release();
}

bool OpusWriter::encoderFailed(int code) {
    Message reason = verbatimMessage(ope_strerror(code));
    // A write failure shows the converter's own wording instead of the library's text.
    if (code == OPE_WRITE_FAIL) reason = MessageId::OpusCannotWrite;
    host_->showMessage(
        MessageKind::Error,
        Message(MessageId::OpusEncodeFailed, {{"file", displayPath_}}).part("reason", reason));
    release();
    return false;
}

void OpusWriter::release() {
    if (encoder_) ope_encoder_destroy(encoder_);
    encoder_ = nullptr;
    pipeline_.reset();
}
