// Puts a work area back where it stood: its order and record, and with LiftFilter also its
// text filter and the scopes of its orders, which are lifted for the time in between (a pass
// that must read every record, whatever a window showing the table narrowed it to).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xbase/error.h"
#include "xbase/workarea.h"

namespace xbase
{

class KeepPlace
{
  public:
    enum Filter { KeepFilter, LiftFilter };

    explicit KeepPlace(WorkArea &area, Filter filter = KeepFilter)
        : area_(area), order_(area.order()), record_(area.recNo()),
          filter_(filter == LiftFilter ? area.filterText() : std::string()),
          scopes_(filter == LiftFilter ? area.scopes() : std::vector<WorkArea::Scope>())
    {
        if (!filter_.empty()) area_.clearFilter();
        if (!scopes_.empty()) area_.setScopes(std::vector<WorkArea::Scope>(scopes_.size()));
    }
    ~KeepPlace()
    {
        try {
            if (!scopes_.empty()) area_.setScopes(scopes_);
            if (!filter_.empty()) area_.setFilter(filter_);
            if (!filter_.empty() || !scopes_.empty() || area_.order() != order_) area_.setOrder(order_);
            area_.goTo(record_);
        } catch (const Error &) {
            // The area held this place a moment ago; nothing better to return to.
        }
    }
    KeepPlace(const KeepPlace &) = delete;
    KeepPlace &operator=(const KeepPlace &) = delete;

  private:
    WorkArea &area_;
    size_t order_;
    uint32_t record_;
    std::string filter_;
    std::vector<WorkArea::Scope> scopes_;
};

} // namespace xbase
