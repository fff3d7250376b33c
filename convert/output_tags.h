#pragma once

// The source's tags into a finished output: the row's tag model as the output should carry it,
// and the rendered tag put in front of or behind the audio. Failures are shown as
// "无法保存标记到文件: " + the output's final name.

#include <string>

#include "tags/tag_model.h"

struct WriterContext;

// The row's model for this output (tagrender::outputModel): ReplayGain values stay only when
// `keepReplayGain` and the source is lossless.
TagModel outputTagModel(const WriterContext& context, bool keepReplayGain = false);
// The model with the converter's credit after its comment.
TagModel withCredit(TagModel model);

// `tag` in front of the output's bytes (a rewrite through a temporary file and a rename).
bool prependTag(const WriterContext& context, const std::string& tag);
// `tag` appended behind the output's bytes.
bool appendTag(const WriterContext& context, const std::string& tag);
// Shows the failure message and gives false.
bool tagSaveFailed(const WriterContext& context);
