// The program-wide objects a core benchmark runs against: an ACCESS and a GLOBAL made as
// start-up makes them, installed for their accessors and removed again at the end.
#pragma once

#include <memory>

#include "bench_util.h"
#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/global.h"
#include "core/globals.h"

namespace bench {

struct ProgramObjects {
    std::unique_ptr<core::ACCESS> access;
    std::unique_ptr<core::GLOBAL> global;

    ProgramObjects()
    {
        access = std::make_unique<core::ACCESS>(benchDir());
        access->cIniFile = benchDir() + "pwdesk.ini";
        access->nLevel = 0;
        core::installAccess(access.get());
        global = std::make_unique<core::GLOBAL>();
        core::installGlobal(global.get());
    }
    ~ProgramObjects()
    {
        core::installGlobal(nullptr);
        core::installAccess(nullptr);
        core::resetWorkspace();
    }
    ProgramObjects(const ProgramObjects &) = delete;
    ProgramObjects &operator=(const ProgramObjects &) = delete;
};

} // namespace bench
