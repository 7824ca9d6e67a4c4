// Another process holding the file lock of a table until the object goes: the relevé
// editors' tests of refused locks.
#pragma once

#include "xbase/workspace.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace dbfolder_test
{

class ForeignLock
{
  public:
    explicit ForeignLock(const std::string &table)
    {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            char c = 0;
            try {
                xbase::Workspace ws;
                c = ws.open(table, "held", {true, false}).lockFile() ? 1 : 0;
                (void)!::write(ready[1], &c, 1);
                (void)!::read(release[0], &c, 1);
            } catch (...) {
                (void)!::write(ready[1], &c, 1);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char c = 0;
        held_ = ::read(ready[0], &c, 1) == 1 && c == 1;
        ::close(ready[0]);
    }
    ~ForeignLock()
    {
        if (pid_ <= 0) return;
        ::close(release_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    bool held() const { return held_; }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

} // namespace dbfolder_test
