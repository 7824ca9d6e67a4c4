// Writing result values into header fields; see header_values.h.
#include "import/header_values.h"

#include <algorithm>
#include <unordered_map>

#include "core/dbfaccess.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/rebuild.h"
#include "import/file_locks.h"
#include "import/import.h"
#include "import/message_log.h"
#include "import/new_releves.h"
#include "xbase/error.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace importing
{

// The missing fields are collected on a copy of the current structure and handed to one
// EXTENDDBASE call, so a refused field stops the work before the table is touched. Exactly one
// database must be selected; with none or several the result is false without a message.
bool addHeaderFields(const xbase::DbStruct &wanted)
{
    xbase::WorkArea *hab = core::workspace().find("hab");
    const core::GLOBAL *global = core::OGLOBAL();
    if (!hab || !global || global->aDbfSels.size() != 1) return false;
    xbase::DbStruct structure = hab->table().dbStruct();
    const size_t present = structure.size();
    for (const xbase::FieldDef &f : wanted) {
        if (hab->fieldIndex(f.name) >= 0) continue;
        // The check gets the structure as grown so far, so fields accepted earlier in this loop
        // count towards it.
        if (const auto fault = newFieldFault(f, structure)) {
            core::prompt().alert("Field '" + f.name + "' " + *fault);
            return false;
        }
        structure.push_back(f);
    }
    // Nothing was missing, so the rebuild of the table is spared.
    if (structure.size() == present) return true;
    return database::EXTENDDBASE(global->aDbfSels.front(), structure, 1);
}

bool writeHeaderValues(const std::vector<HeaderValues> &lines, const std::string &errorPrefix)
{
    xbase::WorkArea *habArea = core::workspace().find("hab");
    if (!habArea) return false;
    xbase::WorkArea &hab = *habArea;
    FileLocks locks;
    if (!locks.take(hab)) {
        core::prompt().alert("Unable to lock the database; the data can NOT be written to the database");
        return false;
    }
    const uint32_t current = hab.recNo();
    const int nrField = hab.fieldIndex("RELEVE_NR");
    std::unordered_map<long, uint32_t> records;
    // Deleted records are left out, and emplace keeps the first record when a relevé number occurs
    // twice.
    hab.scanRecords([&](const xbase::RecordView &r) {
        if (!r.deleted()) records.emplace(long(r.number(nrField)), r.recNo());
    });
    OpenedLog log;
    for (const HeaderValues &line : lines) {
        const auto it = records.find(line.releve);
        if (it == records.end()) {
            log.write(xbase::Str(double(line.releve), 6), "Releve not found in database");
            continue;
        }
        hab.goTo(it->second);
        for (const auto &[name, text] : line.values) {
            const int f = hab.fieldIndex(name);
            if (f < 0) continue;
            const char type = hab.table().field(f).type;
            // The try block surrounds a single value: a refusal is logged and the remaining fields
            // of the relevé are still written.
            try {
                if (type == 'N' || type == 'F') hab.replace(f, xbase::Value::number(xbase::Val(xbase::AllTrim(text)).value));
                else hab.replace(f, xbase::Value::character(text));
            } catch (const xbase::Error &) {
                log.write(line.releve, errorPrefix + name);
            }
        }
    }
    // The loop above moved the record pointer, so the record that was current at the start is
    // restored before the browse is refreshed.
    hab.goTo(current);
    if (importHooks().refreshBrowse) importHooks().refreshBrowse();
    return true;
}

} // namespace importing
