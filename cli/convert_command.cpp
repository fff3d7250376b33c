#include <cstdio>

#include "cli/commands.h"

int runConvertCommand(const CliArgs& args) {
    (void)args;
    std::fputs("quillatone-cli: convert is not available yet\n", stderr);
    return 2;
}
