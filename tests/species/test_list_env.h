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

#include "open_watch.h"
#include "platform/scratch.h"
#include "test_flora_env.h"
#include "xbase/dbf_table.h"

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
