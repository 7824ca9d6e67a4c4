// Shared pieces of the index tests: a scratch folder per test, reading every entry of a tag,
// and a reference model of what a tag must hold.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "xbase/cdx_build.h"
#include "xbase/cdx_file.h"
#include "xbase/error.h"

namespace cdxtest
{

using Entry = std::pair<std::string, uint32_t>;

class ScratchDir
{
  public:
    ScratchDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "cdxtest-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
    }
    ~ScratchDir() { std::filesystem::remove_all(dir_); }
    std::string path(const std::string &name) const { return (dir_ / name).string(); }
    const std::filesystem::path &dir() const { return dir_; }

  private:
    std::filesystem::path dir_;
};

// A whole file's bytes, for tests that patch them at computed offsets.
inline std::vector<uint8_t> readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeAll(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void put16(std::vector<uint8_t> &f, uint64_t at, uint16_t v)
{
    xbase::cdx::putLe16(f.data() + at, v);
}

// Every entry of a tag in tag order, walked with first()/next().
inline std::vector<Entry> walk(xbase::CdxTag &tag)
{
    std::vector<Entry> out;
    for (bool ok = tag.first(); ok; ok = tag.next())
        out.push_back({tag.key(), tag.recno()});
    return out;
}

// The same, walked backwards from last() and returned in tag order.
inline std::vector<Entry> walkBack(xbase::CdxTag &tag)
{
    std::vector<Entry> out;
    for (bool ok = tag.last(); ok; ok = tag.prev())
        out.insert(out.begin(), {tag.key(), tag.recno()});
    return out;
}

// What a tag must hold: (key, recno) pairs in ascending order; unique keeps the first record
// that was added for a key, descending reverses the walk.
struct Model {
    bool unique = false;
    bool descending = false;
    std::set<Entry> entries;

    bool insert(const std::string &k, uint32_t r)
    {
        if (unique) {
            auto it = entries.lower_bound({k, 0});
            if (it != entries.end() && it->first == k) return false;
        }
        return entries.insert({k, r}).second;
    }
    bool remove(const std::string &k, uint32_t r) { return entries.erase({k, r}) > 0; }
    std::vector<Entry> inOrder() const
    {
        std::vector<Entry> v(entries.begin(), entries.end());
        if (descending) std::reverse(v.begin(), v.end());
        return v;
    }
};

} // namespace cdxtest
