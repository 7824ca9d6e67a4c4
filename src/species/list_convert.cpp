// The upgrade of species lists of the older layout (synonyms sharing their accepted name's
// number) and the conversion table between the lists "Dorlek_cz" and "C_europe".
#include "species/flora.h"
#include "species/list_manage.h"

namespace species
{

bool CONVERTSPECIESLIST(const std::string &)
{
    return false;
}

void CreateDorlekConvertDbf(FLORA &) {}

} // namespace species
