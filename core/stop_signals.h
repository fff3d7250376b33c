#pragma once

// The signals that end or stop the program. SIGXFSZ is ignored, so that a write beyond the
// file size limit fails with EFBIG and the undo of the step runs instead of the process dying
// mid-write. SIGINT and SIGTERM stop the program's work the way Cancel does: the handler only
// records the signal, and the front end stops at its next turn.

namespace stopsignals {

// Ignores SIGXFSZ for the whole process.
void ignoreFileSizeLimit();

// Catches SIGINT and SIGTERM once each (a second one ends the program as usual). When `wakeFd`
// is an open descriptor, the handler writes one byte to it (a self-pipe for an event loop).
void catchStopSignals(int wakeFd = -1);

// The stop signal caught so far, 0 when none.
int caught();

// The exit status of a program stopped by `signal`: 128 + its number.
int exitStatus(int signal);

// "SIGINT", "SIGTERM" or the number.
const char* signalName(int signal);

}  // namespace stopsignals
