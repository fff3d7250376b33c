#pragma once

// The engine's last error, kept per calling thread as errorGetCode() reports it.

namespace engine::detail {

void setError(int code);

inline bool fail(int code) {
    setError(code);
    return false;
}

}  // namespace engine::detail
