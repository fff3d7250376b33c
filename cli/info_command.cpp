#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "tags/collect_tags.h"

namespace {

const char kUsage[] =
    "Usage: quillatone-cli info [--json] [--settings SETTINGS] FILE\n"
    "Prints the details and tags of FILE as the properties dialog shows them: \"key: value\"\n"
    "lines, or one JSON object with --json. Texts in legacy code pages are read with the one of\n"
    "the program's settings (or SETTINGS).\n";

}  // namespace

int runInfoCommand(const CliArgs& args) {
    cli::ParsedArgs parsed = cli::parseArgs(args, {"--json"}, {"--settings"});
    if (!parsed.error.empty()) return cli::usageError(parsed.error, kUsage);
    if (parsed.operands.size() != 1) return cli::usageError("give exactly one FILE", kUsage);

    cli::StderrHost host;
    Workspace ws(host, cli::programFolders());
    if (!cli::loadProgramSettings(ws, parsed.value("--settings")))
        return cli::usageError("no settings file " + *parsed.value("--settings"), kUsage);

    std::string path = cli::absolutePath(parsed.operands[0]);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        host.showMessage(MessageKind::Error, path + " 不存在！");
        return cli::kExitMessages;
    }
    // A file its reader refuses is reported as the probe reports it.
    if (const FormatEntry* entry = findFormat(typeTextOf(path))) {
        StreamInfoReader& reader = ws.readers.reader(entry->format);
        reader.readFile(path);
        if (!reader.isValid()) {
            host.showMessage(MessageKind::Error, path + " 是无效的！");
            return cli::kExitMessages;
        }
    }
    collectTags(ws.tagSources(), path);

    const TagSet& t = ws.tagSet;
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"nameText", t.nameText},
        {"typeText", t.typeText},
        {"pathText", t.pathText},
        {"timeText", t.timeText},
        {"sizeText", t.sizeText},
        {"infoText", t.infoText},
        {"title", t.title},
        {"artist", t.artist},
        {"album", t.album},
        {"year", t.year},
        {"genre", t.genreText()},
        {"comment", t.comment},
        {"tagKind", tagKindName(t.tagKind)},
    };
    if (parsed.has("--json")) {
        cli::JsonObject object;
        for (const auto& [key, value] : texts) object.add(key, value);
        object.add("tagPageShown", t.tagPageShown);
        std::printf("%s\n", object.text().c_str());
    } else {
        for (const auto& [key, value] : texts)
            std::printf("%s: %s\n", key, cli::terminalText(value).c_str());
        std::printf("tagPageShown: %s\n", t.tagPageShown ? "true" : "false");
    }
    return host.messageCount() > 0 ? cli::kExitMessages : cli::kExitOk;
}
