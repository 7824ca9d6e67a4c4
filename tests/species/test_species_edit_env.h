// What the list-editor tests share: a list made and made current for the manager, its
// records read back apart from the program's work areas, and another instance that holds
// the list's file lock.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "species/species_edit.h"
#include "test_list_env.h"
#include "xbase/dbf_table.h"

// Another instance holding the table's file lock until the object goes.
class FileLockHolder
{
  public:
    explicit FileLockHolder(const std::string &table)
    {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            try {
                auto t = xbase::DbfTable::open(table, {true, false});
                char c = t->lockFile() ? 1 : 0;
                (void)!write(ready[1], &c, 1);
                (void)!read(release[0], &c, 1);
            } catch (...) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        releaseFd_ = release[1];
        char c = 0;
        locked_ = read(ready[0], &c, 1) == 1 && c == 1;
        close(ready[0]);
    }
    ~FileLockHolder()
    {
        close(releaseFd_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    bool locked() const { return locked_; }

  private:
    pid_t pid_ = -1;
    int releaseFd_ = -1;
    bool locked_ = false;
};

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
