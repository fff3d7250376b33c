/*
 * Implements the info command: takes exactly one path, loads settings, checks that the file exists
 * and, when its type text names a known format, that the format's reader accepts it, then collects
 * its tags and prints the workspace's tag set either as one JSON object or as "key: value" lines.
 * modelJson and printModel render the same tag model, that is fields, pictures and unmapped pairs,
 * in those two forms; plain output passes every text through terminalText, while JSON relies on
 * JsonObject's escaping.
 */
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "tags/collect_tags.h"

namespace {

// The whole tag model as JSON: each key with its values, the pictures, the other fields.
cli::JsonObject modelJson(const TagModel& m) {
    cli::JsonObject fields;
    // Each key maps to an array, since a field may hold several values.
    for (const auto& f : m.fields()) fields.add(f.key, f.values);
    std::vector<cli::JsonObject> pictures;
    for (const auto& p : m.pictures) {
        cli::JsonObject picture;
        // The picture bytes themselves are left out; only their count goes in.
        picture.add("type", p.type)
            .add("mimeType", p.mimeType)
            .add("size", static_cast<std::int64_t>(p.data.size()))
            .add("description", p.description);
        pictures.push_back(picture);
    }
    std::vector<cli::JsonObject> others;
    for (const auto& [name, value] : m.unmapped) {
        cli::JsonObject other;
        other.add("name", name).add("value", value);
        others.push_back(other);
    }
    cli::JsonObject tags;
    // Empty lists still appear, as [] or {}.
    tags.add("fields", fields).add("pictures", pictures).add("other", others);
    return tags;
}

void printModel(const TagModel& m) {
    // One line per value: a key with three values prints three "tag.KEY:" lines.
    for (const auto& f : m.fields())
        for (const auto& v : f.values)
            std::printf("tag.%s: %s\n", cli::terminalText(f.key).c_str(),
                        cli::terminalText(v).c_str());
    for (const auto& p : m.pictures)
        std::printf("picture: %d, %s, %zu bytes\n", p.type, cli::terminalText(p.mimeType).c_str(),
                    p.data.size());
    for (const auto& [name, value] : m.unmapped)
        std::printf("other.%s: %s\n", cli::terminalText(name).c_str(),
                    cli::terminalText(value).c_str());
}

}  // namespace

int runInfoCommand(const CliArgs& args) {
    const Message usage = cli::usageText(MessageId::CliInfoUsage);
    cli::ParsedArgs parsed = cli::parseArgs(args, {"--json"}, {"--settings"});
    if (parsed.error) return cli::usageError(*parsed.error, usage);
    // Zero operands or more than one give the same usage error.
    if (parsed.operands.size() != 1) return cli::usageError(MessageId::CliOneFile, usage);

    cli::StderrHost host;
    Workspace ws(host, cli::programFolders());
    if (!cli::loadProgramSettings(ws, parsed.value("--settings")))
        return cli::usageError(
            Message(MessageId::CliNoSettingsFile, {{"file", *parsed.value("--settings")}}), usage);

    std::string path = cli::absolutePath(parsed.operands[0]);
    std::error_code ec;
    // A folder, or a path whose check fails, is reported as not existing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        host.showMessage(MessageKind::Error,
                         Message(MessageId::FileDoesNotExist, {{"file", path}}));
        return cli::kExitMessages;
    }
    // A file its reader refuses is reported as the probe reports it.
    if (const FormatEntry* entry = findFormat(typeTextOf(path))) {
        // A type that finds no format skips this check and goes straight to tag collection.
        StreamInfoReader& reader = ws.readers.reader(entry->format);
        reader.readFile(path);
        if (!reader.isValid()) {
            host.showMessage(MessageKind::Error, Message(MessageId::FileInvalid, {{"file", path}}));
            return cli::kExitMessages;
        }
    }
    collectTags(ws.tagSources(), path);

    const TagSet& t = ws.tagSet;
    // A fixed list keeps both forms in the same order; genre and tag kind are turned into text
    // here.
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
        // Added as a JSON boolean, not as text.
        object.add("tagPageShown", t.tagPageShown);
        object.add("tags", modelJson(t.model));
        std::printf("%s\n", object.text().c_str());
    } else {
        for (const auto& [key, value] : texts)
            std::printf("%s: %s\n", key, cli::terminalText(value).c_str());
        std::printf("tagPageShown: %s\n", t.tagPageShown ? "true" : "false");
        printModel(t.model);
    }
    // Any message shown through host, warning or error, gives status 1 even though the output was
    // printed.
    return host.messageCount() > 0 ? cli::kExitMessages : cli::kExitOk;
}
