#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "cli/library_versions.h"
#include "convert/output_kinds.h"
#include "core/messages.h"
#include "core/stop_signals.h"
#include "quillatone_version.h"

namespace {

const std::string kUsage =
    "Usage: quillatone-cli COMMAND [OPTIONS] ...\n"
    "\n"
    "Commands:\n"
    "  probe [--json] [--settings FILE] PATH...\n"
    "                               list files (and CUE sheets) as the audio list shows them\n"
    "  info [--json] [--settings FILE] FILE\n"
    "                               show a file's details and tags\n"
    "  convert --to " +
    outputKindNames() +
    " [--out DIR] [--settings FILE] [--name-rule 0|1] PATH...\n"
    "                               convert files and CUE sheets\n"
    "  tag [--title T] [--artist A] [--album A] [--year Y] [--genre G] [--comment C]\n"
    "      [--settings FILE] FILE\n"
    "                               write tag fields into a file, as the properties dialog does\n"
    "  --version                    program version and the versions of the libraries in use\n"
    "  --help                       this text\n";

struct Command {
    const char* name;
    int (*run)(const CliArgs&);
};

constexpr Command kCommands[] = {
    {"probe", runProbeCommand},
    {"info", runInfoCommand},
    {"convert", runConvertCommand},
    {"tag", runTagCommand},
};

}  // namespace

int main(int argc, char* argv[]) {
    stopsignals::ignoreFileSizeLimit();
    setFrontEndLanguage(languageFromEnvironment());
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("quillatone-cli %s\n%s", QUILLATONE_VERSION, libraryVersions().c_str());
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage.c_str(), stdout);
        return 0;
    }
    if (argc >= 2) {
        for (const auto& command : kCommands) {
            if (std::strcmp(argv[1], command.name) != 0) continue;
            // SIGINT and SIGTERM let the command end its step: a batch stops like Cancel, a
            // tag save is finished or undone, and the exit status tells of the signal.
            stopsignals::catchStopSignals();
            int status = command.run(CliArgs(argv + 2, argv + argc));
            if (int signal = stopsignals::caught()) {
                std::fprintf(stderr, "quillatone-cli: interrupted by %s\n",
                             stopsignals::signalName(signal));
                return stopsignals::exitStatus(signal);
            }
            return status;
        }
    }
    std::fputs(kUsage.c_str(), stderr);
    return 2;
}
