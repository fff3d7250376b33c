#include <cstdio>

#include "cli/commands.h"

int runProbeCommand(const CliArgs& args) {
    (void)args;
    std::fputs("quillatone-cli: probe is not available yet\n", stderr);
    return 2;
}
