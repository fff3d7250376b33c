/*
 * Opens a file read-only and takes its length once, by seeking to the end. readAt then seeks to an
 * absolute offset before each read, so no read depends on where an earlier one stopped.
 */
#include "core/binary_file.h"

bool BinaryFile::open(const std::filesystem::path& path) {
    close();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return false;
    if (fseeko(file_, 0, SEEK_END) != 0) {
        close();
        return false;
    }
    off_t end = ftello(file_);
    // A failed ftello gives -1, which leaves length 0, so every later readAt returns 0.
    length_ = end < 0 ? 0 : static_cast<std::uint64_t>(end);
    return true;
}

void BinaryFile::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    length_ = 0;
}

std::size_t BinaryFile::readAt(std::uint64_t offset, void* buffer, std::size_t count) {
    if (!file_ || count == 0 || offset >= length_) return 0;
    // off_t is signed, so a larger offset would turn negative in the cast.
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return 0;
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
    return std::fread(buffer, 1, count, file_);
}
