// A program over a scratch folder of its own beside the shared database: the shared
// database's popup tables and species list copied in, the list chosen, a scripted prompt and
// the message log installed. The benchmarks that write (imports, bulk jobs) make their new
// empty databases here, bound to the shared list, and only read the shared database.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/errors.h"
#include "core/prompt.h"
#include "database/dbcommands.h"
#include "database/opendb.h"
#include "gen_bench_db.h"
#include "xbase/runtime.h"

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
};

} // namespace bench
