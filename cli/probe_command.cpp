#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "cli/commands.h"

namespace {

const char kUsage[] =
    "Usage: quillatone-cli probe [--json] [--settings FILE] PATH...\n"
    "Adds each PATH (audio files and CUE sheets) to an empty audio list and prints its rows:\n"
    "caption, length, size, type and folder separated by tabs, or a JSON array with --json.\n"
    "Texts in legacy code pages are read with the one of the program's settings (or FILE).\n";

// What the row's reader reported, beside the row's texts.
struct RowFigures {
    double seconds = 0;
    std::optional<std::uint64_t> bytes;  // none for a CUE track
};

}  // namespace

int runProbeCommand(const CliArgs& args) {
    cli::ParsedArgs parsed = cli::parseArgs(args, {"--json"}, {"--settings"});
    if (!parsed.error.empty()) return cli::usageError(parsed.error, kUsage);
    if (parsed.operands.empty()) return cli::usageError("no PATH given", kUsage);

    cli::StderrHost host;
    Workspace ws(host, cli::programFolders());
    if (!cli::loadProgramSettings(ws, parsed.value("--settings")))
        return cli::usageError("no settings file " + *parsed.value("--settings"), kUsage);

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
            if (figures[i].bytes)
                object.add("bytes", static_cast<std::int64_t>(*figures[i].bytes));
            else
                object.addNull("bytes");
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
