// Typed engine errors: message composition.
#include "xbase/error.h"

namespace xbase {

const char *errorKindName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::NotFound: return "not found";
    case ErrorKind::LockConflict: return "lock conflict";
    case ErrorKind::ShareConflict: return "share conflict";
    case ErrorKind::CorruptFile: return "corrupt file";
    case ErrorKind::Io: return "I/O error";
    case ErrorKind::Expression: return "expression error";
    case ErrorKind::Argument: return "invalid argument";
    }
    // Reached only by a value outside the enumeration, such as one made by a cast.
    return "error";
}

// Joins the parts that are present: "corrupt file: a.dbf at offset 0: header is truncated". The
// offset shows only along with a file name, and a negative one is left out.
static std::string compose(ErrorKind kind, const std::string &message, const std::string &file, int64_t offset)
{
    std::string text = errorKindName(kind);
    if (!file.empty()) {
        text += ": ";
        text += file;
        if (offset >= 0) text += " at offset " + std::to_string(offset);
    }
    if (!message.empty()) {
        text += ": ";
        text += message;
    }
    return text;
}

// The base class is initialised first, so compose() reads file before it is moved into file_.
Error::Error(ErrorKind kind, std::string message, std::string file, int64_t offset)
    : std::runtime_error(compose(kind, message, file, offset)), kind_(kind), file_(std::move(file)),
      offset_(offset)
{
}

void throwCorrupt(const std::string &file, int64_t offset, const std::string &what)
{
    throw Error(ErrorKind::CorruptFile, what, file, offset);
}

} // namespace xbase
