/*
 * Sets up the process's signal handling. SIGXFSZ is ignored. A handler for SIGINT and SIGTERM
 * keeps the first signal number and, when given a descriptor, writes a byte to it to wake an event
 * loop. The rest of the program polls caught() and maps the signal to an exit status and a name.
 */
#include "core/stop_signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace stopsignals {

namespace {

// Declared volatile sig_atomic_t because the handler writes them while the rest of the program
// reads them.
volatile std::sig_atomic_t caughtSignal = 0;
volatile std::sig_atomic_t wakeDescriptor = -1;

extern "C" void onStopSignal(int signal) {
    // errno is saved and restored because write inside the handler may change it under the
    // interrupted code.
    int saved = errno;
    // Only the first signal is kept; a later one does not overwrite it.
    if (caughtSignal == 0) caughtSignal = signal;
    if (wakeDescriptor >= 0) {
        char byte = 1;
        ssize_t ignored = ::write(wakeDescriptor, &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

}  // namespace

void ignoreFileSizeLimit() {
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void catchStopSignals(int wakeFd) {
    wakeDescriptor = wakeFd;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // A second signal ends the program at once: the way out when a step does not return.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int caught() {
    return caughtSignal;
}

int exitStatus(int signal) {
    // E.g. SIGINT, number 2 on most systems, gives status 130.
    return 128 + signal;
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "a signal";
    }
}

}  // namespace stopsignals
