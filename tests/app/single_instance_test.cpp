#include "app/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A copy of the real program (this test binary's "--run-quillatone" entry), quiet and
// offscreen, with its lock in `runtimeDir`.
pid_t startProgram(const std::filesystem::path& runtimeDir) {
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                    "XDG_RUNTIME_DIR=" + runtimeDir.string(),
                                    "ASAN_OPTIONS=detect_leaks=0"};
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 &&
            entry.rfind("ASAN_OPTIONS=", 0) != 0)
            env.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string flag = "--run-quillatone";
    char* argv[] = {self.data(), flag.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool lockHeld(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// Waits until `done` holds, checking every 20 ms, for at most `limit`.
template <typename F>
bool waitFor(F done, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The exit status once `pid` has ended, or -1 while it runs past `limit`.
int exitStatus(pid_t pid, std::chrono::milliseconds limit) {
    int status = 0;
    bool ended = waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void stop(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

TEST(SingleInstanceTest, SecondCopyEndsAtOnceAndACrashedCopyBlocksNothing) {
    testsupport::TempDir runtime;
    std::string lock = (runtime / "QuillatoneConvert.lock").string();

    pid_t first = startProgram(runtime.path());
    ASSERT_GT(first, 0);
    ASSERT_TRUE(waitFor([&] { return lockHeld(lock); }, 60s)) << "the first copy never started";

    pid_t second = startProgram(runtime.path());
    ASSERT_GT(second, 0);
    int status = exitStatus(second, 60s);
    if (status == -1) stop(second);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0) << "the first copy must keep running";

    // The first copy dies without cleaning up: the next one starts all the same.
    stop(first);
    EXPECT_FALSE(lockHeld(lock));
    pid_t third = startProgram(runtime.path());
    ASSERT_GT(third, 0);
    EXPECT_TRUE(waitFor([&] { return lockHeld(lock); }, 60s));
    EXPECT_EQ(::waitpid(third, nullptr, WNOHANG), 0);
    stop(third);
}

TEST(SingleInstanceTest, LockIsExclusiveAndReleasedWithItsOwner) {
    testsupport::TempDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    {
        SingleInstanceLock first("QuillatoneTest");
        EXPECT_TRUE(first.acquired());
        EXPECT_EQ(first.path(), (runtime / "QuillatoneTest.lock").string());
        SingleInstanceLock second("QuillatoneTest");
        EXPECT_FALSE(second.acquired());
    }
    SingleInstanceLock again("QuillatoneTest");
    EXPECT_TRUE(again.acquired());
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
