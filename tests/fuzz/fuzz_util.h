// Shared pieces of the table-engine fuzz harnesses: a private scratch folder per fuzzing
// process and whole-file writes into it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzz
{

// One folder per process (libFuzzer's -jobs run several), removed at exit.
inline const std::string &scratchDir()
{
    static const std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "plotdesk-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        static struct Cleanup {
            std::string d;
            ~Cleanup() { std::filesystem::remove_all(d); }
        } cleanup{tmpl};
        return tmpl;
    }();
    return dir;
}

inline std::string scratchPath(const std::string &name)
{
    return scratchDir() + "/" + name;
}

inline void writeFile(const std::string &path, std::string_view bytes)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

inline void removeFile(const std::string &path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// Little-endian 32-bit length at the front of an input, clamped to what follows.
inline size_t takeLength(const uint8_t *&data, size_t &size)
{
    if (size < 4) {
        data += size;
        size = 0;
        return 0;
    }
    size_t n = data[0] | data[1] << 8 | data[2] << 16 | size_t{data[3]} << 24;
    data += 4;
    size -= 4;
    return n < size ? n : size;
}

// With FUZZ_VERBOSE set, prints what a harness caught: to see why an input is refused.
inline void note(const std::exception &e)
{
    static const bool verbose = std::getenv("FUZZ_VERBOSE") != nullptr;
    if (verbose) std::fprintf(stderr, "refused: %s\n", e.what());
}

} // namespace fuzz
