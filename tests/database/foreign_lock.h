// Another process holding the file lock of a table until the object goes: the relevé
// editors' tests of refused locks.
#pragma once

#include "child_hold.h"

#include "xbase/workspace.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace dbfolder_test
{

class ForeignLock : public ChildHold
{
  public:
    explicit ForeignLock(const std::string &table)
        : ChildHold([table](xbase::Workspace &ws) { return ws.open(table, "held", {true, false}).lockFile(); })
    {
    }
};

} // namespace dbfolder_test
