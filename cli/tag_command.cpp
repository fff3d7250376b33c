#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "core/path_text.h"
#include "core/text_codec.h"
#include "tags/collect_tags.h"
#include "tags/tag_apply.h"

namespace {

const char kUsage[] =
    "Usage: quillatone-cli tag [--title T] [--artist A] [--album A] [--year Y] [--genre G]\n"
    "                          [--comment C] [--settings FILE] FILE\n"
    "Writes the fields given into FILE's tag, as the properties dialog's Apply does: the tag the\n"
    "file has (ID3v1 or ID3v2, APE, Vorbis comments, WMA attributes; an MP3 file without tags\n"
    "gets ID3v2). Fields not given keep their values; an empty value empties the field. GENRE is "
    "a\n"
    "name of the genre list or any text. Exit status 0 when the file was written, 1 when it was\n"
    "not (the message says why), 2 for a usage error (values must be UTF-8 text).\n";

}  // namespace

int runTagCommand(const CliArgs& args) {
    cli::ParsedArgs parsed = cli::parseArgs(
        args, {},
        {"--title", "--artist", "--album", "--year", "--genre", "--comment", "--settings"});
    if (!parsed.error.empty()) return cli::usageError(parsed.error, kUsage);
    if (parsed.operands.size() != 1) return cli::usageError("give exactly one FILE", kUsage);
    // Bytes that are not UTF-8 would be lost (WMA) or written raw, making the whole tag
    // unreadable to other programs (APE): such a value is refused before anything is read.
    for (const char* option : {"--title", "--artist", "--album", "--year", "--genre", "--comment"})
        if (auto value = parsed.value(option); value && !textcodec::isValidUtf8(*value))
            return cli::usageError(std::string(option) + " is not valid UTF-8 text", kUsage);

    cli::StderrHost host;
    Workspace ws(host, cli::programFolders());
    if (!cli::loadProgramSettings(ws, parsed.value("--settings")))
        return cli::usageError("no settings file " + *parsed.value("--settings"), kUsage);

    const std::string path = cli::absolutePath(parsed.operands[0]);
    if (pathtext::typeText(path) == "cue") {
        host.showMessage(MessageKind::Information, kNoCueTagsText);
        return cli::kExitMessages;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        host.showMessage(MessageKind::Error, path + " 不存在！");
        return cli::kExitMessages;
    }
    collectTags(ws.tagSources(), path);
    if (host.messageCount() > 0) return cli::kExitMessages;  // attributes that cannot be read
    TagSet& t = ws.tagSet;
    if (!t.tagPageShown) {
        host.showMessage(MessageKind::Error, "没有可保存的标记: " + path);
        return cli::kExitMessages;
    }

    const std::pair<const char*, std::string*> fields[] = {
        {"--title", &t.title}, {"--artist", &t.artist}, {"--album", &t.album}, {"--year", &t.year}};
    for (const auto& [option, field] : fields)
        if (auto value = parsed.value(option)) *field = *value;
    if (auto genre = parsed.value("--genre")) t.selectGenre(*genre);
    if (auto comment = parsed.value("--comment")) t.setTypedComment(*comment);

    switch (applyTagSet(ws.tagWriters(), path)) {
        case ApplyResult::Written:
            return cli::kExitOk;
        case ApplyResult::Failed:
            return cli::kExitMessages;
        case ApplyResult::NothingToWrite:
            break;
    }
    host.showMessage(MessageKind::Error, "没有可保存的标记: " + path);
    return cli::kExitMessages;
}
