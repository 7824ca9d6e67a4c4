// The export driver: selection check, scan of the source databases, the mode's dialog, and
// the restore of the user's database, browse and export folder on every way out.
#include "export/driver/export.h"

#include <filesystem>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/dict_entries.h"
#include "database/opendb.h"
#include "export/driver/mode_table.h"
#include "platform/profile_file.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace exporting
{

namespace
{

// Runs one export from start to finish inside the constructor of EXPORT. New checks the selection,
// saves the browse state, lets Scan open the databases of the selection one after another, and
// then calls the dialog registered for the mode, which receives the object itself. For each opened
// database Scan feeds two separate collections, the cumulative structures and the common header
// fields; both are read through the aliases "hab" and "abu", so they can only be filled while that
// database is open. A guard object restores the browse state when New returns or throws.
constexpr size_t kBasicHabFields = 36;
// The merges start behind the basic fields, so the leading positions are taken as equal in all
// databases and are not compared.
constexpr size_t kBasicAbuFields = 4;
// With four basic fields, three extra ones find room; the databases scanned first fill them.
constexpr size_t kMaxAbuFields = 7;

const std::vector<std::string> kEncodings = {
    "ISO-8859-1 (Western)",          "ISO-8859-2 (Central European)", "ISO-8859-3 (South European)",
    "ISO-8859-4 (Baltic)",           "ISO-8859-5 (Cyrillic)",         "ISO-8859-7 (Greek)",
    "ISO-8859-9 (Turkish)",          "ISO-8859-10 (Nordic)",          "ISO-8859-13 (Baltic)",
    "ISO-8859-14 (Celtic)",          "ISO-8859-15 (Western)",         "ISO-8859-16 (Romanian)",
    "Windows-1250 (Central Europe)", "Windows-1251 (Cyrillic)",       "Windows-1252 (Latin 1)",
    "Windows-1253 (Greek)",          "Windows-1254 (Turkish)",        "Windows-1255 (Hebrew)",
    "Windows-1256 (Arabic)",         "Windows-1257 (Baltic)",         "Windows-1258 (Vietnam)"};

// An alias that is not open gives an empty structure, so the merge loops have nothing to walk and
// no null area is touched.
xbase::DbStruct structureOf(const char *alias)
{
    const xbase::WorkArea *area = core::workspace().find(alias);
    return area ? area->table().dbStruct() : xbase::DbStruct{};
}

bool hasName(const xbase::DbStruct &fields, const std::string &name)
{
    for (const auto &f : fields)
        if (f.name == name) return true;
    return false;
}

// Building the row with EXTENDHABDEF gives it the same layout as the row of a real field; only the
// description is then replaced.
core::DictRow pseudoEntry(const char *name, char type, int width, const char *label)
{
    core::DictRow row = database::EXTENDHABDEF({name, type, width, 0});
    row[core::kDicDesc] = xbase::Value::character(label);
    return row;
}

// Puts `sel` back, reopens the user's database, writes the export folder: on every way
// out of the export, a thrown writer included.
class RestoreGuard
{
  public:
    // The flag is false for modes without a scan: they never call SaveDbStatus, so there is no
    // saved state to go back to. The export folder is written in either case.
    RestoreGuard(bool restoreDb) : restoreDb_(restoreDb) {}
    ~RestoreGuard()
    {
        try {
            core::GLOBAL *global = core::OGLOBAL();
            if (restoreDb_) {
                if (xbase::WorkArea *sel = core::workspace().find("sel")) sel->goTop();
                if (global) global->RestDbStatus();
                if (core::ERRORS *log = core::OERRORS()) log->SetFocus();
            }
            // The folder is read here, at the end, so a change made to it while the dialog ran is
            // what gets stored.
            const core::ACCESS *access = core::OACCESS();
            if (global && access && !access->cIniFile.empty())
                platform::writeProfileString(access->cIniFile, "Directories", "ExportDir",
                                             global->cExportDir);
        } catch (...) {
            // Nothing may leave a destructor; the action wrapper reports the writer's error.
        }
    }

  private:
    bool restoreDb_;
};

} // namespace

std::string entryName(const core::DictRow &row)
{
    return row.size() > core::kDicName ? xbase::RTrim(row[core::kDicName].str()) : std::string();
}
// A row that is too short, or a blank type, counts as character, so the result can be compared
// without a further check.
char entryType(const core::DictRow &row)
{
    const std::string t = row.size() > core::kDicType ? row[core::kDicType].str() : "C";
    return t.empty() ? 'C' : t[0];
}
int entryWidth(const core::DictRow &row)
{
    return row.size() > core::kDicLen ? int(row[core::kDicLen].num()) : 0;
}
int entryDecimals(const core::DictRow &row)
{
    return row.size() > core::kDicDec ? int(row[core::kDicDec].num()) : 0;
}

EXPORT::EXPORT(int mode)
{
    New(mode);
}

void EXPORT::New(int mode)
{
    nProgress = 0;
    nMode = mode;
    lSave = false;
    aCombine = {};
    aEncoding = kEncodings;
    core::prompt().processEvents();
    core::GLOBAL *global = core::OGLOBAL();
    if (!global) return;
    // A folder that has vanished since the last run is replaced by the home folder, or by the root
    // when HOME is unset or not absolute. HOME=/home/user gives "/home/user/".
    if (global->cExportDir.empty() || !std::filesystem::is_directory(global->cExportDir)) {
        const char *home = std::getenv("HOME");
        global->cExportDir = home && *home == '/' ? std::string(home) + "/" : "/";
    }
    cTarget = xbase::PadR(global->cExportDir, 255);
    // An unknown mode throws here, before the guard exists and before any browse state has
    // changed.
    const ModeRow &row = modeRow(mode);

    xbase::WorkArea *sel = core::workspace().find("sel");
    if ((!sel || sel->keyCount() == 0) && !row.emptyAllowed) {
        core::prompt().stop(mode == 21 ? "Er zijn geen opnamen geselecteerd"
                                       : "No releves have been selected");
        return;
    }
    // The guard has to exist before the scan, so that an exception in the scan or in a writer
    // still restores the state.
    RestoreGuard guard(!row.noScan);
    if (!row.noScan) {
        global->SaveDbStatus();
        core::MYMSGMETER([this](core::Progress &meter) { Scan(meter); }, "Processing...",
                         "Scanning databases...");
    }
    // The selection had records, but not one of its databases could be opened. Modes without a
    // scan are left out of the test because only Scan fills aSelDbfs.
    if (aSelDbfs.empty() && !row.noScan && !row.emptyAllowed) {
        core::prompt().stop("Selected releves not found");
        return;
    }
    if (row.nothing) return;
    // A mode without a registered dialog ends here quietly, with dialogResult still false.
    if (const ModeDialog *dialog = modeDialog(mode)) {
        dialogResult = (*dialog)(*this);
        // The catalogue is read again before the guard restores the browse state, since the guard
        // lives until the function returns.
        if (mode == 1 && dialogResult) global->ReadDatabases();
    }
}

void EXPORT::Scan(core::Progress &oMeter)
{
    xbase::WorkArea *sel = core::workspace().find("sel");
    core::GLOBAL *global = core::OGLOBAL();
    if (!sel || !global) return;
    const uint32_t at = sel->recNo();
    const size_t order = sel->order();
    // The order is optional: where it is missing, the walk uses the current one. Order and record
    // are noted above and put back after the loop.
    if (sel->orderPosition("databases") > 0) sel->setOrder("databases");
    sel->goTop();
    oMeter.setTotal(static_cast<long long>(sel->keyCount()));
    long long counter = 0;
    core::ERRORS *log = core::OERRORS();
    bool logOpen = false;
    const bool cumulative = modeRow(nMode).cumulative;
    for (; !sel->eof(); sel->skip(1)) {
        oMeter.set(++counter);
        const core::DbfEntryPtr entry = global->DbfInfo();
        if (!entry || !database::_OPENDATABASE(entry, false, true)) {
            // The export would otherwise look complete without this database's relevés.
            if (log) {
                // The log is opened at the first failure only, so a scan without failures neither
                // opens nor closes it.
                if (!logOpen) log->Open();
                logOpen = true;
                log->Write("", "Database " + xbase::RTrim(sel->get("DATABASE").str()) +
                                   " could not be opened: its selected releves are not exported");
            }
            continue;
        }
        aSelDbfs.push_back({xbase::Upper(entry->name), entry->area, entry->path});
        // Both merges must run before CLOSEDATABASE, because they look up the open header and
        // species tables.
        if (cumulative) mergeStructures();
        mergeComHabFlds();
        database::CLOSEDATABASE(true);
    }
    if (logOpen) log->Close();
    sel->setOrder(order);
    sel->goTo(at);
}

// The first database supplies both structures whole; later ones only add fields whose names are
// new. A field that recurs with another type or width keeps its first definition. Names are
// compared exactly here, while mergeComHabFlds ignores case.
void EXPORT::mergeStructures()
{
    const xbase::DbStruct hab = structureOf("hab");
    const xbase::DbStruct abu = structureOf("abu");
    if (aCumHabFlds.empty()) {
        aCumHabFlds = hab;
        aCumAbuFlds = abu;
        return;
    }
    for (size_t i = kBasicHabFields; i < hab.size(); ++i)
        if (!hasName(aCumHabFlds, hab[i].name)) aCumHabFlds.push_back(hab[i]);
    for (size_t i = kBasicAbuFields; i < abu.size() && aCumAbuFlds.size() < kMaxAbuFields; ++i)
        if (!hasName(aCumAbuFlds, abu[i].name)) aCumAbuFlds.push_back(abu[i]);
}

void EXPORT::mergeComHabFlds()
{
    const xbase::DbStruct hab = structureOf("hab");
    if (!aComHabFlds.empty()) {
        for (size_t i = kBasicHabFields; i < hab.size(); ++i) {
            const std::string upper = xbase::Upper(hab[i].name);
            bool present = false;
            for (const auto &e : aComHabFlds)
                present = present || xbase::Upper(entryName(e)) == upper;
            if (!present) aComHabFlds.push_back(database::EXTENDHABDEF(hab[i]));
        }
        return;
    }
    const core::GLOBAL *global = core::OGLOBAL();
    std::vector<core::DictRow> dict =
        global->aDict.size() >= 2 ? global->aDict[1] : std::vector<core::DictRow>{};
    // The dictionary is cut to the length of the table, so that hab[i] stays in range in the loop
    // below.
    if (dict.size() > hab.size()) dict.resize(hab.size());
    // Dictionary entries are kept up to the first one that differs from the table in name, type,
    // width or decimals; from there on the entries are made from the table itself. With 40
    // entries, 42 fields and a difference at index 38, entries 0 to 37 stay and fields 38 to 41
    // are appended.
    size_t kept = dict.size();
    for (size_t i = kBasicHabFields; i < dict.size(); ++i) {
        const auto &f = hab[i];
        if (xbase::Upper(entryName(dict[i])) != xbase::Upper(f.name) || entryType(dict[i]) != f.type ||
            entryWidth(dict[i]) != f.width || entryDecimals(dict[i]) != f.decimals) {
            kept = i;
            break;
        }
    }
    dict.resize(kept);
    for (size_t i = kept; i < hab.size(); ++i)
        dict.push_back(database::EXTENDHABDEF(hab[i]));
    aComHabFlds = std::move(dict);
}

void EXPORT::ComHabFlds(bool lGraph)
{
    aComHabFlds.push_back(pseudoEntry("NR_OF_SPEC", 'N', 3, "Number of species"));
    // The position is computed anew for each insert, because an insert invalidates earlier
    // iterators. All three go in at index 6 and push the previous one back, so the final order is
    // year, month, day.
    const auto at = [this] { return aComHabFlds.begin() + std::min<long>(6, long(aComHabFlds.size())); };
    aComHabFlds.insert(at(), pseudoEntry("_DAY_", 'C', 2, "Day"));
    aComHabFlds.insert(at(), pseudoEntry("_MONTH_", 'C', 2, "Month"));
    aComHabFlds.insert(at(), pseudoEntry("_YEAR_", 'C', 4, "Year"));
    // Index 37 is counted after the three inserts, so it is the entry that stood at index 34
    // before them. The size test makes sure that it exists.
    if (lGraph && aComHabFlds.size() >= 38) aComHabFlds.erase(aComHabFlds.begin() + 37);
}

// The constructor does all the work, so the object can be dropped at once.
void _EXPORT(int nMode)
{
    EXPORT run(nMode);
}

} // namespace exporting
