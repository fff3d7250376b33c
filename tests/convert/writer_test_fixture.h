#pragma once

// What the writer tests share: a workspace converting into a temporary folder, the engine for
// decoding, and a host that can cancel the batch after a number of blocks.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "convert/conversion.h"
#include "engine/engine.h"
#include "session/workspace.h"
#include "support/test_support.h"

class CancellingHost : public RecordingHost {
public:
    void pumpEvents() override {
        if (cancelAfter > 0 && --cancelAfter == 0 && ws) cancelConversion(*ws);
    }
    Workspace* ws = nullptr;
    int cancelAfter = 0;
};

class WriterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine::engineInit(-1, 44100, 0); }
    static void TearDownTestSuite() { engine::engineFree(); }

    WriterTest() : ws(host) {
        host.ws = &ws;
        ws.settings.outputFolder = (dir / "out").string();
        ws.settings.jobs = 1;  // cancel counts blocks between events
    }

    void add(const std::filesystem::path& path) { ws.audioList.append(testsupport::fileRow(path)); }
    std::filesystem::path output(const std::string& name) { return dir / "out" / name; }

    // ffprobe's reading of `entries` ("stream=codec_name,..."), comma-separated, a line a stream.
    std::string probe(const std::filesystem::path& file, const std::string& entries) {
        return testsupport::runCommand("ffprobe -v error -select_streams a:0 -show_entries " +
                                       entries + " -of csv=p=0 " +
                                       testsupport::shellQuote(file.string()));
    }

    testsupport::TempDir dir;
    CancellingHost host;
    Workspace ws;
};
