#pragma once

// The commands of quillatone-cli; each takes its own arguments (after the command word) and
// returns the exit status.

#include <string>
#include <vector>

using CliArgs = std::vector<std::string>;

int runProbeCommand(const CliArgs& args);
int runInfoCommand(const CliArgs& args);
int runConvertCommand(const CliArgs& args);
int runTagCommand(const CliArgs& args);
