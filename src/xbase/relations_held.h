// Holds an area's relations for a pass that reads the area alone; the related areas catch up
// when it goes.
#pragma once

#include <exception>

#include "xbase/workarea.h"

namespace xbase
{

class RelationsHeld
{
  public:
    explicit RelationsHeld(WorkArea &area) : area_(area) { area_.holdRelations(true); }
    ~RelationsHeld()
    {
        try {
            area_.holdRelations(false);
        } catch (const std::exception &) {
            // The related areas catch up with the next move instead.
        }
    }
    RelationsHeld(const RelationsHeld &) = delete;
    RelationsHeld &operator=(const RelationsHeld &) = delete;

  private:
    WorkArea &area_;
};

} // namespace xbase
