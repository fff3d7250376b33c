#include "convert/ape_writer.h"

#include "core/workspace.h"
#include "tags/ape_tag_writer.h"
#include "tags/collect_tags.h"

bool ApeWriter::open(const RowContext& context) {
    host_ = &context.workspace.host;
    path_ = context.outputPath;
    normalize_ = context.workspace.settings.normalize;
    factor_ = context.workspace.settings.normalizePercent / 100.0;
    // No conversion: the source's layout, whatever the other outputs' settings say.
    ApePcmLayout layout{static_cast<int>(context.source.sampleRate),
                        static_cast<int>(context.source.channels), 16};
    encoder_ = std::make_unique<ApeEncoder>();
    if (!encoder_->start(path_, layout, kCompressionLevel)) return fail();
    return true;
}

bool ApeWriter::consume(std::uint8_t* block, std::size_t n) {
    if (normalize_) normalize16(block, n, factor_, host_);
    return encoder_->addData(block, n) || fail();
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
