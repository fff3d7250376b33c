/*
 * Builds the options for a writer's audio pipeline from the batch's settings, and the pipeline
 * itself, running from the delivered input to the writer's target spec.
 */
#include "convert/row_writer.h"

#include "settings/converter_settings.h"

PipelineOptions WriterContext::pipelineOptions(ScaleOrder order) const {
    PipelineOptions options;
    options.mode = resampleModeFrom(settings.resampler);
    options.normalize = settings.normalize;
    options.percent = settings.normalizePercent;
    options.order = order;
    return options;
}

void RowWriter::makePipeline(const WriterContext& context, const AudioSpec& target,
                             ScaleOrder order) {
    // Any earlier pipeline is replaced. The input is the delivered spec when its rate is set,
    // otherwise 16 bits at the source's rate and channels.
    pipeline_ = std::make_unique<AudioPipeline>(context.input(), target,
                                                context.pipelineOptions(order), &context.host);
}
