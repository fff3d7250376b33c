/*
 * Checks how system error numbers become user messages. Errors in the catalog map to their own
 * MessageId through both the int and the std::error_code overloads. Any other error keeps the
 * system's strerror text in every language.
 */
#include "core/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/message_checks.h"

namespace {

std::string chinese(const Message& message) {
    return renderMessage(message, Language::Chinese);
}

TEST(SystemErrorTest, CommonErrorsHaveCatalogTexts) {
    const std::pair<int, MessageId> cases[] = {
        {ENOENT, MessageId::ErrNoEntry},
        {EACCES, MessageId::ErrAccess},
        {ENOSPC, MessageId::ErrDiskFull},
        {EROFS, MessageId::ErrReadOnly},
    };
    for (const auto& [error, id] : cases) {
        EXPECT_EQ(systemErrorMessage(error), Message(id)) << error;
        EXPECT_EQ(systemErrorMessage(std::error_code(error, std::generic_category())), Message(id));
    }
    // Every error a file operation of the program can meet has its own text in both languages.
    for (int error :
         {ENOENT, EACCES, EPERM, ENOSPC, EDQUOT, EFBIG,   EROFS, EISDIR, ENOTDIR, ENAMETOOLONG,
          EMFILE, ENFILE, EIO,   EEXIST, EXDEV,  ETXTBSY, ELOOP, EINVAL, EBUSY,   ENOMEM}) {
        MessageId id{};
        // systemErrorId reports whether the error has a catalog id and writes that id to its out
        // parameter.
        EXPECT_TRUE(systemErrorId(error, id)) << std::strerror(error);
        EXPECT_EQ(systemErrorMessage(error), Message(id));
    }
    EXPECT_EQ(renderMessage(systemErrorMessage(ENOSPC), Language::English), "The disk is full");
    // Anything else keeps the system's own text rather than nothing.
    EXPECT_EQ(chinese(systemErrorMessage(EPIPE)), std::strerror(EPIPE));
    EXPECT_EQ(renderMessage(systemErrorMessage(EPIPE), Language::English), std::strerror(EPIPE));
}

TEST(SystemErrorTest, FileSystemErrorsFromTheLibrary) {
    std::error_code error;
    // On failure file_size returns uintmax_t(-1) and sets the code, which must map the same as a
    // plain ENOENT.
    EXPECT_EQ(std::filesystem::file_size("/no/such/folder/file.wav", error),
              static_cast<std::uintmax_t>(-1));
    EXPECT_EQ(systemErrorMessage(error), Message(MessageId::ErrNoEntry));
}

}  // namespace
