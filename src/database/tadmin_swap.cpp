// The provenance table's layout conversion and the recovery of a conversion cut short.
#include "database/tadmin_swap.h"

#include <filesystem>
#include <optional>

#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/table_swap.h"
#include "database/dbfolder.h"
#include "database/tadmin.h"
#include "platform/paths.h"
#include "xbase/runtime.h"

namespace database
{

namespace
{

namespace fs = std::filesystem;
using xbase::Value;

void eraseQuietly(const std::string &path)
{
    std::error_code ec;
    fs::remove(path, ec);
}

void logSkipped(double releve, const std::string &field, const std::string &value, const std::string &reason)
{
    core::ERRORS *log = core::OERRORS();
    if (!log) return;
    if (!log->lOpen) log->Open();
    log->Write(xbase::Str(releve, 6, 0), field + " '" + value + "': " + reason);
}

// The value as the target field can take it: character data through Val for numbers, any
// other value as text; nothing when it cannot be made.
std::optional<Value> fitted(const Value &value, char type)
{
    const bool text = type == 'C' || type == 'M';
    if (text == value.isString() && (type != 'N' || value.isNumber()) && (type != 'D' || value.isDate()))
        return value;
    if (type == 'N' && value.isString()) return Value::number(xbase::Val(value.str()).value);
    if (text) return Value::character(xbase::cValToChar(value));
    return std::nullopt;
}

// Opens the table alone: nothing when another instance holds it (the user is told).
std::unique_ptr<xbase::DbfTable> openAlone(const std::string &path)
{
    try {
        return xbase::DbfTable::open(path, {false, false});
    } catch (const xbase::Error &e) {
        if (e.kind() == xbase::ErrorKind::ShareConflict || e.kind() == xbase::ErrorKind::LockConflict)
            core::prompt().stop("Database currently in use by someone else");
        return nullptr;
    }
}

// True unless another instance has the table open.
bool notHeld(const std::optional<std::string> &path)
{
    if (!path) return true;
    try {
        xbase::DbfTable::open(*path, {false, false})->close();
    } catch (const xbase::Error &e) {
        return e.kind() != xbase::ErrorKind::ShareConflict && e.kind() != xbase::ErrorKind::LockConflict;
    }
    return true;
}

void copyRecords(xbase::DbfTable &from, xbase::DbfTable &to, bool logicalFlag)
{
    const xbase::DbStruct &layout = adminStructure();
    std::vector<int> source;
    for (const auto &field : layout) source.push_back(from.fieldIndex(field.name));
    const int flag = source.back();
    const int releveField = source.front();
    const uint32_t count = from.recCount();
    for (uint32_t recno = 1; recno <= count; ++recno) {
        from.go(recno);
        to.appendBlank();
        const double releve = releveField >= 0 && from.field(releveField).type == 'N' ? from.number(releveField) : 0;
        for (size_t i = 0; i + 1 < layout.size(); ++i) {
            if (source[i] < 0) continue;
            const Value value = from.get(source[i]);
            const auto fit = fitted(value, layout[i].type);
            const bool stored = fit && !core::MYHANDLER([&] { to.put(int(i), *fit); });
            if (!stored && !xbase::Empty(value))
                logSkipped(releve, layout[i].name, xbase::cValToChar(value), "cannot be stored in the new table");
        }
        double quality = 0;
        if (logicalFlag && flag >= 0 && from.field(flag).type == 'L') quality = from.get(flag).logical() ? 3 : 1;
        to.put(int(layout.size() - 1), Value::number(quality, 1));
        to.setDeleted(from.deleted());
    }
}

} // namespace

bool convertAdminTable(const std::string &folder, const std::string &cTable, bool logicalFlag)
{
    const auto table = platform::findFile(folder, cTable + ".dbf");
    if (!table) return false;
    const std::string work = folder + kAdminBuilding + ".dbf";
    // The old table stays held alone from the copy through the swap, so no record another
    // instance writes meanwhile can be left behind.
    auto old = openAlone(*table);
    if (!old) return false;
    std::unique_ptr<xbase::DbfTable> built;
    const auto failed = core::MYHANDLER([&] {
        eraseQuietly(work);
        xbase::DbfTable::create(work, adminStructure());
        built = xbase::DbfTable::open(work, {false, false});
        copyRecords(*old, *built, logicalFlag);
        built->commit();
        built->sync();
        built->close();
    });
    if (failed) {
        if (built) core::MYHANDLER([&] { built->close(); });
        core::MYHANDLER([&] { old->close(); });
        eraseQuietly(work);
        return false;
    }
    const bool swapped = core::swapTables({{*table, work, {}, true}});
    core::MYHANDLER([&] { old->close(); });
    if (!swapped) {
        eraseQuietly(work);
        return false;
    }
    return true;
}

bool recoverAdminSwap(const std::string &folder, const std::string &cTable)
{
    if (!core::recoverTableSwaps(folder)) return false;
    // A work table without a swap journal is a build cut short.
    if (const auto work = platform::findFile(folder, std::string(kAdminBuilding) + ".dbf")) {
        if (!notHeld(work)) return false;
        eraseQuietly(*work);
    }
    // The old table of a conversion made the older way (renamed aside, then a new one made
    // in its place) holds every value: it goes back, over the new table that may be partial.
    if (const auto aside = platform::findFile(folder, kAdminWork)) {
        const auto table = platform::findFile(folder, cTable + ".dbf");
        if (!core::swapTables(table ? *table : folder + cTable + ".dbf", *aside)) return false;
    }
    return true;
}

} // namespace database
