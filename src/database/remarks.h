// The remarks text of a relevé, read and written by the core (core/remarks.h), which the
// species-and-cover entry below this library uses too. The database code keeps its names.
#pragma once

#include "core/remarks.h"

namespace database
{

using core::forgetRemarks;
using core::GETREMARKS;
using core::remarksPieces;
using core::SAVEREMARKS;

} // namespace database
