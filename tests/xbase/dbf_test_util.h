// Helpers shared by the table-engine tests: a private temporary folder, a forked second
// process that talks to the test through pipes, a file system that fails on cue and one that
// lets a test watch every change to a file.
#pragma once

#include <gtest/gtest.h>
#include "support/command_output.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

#include "xbase/error.h"
#include "xbase/file.h"

namespace dbftest
{

class TempDir
{
  public:
    TempDir()
    {
        char tmpl[] = "/tmp/plotdesk-dbftest-XXXXXX";
        if (!::mkdtemp(tmpl)) std::abort();
        dir_ = tmpl;
    }
    ~TempDir() { std::filesystem::remove_all(dir_); }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    const std::string &dir() const { return dir_; }

  private:
    std::string dir_;
};

// A second process. The body runs in the child with a channel to the parent; its return
// value is the child's exit status. Exceptions in the child become status 99.
class Child
{
  public:
    class Channel
    {
      public:
        Channel(int in, int out) : in_(in), out_(out) {}
        void send(char c) const
        {
            while (::write(out_, &c, 1) != 1) {
            }
        }
        char receive() const
        {
            char c = 0;
            if (::read(in_, &c, 1) != 1) return 0;
            return c;
        }

      private:
        int in_, out_;
    };

    explicit Child(const std::function<int(const Channel &)> &body)
    {
        int toChild[2], toParent[2];
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            // Inherited descriptors would keep the parent's open-file-description locks
            // alive after the parent closes its tables; a real second instance has none.
            const int keepLow = std::min(toChild[0], toParent[1]),
                      keepHigh = std::max(toChild[0], toParent[1]);
            ::close_range(3, keepLow - 1, 0);
            ::close_range(keepLow + 1, keepHigh - 1, 0);
            ::close_range(keepHigh + 1, ~0u, 0);
            int status = 99;
            try {
                status = body(Channel(toChild[0], toParent[1]));
            } catch (...) {
                status = 99;
            }
            ::_exit(status);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        channel_ = std::make_unique<Channel>(toParent[0], toChild[1]);
    }
    ~Child()
    {
        if (pid_ > 0 && !waited_) wait();
    }
    const Channel &channel() const { return *channel_; }
    // Exit status of the child.
    int wait()
    {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }

  private:
    pid_t pid_ = -1;
    bool waited_ = false;
    std::unique_ptr<Channel> channel_;
};

// Passes everything to the real file system, except that reads or writes of files whose
// path ends in `suffix` fail as configured.
class FaultyFileSystem : public xbase::FileSystem
{
  public:
    std::string suffix;
    bool shortReads = false;  // every read returns at most half of what was asked
    int64_t writeBudget = -1; // bytes that may still be written before the disk is full
    bool failSync = false;

    std::unique_ptr<xbase::File> open(const std::string &path, xbase::OpenMode mode) override;
    bool exists(const std::string &path) override { return real().exists(path); }
    void remove(const std::string &path) override { real().remove(path); }
    void rename(const std::string &from, const std::string &to) override { real().rename(from, to); }
};

class FaultyFile : public xbase::File
{
  public:
    FaultyFile(std::unique_ptr<xbase::File> inner, FaultyFileSystem &fs) : inner_(std::move(inner)), fs_(fs)
    {
    }
    size_t readAt(void *buf, size_t n, uint64_t off) override
    {
        if (fs_.shortReads && n > 1) n /= 2;
        return inner_->readAt(buf, n, off);
    }
    void writeAt(const void *buf, size_t n, uint64_t off) override
    {
        if (fs_.writeBudget >= 0) {
            if (static_cast<int64_t>(n) > fs_.writeBudget) {
                inner_->writeAt(buf, static_cast<size_t>(fs_.writeBudget), off); // a torn write
                fs_.writeBudget = 0;
                throw xbase::Error(xbase::ErrorKind::Io, "write failed: No space left on device", path(),
                                   static_cast<int64_t>(off));
            }
            fs_.writeBudget -= static_cast<int64_t>(n);
        }
        inner_->writeAt(buf, n, off);
    }
    uint64_t size() override { return inner_->size(); }
    void truncate(uint64_t length) override { inner_->truncate(length); }
    void sync() override
    {
        if (fs_.failSync) throw xbase::Error(xbase::ErrorKind::Io, "sync failed: Input/output error", path());
        inner_->sync();
    }
    bool lock(uint64_t off, uint64_t len, bool exclusive) override
    {
        return inner_->lock(off, len, exclusive);
    }
    void unlock(uint64_t off, uint64_t len) override { inner_->unlock(off, len); }
    bool lockedElsewhere(uint64_t off, uint64_t len) override { return inner_->lockedElsewhere(off, len); }
    const std::string &path() const override { return inner_->path(); }

