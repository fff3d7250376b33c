#include "convert/ape_writer.h"

#include "session/workspace.h"
#include "tags/ape_tag_writer.h"
#include "tags/collect_tags.h"

bool ApeWriter::open(const RowContext& context) {
    host_ = &context.workspace.host;
    path_ = context.outputPath;
    // No conversion: the source's layout, whatever the other outputs' settings say.
    ApePcmLayout layout{static_cast<int>(context.source.sampleRate),
                        static_cast<int>(context.source.channels), 16};
    const ConverterSettings& settings = context.workspace.settings;
    pipeline_.emplace(context.source, context.source, settings.normalize, settings.normalizePercent,
                      host_);
    encoder_ = std::make_unique<ApeEncoder>();
    if (!encoder_->start(path_, layout, kCompressionLevel)) return fail();
    return true;
}

bool ApeWriter::consume(std::uint8_t* block, std::size_t n) {
    auto [bytes, count] = pipeline_->normalizeThenConvert(block, n);
    return encoder_->addData(bytes, count) || fail();
}

bool ApeWriter::finish() {
    bool ok = encoder_->finish() || fail();
    encoder_.reset();
    return ok;
}

void ApeWriter::abandon() {
    // Without finishing: the partial file stays as written.
    encoder_.reset();
}

void ApeWriter::writeTags(const RowContext& context) {
    Workspace& ws = context.workspace;
    collectTags(ws.tagSources(), context.sourcePath);
    writeApeTag(ws.apeTag, ws.tagSet, ws.host, path_);
}

bool ApeWriter::fail() {
    host_->showMessage(MessageKind::Error, path_ + " 无法写入：" + encoder_->error());
    return false;
}
