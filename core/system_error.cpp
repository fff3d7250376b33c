/*
 * Turns an errno value into a message in the program's catalog, or into a message carrying the
 * system's own text when the catalog has no entry for it. The lookup scans one fixed table of
 * pairs, so several errno values can share one catalog id. Standard-library error codes of the
 * generic or system category go through the same errno lookup; any other category keeps the error
 * code's own message.
 */
#include "core/system_error.h"

#include <cerrno>
#include <cstring>

namespace {

struct ErrorText {
    int error;
    MessageId id;
};

// Several errno values map to one id (EACCES and EPERM both give ErrAccess), so a message tells
// the kind of failure rather than the exact errno.
const ErrorText kTexts[] = {
    {ENOENT, MessageId::ErrNoEntry},
    {EACCES, MessageId::ErrAccess},
    {EPERM, MessageId::ErrAccess},
    {ENOSPC, MessageId::ErrDiskFull},
    {EDQUOT, MessageId::ErrDiskFull},
    {EROFS, MessageId::ErrReadOnly},
    {EISDIR, MessageId::ErrIsFolder},
    {ENOTDIR, MessageId::ErrNotFolder},
    {ENAMETOOLONG, MessageId::ErrNameTooLong},
    {EEXIST, MessageId::ErrExists},
    {EFBIG, MessageId::ErrTooLarge},
    {EMFILE, MessageId::ErrTooManyOpen},
    {ENFILE, MessageId::ErrTooManyOpen},
    {EIO, MessageId::ErrIo},
    {EXDEV, MessageId::ErrCrossDevice},
    {ETXTBSY, MessageId::ErrBusy},
    {EBUSY, MessageId::ErrBusy},
    {ELOOP, MessageId::ErrLoop},
    {EINVAL, MessageId::ErrInvalid},
    {ENOMEM, MessageId::ErrNoMemory},
    {ENODEV, MessageId::ErrNoDevice},
    {ENXIO, MessageId::ErrNoDevice},
    {ENOTEMPTY, MessageId::ErrNotEmpty},
};

}  // namespace

// A linear scan that returns on the first matching entry; `id` is left untouched when nothing
// matches, so callers must rely on the result, not on `id`.
bool systemErrorId(int error, MessageId& id) {
    for (const auto& entry : kTexts) {
        if (entry.error == error) {
            id = entry.id;
            return true;
        }
    }
    return false;
}

Message systemErrorMessage(int error) {
    MessageId id{};
    if (systemErrorId(error, id)) return Message(id);
    // An errno without a catalog entry still gets a catalog frame, with the strerror text filled
    // into its "text" argument.
    return Message(MessageId::ErrSystemText).arg("text", std::strerror(error));
}

Message systemErrorMessage(const std::error_code& error) {
    // Only these two categories carry errno-style values; a code of another category could collide
    // with an unrelated errno number.
    if (error.category() == std::generic_category() || error.category() == std::system_category())
        return systemErrorMessage(error.value());
    return Message(MessageId::ErrSystemText).arg("text", error.message());
}
