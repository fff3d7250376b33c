#pragma once

// Runs `quillatone-cli tag` on copies of the test audio, as a user would.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tags/tag_test_helpers.h"

struct CliRun {
    std::string out;
    std::string err;
    int status = -1;
};

class TagCommandTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::TempDir files;

    // `prefix` goes before the command (shell settings such as a size limit).
    CliRun tag(const std::vector<std::string>& args, const std::string& prefix = "") {
        const char* cli = std::getenv("QUILLATONE_CLI");
        EXPECT_NE(cli, nullptr) << "QUILLATONE_CLI names the built quillatone-cli";
        std::string command = testsupport::shellQuote(cli ? cli : "quillatone-cli") + " tag";
        // An empty settings file: the defaults, whatever the machine's program settings say.
        std::ofstream(dir / "empty.ini");
        command += " --settings " + testsupport::shellQuote((dir / "empty.ini").string());
        for (const auto& arg : args) command += " " + testsupport::shellQuote(arg);
        CliRun r;
        r.out = testsupport::runCommand(
            prefix + command + " 2>" + testsupport::shellQuote((dir / "err").string()), &r.status);
        r.err = tagtest::readFile(dir / "err");
        return r;
    }

    std::filesystem::path copy(const char* fixture, const std::string& name) {
        return tagtest::copyFixture(files, fixture, name);
    }
};
