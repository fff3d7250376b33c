#pragma once

// Real copies of the program for the tests: this test binary's "--run-quillatone" entry, quiet
// and offscreen, with its lock, settings and data under one folder of the test.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace programcopy {

using namespace std::chrono_literals;

// Starts a copy with `files` on its command line, working in `workingFolder` (default: the
// test's own); its XDG runtime, config and data folders are in `home`.
inline pid_t start(const std::filesystem::path& home, const std::vector<std::string>& files = {},
                   const std::filesystem::path& workingFolder = {}) {
    const char* replaced[] = {"QT_QPA_PLATFORM=", "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=",
                              "XDG_DATA_HOME=", "ASAN_OPTIONS="};
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                    "XDG_RUNTIME_DIR=" + home.string(),
                                    "XDG_CONFIG_HOME=" + (home / "config").string(),
                                    "XDG_DATA_HOME=" + (home / "data").string(),
                                    "ASAN_OPTIONS=detect_leaks=0"};
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool keep = true;
        for (const char* prefix : replaced) keep = keep && entry.rfind(prefix, 0) != 0;
        if (keep) env.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {std::filesystem::read_symlink("/proc/self/exe").string(),
                                     "--run-quillatone"};
    args.insert(args.end(), files.begin(), files.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits until `done` holds, checking every 20 ms (and running `between` then), for at most
// `limit`.
template <typename F, typename G>
bool waitFor(F done, std::chrono::milliseconds limit, G between) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        between();
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

template <typename F>
bool waitFor(F done, std::chrono::milliseconds limit) {
    return waitFor(done, limit, [] {});
}

// The exit status once `pid` has ended, or -1 while it runs past `limit`.
template <typename G>
int exitStatus(pid_t pid, std::chrono::milliseconds limit, G between) {
    int status = 0;
    bool ended = waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit, between);
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline int exitStatus(pid_t pid, std::chrono::milliseconds limit) {
    return exitStatus(pid, limit, [] {});
}

inline void stop(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace programcopy
