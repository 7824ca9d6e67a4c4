// The open work areas of one program instance, addressed by alias, with the current area and
// the settings every area reads (whether deleted records are hidden).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/dbf_table.h"
#include "xbase/workarea.h"

namespace xbase
{

class Workspace
{
  public:
    Workspace() = default;
    ~Workspace(); // closes every area; errors at this point are swallowed
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;

    // Opens a table under `alias` (case-insensitive) and makes it the current area, in
    // natural order at the top. Error(Argument) when the alias is empty or already open;
    // the table's own errors (NotFound, ShareConflict, CorruptFile) pass through.
    WorkArea &open(const std::string &path, std::string_view alias, const TableOpenOptions &options = {});

    WorkArea *find(std::string_view alias) const; // null when not open
    WorkArea &area(std::string_view alias) const; // Error(NotFound) when not open
    // Makes the area current; false (current unchanged) when the alias is not open.
    bool select(std::string_view alias);
    WorkArea *current() const { return current_; }
    std::vector<std::string> aliases() const; // in opening order

    // Closes the area (relations into it are dropped). The first error is reported after
    // the area is gone. Closing an alias that is not open does nothing.
    void close(std::string_view alias);
    void closeAll();

    // Deleted records are hidden from every move unless this is turned off.
    bool deletedHidden() const { return deletedHidden_; }
    void setDeletedHidden(bool hidden) { deletedHidden_ = hidden; }

  private:
    std::vector<std::unique_ptr<WorkArea>> areas_;
    WorkArea *current_ = nullptr;
    bool deletedHidden_ = true;
};

} // namespace xbase
