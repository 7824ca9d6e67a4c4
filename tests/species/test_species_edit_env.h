// What the list-editor tests share: a list made and made current for the manager, and its
// records read back apart from the program's work areas.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "species/species_edit.h"
#include "test_list_env.h"
#include "test_species_entry_env.h" // LockHolder: another instance holding a file lock
#include "xbase/dbf_table.h"

// One record as the file holds it.
struct StoredRecord {
    bool deleted = false;
    std::map<std::string, std::string> text; // character and memo fields, as stored
    std::map<std::string, double> number;
    std::map<std::string, bool> logical;
};

inline std::vector<StoredRecord> storedRecords(const std::string &table)
{
    std::vector<StoredRecord> out;
    auto t = xbase::DbfTable::open(table, {true, true});
    for (uint32_t r = 1; r <= t->recCount(); ++r) {
        t->go(r);
        StoredRecord rec;
        rec.deleted = t->deleted();
        for (int i = 0; i < t->fieldCount(); ++i) {
            const std::string name = t->field(i).name;
            const xbase::Value v = t->get(i);
            if (v.isString()) rec.text[name] = v.str();
            if (v.isNumber()) rec.number[name] = v.num();
            if (v.isLogical()) rec.logical[name] = v.logical();
        }
        out.push_back(rec);
    }
    return out;
}

class EditEnv : public ListEnv
{
  public:
    // Makes the list "Flora" with `rows` and makes it current.
    explicit EditEnv(const std::vector<SpeciesRow> &rows = sampleRows(), const ListShape &shape = {})
    {
        makeList("Flora", rows, shape);
        flora.Scan();
        flora.Set("Flora");
    }
    xbase::WorkArea &list() { return core::workspace().area("Flora"); }
    // Positions the list on a species number (tag 1).
    void go(int number)
    {
        xbase::WorkArea &a = list();
        a.setOrder(size_t{1});
        ASSERT_TRUE(a.seek(xbase::Value::character(xbase::Str(number, 5))));
    }
    std::vector<StoredRecord> records() { return storedRecords(table("Flora")); }
    std::vector<std::string> messages() const { return logged(); }
    void clearLog() { prompt.scripted.log.clear(); }
};

// Rows numbered as given, all accepted names with codes of their own.
inline std::vector<SpeciesRow> numberedRows(const std::vector<int> &numbers)
{
    std::vector<SpeciesRow> rows;
    for (int n : numbers) {
        std::string digits = std::to_string(n);
        const std::string code = "C" + std::string(6 - digits.size(), '0') + digits;
        const std::string name = "Genus n" + digits;
        rows.push_back({n, code, name, name, "", "", false, n, 1});
    }
    return rows;
}
