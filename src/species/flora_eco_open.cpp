// Opening the ecological database of the current list for the analyses and exports
// (EcoOpen, EcoConnect and their closing counterparts), its configuration and the check of
// the settings.
#include "species/flora.h"
#include "species/flora_eco.h"

#include "core/access.h"
#include "core/globals.h"
#include "core/arrayfile.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/cdx_tag.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <filesystem>

namespace species
{

namespace
{

EcoDialogs *installedEcoDialogs = nullptr;

// Key texts compare without regard to case and blanks: another tool may have written them.
std::string keyShape(std::string_view key)
{
    std::string out;
    for (char c : key)
        if (c != ' ') out += platform::asciiUpper(c);
    return out;
}

// True when the area's index holds every tag of `tags` with the same key.
bool tagsMatch(xbase::WorkArea &area, const std::vector<core::IndexDefinition> &tags)
{
    for (const core::IndexDefinition &def : tags) {
        if (area.orderPosition(def.tag) == 0) return false;
        area.setOrder(def.tag);
        xbase::CdxTag *tag = area.controllingTag();
        if (!tag || keyShape(tag->keyExpr()) != keyShape(def.key)) return false;
    }
    return true;
}

bool isManager()
{
    const core::ACCESS *access = core::OACCESS();
    return access && access->nLevel == 0;
}

} // namespace

void setEcoDialogs(EcoDialogs *dialogs)
{
    installedEcoDialogs = dialogs;
}

EcoDialogs *ecoDialogs()
{
    return installedEcoDialogs;
}

bool FLORA::openEcoTable(bool shared, bool readOnly, const std::string &order,
                         const std::optional<std::string> &keyField)
{
    xbase::Workspace &ws = core::workspace();
    const std::vector<core::IndexDefinition> tags = ecoTags(keyField);
    const auto open = [&] {
        ws.close(kEcoAlias);
        bool opened = false;
        try {
            opened = core::OPENDBASE(cEcoFile, kEcoAlias, true, shared, readOnly, tags);
        } catch (const xbase::Error &) {
            opened = false;
        }
        if (!opened) return false;
        xbase::WorkArea &area = ws.area(kEcoAlias);
        const bool fits = !core::MYHANDLER([&] {
                              if (!tagsMatch(area, tags)) throw xbase::Error(xbase::ErrorKind::NotFound, "tag");
                              area.setOrder(order);
                              area.goTop();
                          }).has_value();
        if (!fits) ws.close(kEcoAlias);
        return fits;
    };
    if (open()) return true;

    // An index file kept from another key field (or written elsewhere) is built anew: it
    // is erased while this instance holds the table alone, and the next open builds it.
    const std::optional<std::string> index = platform::findFile(cPath(), "ecodbase.cdx");
    if (!index || !core::_OPENDBASE(cEcoFile, kEcoAlias, true, false, true)) return false;
    std::error_code ignored;
    std::filesystem::remove(*index, ignored);
    ws.close(kEcoAlias);
    return open();
}

bool FLORA::EcoOpen()
{
    xbase::Workspace &ws = core::workspace();
    ws.close(kEcoAlias);
    aEco.clear();
    aEcoSub.clear();
    cEcoAlias.clear();
    const std::string folder = cPath();
    cEcoFile = folder + "ecodbase";
    if (folder.empty()) return false;
    const std::optional<std::string> table = platform::findFile(folder, "ecodbase.dbf");
    const std::optional<std::string> settings = platform::findFile(folder, "ecodbase.set");
    if (!table || !settings) {
        EcoClose();
        return false;
    }
    const xbase::Value saved = core::CDARESTORE(*settings);
    if (saved.isArray()) aEco = saved.arr();
    cEcoAlias = kEcoAlias;

    // The settings are compared with the table on every open: file times count whole
    // seconds, so a table changed in the second its settings were written looks older.
    xbase::DbStruct structure;
    try {
        structure = tableStructure(*xbase::DbfTable::open(*table, {true, true}));
    } catch (const xbase::Error &) {
        EcoClose();
        return false;
    }
    if (!ecoSettingsFit(aEco, structure)) {
        core::prompt().alert(std::string("The ecological database has been changed, and must therefor be "
                                         "re-configured.\n") +
                             (isManager() ? "From the menu choose Manage | Species lists | <Select the desired "
                                            "list> | Configure (eco database)"
                                          : "Ask the Manager to do the work"));
        EcoClose();
        return false;
    }
    // Settings without a key row (written elsewhere) cannot connect the list.
    const std::optional<std::string> keyField = ecoKeyField(aEco, structure);
    if (!keyField || !openEcoTable(true, true, "key", keyField)) {
        EcoClose();
        return false;
    }
    return true;
}

void FLORA::EcoClose()
{
    core::workspace().close(kEcoAlias);
    cEcoFile.clear();
    cEcoAlias.clear();
    aEco.clear();
    aEcoSub.clear();
}

bool FLORA::EcoConnect()
{
    if (!EcoOpen()) return false;
    xbase::WorkArea *list = area();
    xbase::WorkArea *eco = core::workspace().find(kEcoAlias);
    // No list data goes into the relation's text: the key names the list's own field.
    const bool related = list && eco && !core::MYHANDLER([&] {
                                             list->setRelation(*eco, lRespectSynonyms() ? "Str(valid_nr, 5, 0)"
                                                                                        : "Str(species_nr, 5, 0)");
                                         }).has_value();
    if (!related) {
        EcoClose();
        return false;
    }
    for (const xbase::Value &value : aEco) {
        EcoRow row = ecoRow(value);
        if (!row.calculate) continue;
        row.shortAlias = xbase::RTrim(row.shortAlias);
        aEcoSub.push_back(ecoRowValue(row));
    }
    return true;
}

void FLORA::EcoDisConnect()
{
    if (!cAlias.empty())
        if (xbase::WorkArea *list = core::workspace().find(cAlias)) list->clearRelations();
    EcoClose();
}

void FLORA::EcoConfig()
{
    xbase::Workspace &ws = core::workspace();
    const std::string folder = cPath();
    if (folder.empty()) return;
    ws.close(kEcoAlias);
    if (!core::_OPENDBASE(folder + "ecodbase", kEcoAlias, true, true, true)) return;
    const xbase::DbStruct structure = tableStructure(ws.area(kEcoAlias).table());
    const std::string settings = platform::resolveFile(folder, "ecodbase.set");
    const xbase::Value saved =
        std::filesystem::exists(settings) ? core::CDARESTORE(settings) : xbase::Value();
    xbase::Array rows = mergeEcoSettings(saved, structure);
    EcoDialogs *dialogs = ecoDialogs();
    if (dialogs && dialogs->configure(*this, rows)) {
        renumberEcoRows(rows);
        aEco = rows;
        if (!core::CDASAVE(settings, xbase::Value::array(rows)))
            core::prompt().alert("Unable to write " + settings);
    }
    EcoClose();
}

bool FLORA::aEcoOke(const xbase::Array &rows) const
{
    bool keyed = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const EcoRow row = ecoRow(rows[i]);
        keyed = keyed || row.key;
        if (!row.calculate) continue;
        const std::string record = "Record " + std::to_string(i + 1) + ": ";
        if (platform::trimBlanks(row.longAlias).empty()) {
            core::prompt().alert(record + "Empty long alias");
            return false;
        }
        if (platform::trimBlanks(row.shortAlias).empty()) {
            core::prompt().alert(record + "Empty short alias");
            return false;
        }
    }
    if (!keyed) core::prompt().alert("Key field not assigned");
    return keyed;
}

void FLORA::EcoCellEdit()
{
}

} // namespace species
