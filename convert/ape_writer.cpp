/*
 * Writes Monkey's Audio outputs through an ApeEncoder. open sets up the pipeline and the encoder,
 * consume and finish pass processed PCM to it, and writeTags appends the APE tag. Every failure
 * goes through fail, which reports the encoder's error and returns false, so call sites can end
 * with `|| fail()`.
 */
#include "convert/ape_writer.h"

#include <algorithm>

#include "convert/output_file.h"
#include "convert/output_kinds.h"
#include "convert/output_tags.h"
#include "core/host.h"
#include "settings/converter_settings.h"
#include "tags/tag_model_render.h"

OpenResult ApeWriter::open(const WriterContext& context) {
    host_ = &context.host;
    path_ = context.displayPath;
    // Lossless: the source's own layout, whatever the other outputs' settings say.
    const AudioSpec target = keptSourceFormat(context.input(), outputKindRow(OutputKind::Ape));
    // Any scaling runs before the format conversion.
    makePipeline(context, target, ScaleOrder::BeforeConversion);
    ApePcmLayout layout{static_cast<int>(target.rate), static_cast<int>(target.channels),
                        static_cast<int>(target.bits())};
    encoder_ = std::make_unique<ApeEncoder>();
    if (encoder_->start(context.outputPath, layout, kCompressionLevel)) return OpenResult::Opened;
    // A failure to create the output stops the whole batch; any other start failure fails only
    // this row.
    bool created = encoder_->errorCode() != ApeEncoder::Error::Create;
    fail();
    return created ? OpenResult::Failed : OpenResult::StopBatch;
}

bool ApeWriter::consume(std::uint8_t* block, std::size_t n) {
    auto [bytes, count] = pipeline_->process(block, n);
    return encoder_->addData(bytes, count) || fail();
}

bool ApeWriter::finish() {
    auto [bytes, count] = pipeline_->flush();
    // An empty pipeline tail is not passed on. The encoder is released whether or not finishing
    // worked.
    bool ok = count == 0 || encoder_->addData(bytes, count) || fail();
    ok = ok && (encoder_->finish() || fail());
    encoder_.reset();
    return ok;
}

void ApeWriter::abandon() {
    // Without finishing: the partial file stays as written.
    encoder_.reset();
}

bool ApeWriter::writeTags(const WriterContext& context) {
    // A lossless copy: the source's ReplayGain values still hold.
    return appendTag(context, tagrender::apeTag(outputTagModel(context, true)));
}

// Turns the encoder's error code into one message. Create and write errors go through the shared
// output report with the system error, size and no-audio errors get their own messages, and any
// other code is shown as its number.
bool ApeWriter::fail() {
    using Error = ApeEncoder::Error;
    switch (encoder_->errorCode()) {
        case Error::Create:
            reportOutputError(path_, OutputStep::Create, encoder_->systemError(), *host_);
            break;
        case Error::Write:
            reportOutputError(path_, OutputStep::Write, encoder_->systemError(), *host_);
            break;
        case Error::TooLarge:
            host_->showMessage(MessageKind::Error,
                               Message(MessageId::ApeTooLarge, {{"file", path_}}));
            break;
        case Error::NoAudio:
            host_->showMessage(MessageKind::Error,
                               Message(MessageId::ApeNoAudio, {{"file", path_}}));
            break;
        default:
            host_->showMessage(
                MessageKind::Error,
                Message(MessageId::ApeEncoderError,
                        {{"file", path_},
                         {"code", std::to_string(static_cast<int>(encoder_->errorCode()))}}));
            break;
    }
    return false;
}
