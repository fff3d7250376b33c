/*
 * Runs the probe command: each path operand is added to a workspace's audio list, and every row
 * the list ends up with is printed as tab-separated text or, with --json, as a JSON array of
 * objects. Seconds and byte counts come from the row's reader right after its file is added, and
 * are kept in `figures`, whose index i matches row i. The exit status tells whether any message
 * was shown.
 */
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "cli/commands.h"

namespace {

// What the row's reader reported, beside the row's texts.
struct RowFigures {
    // Stays 0 when the row's type text has no format entry.
    double seconds = 0;
    std::optional<std::uint64_t> bytes;  // none for a CUE track
};

}  // namespace

int runProbeCommand(const CliArgs& args) {
    const Message usage = cli::usageText(MessageId::CliProbeUsage);
    cli::ParsedArgs parsed = cli::parseArgs(args, {"--json"}, {"--settings"});
    if (parsed.error) return cli::usageError(*parsed.error, usage);
    if (parsed.operands.empty()) return cli::usageError(MessageId::CliNoPath, usage);

    cli::StderrHost host;
    Workspace ws(host, cli::programFolders());
    if (!cli::loadProgramSettings(ws, parsed.value("--settings")))
        return cli::usageError(
            Message(MessageId::CliNoSettingsFile, {{"file", *parsed.value("--settings")}}), usage);

    std::vector<RowFigures> figures;
    for (const auto& operand : parsed.operands) {
        ws.addOneFile(cli::absolutePath(operand));
        // A file row's reader still holds the file the probe just read.
        for (std::size_t i = figures.size(); i < ws.audioList.size(); ++i) {
            const AudioListRow& row = ws.audioList[i];
            RowFigures f;
            if (const CueTrack* track = cueSlotOfRow(row)) {
                f.seconds = track->lengthSeconds;
            } else if (const FormatEntry* entry = findFormat(row.typeText)) {
                StreamInfoReader& reader = ws.readers.reader(entry->format);
                f.seconds = reader.durationSeconds();
                f.bytes = reader.fileSize();
            }
            figures.push_back(f);
        }
    }

    const auto& rows = ws.audioList.rows();
    if (parsed.has("--json")) {
        std::string out = "[";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const AudioListRow& row = rows[i];
            cli::JsonObject object;
            object.add("caption", row.fileName)
                .add("length", row.lengthText)
                .add("size", row.sizeText)
                .add("type", row.typeText)
                .add("folder", row.folder)
                .add("image", row.imageIndex)
                .add("seconds", figures[i].seconds);
            // Rows without a byte count still carry the key, as JSON null.
            if (figures[i].bytes)
                object.add("bytes", static_cast<std::int64_t>(*figures[i].bytes));
            else
                object.addNull("bytes");
            // The first object has no separator; each later one starts with a comma, a newline and
            // a space.
            out += (i ? ",\n " : "") + object.text();
        }
        std::printf("%s]\n", out.c_str());
    } else {
        for (const auto& row : rows)
            std::printf("%s\t%s\t%s\t%s\t%s\n", cli::terminalText(row.fileName).c_str(),
                        row.lengthText.c_str(), row.sizeText.c_str(), row.typeText.c_str(),
                        cli::terminalText(row.folder).c_str());
    }
    return host.messageCount() > 0 ? cli::kExitMessages : cli::kExitOk;
}
