// The installed program as a desktop finds it: `cmake --install` into a prefix whose bin/ the
// user can write (as ~/.local is), the desktop's checkers on the installed files, and the
// installed copies at work with the user's XDG folders.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "quillatone_version.h"
#include "readers/format_table.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testsupport::runCommand;
using testsupport::shellQuote;

namespace {

using namespace std::chrono_literals;

std::string readText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class InstalledProgramTest : public ::testing::Test {
protected:
    // One install for the suite.
    static void SetUpTestSuite() {
        root_ = new testsupport::TempDir;
        int status = 0;
        std::string log = runCommand(shellQuote(QUILLATONE_CMAKE) + " --install " +
                                         shellQuote(QUILLATONE_BUILD_DIR) + " --prefix " +
                                         shellQuote((prefix()).string()) + " 2>&1",
                                     &status);
        installStatus_ = status;
        installLog_ = new std::string(log);
    }
    static void TearDownTestSuite() {
        delete root_;
        delete installLog_;
    }
    void SetUp() override { ASSERT_EQ(installStatus_, 0) << *installLog_; }

    static fs::path prefix() { return root_->path() / "prefix"; }
    static fs::path share() { return prefix() / "share"; }
    static fs::path desktopFile() {
        return share() / "applications" / (std::string(QUILLATONE_APP_ID) + ".desktop");
    }
    // The environment of a user whose XDG folders are in the test's home.
    static std::string userEnv(const fs::path& home) {
        return "env HOME=" + shellQuote(home.string()) +
               " XDG_CONFIG_HOME=" + shellQuote((home / "config").string()) +
               " XDG_DATA_HOME=" + shellQuote((home / "data").string()) +
               " XDG_RUNTIME_DIR=" + shellQuote(home.string()) +
               " QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 ";
    }
    static std::set<std::string> binFiles() {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(prefix() / "bin"))
            names.insert(entry.path().filename().string());
        return names;
    }

    static inline testsupport::TempDir* root_ = nullptr;
    static inline int installStatus_ = -1;
    static inline std::string* installLog_ = nullptr;
};

TEST_F(InstalledProgramTest, EveryPieceIsWhereTheDesktopLooks) {
    std::vector<fs::path> pieces = {
        prefix() / "bin/quillatone-cli",
        share() / "man/man1/quillatone-cli.1",
        share() / "bash-completion/completions/quillatone-cli",
    };
#ifdef QUILLATONE_WITH_GUI
    for (const char* more :
         {"bin/quillatone", "share/icons/hicolor/scalable/apps/quillatone.svg",
          "share/mime/packages/quillatone.xml", "share/bash-completion/completions/quillatone"})
        pieces.push_back(prefix() / more);
    pieces.push_back(desktopFile());
    pieces.push_back(share() / "metainfo" / (std::string(QUILLATONE_APP_ID) + ".metainfo.xml"));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        auto png = share() / "icons/hicolor" / (std::to_string(size) + "x" +
                                                std::to_string(size)) / "apps/quillatone.png";
        pieces.push_back(png);
        // The PNG header's width and height.
        auto bytes = testsupport::readBytes(png);
        ASSERT_GE(bytes.size(), 24u) << png;
        EXPECT_EQ((bytes[16] << 24 | bytes[17] << 16 | bytes[18] << 8 | bytes[19]), size) << png;
        EXPECT_EQ((bytes[20] << 24 | bytes[21] << 16 | bytes[22] << 8 | bytes[23]), size) << png;
    }
    int skins = 0;
    for (const auto& entry : fs::directory_iterator(share() / "quillatone/skins"))
        skins += entry.path().extension() == ".zip";
    EXPECT_EQ(skins, 9);
#endif
    for (const auto& piece : pieces) EXPECT_TRUE(fs::is_regular_file(piece)) << piece;
    EXPECT_EQ(binFiles().count("portable"), 0u) << "an install never runs portable";

    // The manual page is the usage text's: every command has its entry.
    std::string man = readText(share() / "man/man1/quillatone-cli.1");
    for (const char* command : {".B probe", ".B info", ".B convert", ".B tag", ".B \\-\\-version"})
        EXPECT_NE(man.find(command), std::string::npos) << command;
    EXPECT_NE(man.find(QUILLATONE_VERSION), std::string::npos);
}

#ifdef QUILLATONE_WITH_GUI

