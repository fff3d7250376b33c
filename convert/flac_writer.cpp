/*
 * Writes a row's PCM as a FLAC file through libFLAC. open checks the compression level, sets up a
 * verifying encoder for the format kept from the source, attaches the tag blocks, creates the file
 * and only then builds the pipeline. consume sends each decoded block through that pipeline, and
 * encode widens its samples to 32-bit integers for libFLAC. finish flushes the pipeline and
 * finalizes the stream. Encoder failures, finish and abandon all end in release, so the destructor
 * finds little or nothing left to free.
 */
#include "convert/flac_writer.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cerrno>
#include <cstdio>

#include "convert/output_file.h"
#include "convert/output_kinds.h"
#include "convert/output_tags.h"
#include "core/host.h"
#include "settings/converter_settings.h"
#include "tags/tag_model_render.h"

namespace {

// A Vorbis comment block with the fields, a PICTURE block per picture, and padding so that a
// later tag edit rarely has to rewrite the file.
std::vector<FLAC__StreamMetadata*> tagBlocks(const TagModel& model, const AudioSpec& format) {
    std::vector<FLAC__StreamMetadata*> blocks;
    // Pictures are cleared from the copy so vorbisFields renders only text fields; each picture
    // goes into its own PICTURE block below.
    TagModel fieldsOnly = model;
    fieldsOnly.pictures.clear();
    std::vector<std::string> fields = tagrender::vorbisFields(fieldsOnly);
    // A layout that is not the usual one for the channel count names its speakers.
    if (format.channelMask != 0 && format.channels > 2) {
        // The copy with its mask cleared gives, through speakers(), the layout to compare against;
        // the mask is written only when it differs.
        AudioSpec usual = format;
        usual.channelMask = 0;
        if (usual.speakers() != format.channelMask) {
            char mask[64];
            // The mask is printed as at least four upper-case hex digits, so a mask of 0x33
            // becomes WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x0033.
            std::snprintf(mask, sizeof mask, "WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x%04llX",
                          static_cast<unsigned long long>(format.channelMask));
            fields.emplace_back(mask);
        }
    }
    auto* comments = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    for (const std::string& field : fields) {
        FLAC__StreamMetadata_VorbisComment_Entry entry;
        entry.length = static_cast<FLAC__uint32>(field.size());
        entry.entry = reinterpret_cast<FLAC__byte*>(const_cast<char*>(field.data()));
        // With copy set, libFLAC keeps its own bytes, because the field strings die when this
        // function returns.
        FLAC__metadata_object_vorbiscomment_append_comment(comments, entry, /*copy=*/true);
    }
    blocks.push_back(comments);
    for (const TagPicture& picture : model.pictures) {
        auto* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
        block->data.picture.type = static_cast<FLAC__StreamMetadata_Picture_Type>(picture.type);
        std::string mime =
            picture.mimeType.empty() ? tagmodel::sniffImageType(picture.data) : picture.mimeType;
        std::string description = picture.description;
        // Every setter copies its argument. The description is copied into a local first because
        // the setter wants a non-const byte pointer.
        FLAC__metadata_object_picture_set_mime_type(block, mime.data(), true);
        FLAC__metadata_object_picture_set_description(
            block, reinterpret_cast<FLAC__byte*>(description.data()), true);
        FLAC__metadata_object_picture_set_data(
            block, reinterpret_cast<FLAC__byte*>(const_cast<char*>(picture.data.data())),
            static_cast<FLAC__uint32>(picture.data.size()), true);
        blocks.push_back(block);
    }
    auto* padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
    padding->length = 4096;
    blocks.push_back(padding);
    return blocks;
}

}  // namespace

FlacWriter::~FlacWriter() {
    release();
}

