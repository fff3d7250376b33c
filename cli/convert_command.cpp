#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "convert/conversion.h"
#include "convert/output_kinds.h"
#include "convert/playlists.h"
#include "core/progress_state.h"
#include "core/stop_signals.h"

namespace {

// The kinds come from the output kinds' table.
const std::string kUsage =
    "Usage: quillatone-cli convert --to " + outputKindNames() +
    " [--out DIR | --out-beside-source]\n"
    "                              [--settings FILE] [--name-rule 0|1] [--jobs N] PATH...\n"
    "Converts the files, folders and CUE sheets given, with the program's settings (or FILE's),\n"
    "into DIR (or the settings' output folder), or with --out-beside-source each into its\n"
    "source's folder, where no file already there is replaced (and no playlist is written).\n"
    "Prints each finished output's\n"
    "path (an output never replaces an input or another output of the run: it gets \" (2)\",\n"
    "\" (3)\" ... instead); exit status 0 when every row finished without an error. The PLS and\n"
    "M3U playlists of the outputs go into DIR when the settings ask for them ([misc] pls, m3u\n"
    "and plsname). --jobs N converts N files at once (default: the number of cores); the\n"
    "outputs, names and printed lines are the same for every N.\n";

// Messages to standard error, and a progress line there when it is a terminal.
class ConvertHost : public cli::StderrHost {
public:
    ConvertHost() : terminal_(isatty(STDERR_FILENO) != 0) {}

    void showMessage(MessageKind kind, const Message& message) override {
        clearLine();
        if (kind == MessageKind::Error) errors_ += 1;
        cli::StderrHost::showMessage(kind, message);
    }
    // Errors include those of rows that still counted (a tag that could not be written).
    int errorCount() const { return errors_; }
    // The batch reports progress after every block and every row: a stop signal that came
    // between rows is seen before the next one starts.
    void updateProgress(const ProgressState& progress) override {
        stopOnSignal();
        if (!terminal_) return;
        const Language language = frontEndLanguage();
        std::fprintf(stderr, "\r%s  %s: %s   ",
                     std::string(catalogText(progress.caption, language)).c_str(),
                     percentDoneText(progress.rowPercent, language).c_str(),
                     percentDoneText(progress.totalPercent, language).c_str());
        lineShown_ = true;
    }
    void clearLine() {
        if (lineShown_) std::fputs("\r\033[K", stderr);
        lineShown_ = false;
    }
    void pumpEvents() override { stopOnSignal(); }
    void setOnStop(std::function<void()> stop) { onStop_ = std::move(stop); }

private:
    // A stop signal cancels the batch once, as the progress window's Cancel does.
    void stopOnSignal() {
        if (stopsignals::caught() == 0 || !onStop_) return;
        auto stop = std::move(onStop_);
        onStop_ = nullptr;
        stop();
    }

    std::function<void()> onStop_;
    bool terminal_;
    bool lineShown_ = false;
    int errors_ = 0;
};

}  // namespace

int runConvertCommand(const CliArgs& args) {
    cli::ParsedArgs parsed =
        cli::parseArgs(args, {"--out-beside-source"}, {"--to", "--out", "--settings", "--name-rule", "--jobs"});
    if (!parsed.error.empty()) return cli::usageError(parsed.error, kUsage);
    OutputKind kind;
    auto to = parsed.value("--to");
    if (!to) return cli::usageError("--to is required", kUsage);
    if (!outputKindFromName(*to, kind)) return cli::usageError("unknown kind " + *to, kUsage);
    auto nameRule = parsed.value("--name-rule");
    if (nameRule && *nameRule != "0" && *nameRule != "1")
        return cli::usageError("--name-rule takes 0 or 1", kUsage);
    int jobs = defaultJobCount();
    if (auto value = parsed.value("--jobs")) {
        const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), jobs);
        if (ec != std::errc() || end != value->data() + value->size() || jobs < 1 ||
            jobs > kMaxJobCount)
            return cli::usageError("--jobs takes a number from 1 to " +
                                       std::to_string(kMaxJobCount),
                                   kUsage);
    }
    if (parsed.operands.empty()) return cli::usageError("no PATH given", kUsage);

    ConvertHost host;
    Workspace ws(host, cli::programFolders());
    // Without --settings a missing program settings file means the defaults.
    if (!cli::loadProgramSettings(ws, parsed.value("--settings")))
        return cli::usageError("no settings file " + *parsed.value("--settings"), kUsage);
    if (auto out = parsed.value("--out")) ws.settings.outputFolder = cli::absolutePath(*out);
    if (nameRule) ws.settings.nameRule = std::stoi(*nameRule);
    ws.settings.jobs = jobs;
    if (parsed.has("--out-beside-source")) {
        if (parsed.value("--out")) return cli::usageError("--out and --out-beside-source", kUsage);
        ws.settings.outputBesideSource = true;
        // Outputs spread over many folders: no one folder for their playlists.
        ws.settings.usePls = ws.settings.useM3u = false;
    }

    for (const auto& operand : parsed.operands) {
        const std::string path = cli::absolutePath(operand);
        std::error_code error;
        if (std::filesystem::is_directory(path, error))
            ws.addFolder(path);
        else
            ws.addOneFile(path);
    }
    ws.audioList.tickAll();
    std::size_t rows = ws.audioList.tickedCount();
    host.setOnStop([&ws] { cancelConversion(ws); });
    runConversion(ws, kind);
    host.clearLine();
    const bool interrupted = stopsignals::caught() != 0;
    // What the progress window's OK does: the playlists, once the batch has run (a cancelled
    // batch has no OK).
    std::error_code error;
    if (rows > 0 && !interrupted && std::filesystem::is_directory(ws.settings.outputFolder, error))
        writePlaylists(ws.settings, ws.batch, host);
    for (const auto& output : ws.batch.finishedOutputs)
        std::printf("%s\n", cli::terminalText(output).c_str());
    // Any error fails the run, a tag that could not be written included.
    const bool allDone = rows > 0 && static_cast<std::size_t>(ws.batch.finishedRows) == rows;
    return allDone && ws.batch.tagFailures == 0 && host.errorCount() == 0 ? cli::kExitOk
                                                                          : cli::kExitMessages;
}
