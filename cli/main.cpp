/*
 * Entry point of the command-line program: it sets the front-end language from the environment,
 * answers a lone --version or --help/-h, and otherwise runs the command named by the first
 * argument with the arguments after it. Stop signals are caught only once a command is matched,
 * and a caught signal outranks the command's own exit status.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/library_versions.h"
#include "convert/output_kinds.h"
#include "core/messages.h"
#include "core/stop_signals.h"
#include "quillatone_version.h"

namespace {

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
    // Only a lone option counts: with any further argument, --version or --help is not matched
    // here and falls through to the usage error.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("quillatone-cli %s\n%s", QUILLATONE_VERSION, libraryVersions().c_str());
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(renderMessage(cli::usageText(MessageId::CliUsage), frontEndLanguage()).c_str(),
                   stdout);
        return 0;
    }
    if (argc >= 2) {
        for (const auto& command : kCommands) {
            if (std::strcmp(argv[1], command.name) != 0) continue;
            // SIGINT and SIGTERM let the command end its step: a batch stops like Cancel, a
            // tag save is finished or undone, and the exit status tells of the signal.
            stopsignals::catchStopSignals();
            // CliArgs covers argv[2] onward, so the command never sees its own name.
            int status = command.run(CliArgs(argv + 2, argv + argc));
            if (int signal = stopsignals::caught()) {
                const Message interrupted(MessageId::CliInterrupted,
                                          {{"signal", stopsignals::signalName(signal)}});
                std::fprintf(stderr, "quillatone-cli: %s\n",
                             renderMessage(interrupted, frontEndLanguage()).c_str());
                return stopsignals::exitStatus(signal);
            }
            return status;
        }
    }
    // Reached with no arguments or an unknown command name: usage goes to stderr and the status is
    // 2.
    std::fputs(renderMessage(cli::usageText(MessageId::CliUsage), frontEndLanguage()).c_str(),
               stderr);
    return 2;
}
