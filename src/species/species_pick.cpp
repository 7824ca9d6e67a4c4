// SPECIES: construction, the list's work area and the shared helpers of the picker.
#include "species/species.h"

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/globals.h"
#include "species/flora.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace species
{

namespace
{
std::string settingsFile()
{
    const core::ACCESS *access = core::OACCESS();
    return access ? access->cIniFile : std::string();
}
} // namespace

SPECIES::SPECIES()
{
    const FLORA *store = species::flora();
    if (store) cAlias = store->cAlias;
    const std::string ini = settingsFile();
    lResetLayer = !ini.empty() && core::readSetting(ini, "Format", "Static layer") == ".T.";
    aLayer = layerNames();
    aExt = layerSuffixes();
    lQmnVersion = core::isQmnVersion();
}

SPECIES::~SPECIES() = default;

FLORA &SPECIES::flora() const
{
    FLORA *store = species::flora();
    if (!store) throw xbase::Error(xbase::ErrorKind::NotFound, "no species list store is installed");
    return *store;
}

xbase::WorkArea *SPECIES::area() const
{
    return cAlias.empty() ? nullptr : core::workspace().find(cAlias);
}

std::string SPECIES::Decode(std::string_view text) const
{
    const FLORA *store = species::flora();
    return store ? store->DeCode(text, store->flags(cAlias)) : std::string(text);
}

} // namespace species