OpenResult FlacWriter::open(const WriterContext& context) {
    host_ = &context.host;
    displayPath_ = context.displayPath;
    const int level = context.settings.flacLevel;
    // Refused before anything is created.
    if (level < 0 || level > 8) {
        host_->showMessage(MessageKind::Error,
                           Message(MessageId::FlacBadLevel, {{"level", std::to_string(level)}}));
        return OpenResult::Failed;
    }
    const AudioSpec target = keptSourceFormat(context.input(), outputKindRow(OutputKind::Flac));
    encoder_ = FLAC__stream_encoder_new();
    if (!encoder_) {
        host_->showMessage(MessageKind::Error, MessageId::FlacNoEncoder);
        return OpenResult::Failed;
    }
    // The stream's MD5 is libFLAC's default; verification decodes every frame again.
    FLAC__stream_encoder_set_verify(encoder_, true);
    FLAC__stream_encoder_set_compression_level(encoder_, static_cast<unsigned>(level));
    FLAC__stream_encoder_set_channels(encoder_, target.channels);
    FLAC__stream_encoder_set_bits_per_sample(encoder_, target.bits());
    FLAC__stream_encoder_set_sample_rate(encoder_, target.rate);
    // libFLAC keeps pointers to these blocks rather than copies, so they stay alive in metadata_
    // until release frees them after the encoder.
    metadata_ = tagBlocks(withCredit(outputTagModel(context, true)), target);
    FLAC__stream_encoder_set_metadata(encoder_, metadata_.data(),
                                      static_cast<unsigned>(metadata_.size()));
    const FLAC__StreamEncoderInitStatus status =
        FLAC__stream_encoder_init_file(encoder_, context.outputPath.c_str(), nullptr, nullptr);
    // Failing to create the file stops the whole batch, with errno giving the reason. Any other
    // refusal by libFLAC fails only this row.
    if (status == FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR &&
        FLAC__stream_encoder_get_state(encoder_) == FLAC__STREAM_ENCODER_IO_ERROR) {
        reportOutputError(displayPath_, OutputStep::Create, errno, *host_);
        release();
        return OpenResult::StopBatch;
    }
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        host_->showMessage(MessageKind::Error,
                           Message(MessageId::FlacFormatRefused,
                                   {{"rate", std::to_string(target.rate)},
                                    {"channels", std::to_string(target.channels)},
                                    {"bits", std::to_string(target.bits())},
                                    {"status", FLAC__StreamEncoderInitStatusString[status]}}));
        release();
        return OpenResult::Failed;
    }
    // The pipeline is built last, so consume and finish only ever run on an encoder that opened.
    makePipeline(context, target, ScaleOrder::BeforeConversion);
    return OpenResult::Opened;
}

bool FlacWriter::consume(std::uint8_t* block, std::size_t n) {
    return encode(pipeline_->process(block, n));
}

bool FlacWriter::encode(AudioPipeline::Bytes pcm) {
    auto [bytes, count] = pcm;
    const AudioSpec& f = pipeline_->output();
    const std::size_t width = f.bytesPerSample();
    // n counts samples across all channels. libFLAC is given frames, so 4 bytes of stereo S16 give
    // n = 2 samples and 1 frame.
    const std::size_t n = count / width;
    if (n == 0) return true;
    samples_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = bytes + i * width;
        switch (f.type) {
            case SampleType::U8:
                // U8 has its silence at 128, so byte 0 becomes -128 and byte 255 becomes 127.
                samples_[i] = static_cast<std::int32_t>(p[0]) - 128;
                break;
            case SampleType::S16:
                // The two bytes are little-endian: 0xFF, 0xFF becomes -1, and 0x00, 0x80 becomes
                // -32768.
                samples_[i] = static_cast<std::int16_t>(p[0] | p[1] << 8);
                break;
            default:  // S24: sign-extended from its three bytes
                // The three bytes are placed in the top 24 bits and shifted back down to extend
                // the sign: 0xFF, 0xFF, 0xFF gives 0xFFFFFF00, which becomes -1.
                samples_[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(
                                  p[0] << 8 | p[1] << 16 | p[2] << 24)) >>
                              8;
                break;
        }
    }
    if (!FLAC__stream_encoder_process_interleaved(encoder_, samples_.data(),
                                                  static_cast<unsigned>(n / f.channels)))
        return encoderFailed();
    return true;
}

bool FlacWriter::finish() {
    // The pipeline may still hold tail samples, and they must be encoded before the stream is
    // finalized.
    if (!encode(pipeline_->flush())) return false;
    // Writes the STREAMINFO with the MD5 and the sample count, and closes the file.
    if (!FLAC__stream_encoder_finish(encoder_)) return encoderFailed();
    release();
    return true;
}

void FlacWriter::abandon() {
    // finish closes the file before release deletes the encoder.
    if (encoder_) FLAC__stream_encoder_finish(encoder_);
    release();
}

bool FlacWriter::encoderFailed() {
    const FLAC__StreamEncoderState state = FLAC__stream_encoder_get_state(encoder_);
    Message reason = verbatimMessage(FLAC__StreamEncoderStateString[state]);
    // A verify mismatch gets its own message; every other state is reported by libFLAC's own name
    // for it.
    if (state == FLAC__STREAM_ENCODER_VERIFY_MISMATCH_IN_AUDIO_DATA)
        reason = MessageId::FlacVerifyFailed;
    host_->showMessage(
        MessageKind::Error,
        Message(MessageId::WriteFailed, {{"file", displayPath_}}).part("reason", reason));
    // The encoder is finished before it is deleted, even on failure.
    FLAC__stream_encoder_finish(encoder_);
    release();
    return false;
}

void FlacWriter::release() {
    // Pointers are nulled and the vector is cleared, so a second release, such as the destructor's
    // after finish, does nothing.
    if (encoder_) FLAC__stream_encoder_delete(encoder_);
    encoder_ = nullptr;
    for (FLAC__StreamMetadata* block : metadata_) FLAC__metadata_object_delete(block);
    metadata_.clear();
    pipeline_.reset();
}
