/*
 * Tests how command-line file arguments become absolute paths, and how a later start of the
 * program passes its files to a running copy through a socket path derived from the
 * single-instance lock. The fixture points XDG_RUNTIME_DIR at the test's temporary folder before
 * the tests take the lock. Files handed over before receiveHandedFiles links the handoff to the
 * window are held, and then added in order. After that, a new start's files arrive at once, and a
 * file already listed is answered with an error message.
 */
#include "app/file_handoff.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>

#include "app/program.h"
#include "app/single_instance.h"
#include "main_window_fixture.h"
#include "program_copy.h"
#include "support/tone_wav.h"

namespace {

using namespace std::chrono_literals;

TEST(CommandLineFilesTest, BecomeAbsolutePaths) {
    struct Case {
        QString argument;
        QString path;
    } cases[] = {
        {"a.flac", "/home/lin/music/a.flac"},
        {"../b.cue", "/home/lin/b.cue"},
        {"/srv/c d.ape", "/srv/c d.ape"},
        {"sub/./e.mp3", "/home/lin/music/sub/e.mp3"},
        {"file:///srv/%E6%99%A8%20f.wav", "/srv/晨 f.wav"},
        {"晨光.wav", "/home/lin/music/晨光.wav"},
    };
    for (const auto& c : cases) {
        // Each argument is resolved against the given working folder. Relative parts and "." are
        // folded away, and a file URL yields its local path with its escapes undone. Names in
        // other scripts pass through unchanged.
        EXPECT_EQ(commandLineFiles({c.argument}, "/home/lin/music"), QStringList{c.path})
            << c.argument.toStdString();
    }
    // An empty argument yields no path at all, not the working folder itself.
    EXPECT_TRUE(commandLineFiles({""}, "/home/lin").isEmpty());
}

// A later start hands its command line's files to the running copy and ends; files that come
// before the window is ready wait for it, then become rows as the open dialog makes them.
class FileHandoffTest : public CreatedWindowTest {
protected:
    void SetUp() override {
        CreatedWindowTest::SetUp();
        ::setenv("XDG_RUNTIME_DIR", temp.path().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }
};

TEST_F(FileHandoffTest, SecondStartsFilesBecomeRowsOfTheRunningWindow) {
    SingleInstanceLock lock("QuillatoneConvert");  // this test is the running copy
    ASSERT_TRUE(lock.acquired());
    FileHandoff handoff(FileHandoff::socketPathFor(lock.path()));
    ASSERT_TRUE(handoff.listening());

    std::filesystem::create_directories(temp / "音乐");
    testsupport::writeWav(temp / "音乐" / "晨光.wav", 44100, 2,
                          testsupport::sineSamples(440, 44100, 2, 4410, 0.5));
    std::filesystem::copy_file(testsupport::fixture("sine_44100_stereo_cbr.mp3"),
                               temp / "音乐" / "b.mp3");
    pid_t second = programcopy::start(temp.path(), {"晨光.wav", "b.mp3"}, temp / "音乐");
    ASSERT_GT(second, 0);
    // Events are pumped while waiting so that this process's handoff can accept the second copy's
    // connection. -1 means the 120 s limit passed, and the copy is then stopped.
    int status = programcopy::exitStatus(second, 120s, [] { QCoreApplication::processEvents(); });
    if (status == -1) programcopy::stop(second);
    EXPECT_EQ(status, 0) << "the second start must end once its files are taken";
    EXPECT_TRUE(window->workspace().audioList.empty()) << "no receiver yet";

    receiveHandedFiles(handoff, *window);
    auto& list = window->workspace().audioList;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].fullPath(), (temp / "音乐" / "晨光.wav").string());
    EXPECT_EQ(list[1].fullPath(), (temp / "音乐" / "b.mp3").string());
    EXPECT_EQ(window->audioListModel()->rowCount(), 2);
    EXPECT_TRUE(answered.messages.empty());

    // Once the window is there, files arrive straight away; one already listed is refused as
    // the open dialog refuses it.
    pid_t third = programcopy::start(temp.path(), {(temp / "音乐" / "b.mp3").string()});
    ASSERT_GT(third, 0);
    status = programcopy::exitStatus(third, 120s, [] { QCoreApplication::processEvents(); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(list.size(), 2u);
    ASSERT_EQ(answered.messages.size(), 1u);
    EXPECT_TRUE(testsupport::shows(answered.messages[0], MessageKind::Error,
                                   MessageId::AlreadyAdded,
                                   {{"file", (temp / "音乐" / "b.mp3").string()}}));
}

TEST_F(FileHandoffTest, NobodyListeningIsReportedNotWaitedForEver) {
    // 300 is the wait given to send. With no socket at that path, send must return false.
    EXPECT_FALSE(FileHandoff::send(QString::fromStdString((temp / "none.socket").string()),
                                   {"/a.wav"}, 300));
}

}  // namespace
