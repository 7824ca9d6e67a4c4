// A program over a scratch folder of its own beside the shared database: the shared
// database's popup tables and species list copied in, the list chosen, a scripted prompt and
// the message log installed. The benchmarks that write (imports, bulk jobs) make their new
// empty databases here, bound to the shared list, and only read the shared database.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <utility>
#include <vector>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/prompt.h"
#include "database/dbcommands.h"
#include "database/opendb.h"
#include "gen_bench_db.h"
#include "xbase/dbf_table.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace bench {

struct ScratchProgram {
    BigDbOptions options;
    std::string base;
    std::unique_ptr<core::ScopedPrompt> prompt;
    std::unique_ptr<BigDbProgram> program;
    core::ERRORS errors;
    int made = 0;

    // `folder` is emptied first. PLOTDESK_BIGDB_DIR names an existing shared database.
    explicit ScratchProgram(std::string folder) : base(std::move(folder))
    {
        namespace fs = std::filesystem;
        if (const char *shared = std::getenv("PLOTDESK_BIGDB_DIR")) options.folder = shared;
        generateBigDb(options);
        const std::string big = bigDbFolder(options);
        fs::remove_all(base);
        fs::create_directories(base + "data");
        fs::copy(big + "popup", base + "popup", fs::copy_options::recursive);
        fs::copy(big + "flora", base + "flora", fs::copy_options::recursive);
        prompt = std::make_unique<core::ScopedPrompt>();
        program = std::make_unique<BigDbProgram>(base);
        program->global->GetTempDir();
        core::installErrors(&errors);
        program->flora.Scan();
        if (!program->flora.Set(kBigDbList)) throw std::runtime_error("the species list does not open");
    }
    ~ScratchProgram() { core::installErrors(nullptr); }
    ScratchProgram(const ScratchProgram &) = delete;
    ScratchProgram &operator=(const ScratchProgram &) = delete;

    // A new empty database named `kind` + a running number, open as the only one.
    core::DbfEntryPtr newDatabase(const std::string &kind)
    {
        database::CLOSEDATABASE();
        database::CreateForm form;
        form.name = kind + std::to_string(++made);
        form.min = 1;
        form.max = 999'999;
        form.headerExtended = true;
        form.flora = kBigDbList;
        if (!database::createDatabase(form)) throw std::runtime_error("the create routine refused " + form.name);
        auto entry = std::make_shared<core::DbfEntry>();
        entry->name = form.name;
        entry->path = program->access->cLocPwDir + xbase::Lower(form.name) + "/";
        entry->flora = kBigDbList;
        if (!database::_OPENDATABASE(entry)) throw std::runtime_error("the new database does not open");
        program->global->aDbfSels = {entry};
        return entry;
    }

    // The imports' yardstick: the records of relevés 1 ... count of the shared database's
    // tables (file, alias) appended to the open database's areas, field by field by name.
    // The shared database holds its relevés in number order.
    void appendShared(long count, std::initializer_list<std::pair<const char *, const char *>> tables)
    {
        const std::string source = bigDbFolder(options) + "data/bigdb/";
        for (const auto &[table, alias] : tables) {
            xbase::WorkArea &area = core::workspace().area(alias);
            if (!core::NETLOCK(area, core::kLockFile)) throw std::runtime_error("no lock");
            auto from = xbase::DbfTable::open(source + table, {true, true});
            std::vector<int> to;
            for (int i = 0; i < from->fieldCount(); ++i)
                to.push_back(area.fieldIndex(from->field(i).name));
            for (uint32_t r = 1; r <= from->recCount(); ++r) {
                from->go(r);
                if (from->get(0).num() > double(count)) break;
                area.appendBlank(false);
                for (int i = 0; i < from->fieldCount(); ++i)
                    if (to[size_t(i)] >= 0) area.replace(to[size_t(i)], from->get(i));
            }
            area.unlock();
        }
    }
};

} // namespace bench
