// Modes 26 and 37: the phylogenetic analysis files and the FLOR table have no dialog of their
// own; their methods ask for the folder or the file.
#include "export/driver/mode_table.h"
#include "export/phylogen.h"
#include "export/ui/phylogen_dialogs.h"

namespace exporting::ui
{

void registerPhylogenDialogs()
{
    registerModeDialog(26, [](EXPORT &e) { return Phylogen(e); });
    registerModeDialog(37, [](EXPORT &e) { return Flor(e); });
}

} // namespace exporting::ui
