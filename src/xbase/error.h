// Typed errors of the table engine and the expression runtime. Callers at the design's
// function boundaries catch these and turn them into a message and an empty result.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace xbase {

enum class ErrorKind {
    NotFound,      // a file, field, alias or tag that does not exist
    LockConflict,  // a record or file lock held by someone else
    ShareConflict, // an exclusive open refused, or a shared open against an exclusive holder
    CorruptFile,   // bytes on disk that cannot be what they claim to be
    Io,            // the operating system refused a read, write, seek or sync
    Expression,    // expression text that does not compile, or fails while evaluated
    Argument,      // a caller passed something the operation cannot take
};

const char *errorKindName(ErrorKind kind);

class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, std::string message, std::string file = {}, int64_t offset = -1);

    ErrorKind kind() const noexcept { return kind_; }
    const std::string &file() const noexcept { return file_; }
    int64_t offset() const noexcept { return offset_; } // -1 when not tied to a file position

private:
    ErrorKind kind_;
    std::string file_;
    int64_t offset_;
};

// "corrupt file" error naming the file and the offset of the bad bytes.
[[noreturn]] void throwCorrupt(const std::string &file, int64_t offset, const std::string &what);

} // namespace xbase
