// Lazy reading of the species-list browse.
#include "species/species_pick_rows.h"

#include "species/species.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace species
{

// Fills a growing cache of browse rows from the species list's cursor. Each fetch goes on after
// the last cached record, and locate keeps fetching until the wanted record turns up or nothing
// more comes. Cached rows are not checked against the list again, so reset has to run before rows
// of a new order, range or filter are read.
void SpeciesRows::reset()
{
    rows_.clear();
    atEnd_ = false;
}

size_t SpeciesRows::fetch(size_t n)
{
    xbase::WorkArea *list = s_.area();
    if (!list) {
        atEnd_ = true;
        return 0;
    }
    if (atEnd_ || n == 0) return 0;
    const uint32_t at = list->recNo();
    if (rows_.empty()) {
        list->goTop();
    } else {
        // The cursor may have moved since the last batch, so reading resumes from the last cached
        // record, one step on in the current order.
        list->goTo(rows_.back().recno);
        list->skip(1);
    }
    const xbase::DbfTable &table = list->table();
    const int number = list->fieldIndex("SPECIES_NR");
    const int code = list->fieldIndex("LETTERCODE");
    const int name = list->fieldIndex("ABBREVIAT");
    const int native = list->fieldIndex("NATIVENAME");
    const int synonym = list->fieldIndex("SYNONYM");
    size_t read = 0;
    for (; read < n && !list->eof(); list->skip(1), ++read) {
        SpeciesListRow row;
        row.recno = list->recNo();
        if (number >= 0) row.nSpecies = int(table.number(number));
        if (code >= 0) row.cCode = std::string(table.raw(code));
        if (name >= 0) row.cName = xbase::RTrim(s_.Decode(table.raw(name)));
        if (native >= 0) row.cNative = xbase::RTrim(table.raw(native));
        if (synonym >= 0) {
            const char mark = table.raw(synonym)[0];
            row.lSynonym = mark == 'T' || mark == 't' || mark == 'Y' || mark == 'y';
        }
        rows_.push_back(std::move(row));
    }
    // Noted even when the batch was filled exactly, so the next fetch returns 0 without touching
    // the cursor.
    if (list->eof()) atEnd_ = true;
    list->goTo(at);
    return read;
}

std::optional<size_t> SpeciesRows::locate(uint32_t recno, size_t step)
{
    for (size_t from = 0;;) {
        for (size_t i = from; i < rows_.size(); ++i)
            if (rows_[i].recno == recno) return i;
        // Only rows added by the next fetch are compared: after 256 rows without a match the
        // search resumes at index 256.
        from = rows_.size();
        if (fetch(step) == 0) return std::nullopt;
    }
}

} // namespace species
