// Watching the engine's file opens: a test reaches a moment inside an operation that has no
// hook of its own (between reading a table and swapping its copy in, say).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "xbase/file.h"

// The real file system, calling `opened` once, at the first open `when` picks: a moment inside
// an operation that has no hook of its own.
struct OpenWatch : xbase::FileSystem {
    std::function<bool(const std::string &path, xbase::OpenMode mode)> when;
    std::function<void()> opened;
    OpenWatch() { xbase::FileSystem::setCurrent(this); }
    ~OpenWatch() override { xbase::FileSystem::setCurrent(nullptr); }
    std::unique_ptr<xbase::File> open(const std::string &path, xbase::OpenMode mode) override
    {
        if (opened && when && when(path, mode)) std::exchange(opened, {})();
        return real().open(path, mode);
    }
    bool exists(const std::string &path) override { return real().exists(path); }
    void remove(const std::string &path) override { real().remove(path); }
    void rename(const std::string &from, const std::string &to) override { real().rename(from, to); }
};

// Picks the first open for writing of `table` after one of `before`: the swap's open of a
// table whose copy was built beside it.
inline std::function<bool(const std::string &, xbase::OpenMode)> writeOpenAfter(const std::string &table,
                                                                                const std::string &before)
{
    return [table, before, seen = false](const std::string &path, xbase::OpenMode mode) mutable {
        if (mode != xbase::OpenMode::ReadWrite) return false;
        if (path == before) seen = true;
        return seen && path == table;
    };
}
