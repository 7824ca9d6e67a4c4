// A child process that takes something in a workspace of its own (opens tables, locks a
// file) and holds it until the object goes: the tests of what another user's hold refuses.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "xbase/workspace.h"

class ChildHold
{
  public:
    // `take` runs in the child; true when it holds what it took.
    explicit ChildHold(const std::function<bool(xbase::Workspace &)> &take)
    {
        int ready[2], release[2];
        if (::pipe(ready) != 0) return;
        if (::pipe(release) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            char c = 0;
            try {
                xbase::Workspace ws;
                c = take(ws) ? 1 : 0;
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
    ~ChildHold()
    {
        if (pid_ <= 0) return;
        ::close(release_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    ChildHold(const ChildHold &) = delete;
    ChildHold &operator=(const ChildHold &) = delete;
    bool held() const { return held_; }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};
