// The species check list.
#include "export/checklist.h"

#include <algorithm>
#include <map>
#include <vector>

#include "core/files.h"
#include "core/prompt.h"
#include "export/driver/walk.h"
#include "species/flora.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace exporting
{

namespace
{

// One line of the list, made when an accepted number is first met; later relevés only add their
// number to it.
struct Entry {
    int number = 0;
    std::string code; // PRECIS_GEN + "-" + PRECIS_SPE
    std::string name;
    std::vector<long> releves;
};

// A field the list lacks gives an empty text, so species lists of different structure can be read
// alike.
std::string text(const xbase::WorkArea &list, const char *field)
{
    return list.fieldIndex(field) >= 0 ? list.get(field).str() : std::string();
}

} // namespace

bool EXP_CHECKLST(ExportRun &run, CheckListInfo &aInfo)
{
    run.progress.setText("Collecting data...");
    std::vector<Entry> entries;
    // Holds positions in entries rather than pointers, which would dangle when the vector grows.
    std::map<int, size_t> byNumber;
    bool codes = false;    // the list of the database opened last has the code fields
    bool anyCodes = false; // some list of the export had them
    core::DbfEntryPtr lastDb;
    species::FLORA *flora = species::flora();
    SelectionWalk walk(run, {.progress = true, .openLog = true, .speciesFields = false, .provenance = false});
    const bool complete = walk.run([&](ReleveView &r) {
        // Asked for again at each relevé, so that the field tests below look at the list now in
        // use.
        xbase::WorkArea *list = flora ? flora->area() : nullptr;
        if (r.database != lastDb) {
            lastDb = r.database;
            codes = list && list->fieldIndex("PRECIS_GEN") >= 0 && list->fieldIndex("PRECIS_SPE") >= 0;
            anyCodes = anyCodes || codes;
        }
        if (!list || list->orderCount() == 0) return;
        // Several rows of one relevé can lead to the same accepted number, through layers or
        // synonyms; this keeps the relevé from being listed twice under it.
        std::vector<int> seen;
        for (const SpeciesRow &row : r.species()) {
            list->setOrder(size_t(1));
            // The key is the number right-aligned in five characters, so 42 is sought as three
            // blanks and 42. A species not in the list is left out without a message.
            if (!list->seek(xbase::Value::character(xbase::Str(row.species, 5)))) continue;
            const int accepted =
                list->fieldIndex("VALID_NR") >= 0 ? int(list->get("VALID_NR").num()) : row.species;
            if (std::find(seen.begin(), seen.end(), accepted) != seen.end()) continue;
            seen.push_back(accepted);
            // The size of entries is the position the new entry will get, so the push_back below
            // must follow before another number is added. For a known number emplace changes
            // nothing and returns the existing position.
            auto [at, added] = byNumber.emplace(accepted, entries.size());
            if (added) {
                Entry e;
                e.number = accepted;
                if (codes) e.code = text(*list, "PRECIS_GEN") + "-" + text(*list, "PRECIS_SPE");
                const std::string author = xbase::RTrim(text(*list, "AUTHOR"));
                e.name = !author.empty() ? author : flora->DeCode(text(*list, "ABBREVIAT"));
                entries.push_back(std::move(e));
            }
            entries[at->second].releves.push_back(r.nr);
        }
    });
    // Leaves before the output is opened, so a cancelled walk produces no file.
    if (!complete) return false;
    // Any value other than 1 sorts by code, or by number when no list had codes. The sorts are
    // stable, so equal keys stay in the order in which they were first met.
    if (aInfo.e3Sort == 1)
        std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    else if (anyCodes)
        std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.code < b.code; });
    else
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry &a, const Entry &b) { return a.number < b.number; });
    run.progress.setText("Writing data...");
    TextOut *out = run.outputs.text(core::PROPERDIR(aInfo.e1Folder) + xbase::RTrim(aInfo.e2File));
    if (!out) return false;
    const bool fixed = aInfo.e4Layout == 2;
    out->raw(std::string("Species no;") + (codes ? ";" : "") + "Species name\r\n");
    for (const Entry &e : entries) {
        std::string line;
        // The fixed layout gives the number five characters and the name sixty, cutting a longer
        // name so that what follows stays aligned.
        if (fixed)
            line = xbase::Str(e.number, 5) + " " + (codes ? e.code + " " : "") + xbase::PadR(e.name, 60);
        else
            line = std::to_string(e.number) + ";" + (codes ? e.code + ";" : "") + xbase::RTrim(e.name);
        if (aInfo.e5Releves) {
            line += fixed ? " " : ";";
            // Each number ends in a semicolon in both layouts, the last one too: relevés 12 and 15
            // give 12;15; at the end of the line.
            for (long nr : e.releves)
                line += std::to_string(nr) + ";";
        }
        out->raw(line + "\r\n");
    }
    return run.commitOutputs();
}

} // namespace exporting
