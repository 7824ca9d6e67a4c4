// ADDSTENOCITY and GETSTENOVALUES, and the filling path of ADDPLANTENGEOGRAFISCHDISTRICT.
#include "database/header_fillers.h"

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/geo.h"
#include "core/global.h"
#include "core/globals.h"
#include "database/dbfolder.h"
#include "database/header_columns.h"
#include "database/replace_item.h"
#include "database/tindicator.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "species/flora.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace database
{

namespace
{

constexpr const char *kStenoAlias = "stenocity";
constexpr const char *kDistrictAlias = "pgdistrict";

core::IndexDefinition tagOf(const std::string &name, const std::string &key)
{
    core::IndexDefinition d;
    d.tag = name;
    d.key = key;
    return d;
}

// Stores a number under a record lock; a value the column cannot hold is logged.
void storeLocked(xbase::WorkArea &hab, const std::vector<std::pair<std::string, double>> &values)
{
    // Each record is locked for itself, so the table is open to others between records; a refused
    // lock leaves the record as it was.
    if (!core::NETLOCK(hab, core::kLockRecord)) return;
    const long nr = long(hab.get("RELEVE_NR").num());
    for (const auto &[name, value] : values) {
        const int index = hab.fieldIndex(name);
        if (index < 0) continue;
        const auto &field = hab.table().field(index);
        if (xbase::Str(value, field.width, field.decimals).find('*') != std::string::npos) {
            logReleve(nr, name + ": the value does not fit the column");
            continue;
        }
        hab.replace(index, xbase::Value::number(value, field.width, field.decimals));
    }
    hab.commit();
    hab.unlockRecord(hab.recNo());
}

// Stores a text under a record lock; one longer than the column is logged and not stored.
void storeText(xbase::WorkArea &hab, const std::string &name, const std::string &text)
{
    const int index = hab.fieldIndex(name);
    if (index < 0) return;
    // Tested before the lock is taken, so a refusal needs no unlock. Empty text passes and clears
    // the column.
    if (text.size() > size_t(hab.table().field(index).width)) {
        logReleve(long(hab.get("RELEVE_NR").num()), name + ": '" + text + "' does not fit the column");
        return;
    }
    if (!core::NETLOCK(hab, core::kLockRecord)) return;
    hab.replace(index, xbase::Value::character(text));
    hab.commit();
    hab.unlockRecord(hab.recNo());
}

} // namespace

xbase::DbStruct stenoColumns()
{
    return {{"HYPEROEK", 'N', 3, 0},  {"EURYOEK", 'N', 3, 0},    {"MESOEK", 'N', 3, 0},
            {"OLIGOEK", 'N', 3, 0},   {"NR_OF_STEN", 'N', 3, 0}, {"NR_OF_VASC", 'N', 3, 0},
            {"HEMO_INDEX", 'N', 4, 2}};
}

StenoValues stenoValues(std::span<const StenoSpecies> species)
{
    StenoValues v;
    for (const StenoSpecies &s : species) {
        // Other groups count nowhere. A vascular plant without a positive stenocity still counts
        // in `vascular` but not in `sten`, so the two can differ.
        if (s.group != 1) continue;
        ++v.vascular;
        if (s.stenocity <= 0) continue;
        ++v.sten;
        // Tested from the top down, so each branch needs its lower limit only: 50 fails the first
        // test and passes the second, and anything above 0 but below 36 ends up in `oligo`.
        if (s.stenocity >= 56)
            ++v.hyper;
        else if (s.stenocity >= 46)
            ++v.eury;
        else if (s.stenocity >= 36)
            ++v.meso;
        else
            ++v.oligo;
    }
    if (v.sten > 0) {
        // Has to come before the loop, which turns the counts into percentages. Values of 60, 50,
        // 40 and 20 give one species a class, a hemo of (1 + 1) / 4 = 0.5 and then 25 in each
        // class; taken afterwards it would be 12.5. With nothing classified the division is
        // skipped and the figures stay 0.
        v.hemo = (v.hyper + v.eury) / v.sten;
        for (double *count : {&v.hyper, &v.eury, &v.meso, &v.oligo})
            *count = *count * 100 / v.sten;
    }
    return v;
}

StenoValues GETSTENOVALUES(const std::vector<int> &species)
{
    species::FLORA *flora = species::flora();
    xbase::WorkArea *steno = core::workspace().find(kStenoAlias);
    std::vector<StenoSpecies> rows;
    for (const int nr : species) {
        StenoSpecies s;
        // Group 0 makes stenoValues pass the species over, so without a species list the result is
        // all zeros.
        s.group = flora ? flora->GroupNr(nr) : 0;
        // The key must match the tag expression str(species_nr, 5): species 42 is sought as three
        // spaces and "42". The seek uses the order ADDSTENOCITY has set. A species not found keeps
        // stenocity 0 and counts as unclassified.
        if (steno && steno->seek(xbase::Value::character(xbase::Str(nr, 5)))) {
            const xbase::Value value = steno->get("STENOCITY");
            s.stenocity =
                value.isNumber() ? value.num() : xbase::Val(value.isString() ? value.str() : "").value;
        }
        rows.push_back(s);
    }
    return stenoValues(rows);
}

void ADDSTENOCITY()
{
    const core::GLOBAL *global = core::OGLOBAL();
    const core::ACCESS *access = core::OACCESS();
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find(kHabAlias);
    if (!global || global->aDbfSels.size() != 1 || !hab) return;
    const core::DbfEntryPtr entry = global->aDbfSels.front();
    if (!access || !access->AllowEdit(entry.get())) {
        core::prompt().stop("You have NO permission to add indicator values in the database " +
                            platform::asciiUpper(entry->name));
        return;
    }
    species::FLORA *flora = species::flora();
    const std::string path = (flora ? flora->cPath() : std::string()) + "stenocity";
    const auto table = platform::findFile(flora ? flora->cPath() : std::string(), "stenocity.dbf");
    if (!table) {
        core::prompt().stop("File '" + path + ".dbf' is missing");
        return;
    }
    // A table left open under this alias is closed first, so the seeks go to the file found for
    // the present species list.
    if (ws.find(kStenoAlias)) ws.close(kStenoAlias);
    if (!core::OPENDBASE(*table, kStenoAlias, true, true, true, {tagOf("speciesnr", "str(species_nr, 5)")})) {
        core::prompt().stop("Unable to open '" + path + ".dbf'");
        return;
    }
    ws.area(kStenoAlias).setOrder("speciesnr");
    // The header table is rebuilt when columns are missing: the area is found again after.
    if (!addHeaderColumns(stenoColumns())) {
        ws.close(kStenoAlias);
        return;
    }
    hab = ws.find(kHabAlias);
    for (hab->goTop(); !hab->eof(); hab->skip()) {
        std::vector<int> species;
        // A species can stand in more than one row of a relevé; the set lets it count once, or the
        // totals would be of rows instead of species.
        std::set<int> seen;
        for (const SpeciesRow &row : currentReleveRows())
            if (seen.insert(row.species).second) species.push_back(row.species);
        const StenoValues v = GETSTENOVALUES(species);
        storeLocked(*hab, {{"HYPEROEK", v.hyper},
                           {"EURYOEK", v.eury},
                           {"MESOEK", v.meso},
                           {"OLIGOEK", v.oligo},
                           {"NR_OF_STEN", v.sten},
                           {"NR_OF_VASC", v.vascular},
                           {"HEMO_INDEX", v.hemo}});
    }
    ws.close(kStenoAlias);
}

// With `close` set it only closes the district table. Otherwise it fills the current header record
// alone and leaves that table open for the next call, so a caller going through records ends with
// a closing call.
void ADDPLANTENGEOGRAFISCHDISTRICT(bool close)
{
    xbase::Workspace &ws = core::workspace();
    if (close) {
        if (ws.find(kDistrictAlias)) ws.close(kDistrictAlias);
        return;
    }
    const core::ACCESS *access = core::OACCESS();
    xbase::WorkArea *hab = ws.find(kHabAlias);
    if (!access || !hab || hab->eof() || hab->fieldIndex("PGDISTRICT") < 0) return;
    if (!ws.find(kDistrictAlias)) {
        const auto table = platform::findFile(access->cPopUpDir, "floradistricten.dbf");
        if (!table ||
            !core::OPENDBASE(*table, kDistrictAlias, true, true, true,
                             {tagOf("xy", "Str(x, 3, 0)  + Str(y, 3, 0)"), tagOf("kmhok", "kmhok")}))
            return;
    }
    xbase::WorkArea &district = ws.area(kDistrictAlias);
    district.setOrder("xy");
    double x = hab->fieldIndex("KM_HOK_X") >= 0 ? hab->get("KM_HOK_X").num() : 0;
    double y = hab->fieldIndex("KM_HOK_Y") >= 0 ? hab->get("KM_HOK_Y").num() : 0;
    // The block code serves only when both coordinates are absent or 0; one that is too short or
    // not converted leaves them 0.
    if (x == 0 && y == 0 && hab->fieldIndex("BLOK") >= 0) {
        const std::string code = xbase::AllTrim(hab->get("BLOK").str());
        if (code.size() >= 6)
            if (const auto corner = core::UH2AMERSFRT(code)) {
                x = corner->x;
                y = corner->y;
            }
    }
    std::string codes;
    // Both halves are three wide, as in the tag "xy": x 98 and y 463 give " 98463".
    const std::string key = xbase::Str(x, 3, 0) + xbase::Str(y, 3, 0);
    // A square can have several rows, which the order keeps together. The seek finds the first and
    // the loop joins their codes, without separator, until the key changes. With no match `codes`
    // stays empty, and that empty text is what gets stored.
    if (district.seek(xbase::Value::character(key)))
        for (; !district.eof() &&
               xbase::Str(district.get("X").num(), 3, 0) + xbase::Str(district.get("Y").num(), 3, 0) == key;
             district.skip())
            codes += xbase::AllTrim(district.get("FLDCODE").str());
    storeText(*hab, "PGDISTRICT", codes);
}

} // namespace database
