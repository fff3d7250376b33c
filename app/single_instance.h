#pragma once

// Keeps a second copy of the program from running. The lock is an advisory lock on a file in
// the user's runtime folder: the system drops it when the holding process ends, however it
// ends, so a crashed copy never blocks the next start.

#include <string>

class SingleInstanceLock {
public:
    explicit SingleInstanceLock(const std::string& name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // False when another process holds the lock of this name.
    bool acquired() const { return acquired_; }
    const std::string& path() const { return path_; }

    // Where the lock of `name` lives for this user.
    static std::string lockPath(const std::string& name);

private:
    std::string path_;
    int fd_ = -1;
    bool acquired_ = false;
};
