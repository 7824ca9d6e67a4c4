// The alias registry: opening, selecting and closing work areas.
#include "xbase/workspace.h"

#include <algorithm>

#include "xbase/error.h"
#include "xbase/runtime.h"

namespace xbase
{

// Holds the open tables in an owning list, matched by upper-cased alias, plus a plain pointer to
// the current one. open() appends an area and makes it current, and find() is the lookup behind
// area(), select() and the duplicate check in open(). close() takes an area out of the list before
// closing it, and closeAll() repeats that from the back until the list is empty.
Workspace::~Workspace()
{
    try {
        closeAll();
    } catch (...) {
        // A destructor cannot report; callers who care call closeAll() first.
    }
}

WorkArea &Workspace::open(const std::string &path, std::string_view alias, const TableOpenOptions &options)
{
    const std::string name = Upper(alias);
    if (name.empty()) throw Error(ErrorKind::Argument, "a work area needs an alias", path);
    if (find(name)) throw Error(ErrorKind::Argument, "alias " + name + " is already in use", path);
    // The table is opened before the list is touched, so a throw here leaves the registry and the
    // current area as they were.
    auto table = DbfTable::open(path, options);
    areas_.push_back(std::unique_ptr<WorkArea>(new WorkArea(*this, name, std::move(table))));
    current_ = areas_.back().get();
    current_->goTop();
    return *current_;
}

WorkArea *Workspace::find(std::string_view alias) const
{
    const std::string name = Upper(alias);
    for (const auto &a : areas_)
        if (a->alias() == name) return a.get();
    return nullptr;
}

WorkArea &Workspace::area(std::string_view alias) const
{
    WorkArea *a = find(alias);
    if (!a) throw Error(ErrorKind::NotFound, "alias " + Upper(alias) + " is not open");
    return *a;
}

bool Workspace::select(std::string_view alias)
{
    WorkArea *a = find(alias);
    if (!a) return false;
    current_ = a;
    return true;
}

std::vector<std::string> Workspace::aliases() const
{
    std::vector<std::string> r;
    for (const auto &a : areas_)
        r.push_back(a->alias());
    return r;
}

void Workspace::close(std::string_view alias)
{
    const std::string name = Upper(alias);
    auto it = std::find_if(areas_.begin(), areas_.end(), [&](const auto &a) { return a->alias() == name; });
    if (it == areas_.end()) return;
    std::unique_ptr<WorkArea> gone = std::move(*it);
    areas_.erase(it);
    // current_ does not own its area and would dangle once gone is destroyed at the end of this
    // function. No other area takes its place.
    if (current_ == gone.get()) current_ = nullptr;
    for (auto &a : areas_)
        a->dropRelationsTo(*gone);
    gone->close(); // may throw: the area is already out of the registry
}

void Workspace::closeAll()
{
    std::exception_ptr first;
    while (!areas_.empty()) {
        try {
            // The loop ends even when areas fail to close, because close() erases the area before
            // the call that may throw. With A, B and C open, C goes first; if C and A both fail,
            // C's error is the one rethrown.
            close(areas_.back()->alias());
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

} // namespace xbase
