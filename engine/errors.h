#pragma once

// The engine's last error, kept per calling thread as errorGetCode() reports it, and the
// libraries' log.

namespace engine::detail {

void setError(int code);

// FFmpeg's own log would write to the terminal; failures are told by error codes. Set once,
// before the first use of the libraries, and never changed (several threads decode at once).
void quietLibraryLog();

inline bool fail(int code) {
    setError(code);
    return false;
}

}  // namespace engine::detail
