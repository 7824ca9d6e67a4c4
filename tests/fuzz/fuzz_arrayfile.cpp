// Fuzzes the saved-array reader: CDARESTORE over arbitrary bytes, AXREST value by value
// through an open handle, and the round trip of what was read back through AXSAVE.
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "core/arrayfile.h"
#include "fuzz_util.h"

namespace
{

// The encoding of a value as AXSAVE writes it.
std::string encoded(const xbase::Value &v)
{
    const std::string path = fuzz::scratchPath("saved.enc");
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) __builtin_trap();
    std::string out;
    if (core::AXSAVE(fd, v)) {
        off_t size = ::lseek(fd, 0, SEEK_END);
        out.resize(static_cast<size_t>(size));
        if (::pread(fd, out.data(), out.size(), 0) != size) __builtin_trap();
    }
    ::close(fd);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = fuzz::scratchPath("saved.set");
    fuzz::writeFile(path, {reinterpret_cast<const char *>(data), size});
    xbase::Value whole = core::CDARESTORE(path);

    // What was read back is written again and must read back the same.
    std::string once = encoded(whole);
    if (!once.empty()) {
        fuzz::writeFile(path, once);
        if (encoded(core::CDARESTORE(path)) != once) __builtin_trap();
        fuzz::writeFile(path, {reinterpret_cast<const char *>(data), size});
    }

    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) __builtin_trap();
    for (int i = 0; i < 64; ++i) {
        off_t before = ::lseek(fd, 0, SEEK_CUR);
        xbase::Value v = core::AXREST(fd);
        off_t after = ::lseek(fd, 0, SEEK_CUR);
        if (after < before) __builtin_trap();
        if (v.isNil() && after == before) break;
    }
    ::close(fd);
    return 0;
}
