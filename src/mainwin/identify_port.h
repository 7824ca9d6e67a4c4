// The identification results as the header browse sees them: an IDENTIFY object of the open
// database behind the browse's IdentifyPort.
#pragma once

#include <memory>

#include "mainwin/browse.h"

namespace mainwin
{

std::unique_ptr<IdentifyPort> newIdentifyPort();
// The data sheets' identification objects: the browse's, and new ones for the export.
void installSheetAssocia();

} // namespace mainwin
