// The time-series analysis's table (time_series_table.h).
#include "analysis/time_series_table.h"

#include <map>

#include "core/globals.h"
#include "core/prompt.h"
#include "species/flora.h"
#include "species/flora_eco.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace analysis
{

namespace
{

// Turns the relevés a browse shows into one table: a column per relevé, a row per species and
// layer. buildSeriesTable checks the number of relevés, then looks each one up in "hab" for its
// label, scale and total and walks its records in "abu" for the cover codes. A new row gets its
// ecological groups from ecoOf at once and its name from nameOf after the last relevé. These
// lookups work on areas shared with the rest of the program, so the record of "hab" and the order
// of the species list are put back after use.
std::string text(const xbase::Value &v) { return v.isString() ? v.str() : v.isNumber() ? xbase::Str(v.numShape()) : ""; }

double number(const xbase::WorkArea &area, const char *field)
{
    // A field the table lacks reads as 0, like a value that is not a number, so callers need no
    // check of their own.
    if (area.fieldIndex(field) < 0) return 0;
    const xbase::Value v = area.get(field);
    return v.isNumber() ? v.num() : 0;
}

// The groups and the red-list category of an accepted species, when the ecological database
// has them.
std::array<std::string, 6> ecoOf(int species)
{
    std::array<std::string, 6> out;
    species::FLORA *flora = species::flora();
    xbase::WorkArea *list = flora ? flora->area() : nullptr;
    xbase::WorkArea *eco = core::workspace().find(species::kEcoAlias);
    if (!list || !eco || list->orderCount() == 0) return out;
    if (eco->fieldIndex("SOCSRTGRP1") < 0 || eco->fieldIndex("RL2000KORT") < 0) return out;
    const size_t order = list->order();
    // The seek needs the order keyed on the padded species number: species 42 is sought as "
    // 42". The order in use before is set again below.
    list->setOrder(size_t(1));
    // The ecological area is not sought itself: its record is read as it stands after the seek in
    // the species list.
    if (list->seek(xbase::Value::character(xbase::Str(species, 5))) && !eco->eof()) {
        const char *fields[] = {"SOCSRTGRP1", "SOCSRTGRP2", "SOCSRTGRP3", "SOC_GRP_ND", "SOC_GRP_DG"};
        for (size_t i = 0; i < 5; ++i)
            if (eco->fieldIndex(fields[i]) >= 0) out[i] = xbase::RTrim(text(eco->get(fields[i])));
        out[5] = RodeLijst(xbase::RTrim(text(eco->get("RL2000KORT"))));
    }
    list->setOrder(order);
    return out;
}

std::string nameOf(int species, int layer)
{
    species::FLORA *flora = species::flora();
    xbase::WorkArea *list = flora ? flora->area() : nullptr;
    if (!list || list->orderCount() == 0) return std::to_string(species);
    const size_t order = list->order();
    list->setOrder(size_t(1));
    std::string name = std::to_string(species);
    // Abbreviat gets no species number, so it must be called while the list stands on the record
    // found. Otherwise the number itself stays the name.
    if (list->seek(xbase::Value::character(xbase::Str(species, 5)))) name = flora->Abbreviat(layer, false);
    list->setOrder(order);
    return name;
}

} // namespace

std::optional<SeriesTable> buildSeriesTable(const SeriesBrowse &browse)
{
    const std::vector<SeriesBrowse::Shown> shown = browse.releves();
    std::vector<long> releves;
    for (const auto &r : shown) releves.push_back(r.releve);
    // Exactly 100 and exactly 2 relevés pass; 101 or 1 give a message and no table.
    if (releves.size() > 100) {
        core::prompt().alert(kTooManyReleves);
        return std::nullopt;
    }
    if (releves.size() < 2) {
        core::prompt().alert(kTooFewReleves);
        return std::nullopt;
    }
    xbase::WorkArea *hab = core::workspace().find("hab");
    xbase::WorkArea *abu = core::workspace().find("abu");
    if (!hab || !abu) return std::nullopt;
    species::FLORA *flora = species::flora();
    const bool attached = flora && flora->EcoConnect();
    SeriesTable t;
    // Maps a row's key to its index in t.rows; an index stays valid while the vector grows, a
    // pointer would not.
    std::map<std::string, size_t> rowOf;
    std::vector<std::pair<int, int>> speciesOf; // per row: species and layer
    const std::string sortName = xbase::Upper(xbase::AllTrim(browse.sortName()));
    for (size_t r = 0; r < releves.size(); ++r) {
        const std::string key = xbase::Str(double(releves[r]), 6, 0);
        std::string label = key, scale;
        double total = 0;
        const uint32_t back = hab->recNo();
        // A known record number is gone to directly and counts as found unless that leads to the
        // end of the file.
        const bool found = shown[r].record ? (hab->goTo(shown[r].record), !hab->eof())
                                           : hab->seek(xbase::Value::character(key));
        if (found) {
            scale = hab->fieldIndex("COVERSCALE") >= 0 ? hab->get("COVERSCALE").str() : "";
            total = number(*hab, "COV_TOTAL");
            if (total <= 0) total = number(*hab, "COV_HERBS");
            if (hab->fieldIndex(sortName) >= 0) label = xbase::Transform(hab->get(sortName), browse.sortPicture());
        }
        hab->goTo(back);
        // Added even when the header was not found, so that index r means the same relevé in
        // labels, scales, totals and codes.
        t.labels.push_back(label);
        t.scales.push_back(scale);
        t.totCover.push_back(total);
        if (!abu->seek(xbase::Value::character(key))) continue;
        // The walk ends at the first other relevé number, so it relies on an order that keeps a
        // relevé's records together.
        for (; !abu->eof() && long(number(*abu, "RELEVE_NR")) == releves[r]; abu->skip(1)) {
            const int species = int(number(*abu, "SPECIES_NR"));
            const int layer = int(number(*abu, "LAYER"));
            const std::string rowKey = xbase::Str(species, 5, 0) + xbase::Str(layer, 1, 0);
            // The size is taken before the row is added, so it is the new row's index: the third
            // new key gets 2.
            auto [at, added] = rowOf.try_emplace(rowKey, t.rows.size());
            if (added) {
                SeriesTable::Row row;
                row.key = rowKey;
                // Blank for all relevés, including those already read, in which this species and
                // layer did not occur.
                row.codes.assign(releves.size(), "  ");
                row.eco = ecoOf(species);
                t.rows.push_back(std::move(row));
                speciesOf.push_back({species, layer});
            }
            t.rows[at->second].codes[r] = abu->get("COVER_CODE").str();
        }
    }
    for (size_t i = 0; i < t.rows.size(); ++i) t.rows[i].name = nameOf(speciesOf[i].first, speciesOf[i].second);
    if (attached) flora->EcoDisConnect();
    return t;
}

} // namespace analysis
