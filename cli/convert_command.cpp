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
    const Message usage = cli::usageText(MessageId::CliConvertUsage);
    cli::ParsedArgs parsed =
        cli::parseArgs(args, {"--out-beside-source"}, {"--to", "--out", "--settings", "--name-rule", "--jobs"});
    if (parsed.error) return cli::usageError(*parsed.error, usage);
    OutputKind kind;
    auto to = parsed.value("--to");
    if (!to) return cli::usageError(MessageId::CliToRequired, usage);
    if (!outputKindFromName(*to, kind))
        return cli::usageError(Message(MessageId::CliUnknownKind, {{"kind", *to}}), usage);
    auto nameRule = parsed.value("--name-rule");
    if (nameRule && *nameRule != "0" && *nameRule != "1")
        return cli::usageError(MessageId::CliNameRule, usage);
    int jobs = defaultJobCount();
    if (auto value = parsed.value("--jobs")) {
        const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), jobs);
        if (ec != std::errc() || end != value->data() + value->size() || jobs < 1 ||
            jobs > kMaxJobCount)
            return cli::usageError(
                Message(MessageId::CliJobsRange, {{"max", std::to_string(kMaxJobCount)}}), usage);
    }
    if (parsed.operands.empty()) return cli::usageError(MessageId::CliNoPath, usage);

    ConvertHost host;
    Workspace ws(host, cli::programFolders());
    // Without --settings a missing program settings file means the defaults.
    if (!cli::loadProgramSettings(ws, parsed.value("--settings")))
        return cli::usageError(
            Message(MessageId::CliNoSettingsFile, {{"file", *parsed.value("--settings")}}), usage);
    if (auto out = parsed.value("--out")) ws.settings.outputFolder = cli::absolutePath(*out);
    if (nameRule) ws.settings.nameRule = std::stoi(*nameRule);
    ws.settings.jobs = jobs;
    if (parsed.has("--out-beside-source")) {
        if (parsed.value("--out")) return cli::usageError(MessageId::CliOutAndBeside, usage);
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
