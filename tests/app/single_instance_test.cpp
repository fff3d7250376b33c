/*
 * Checks the single-instance lock in two ways: whole program copies started by programcopy under a
 * temporary runtime folder, and SingleInstanceLock objects made inside this process. lockHeld
 * probes the lock file from outside with a non-blocking flock, so the test can tell when a copy
 * holds the lock and when it has let go.
 */
#include "app/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "program_copy.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using programcopy::exitStatus;
using programcopy::stop;
using programcopy::waitFor;

// Opens the lock file and tries a non-blocking exclusive flock on it; if that fails, someone else
// holds the lock. A missing file counts as not held. Closing the descriptor drops any lock the
// probe itself got.
bool lockHeld(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

TEST(SingleInstanceTest, SecondCopyEndsAtOnceAndACrashedCopyBlocksNothing) {
    testsupport::TempDir runtime;
    std::string lock = (runtime / "QuillatoneConvert.lock").string();

    pid_t first = programcopy::start(runtime.path());
    ASSERT_GT(first, 0);
    // Waits up to 60 s for the first copy to take the lock.
    ASSERT_TRUE(waitFor([&] { return lockHeld(lock); }, 60s)) << "the first copy never started";

    pid_t second = programcopy::start(runtime.path());
    ASSERT_GT(second, 0);
    // The second copy must exit with status 0 on its own. It is killed if it is still running
    // after 60 s, so that it does not outlive the test.
    int status = exitStatus(second, 60s);
    if (status == -1) stop(second);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0) << "the first copy must keep running";

    // The first copy dies without cleaning up: the next one starts all the same.
    stop(first);
    // SIGKILL leaves the lock file in place, but a flock ends with the process that held it, so
    // the lock is free again.
    EXPECT_FALSE(lockHeld(lock));
    pid_t third = programcopy::start(runtime.path());
    ASSERT_GT(third, 0);
    EXPECT_TRUE(waitFor([&] { return lockHeld(lock); }, 60s));
    EXPECT_EQ(::waitpid(third, nullptr, WNOHANG), 0);
    stop(third);
}

TEST(SingleInstanceTest, LockIsExclusiveAndReleasedWithItsOwner) {
    // The lock path comes from XDG_RUNTIME_DIR, as the path() check shows, so the variable is set
    // before any lock is made.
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
