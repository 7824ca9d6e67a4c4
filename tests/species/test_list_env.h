// What the list-management tests share: the store's environment with the manager logged in,
// a child process that holds a list open as another instance would, and folder snapshots.
#pragma once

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

// Another instance with the table open (shared, read-only) until the object goes.
class ChildHolder
{
  public:
    explicit ChildHolder(const std::string &table)
    {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            try {
                auto t = xbase::DbfTable::open(table, {true, true});
                char c = 1;
                (void)!write(ready[1], &c, 1);
                (void)!read(release[0], &c, 1); // until the parent closes its end
            } catch (...) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        releaseFd_ = release[1];
        char c = 0;
        opened_ = read(ready[0], &c, 1) == 1;
        close(ready[0]);
    }
    ~ChildHolder()
    {
        close(releaseFd_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    bool opened() const { return opened_; }

  private:
    pid_t pid_ = -1;
    int releaseFd_ = -1;
    bool opened_ = false;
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