  private:
    std::unique_ptr<xbase::File> inner_;
    FaultyFileSystem &fs_;
};

inline std::unique_ptr<xbase::File> FaultyFileSystem::open(const std::string &path, xbase::OpenMode mode)
{
    auto f = real().open(path, mode);
    if (path.size() < suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return f;
    return std::make_unique<FaultyFile>(std::move(f), *this);
}

// Passes everything to the real file system and calls onChange before each change to a file
// (a write or truncation, with its offset; a file created, removed or renamed, with offset 0),
// so a test can watch the writes, fail one, or end the process there.
class WatchedFileSystem : public xbase::FileSystem
{
  public:
    std::function<void(const std::string &path, uint64_t offset)> onChange;

    std::unique_ptr<xbase::File> open(const std::string &path, xbase::OpenMode mode) override;
    bool exists(const std::string &path) override { return real().exists(path); }
    void remove(const std::string &path) override
    {
        changing(path, 0);
        real().remove(path);
    }
    void rename(const std::string &from, const std::string &to) override
    {
        changing(from, 0);
        real().rename(from, to);
    }
    void changing(const std::string &path, uint64_t offset)
    {
        if (onChange) onChange(path, offset);
    }
};

class WatchedFile : public xbase::File
{
  public:
    WatchedFile(std::unique_ptr<xbase::File> inner, WatchedFileSystem &fs) : inner_(std::move(inner)), fs_(fs) {}
    size_t readAt(void *buf, size_t n, uint64_t off) override { return inner_->readAt(buf, n, off); }
    void writeAt(const void *buf, size_t n, uint64_t off) override
    {
        fs_.changing(path(), off);
        inner_->writeAt(buf, n, off);
    }
    uint64_t size() override { return inner_->size(); }
    void truncate(uint64_t length) override
    {
        fs_.changing(path(), length);
        inner_->truncate(length);
    }
    void sync() override { inner_->sync(); }
    bool lock(uint64_t off, uint64_t len, bool exclusive) override { return inner_->lock(off, len, exclusive); }
    void unlock(uint64_t off, uint64_t len) override { inner_->unlock(off, len); }
    bool lockedElsewhere(uint64_t off, uint64_t len) override { return inner_->lockedElsewhere(off, len); }
    const std::string &path() const override { return inner_->path(); }

  private:
    std::unique_ptr<xbase::File> inner_;
    WatchedFileSystem &fs_;
};

inline std::unique_ptr<xbase::File> WatchedFileSystem::open(const std::string &path, xbase::OpenMode mode)
{
    if (mode == xbase::OpenMode::Create || mode == xbase::OpenMode::CreateNew) changing(path, 0);
    return std::make_unique<WatchedFile>(real().open(path, mode), *this);
}

// Once armed, the process dies as a writer killed part-way through a change: at its first
// write to a table (after the index mark, before the table data), or with afterTableWrite at
// its first change to an index file after a table write (before the index pages).
struct DyingWriterFileSystem : WatchedFileSystem {
    bool armed = false;
    bool afterTableWrite = true;
    bool tableWritten = false;
    DyingWriterFileSystem()
    {
        onChange = [this](const std::string &path, uint64_t) {
            if (!armed) return;
            if (path.find(".dbf") != std::string::npos) {
                if (!afterTableWrite) ::_exit(0);
                tableWritten = true;
            }
            if (tableWritten && path.find(".cdx") != std::string::npos) ::_exit(0);
        };
    }
};

// The bytes in lower-case hex, as the python oracle prints texts.
inline std::string hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string r;
    for (unsigned char c : bytes) {
        r += digits[c >> 4];
        r += digits[c & 15];
    }
    return r;
}

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Installs a file system for the scope of a test.
class UseFileSystem
{
  public:
    explicit UseFileSystem(xbase::FileSystem &fs) { xbase::FileSystem::setCurrent(&fs); }
    ~UseFileSystem() { xbase::FileSystem::setCurrent(nullptr); }
};

// Runs a python script from tests/xbase/scripts with the Debian interpreter; returns its
// exit status and collects its standard output.
inline int runScript(const std::string &script, const std::string &args, std::string *output = nullptr)
{
    const std::string cmd =
        "/usr/bin/python3 " + std::string(PLOTDESK_TEST_DIR) + "/xbase/scripts/" + script + " " + args;
    const test_support::CommandOutput result = test_support::runCommand(cmd);
    if (output) *output += result.out;
    return result.status;
}

} // namespace dbftest
