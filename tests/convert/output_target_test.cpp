/*
 * Tests output path handling. OutputNames gives each batch output a name clear of every input and
 * every earlier claim, recognising the same file through a symlink, "./", ".." or a hard link.
 * PendingOutput writes under a temporary name in the target folder and takes the real name only on
 * commit; a discard or a destruction without commit removes it. TagStepGuard undoes a tag step
 * that patched a file in place or replaced it by rename. SetUp builds the colliding inputs and
 * links that the cases depend on.
 */
#include "convert/output_target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/file_rewrite.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class OutputTargetTest : public ::testing::Test {
protected:
    // "a (2).wav" is itself an input, so a claim for a.wav must skip to " (3)". The alias symlink
    // and the hard link give other spellings of the same inputs, and out/ starts with hard.ape as
    // its one entry.
    void SetUp() override {
        fs::create_directories(dir / "in");
        fs::create_directories(dir / "out");
        writeText(dir / "in/a.wav", "input a");
        writeText(dir / "in/a (2).wav", "input a2");
        writeText(dir / "in/b.ape", "input b");
        fs::create_directory_symlink(dir / "in", dir / "alias");
        fs::create_hard_link(dir / "in/b.ape", dir / "out/hard.ape");
    }
    // Claims compare and return strings, so every path is made absolute inside the temporary
    // folder.
    std::string at(const std::string& relative) const { return (dir / relative).string(); }

    testsupport::TempDir dir;
};

// The counter runs on across spellings: alias/a.wav gets " (4)" because " (3)" was already claimed
// through in/. The given name keeps the spelling it was asked with, and a name without an
// extension takes its suffix at the end.
TEST_F(OutputTargetTest, NamesAvoidTheInputsAndEachOther) {
    OutputNames names({at("in/a.wav"), at("in/a (2).wav"), at("in/b.ape")});
    struct Case {
        const char* wanted;
        const char* given;
    };
    const Case cases[] = {
        {"in/a.wav", "in/a (3).wav"},                  // the input and its " (2)" are inputs
        {"alias/a.wav", "alias/a (4).wav"},            // the same folder spelled through a link
        {"in/./a.wav", "in/./a (5).wav"},              // and with "./"
        {"in/b.ape", "in/b (2).ape"},                  // another input
        {"out/hard.ape", "out/hard (2).ape"},          // a second name of an input
        {"out/x.wav", "out/x.wav"},                    // free
        {"out/x.wav", "out/x (2).wav"},                // claimed before in the batch
        {"out/../out/x.wav", "out/../out/x (3).wav"},  // the same, spelled otherwise
        {"out/noext", "out/noext"},
        {"out/noext", "out/noext (2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        EXPECT_EQ(names.claim(at(c.wanted)), at(c.given));
    }
    // Claiming only picks names; the input file is left unchanged.
    EXPECT_EQ(readText(dir / "in/a.wav"), "input a");
}

TEST_F(OutputTargetTest, PendingOutputTakesItsNameAndReplacesASymlink) {
    writeText(dir / "target.txt", "not to be touched");
    // out/x.wav starts as a symlink to a file outside out/, so the commit below must replace the
    // link itself, not write through it.
    fs::create_symlink(dir / "target.txt", dir / "out/x.wav");
    {
        PendingOutput output;
        ASSERT_TRUE(output.create(at("out/x.wav")));
        // The temporary file lies in the target's own folder, so the commit is a rename within one
        // folder.
        EXPECT_EQ(fs::path(output.path()).parent_path(), dir / "out");
        writeText(output.path(), "new output");
        ASSERT_TRUE(output.commit());
    }
    EXPECT_FALSE(fs::is_symlink(dir / "out/x.wav"));
    EXPECT_EQ(readText(dir / "out/x.wav"), "new output");
    EXPECT_EQ(readText(dir / "target.txt"), "not to be touched");

    // Discarded (or dropped unfinished): nothing is left, the old output stays.
    for (bool explicitly : {true, false}) {
        std::string temporary;
        {
            PendingOutput output;
            ASSERT_TRUE(output.create(at("out/x.wav")));
            temporary = output.path();
            if (explicitly) output.discard();
        }
        EXPECT_FALSE(fs::exists(temporary));
    }
    EXPECT_EQ(readText(dir / "out/x.wav"), "new output");
    // Exactly two entries mean no temporary file was left in out/.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), {}), 2);  // x.wav, hard.ape
}

TEST_F(OutputTargetTest, TagStepGuardUndoesAppendPatchAndReplace) {
    const fs::path file = dir / "out/tagged.ape";
    const std::string audio(100000, 'a');
    struct Case {
        const char* name;
        void (*tagStep)(const fs::path&);
    };
    // The first step overwrites bytes 4 to 7 and appends 5000 bytes to the same file; the second
    // builds a new file and renames it over the old one. The guard must undo both kinds of change.
    const Case cases[] = {
        {"append and patch the head",
         [](const fs::path& p) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(4);
             f << "HEAD";
             f.seekp(0, std::ios::end);
             f << std::string(5000, 't');
         }},
        {"replace by rename",
         [](const fs::path& p) {
             FileRewrite rewrite(p);
             rewrite.write(std::string("a different file"));
             rewrite.commit();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(file, audio);
        {
            TagStepGuard guard(file.string());
            c.tagStep(file);
            EXPECT_TRUE(readText(file) != audio);
            EXPECT_TRUE(guard.restore());
        }
        EXPECT_TRUE(readText(file) == audio) << readText(file).size();
        // Two entries, tagged.ape and the hard.ape from SetUp, mean the guard's undo copy was
        // removed after the restore.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), {}), 2);  // no undo file left
    }
}

}  // namespace
