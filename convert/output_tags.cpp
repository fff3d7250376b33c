/*
 * Prepares the row's tag model for an output, optionally keeping ReplayGain, and adds the
 * converter's credit to its comment. It puts a rendered tag before or after the written audio;
 * each failure shows the one save-failure message and gives false.
 */
#include "convert/output_tags.h"

#include "convert/row_writer.h"
#include "core/file_rewrite.h"
#include "core/host.h"
#include "core/path_text.h"
#include "tags/collect_tags.h"
#include "tags/tag_model_render.h"

namespace {

// Sources whose ReplayGain values still hold for a lossless copy of their audio.
bool losslessSource(const std::string& path) {
    const std::string type = pathtext::typeText(path);
    // The source's type text is compared exactly with each listed type.
    for (const char* lossless : {"wav", "flac", "ape", "wv", "ofr"})
        if (type == lossless) return true;
    return false;
}

}  // namespace

TagModel outputTagModel(const WriterContext& context, bool keepReplayGain) {
    return tagrender::outputModel(context.sourceTags().model,
                                  keepReplayGain && losslessSource(context.sourcePath));
}

TagModel withCredit(TagModel model) {
    std::string comment;
    // Several comment values are joined with CRLF, and set then replaces them with that single
    // value.
    for (const auto& line : model.values(tagkey::kComment))
        comment += (comment.empty() ? "" : "\r\n") + line;
    model.set(tagkey::kComment, tagrender::commentWithCredit(comment));
    return model;
}

bool prependTag(const WriterContext& context, const std::string& tag) {
    if (tag.empty()) return true;
    // The size is read before the rewrite starts. A negative size, meaning it could not be read,
    // counts as a failure.
    const std::int64_t size = fileio::fileSize(context.outputPath);
    FileRewrite rewrite(context.outputPath);
    // The tag goes first, then all of the output's old bytes from offset 0. The output is only
    // replaced by commit, after both have succeeded.
    if (size < 0 || !rewrite.write(tag) ||
        !rewrite.copyFrom(context.outputPath, 0, static_cast<std::uint64_t>(size)) ||
        !rewrite.commit())
        return tagSaveFailed(context);
    return true;
}

bool appendTag(const WriterContext& context, const std::string& tag) {
    // An empty tag leaves the file untouched and counts as success.
    if (tag.empty() || fileio::appendTo(context.outputPath, tag)) return true;
    return tagSaveFailed(context);
}

bool tagSaveFailed(const WriterContext& context) {
    context.host.showMessage(MessageKind::Error,
                             Message(MessageId::CannotSaveTags, {{"file", context.displayPath}}));
    return false;
}
