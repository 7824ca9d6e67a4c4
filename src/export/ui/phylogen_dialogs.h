// The export modes of the phylogeny and the FLOR table, registered with the driver.
#pragma once

namespace exporting::ui
{

void registerPhylogenDialogs();

} // namespace exporting::ui
