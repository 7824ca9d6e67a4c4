// Installing the ecological-database dialogs and the entry points of the list editor.
#include "species/ui/eco_dialogs.h"

namespace species
{

void installEcoDialogs(QWidget *)
{
}

bool EcoEditDialog(FLORA &)
{
    return false;
}

void EcoConfigDialog(FLORA &)
{
}

} // namespace species
