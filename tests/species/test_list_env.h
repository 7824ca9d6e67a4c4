// What the list-management tests share: the store's environment with the manager logged in,
// a child process that holds a list open as another instance would, and folder snapshots.
#pragma once

#include "child_hold.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/scratch.h"
#include "test_flora_env.h"
#include "xbase/dbf_table.h"
#include "xbase/file.h"

// Another instance with the table open (shared, read-only) until the object goes.
class ChildHolder : public ChildHold
{
  public:
    explicit ChildHolder(const std::string &table)
        : ChildHold([table](xbase::Workspace &ws) {
              ws.open(table, "held", {true, true});
              return true;
          })
    {
    }
    bool opened() const { return held(); }
};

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

// Every file under a folder (relative path) with its bytes.
inline std::map<std::string, std::string> folderBytes(const std::string &folder)
{
    std::map<std::string, std::string> files;
    for (const auto &e : std::filesystem::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        files[std::filesystem::relative(e.path(), folder).string()] = s.str();
    }
    return files;
}

class ListEnv : public FloraEnv
{
  public:
    ListEnv() { core::OACCESS()->nLevel = 0; }
    std::string folder(const std::string &list) const { return speciesDir() + list + "/"; }
    std::string table(const std::string &list) const { return folder(list) + "species.dbf"; }
    std::vector<std::string> logged() const
    {
        std::vector<std::string> lines;
        for (const auto &e : prompt.scripted.log)
            if (e.kind != "meter") lines.push_back(e.kind + ":" + e.text); // index builds

        return lines;
    }
};
