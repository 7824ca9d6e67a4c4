// File locks of the database tables an importer writes: taken in order, released together
// when the holder goes, whatever way the import ends.
#pragma once

#include <vector>

#include "core/dbfaccess.h"
#include "core/globals.h"
#include "xbase/workarea.h"

namespace importing
{

class FileLocks
{
  public:
    FileLocks() = default;
    FileLocks(const FileLocks &) = delete;
    FileLocks &operator=(const FileLocks &) = delete;
    bool take(xbase::WorkArea &area)
    {
        if (!core::NETLOCK(area, core::kLockFile)) return false;
        taken_.push_back(&area);
        return true;
    }
    ~FileLocks()
    {
        for (auto it = taken_.rbegin(); it != taken_.rend(); ++it)
            core::MYHANDLER([&] { (*it)->unlock(); });
    }

  private:
    std::vector<xbase::WorkArea *> taken_;
};

} // namespace importing
