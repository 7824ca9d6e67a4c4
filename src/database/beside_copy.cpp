// Copies of tables built beside them and swapped in together.
#include "database/beside_copy.h"

#include <filesystem>

#include "core/dbfaccess.h"
#include "core/table_swap.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/dbf_paths.h"

namespace database
{

namespace fs = std::filesystem;

// Builds changed tables as work files next to the originals and replaces the originals through
// core::swapTables. copyBeside makes and opens a copy, the caller changes it through `built`, and
// swapCopiesIn closes the copies, swaps them in together and erases them when the swap did not
// happen. The work files stay on disk between those two calls, so a run cut short leaves them
// behind; eraseStaleBesideWork finds them by the '$' in their names.
std::string besideWorkName(const std::string &table, const std::string &prefix)
{
    const fs::path path(table);
    // With prefix "x", "/data/Plots.dbf" gives "/data/x$plots.dbf": the stem is lower-cased, the
    // folder keeps its spelling.
    return path.parent_path().string() + "/" + prefix + "$" + platform::asciiLower(path.stem().string()) +
           ".dbf";
}

void eraseBesideWork(const std::string &work)
{
    std::error_code ec;
    // The error code keeps a missing memo or index file from throwing.
    for (const char *ext : {".dbf", ".fpt", ".cdx"})
        fs::remove(xbase::siblingPath(work, ext), ec);
}

void eraseStaleBesideWork(const std::string &folder)
{
    // A waiting journal may still need these work files, so nothing is erased before it is gone.
    if (!core::swapJournals(folder).empty()) return;
    std::error_code ec;
    // Names are gathered first, because whether a directory iterator notices files removed while
    // it runs is unspecified.
    std::vector<std::string> stale;
    for (const auto &item : fs::directory_iterator(folder, ec)) {
        const std::string name = item.path().filename().string();
        if (name.find('$') == std::string::npos || platform::asciiLower(item.path().extension().string()) != ".dbf")
            continue;
        // A writer that is still at work holds its table exclusively.
        try {
            xbase::DbfTable::open(item.path().string(), {false, true})->close();
        } catch (const xbase::Error &e) {
            // Any other error, such as a half-written table that does not open, still counts as
            // left behind.
            if (e.kind() == xbase::ErrorKind::ShareConflict) continue;
        }
        stale.push_back(item.path().string());
    }
    for (const std::string &work : stale)
        eraseBesideWork(work);
}

BesideCopy copyBeside(const std::string &table, bool held, const std::string &prefix)
{
    BesideCopy copy{table, besideWorkName(table, prefix), held, nullptr};
    // copy_file refuses an existing target, so leftovers of the same name must go first.
    eraseBesideWork(copy.work);
    try {
        fs::copy_file(table, copy.work);
        if (const std::string memo = xbase::findSibling(table, ".fpt"); !memo.empty())
            fs::copy_file(memo, xbase::siblingPath(copy.work, ".fpt"));
        copy.built = xbase::DbfTable::open(copy.work, {false, false});
    } catch (...) {
        // The open is the last step, so no handle is on the files when they are erased.
        eraseBesideWork(copy.work);
        throw;
    }
    return copy;
}

bool swapCopiesIn(std::vector<BesideCopy> &copies, bool build)
{
    bool swapped = false;
    if (build) {
        const auto failed = core::MYHANDLER([&] {
            for (BesideCopy &copy : copies)
                if (copy.built) {
                    copy.built->close();
                    copy.built.reset();
                }
        });
        // A copy that failed to close may be incomplete, so the swap is not tried.
        if (!failed) {
            std::vector<core::TableSwap> swaps;
            for (const BesideCopy &copy : copies)
                swaps.push_back({copy.table, copy.work, {}, copy.held});
            swapped = core::swapTables(swaps);
        }
        // The swap erases the old index files with the old tables; one spelt otherwise goes
        // here, so no tag of the old records outlives them.
        if (swapped)
            for (const BesideCopy &copy : copies) {
                const fs::path table(copy.table);
                if (const auto index = platform::findFile(platform::withSlash(table.parent_path().string()),
                                                          table.stem().string() + ".cdx")) {
                    std::error_code ec;
                    fs::remove(*index, ec);
                }
            }
    }
    for (BesideCopy &copy : copies) {
        // Copies are still open here when `build` is false or an earlier close failed; they are
        // closed before their files are erased.
        if (copy.built) core::MYHANDLER([&] { copy.built->close(); });
        if (!swapped) eraseBesideWork(copy.work);
    }
    return swapped;
}

std::string errorDescription(const xbase::Error &e)
{
    std::string prefix = xbase::errorKindName(e.kind());
    if (!e.file().empty()) {
        prefix += ": " + e.file();
        if (e.offset() >= 0) prefix += " at offset " + std::to_string(e.offset());
    }
    prefix += ": ";
    const std::string text = e.what();
    // For file "a.dbf" and offset 32 the prefix is the kind, then ": a.dbf at offset 32: ". A text
    // that does not begin so is returned whole.
    return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

} // namespace database