TEST_F(InstalledProgramTest, DesktopEntryAndMetadataPassTheirCheckers) {
    int status = -1;
    std::string out = runCommand("desktop-file-validate " + shellQuote(desktopFile().string()) +
                                     " 2>&1",
                                 &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    auto metainfo = share() / "metainfo" / (std::string(QUILLATONE_APP_ID) + ".metainfo.xml");
    out = runCommand("appstreamcli validate --no-net " + shellQuote(metainfo.string()) + " 2>&1",
                     &status);
    EXPECT_EQ(status, 0) << out;
    auto mime = share() / "mime/packages/quillatone.xml";
    out = runCommand("python3 -c 'import sys, xml.dom.minidom as m; m.parse(sys.argv[1])' " +
                         shellQuote(mime.string()) + " 2>&1",
                     &status);
    EXPECT_EQ(status, 0) << out;
}

// Every pattern of the format table (and CUE sheets) belongs to a MIME type the entry lists,
// by the shared MIME database's globs or the program's own MIME package.
TEST_F(InstalledProgramTest, DesktopEntryOpensEveryFormatOfTheTable) {
    std::smatch m;
    std::string entry = readText(desktopFile());
    ASSERT_TRUE(std::regex_search(entry, m, std::regex("\nMimeType=([^\n]*)")));
    std::set<std::string> listed;
    std::stringstream types(m[1].str());
    for (std::string type; std::getline(types, type, ';');)
        if (!type.empty()) listed.insert(type);
    // glob -> the types with it
    std::multimap<std::string, std::string> globs;
    std::stringstream shared(readText("/usr/share/mime/globs2"));
    for (std::string line; std::getline(shared, line);) {
        std::smatch g;
        if (std::regex_match(line, g, std::regex("\\d+:([^:]+):([^:]+)(:.*)?")))
            globs.emplace(g[2].str(), g[1].str());
    }
    std::string own = readText(share() / "mime/packages/quillatone.xml");
    std::regex ownType("<mime-type type=\"([^\"]+)\">[^]*?<glob pattern=\"([^\"]+)\"/>");
    for (auto it = std::sregex_iterator(own.begin(), own.end(), ownType);
         it != std::sregex_iterator(); ++it)
        globs.emplace((*it)[2].str(), (*it)[1].str());

    std::vector<std::string> patterns = {std::string(kCueDialogPatterns)};
    for (const auto& row : kFormatTable) {
        std::stringstream list{std::string(row.dialogPatterns)};
        for (std::string p; std::getline(list, p, ';');) patterns.push_back(p);
    }
    for (const auto& pattern : patterns) {
        auto [from, to] = globs.equal_range(pattern);
        bool covered = false;
        for (auto it = from; it != to; ++it) covered = covered || listed.count(it->second);
        EXPECT_TRUE(covered) << pattern << " has no MIME type in the desktop entry";
    }
    EXPECT_NE(entry.find("\nExec=quillatone %F\n"), std::string::npos);
}

// An install whose bin/ is writable still runs as an installed program: the skins come from
// share/, and the user's things go to the XDG folders; a second start hands its file over.
TEST_F(InstalledProgramTest, InstalledCopiesUseTheXdgFoldersAndOneWindow) {
    testsupport::TempDir home;
    const auto before = binFiles();
    auto wav = home / "晨光.wav";
    fs::copy_file(testsupport::fixture("sine_44100_stereo.wav"), wav);

    int status = -1;
    std::string out = runCommand(userEnv(home.path()) + shellQuote((prefix() / "bin/quillatone-cli").string()) +
                                     " convert --to wav " + shellQuote(wav.string()) + " 2>&1",
                                 &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(fs::is_regular_file(home / "data/quillatone/output/晨光.wav")) << out;

    // The window: its skin is unpacked from share/quillatone/skins into the XDG data folder.
    std::string program = shellQuote((prefix() / "bin/quillatone").string());
    pid_t first = -1;
    {
        std::string pidText = runCommand(userEnv(home.path()) + "sh -c " +
                                         shellQuote("exec " + program + " >/dev/null 2>&1 &\necho $!"));
        first = std::stoi(pidText);
    }
    ASSERT_GT(first, 0);
    auto skinUnpacked = [&] {
        std::error_code ec;
        auto temp = home / "data/quillatone/temp";
        return fs::is_directory(temp, ec) && !fs::is_empty(temp, ec);
    };
    for (int i = 0; i < 600 && !skinUnpacked(); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(skinUnpacked()) << "the installed program did not find its skins";
    EXPECT_TRUE(fs::is_directory(home / "config/quillatone"));

    // A second start with a file ends once the running window has taken it.
    out = runCommand(userEnv(home.path()) + "timeout 120 " + program + " " +
                         shellQuote(wav.string()) + " 2>&1",
                     &status);
    EXPECT_EQ(status, 0) << out;
    ::kill(first, SIGKILL);
    EXPECT_EQ(binFiles(), before) << "nothing is written beside the installed executables";
}

#endif

}  // namespace
