#include <cstdio>

#include "cli/commands.h"

int runInfoCommand(const CliArgs& args) {
    (void)args;
    std::fputs("quillatone-cli: info is not available yet\n", stderr);
    return 2;
}
