// Saved-array file: encoding and decoding of one value, file replacement by rename.
#include "core/arrayfile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include "xbase/error.h"

namespace core
{

namespace
{

constexpr size_t kMaxCount = 32767;

void put16(std::string &out, size_t n)
{
    out += static_cast<char>(n & 0xFF);
    out += static_cast<char>((n >> 8) & 0xFF);
}

// Appends the encoding of `v`; false (with `out` partly filled) when it cannot be encoded.
bool encode(const xbase::Value &v, std::string &out, int depth)
{
    switch (v.type()) {
    case xbase::Type::Array: {
        const xbase::Array &items = v.arr();
        if (depth >= kSavedArrayMaxDepth || items.size() > kMaxCount) return false;
        out += 'A';
        put16(out, items.size());
        for (const xbase::Value &item : items)
            if (!encode(item, out, depth + 1)) return false;
        return true;
    }
    case xbase::Type::Character:
    case xbase::Type::Memo: {
        const std::string &s = v.str();
        if (s.size() > kMaxCount) return false;
        out += v.type() == xbase::Type::Memo ? 'M' : 'C';
        put16(out, s.size());
        out += s;
        return true;
    }
    case xbase::Type::Numeric: {
        double d = v.num();
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        out += 'N';
        for (int i = 0; i < 8; ++i)
            out += static_cast<char>((bits >> (8 * i)) & 0xFF);
        return true;
    }
    case xbase::Type::Logical:
        out += 'L';
        out += v.logical() ? '1' : '0';
        return true;
    default: // dates, nil and code blocks are not kept
        out += '?';
        return true;
    }
}

bool encodeValue(const xbase::Value &v, std::string &out)
{
    out.clear();
    return encode(v, out, 0);
}

// Sequential reads from a descriptor. Short reads happen only at the end of the file;
// once there, further reads return nothing without asking the system again (a truncated
// file may still owe thousands of array elements).
class FdReader
{
  public:
    FdReader(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

    size_t read(void *buf, size_t n)
    {
        size_t got = 0;
        while (!eof_ && got < n) {
            ssize_t r = ::read(fd_, static_cast<char *>(buf) + got, n - got);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) throw xbase::Error(xbase::ErrorKind::Io, std::strerror(errno), name(), offset_);
            if (r == 0) eof_ = true;
            got += static_cast<size_t>(r);
            offset_ += r;
        }
        return got;
    }

    int64_t offset() const { return offset_; }

    std::string name() const
    {
        if (!name_.empty()) return name_;
        char link[4096];
        std::string proc = "/proc/self/fd/" + std::to_string(fd_);
        ssize_t n = ::readlink(proc.c_str(), link, sizeof link);
        return n > 0 ? std::string(link, static_cast<size_t>(n)) : "file handle " + std::to_string(fd_);
    }

    void startAt(int64_t offset) { offset_ = offset; }

  private:
    int fd_;
    std::string name_;
    int64_t offset_ = 0;
    bool eof_ = false;
};

// The 16-bit count or length after a type letter; nullopt when the file ends first.
// A negative value is no count at all: the file is corrupt.
std::optional<size_t> readCount(FdReader &in)
{
    int64_t at = in.offset();
    unsigned char b[2];
    if (in.read(b, 2) < 2) return std::nullopt;
    auto n = static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
    if (n < 0) xbase::throwCorrupt(in.name(), at, "negative count " + std::to_string(n));
    return static_cast<size_t>(n);
}

xbase::Value decode(FdReader &in, int depth)
{
    int64_t at = in.offset();
    char type;
    if (in.read(&type, 1) == 0) return {};
    switch (type) {
    case 'A': {
        if (depth >= kSavedArrayMaxDepth) xbase::throwCorrupt(in.name(), at, "arrays nested too deep");
        std::optional<size_t> n = readCount(in);
        if (!n) return {};
        xbase::Array items;
        items.reserve(*n);
        for (size_t i = 0; i < *n; ++i)
            items.push_back(decode(in, depth + 1));
        return xbase::Value::array(std::move(items));
    }
    case 'C':
    case 'M': {
        std::optional<size_t> n = readCount(in);
        if (!n) return {};
        std::string s(*n, '\0');
        s.resize(in.read(s.data(), *n));
        return xbase::Value::character(std::move(s));
    }
    case 'N': {
        unsigned char b[8];
        if (in.read(b, 8) < 8) return {};
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = (bits << 8) | b[i];
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return xbase::Value::number(d);
    }
    case 'L': {
        char c;
        if (in.read(&c, 1) == 0) return {};
        return xbase::Value::logical(c == '1');
    }
    default:
        return {};
    }
}

bool writeAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

} // namespace

bool CDASAVE(const std::string &fileName, const xbase::Value &value)
{
    std::string bytes;
    if (!encodeValue(value, bytes)) return false;
    try {
        platform::replaceFile(fileName, bytes);
        return true;
    } catch (const xbase::Error &) {
        return false;
    }
}

xbase::Value CDARESTORE(const std::string &fileName)
{
    // Often a file the user picked: a FIFO or a device there must not hold the program.
    int fd = platform::openRegularFile(fileName, O_RDONLY);
    if (fd < 0) return {};
    xbase::Value result;
    try {
        FdReader in(fd, fileName);
        result = decode(in, 0);
    } catch (const xbase::Error &) {
        result = {};
    }
    ::close(fd);
    return result;
}

bool AXSAVE(int handle, const xbase::Value &value)
{
    std::string bytes;
    return encodeValue(value, bytes) && writeAll(handle, bytes);
}

xbase::Value AXREST(int handle)
{
    try {
        FdReader in(handle, {});
        off_t at = ::lseek(handle, 0, SEEK_CUR);
        in.startAt(at < 0 ? 0 : at);
        return decode(in, 0);
    } catch (const xbase::Error &) {
        return {};
    }
}

} // namespace core
