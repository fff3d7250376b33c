/*
 * Runs the built `tag` subcommand through the shell and returns its output, exit status and error
 * text. `dir` holds the empty settings file and the captured error text, and `files` holds the
 * audio that `copy` puts there, so every command works only on those copies.
 */
#pragma once

// Runs the built `quillatone-cli tag` on copies of the fixtures.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tags/tag_test_helpers.h"

namespace tagcli {

namespace fs = std::filesystem;

struct CliRun {
    std::string out;
    std::string err;
    int status = -1;
};

class TagCommandTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::TempDir files;

    // Each argument is quoted on its own, so empty values and spaces arrive intact; without
    // QUILLATONE_CLI the test fails but still runs the bare program name.
    CliRun tag(const std::vector<std::string>& args) {
        const char* cli = std::getenv("QUILLATONE_CLI");
        EXPECT_NE(cli, nullptr) << "QUILLATONE_CLI names the built quillatone-cli";
        std::string command = testsupport::shellQuote(cli ? cli : "quillatone-cli") + " tag";
        // An empty settings file: the defaults, whatever the machine's program settings say.
        std::ofstream(dir / "empty.ini");
        command += " --settings " + testsupport::shellQuote((dir / "empty.ini").string());
        for (const auto& arg : args) command += " " + testsupport::shellQuote(arg);
        CliRun r;
        r.out = testsupport::runCommand(
            command + " 2>" + testsupport::shellQuote((dir / "err").string()), &r.status);
        r.err = tagtest::readFile(dir / "err");
        return r;
    }

    fs::path copy(const char* fixture, const std::string& name) {
        return tagtest::copyFixture(files, fixture, name);
    }
};

}  // namespace tagcli
