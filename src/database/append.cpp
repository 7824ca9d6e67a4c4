// APPENDDBASE, _APPENDDBASE and __APPENDDBASE: the relevés of another database appended to the
// open one, numbered on from its highest relevé number. The open database is held exclusively
// for the run; its header, species, remarks and provenance tables are rewritten as copies beside
// them (deleted records dropped, the source's records appended) and go in together through the
// journalled table swap, so a crash leaves the database as it was or with every appended relevé,
// never a part of them.
#include "database/append.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/beside_copy.h"
#include "database/db_common.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "database/rebuild.h"
#include "database/tadmin.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/runtime.h"
#include "xbase/workspace.h"

namespace database
{

namespace
{

namespace fs = std::filesystem;

constexpr long kHighestNumber = 999999;
// The header fields every database has; the ones after them may differ between databases.
constexpr int kFixedHeaderFields = 36;

core::DbfEntryPtr openEntry()
{
    core::GLOBAL *global = core::OGLOBAL();
    return global && global->aDbfSels.size() == 1 ? global->aDbfSels.front() : nullptr;
}

std::string canonical(const std::string &folder)
{
    std::error_code ec;
    const fs::path path = fs::weakly_canonical(fs::path(folder), ec);
    return ec ? folder : platform::withSlash(path.string());
}

bool sameFolder(const std::string &a, const std::string &b)
{
    return platform::asciiUpper(platform::withSlash(a)) == platform::asciiUpper(platform::withSlash(b)) ||
           canonical(a) == canonical(b);
}

// The source's tables, shared and read-only.
struct Source {
    std::unique_ptr<xbase::DbfTable> hab, abu, rem, admin;
};

std::unique_ptr<xbase::DbfTable> openReadOnly(const std::string &folder, const std::string &name)
{
    const auto path = platform::findFile(folder, name);
    if (!path) return nullptr;
    try {
        return xbase::DbfTable::open(*path, {true, true});
    } catch (const xbase::Error &) {
        return nullptr;
    }
}

// Where the source's fields go in a target table: field by name, from the second on.
struct FieldMap {
    int from, to;
    bool raw; // same type and width: the bytes as they are
};

std::vector<FieldMap> mapFields(const xbase::DbfTable &from, const xbase::DbfTable &to)
{
    std::vector<FieldMap> map;
    for (int i = 1; i < from.fieldCount(); ++i) {
        const xbase::FieldInfo &f = from.field(i);
        const int j = to.fieldIndex(f.name);
        if (j < 0 || platform::asciiUpper(f.name) == "RELEVE_NR") continue;
        const xbase::FieldInfo &t = to.field(j);
        map.push_back({i, j, f.type == 'C' && t.type == 'C' && f.width == t.width});
    }
    return map;
}

// A value in the target field's type: a character field takes its text, another field the
// number of its text.
xbase::Value coerced(const xbase::Value &value, char fromType, char toType)
{
    const auto isText = [](char type) { return type == 'C' || type == 'M'; };
    if (fromType == toType || (isText(fromType) && isText(toType))) return value;
    const std::string text = xbase::AllTrim(xbase::cValToChar(value));
    if (isText(toType)) return xbase::Value::character(text);
    return xbase::Value::number(xbase::Val(text));
}

// Appends the visible records of `from` to `to` with their new relevé numbers. The header
// table hands out the numbers (`header`), the others look theirs up.
void appendRecords(xbase::DbfTable &from, xbase::DbfTable &to, std::unordered_map<long, long> &numbers,
                   bool header, long &last, const std::string &sourceName, core::Progress &meter)
{
    const int fromReleve = from.fieldIndex("RELEVE_NR"), toReleve = to.fieldIndex("RELEVE_NR");
    if (fromReleve < 0 || toReleve < 0) return;
    const int origDb = header ? to.fieldIndex("ORIG_DB") : -1;
    const std::vector<FieldMap> map = mapFields(from, to);
    core::ERRORS *log = core::OERRORS();
    const uint32_t count = from.recCount();
    meter.setTotal(count);
    for (uint32_t recno = 1; recno <= count; ++recno) {
        if (recno % 4096 == 0) meter.set(recno);
        from.go(recno);
        if (from.deleted()) continue;
        const long old = long(from.number(fromReleve));
        long now = 0;
        if (header) {
            now = ++last;
            numbers[old] = now;
        } else if (const auto found = numbers.find(old); found != numbers.end()) {
            now = found->second;
        } else {
            continue;
        }
        to.appendBlank();
        to.put(toReleve, xbase::Value::number(double(now), 6));
        for (const FieldMap &m : map) {
            if (m.raw) {
                to.putRaw(m.to, from.raw(m.from));
                continue;
            }
            try {
                to.put(m.to, coerced(from.get(m.from), from.field(m.from).type, to.field(m.to).type));
            } catch (const xbase::Error &e) {
                if (log && log->lOpen)
                    log->Write(xbase::Str(double(old), 6), "Error writing variable " +
                                                               from.field(m.from).name + " (" +
                                                               errorDescription(e) + ")");
            }
        }
        if (origDb >= 0) to.put(origDb, xbase::Value::character(sourceName));
    }
    meter.set(count);
    to.commit();
}

long highestNumber(xbase::DbfTable &hab)
{
    const int field = hab.fieldIndex("RELEVE_NR");
    long highest = 0;
    for (uint32_t recno = 1; field >= 0 && recno <= hab.recCount(); ++recno) {
        hab.go(recno);
        if (!hab.deleted()) highest = std::max(highest, long(hab.number(field)));
    }
    return highest;
}

uint32_t visibleCount(xbase::DbfTable &table)
{
    uint32_t visible = 0;
    for (uint32_t recno = 1; recno <= table.recCount(); ++recno) {
        table.go(recno);
        if (!table.deleted()) ++visible;
    }
    return visible;
}

// The header structure with the source's own fields added; nullopt when nothing is added.
std::optional<xbase::DbStruct> extendedStructure(const xbase::DbfTable &target, const xbase::DbfTable &source)
{
    xbase::DbStruct rows = target.dbStruct();
    bool added = false;
    for (int i = kFixedHeaderFields; i < source.fieldCount(); ++i)
        if (target.fieldIndex(source.field(i).name) < 0) {
            rows.push_back(source.dbStruct()[size_t(i)]);
            added = true;
        }
    if (!added) return std::nullopt;
    return rows;
}

// The copying, on the open database held exclusively. False when nothing changed.
bool appendBeside(const core::DbfEntryPtr &target, Source &source, const std::string &sourceName)
{
    xbase::Workspace &ws = core::workspace();
    TADMIN *admin = oAdmin();
    if (admin) admin->ClearRelation();
    struct Pass {
        const char *alias;
        xbase::DbfTable *from;
    };
    std::vector<Pass> passes = {
        {kHabAlias, source.hab.get()}, {kAbuAlias, source.abu.get()}, {kRemAlias, source.rem.get()}};
    if (admin && admin->lOpen && source.admin) passes.push_back({admin->cAlias.c_str(), source.admin.get()});

    std::vector<BesideCopy> copies;
    bool complete = false;
    const auto failed = core::MYHANDLER([&] {
        for (const Pass &pass : passes) {
            xbase::WorkArea *area = ws.find(pass.alias);
            if (!area) continue;
            area->commit();
            copies.push_back(copyBeside(area->table().path(), !area->table().shared(), "append"));
            // The deleted records go, as a pack of the table would drop them.
            copies.back().built->pack();
        }
        if (copies.empty()) return;
        long last = highestNumber(*copies.front().built);
        const long limit =
            target->allowed.high > 0 ? std::min(kHighestNumber, target->allowed.high) : kHighestNumber;
        if (last + long(visibleCount(*source.hab)) > limit) {
            core::prompt().alert("The appended releves would get numbers above " + std::to_string(limit) +
                                 ": nothing has been appended");
            return;
        }
        std::unordered_map<long, long> numbers;
        core::ERRORS *log = core::OERRORS();
        if (log) log->Open();
        for (size_t k = 0; k < copies.size(); ++k)
            core::prompt().meter("Appending database...", "Appending database...",
                                 [&](core::Progress &meter) {
                                     appendRecords(*passes[k].from, *copies[k].built, numbers, k == 0, last,
                                                   sourceName, meter);
                                 });
        if (log) log->Close();
        complete = true;
    });
    return swapCopiesIn(copies, !failed && complete);
}

} // namespace

void APPENDDBASE()
{
    if (!openEntry()) return;
    if (!core::prompt().yesNo("Warning! The releves of the database to be appended will be renumbered!\r\n"
                              "Do you want to continue?"))
        return;
    selectForAction("append", _APPENDDBASE, 131);
}

bool _APPENDDBASE(const core::DbfEntryPtr &source)
{
    const core::DbfEntryPtr target = openEntry();
    if (!source || !target) return false;
    if (sameFolder(source->path, target->path)) {
        core::prompt().stop("You can not append database " + source->name + " to it self");
        return false;
    }
    TADMIN *admin = oAdmin();
    if (admin && admin->lOpen && !platform::findFile(platform::withSlash(source->path), "PwAdmin.dbf")) {
        const core::ACCESS *access = core::OACCESS();
        if (access && !access->AllowEdit(source.get())) {
            core::prompt().stop("Ask the Plotwise manager to open en close the database you want to append");
            return false;
        }
        TADMIN other;
        if (!other.CreateTable(platform::withSlash(source->path))) return false;
        other.Close();
    }
    return __APPENDDBASE(source);
}

bool __APPENDDBASE(const core::DbfEntryPtr &source)
{
    const core::DbfEntryPtr target = openEntry();
    if (!source || !target) return false;
    const std::string folder = platform::withSlash(source->path);
    const std::string name = source->name;
    Source from;
    from.hab = openReadOnly(folder, kHeaderTable);
    from.abu = openReadOnly(folder, kSpeciesTable);
    from.rem = openReadOnly(folder, kRemarksTable);
    if (!from.hab || !from.abu || !from.rem) {
        core::prompt().stop("Unable to open the database '" + name + "'");
        return false;
    }
    from.admin = openReadOnly(folder, "PwAdmin.dbf");
    if (platform::asciiUpper(xbase::AllTrim(source->flora)) !=
        platform::asciiUpper(xbase::AllTrim(target->flora))) {
        core::prompt().stop("You can not append a database which is connected to a different species list!");
        return false;
    }
    if (visibleCount(*from.hab) == 0) {
        core::prompt().stop("Nothing to append, the database '" + name + "' is empty");
        return false;
    }
    if (xbase::WorkArea *hab = core::workspace().find(kHabAlias))
        if (const auto wider = extendedStructure(hab->table(), *from.hab)) {
            if (core::prompt().yesNo(
                    "The database to be appended does have additional fields compared to the "
                    "target database\r\nWould you like to add these fields?") &&
                !EXTENDDBASE(target, *wider, 1))
                return false;
        }

    // The rewrite needs the database to itself.
    closeHeaderBrowse();
    CLOSEDATABASE(true);
    if (core::GLOBAL *global = core::OGLOBAL()) global->aDbfSels = {target};
    if (!_OPENDATABASE(target, true)) {
        core::prompt().stop("Unable to lock the currently opened database");
        reopenShared(target);
        return false;
    }
    const bool appended = appendBeside(target, from, name);
    // The tags are built anew from the new tables at the open.
    reopenShared(target);
    if (appended) core::prompt().info("Ready!\r\nThe database has been appended");
    return appended;
}

} // namespace database
