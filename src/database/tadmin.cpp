// TADMIN: opening, creating and converting the provenance table, and the record methods the
// header browse, the forms and the importers call.
#include "database/tadmin.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/tadmin_swap.h"
#include "platform/paths.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace database
{

namespace
{

using xbase::Value;

// A function-local static is built on first use, so the window can be installed from any start-up
// code. Until then it is empty, which ShowData tests.
AdminDataWindow &adminDataWindow()
{
    static AdminDataWindow window;
    return window;
}

// Cuts spaces at both ends; table fields are padded with them to full width. Text of spaces alone
// gives an empty string, which callers use as the test for a blank field.
std::string trimmed(const std::string &text)
{
    const size_t end = text.find_last_not_of(' ');
    const size_t begin = text.find_first_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

// An empty date gives an empty string, not a blank date picture, so Status and lChanged can test
// for a date with empty().
std::string dateText(xbase::Date date)
{
    return date.empty() ? std::string() : xbase::DToC(date);
}

// Stands in as creation date where the real one is unknown: in records filled from the header
// table and in those UpdateTable repairs.
xbase::Date firstOf1900()
{
    return xbase::dateFromYmd(1900, 1, 1);
}

// The lock of one change of the provenance table, let go afterwards. A caller saving a
// relevé's tables together already holds this file: its lock is kept, or a second user
// could take the table between two relevés of one save.
class ChangeLock
{
  public:
    // `wholeFile` is true for adding a record and false for changing the current one. `held_` must
    // be read before any lock is taken, since it decides whether the destructor unlocks.
    ChangeLock(xbase::WorkArea &area, bool wholeFile) : area_(area), held_(area.table().fileLocked())
    {
        ok_ = held_ || (wholeFile ? core::NETLOCK(area, core::kLockFile) : area.lockRecord());
    }
    ~ChangeLock()
    {
        // Errors are caught here because an exception leaving a destructor would end the program.
        if (!held_) core::MYHANDLER([&] { area_.unlock(); });
    }
    // A copy would unlock a second time, while the first object still counts on the lock.
    ChangeLock(const ChangeLock &) = delete;
    ChangeLock &operator=(const ChangeLock &) = delete;
    explicit operator bool() const { return ok_; }

  private:
    xbase::WorkArea &area_;
    bool held_;
    bool ok_ = false;
};

core::IndexDefinition releveTag()
{
    // The key is the number right-aligned in six characters, so 42 sorts before 100 as text too.
    // SetRelation must build the same text to find a record. The condition keeps deleted records
    // out of the index.
    return {"releve_nr", "Str(field->releve_nr, 6)", {}, "", "! Deleted()"};
}

// The name of the database a new relevé is entered into: the first open one.
std::string firstOpenDatabase(const std::string &fallback)
{
    const core::GLOBAL *g = core::OGLOBAL();
    if (g && !g->aDbfSels.empty() && g->aDbfSels.front()) return g->aDbfSels.front()->name;
    return fallback;
}

// The header table to fill a new provenance table from: "hab" when it is the folder's.
xbase::WorkArea *headerOf(const std::string &folder)
{
    xbase::WorkArea *hab = core::workspace().find("hab");
    if (!hab) return nullptr;
    std::error_code ec;
    // Both paths are made canonical first, so that symbolic links or relative parts do not make
    // one folder look like two.
    const auto habFolder = std::filesystem::weakly_canonical(std::filesystem::path(hab->table().path()).parent_path(), ec);
    const auto wanted = std::filesystem::weakly_canonical(std::filesystem::path(folder), ec);
    return habFolder == wanted ? hab : nullptr;
}

// Writes by position, so the numbers depend on the field order in adminStructure. Positions 5 and
// 6, the user and date of the last change, stay blank: the record then counts as never edited.
void fillRecord(xbase::DbfTable &table, long releve, const std::string &source)
{
    table.appendBlank();
    table.put(0, Value::number(double(releve), 6));
    table.put(1, Value::character(source));
    table.put(2, Value::character(core::GETGUID()));
    table.put(3, Value::character(networkUserName()));
    table.put(4, Value::date(firstOf1900()));
    table.put(7, Value::number(0, 1));
}

} // namespace

const xbase::DbStruct &adminStructure()
{
    // Changing the order or inserting a field here also means changing the positions in
    // fillRecord.
    static const xbase::DbStruct structure = {
        {"RELEVE_NR", 'N', 6, 0},  {"SOURCE_DB", 'C', 38, 0}, {"GUID", 'C', 38, 0},
        {"CREAT_USER", 'C', 25, 0}, {"CREAT_DATE", 'D', 8, 0}, {"MOD_USER", 'C', 25, 0},
        {"MOD_DATE", 'D', 8, 0},   {"NDFF_QUAL", 'N', 1, 0},
    };
    return structure;
}

std::string networkUserName()
{
    std::string name;
    // The account of the effective user comes first, and the USER variable serves only when that
    // gives no name. The name is then cut to the width of the user fields.
    if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_name) name = pw->pw_name;
    if (name.empty())
        if (const char *user = std::getenv("USER")) name = user;
    if (name.size() > kUserNameWidth) name.resize(kUserNameWidth);
    return name;
}

void setAdminDataWindow(AdminDataWindow window)
{
    adminDataWindow() = std::move(window);
}

// Null both when no provenance object is set and when the one set is of another class.
TADMIN *oAdmin()
{
    return dynamic_cast<TADMIN *>(core::OADMIN());
}

TADMIN::TADMIN()
{
    // Takes the first unused alias from "admin01" to "admin99", so several provenance tables can
    // be open side by side. The number is padded to two digits: 7 gives "admin07".
    for (int n = 1; n <= 99; ++n) {
        const std::string alias = std::string("admin") + (n < 10 ? "0" : "") + std::to_string(n);
        if (!core::workspace().find(alias)) {
            cAlias = alias;
            break;
        }
    }
}

TADMIN::~TADMIN()
{
    Close();
}

// Looks the area up by alias at each call instead of keeping a pointer that could outlive it. Null
// means no open table, and the methods below return early on it.
xbase::WorkArea *TADMIN::area() const
{
    return lOpen ? core::workspace().find(cAlias) : nullptr;
}

bool TADMIN::CreateTable(const std::string &cFolder, bool lFill)
{
    const std::string folder = platform::withSlash(cFolder);
    const std::string file = platform::resolveFile(folder, cTable + ".dbf");
    // An index left from an earlier table would describe other records, so it goes before the new
    // table is made.
    if (const auto cdx = platform::findFile(folder, cTable + ".cdx")) std::filesystem::remove(*cdx);
    if (!lFill) return !core::MYHANDLER([&] { xbase::DbfTable::create(file, adminStructure()); });

    // The filled table is built under its work name and moved in complete, so a failure
    // or a crash never leaves a table that lacks relevés.
    const std::string work = folder + kAdminBuilding + ".dbf";
    const auto failed = core::MYHANDLER([&] {
        xbase::DbfTable::create(work, adminStructure());
        auto table = xbase::DbfTable::open(work, {false, false});
        if (xbase::WorkArea *hab = headerOf(folder)) {
            const int field = hab->fieldIndex("RELEVE_NR");
            // With the header table already open, its own work area is walked, which moves the
            // current record; goTop afterwards leaves it on a defined one.
            for (hab->goTop(); !hab->eof(); hab->skip())
                fillRecord(*table, long(hab->fieldValue(field).num()), cDatabase);
            hab->goTop();
        } else if (const auto header = platform::findFile(folder, "pwhabita.dbf")) {
            auto source = xbase::DbfTable::open(*header, {true, true});
            const int field = source->fieldIndex("RELEVE_NR");
            // Thrown inside the handler, so it ends as a failed creation: the work table is
            // removed and the caller gets false.
            if (field < 0) throw xbase::Error(xbase::ErrorKind::NotFound, "RELEVE_NR", *header);
            // The numbers are collected first and the header table is closed before the new
            // records are written. Without any header table the provenance table is simply left
            // empty.
            std::vector<long> numbers;
            source->scan([&](const xbase::RecordView &r) {
                if (!r.deleted()) numbers.push_back(long(r.number(field)));
            });
            source->close();
            for (long n : numbers) fillRecord(*table, n, cDatabase);
        }
        table->commit();
        // Closed before the rename, so that all is written when the table appears under its real
        // name. Work file and target share a folder, so the rename replaces the target in one
        // step.
        table->close();
        std::filesystem::rename(work, file);
    });
    if (failed) {
        std::error_code ec;
        // The error code form does not throw, also when the work table was never made.
        std::filesystem::remove(work, ec);
    }
    return !failed;
}

bool TADMIN::openTable(const std::string &folder, bool lShared, bool lReadOnly)
{
    const std::string file = platform::resolveFile(folder, cTable + ".dbf");
    return core::OPENDBASE(file, cAlias, true, lShared, lReadOnly, {releveTag()});
}

bool TADMIN::Open(const core::DbfEntryPtr &entry, bool lShared, bool lReadOnly)
{
    cDatabase = entry ? entry->name : std::string();
    this->lReadOnly = lReadOnly;
    // Closes what this object had open before, so that a second Open does not leave the former
    // table behind in the same alias.
    Close();
    if (!entry) return false;
    const std::string folder = platform::withSlash(entry->path);
    try {
        // A swap cut short is finished or undone first, so no new table is made over it.
        if (!lReadOnly && !recoverAdminSwap(folder)) return lOpen = false;
        // A missing table is created and filled on the spot, except in a read-only open, which
        // writes nothing and reports failure.
        if (!platform::findFile(folder, cTable + ".dbf")) {
            if (lReadOnly) return lOpen = false;
            bool made = false;
            core::MSGRUN("Creating admin table...", {}, [&] { made = CreateTable(folder, true); });
            if (!made) return lOpen = false;
        }
        lOpen = openTable(folder, lShared, lReadOnly);
        if (!lOpen) return false;
        const xbase::DbfTable &table = area()->table();
        const int flag = table.fieldIndex("NDFF_QUAL");
        // Two older layouts are recognised: one without NDFF_QUAL and one where it is a logical
        // field. Each is rebuilt before the relation is set.
        if (flag < 0 || table.field(flag).type == 'L') {
            // Read-only opens leave an older layout as it is.
            if (lReadOnly) return lOpen;
            // ConvertTable closes the table, rebuilds it and calls Open again. That inner call
            // finds the numeric field and sets the relation itself, so the result is returned at
            // once.
            if (flag >= 0) {
                bool converted = false;
                core::MSGRUN("Converting Admin table...", {},
                             [&] { converted = ConvertTable(entry, lShared, lReadOnly); });
                return converted && lOpen;
            }
            // The table must be closed before its files are replaced by the rebuilt ones, and is
            // then opened anew.
            Close();
            if (!rebuildLayout(folder, false)) return lOpen = false;
            lOpen = openTable(folder, lShared, lReadOnly);
            if (!lOpen) return false;
        }
        SetRelation();
    } catch (const xbase::Error &) {
        // An error may come after the table was opened, so it is closed here; callers see false
        // rather than an exception.
        Close();
        lOpen = false;
    }
    return lOpen;
}

bool TADMIN::ConvertTable(const core::DbfEntryPtr &entry, bool lShared, bool lReadOnly)
{
    Close();
    if (!entry) return false;
    if (!rebuildLayout(platform::withSlash(entry->path), true)) return lOpen = false;
    return Open(entry, lShared, lReadOnly);
}

// `logicalFlag` tells which older layout is at hand: true when NDFF_QUAL exists as a logical
// field, false when it is absent.
bool TADMIN::rebuildLayout(const std::string &folder, bool logicalFlag)
{
    return convertAdminTable(folder, cTable, logicalFlag);
}

void TADMIN::SetRelation()
{
    xbase::WorkArea *admin = area();
    xbase::WorkArea *hab = core::workspace().find("hab");
    if (!admin || !hab) return;
    // Moving in the header table now brings this table to the record with the same relevé number,
    // or to its end when there is none. Update and Status take that end as the sign of a missing
    // record.
    hab->setRelation(*admin, "Str(hab->releve_nr, 6, 0)");
    lRelation = true;
}

void TADMIN::ClearRelation()
{
    xbase::WorkArea *admin = area();
    if (!admin) return;
    if (xbase::WorkArea *hab = core::workspace().find("hab")) hab->dropRelationsTo(*admin);
    lRelation = false;
}

void TADMIN::Close()
{
    if (xbase::WorkArea *admin = area()) {
        // The relation goes first, as the header table would otherwise still point to a closed
        // area. Commit and close have handlers of their own, so a failed commit does not keep the
        // table open.
        ClearRelation();
        core::MYHANDLER([&] { admin->commit(); });
        core::MYHANDLER([&] { core::workspace().close(cAlias); });
    }
    lOpen = false;
    lRelation = false;
}

// Gives an empty string both for a blank field and when there is no table or the read fails, so
// the two cannot be told apart here.
std::string TADMIN::text(const char *field) const
{
    xbase::WorkArea *admin = area();
    if (!admin) return {};
    std::string value;
    core::MYHANDLER([&] { value = admin->get(field).str(); });
    return trimmed(value);
}

std::string TADMIN::dateText(const char *field) const
{
    xbase::WorkArea *admin = area();
    if (!admin) return {};
    std::string value;
    // The namespace is needed because the member function of the same name hides the free one.
    core::MYHANDLER([&] { value = database::dateText(admin->get(field).dateValue()); });
    return value;
}

// The common path of the setters, acting on the current record. It returns silently when the table
// is not writable, stands at its end or cannot be locked; callers that need to know read the field
// back.
void TADMIN::writeValue(const char *field, const Value &value)
{
    xbase::WorkArea *admin = area();
    if (!writable() || !admin || admin->eof()) return;
    // Lives to the end of the function, so the commit happens while the record is still locked and
    // the next user reads the new value.
    const ChangeLock lock(*admin, false);
    if (!lock) return;
    core::MYHANDLER([&] {
        admin->replace(field, value);
        admin->commit();
    });
}

std::string TADMIN::GetUser() const
{
    return text("MOD_USER");
}

void TADMIN::SetUser(const std::string &cUser)
{
    // An empty name is ignored, so a known user is not wiped out by accident.
    if (!cUser.empty()) writeValue("MOD_USER", Value::character(cUser));
}

void TADMIN::Append(long nReleve)
{
    xbase::WorkArea *admin = area();
    if (!writable() || !admin) return;
    // Adding a record changes the table's length, so the whole file is locked and not just one
    // record.
    const ChangeLock lock(*admin, true);
    if (!lock) return;
    core::MYHANDLER([&] {
        // The new record becomes the current one, and the callers Update and Status count on that.
        // The fields of the last change are left blank.
        admin->appendBlank();
        admin->replace("RELEVE_NR", Value::number(double(nReleve), 6));
        admin->replace("SOURCE_DB", Value::character(firstOpenDatabase(cDatabase)));
        admin->replace("GUID", Value::character(core::GETGUID()));
        admin->replace("CREAT_USER", Value::character(networkUserName()));
        admin->replace("CREAT_DATE", Value::date(xbase::Today()));
        admin->replace("NDFF_QUAL", Value::number(0, 1));
        admin->commit();
    });
}

void TADMIN::Add(const std::string &cSourceDb, const std::string &cReleve, const std::string &cGuid,
                 const std::string &cCreatUser, const std::string &cCreatDate, const std::string &cModUser,
                 const std::string &cModDate, const std::string &cQual)
{
    xbase::WorkArea *admin = area();
    xbase::WorkArea *hab = core::workspace().find("hab");
    if (!writable() || !admin) return;
    const double number = xbase::Val(cReleve).value;
    if (hab) {
        const uint32_t at = hab->recNo();
        // A relevé already in the header table is not added. The seek moves the header's current
        // record, and restoring it has its own handler so that it happens even when the seek
        // fails.
        bool present = false;
        core::MYHANDLER([&] { present = hab->seek(Value::character(xbase::Str(number, 6, 0))); });
        core::MYHANDLER([&] { hab->goTo(at); });
        if (present) return;
    }
    const ChangeLock lock(*admin, true);
    if (!lock) return;
    core::MYHANDLER([&] {
        admin->appendBlank();
        admin->replace("SOURCE_DB", Value::character(cSourceDb));
        admin->replace("RELEVE_NR", Value::number(number, 6));
        admin->replace("GUID", Value::character(cGuid));
        admin->replace("CREAT_USER", Value::character(cCreatUser));
        admin->replace("MOD_USER", Value::character(cModUser));
        // Zero is the default and is overwritten below when a quality was passed. Blank dates are
        // skipped and stay empty in the table.
        admin->replace("NDFF_QUAL", Value::number(0, 1));
        if (!trimmed(cCreatDate).empty()) admin->replace("CREAT_DATE", Value::date(xbase::CToD(cCreatDate)));
        if (!trimmed(cModDate).empty()) admin->replace("MOD_DATE", Value::date(xbase::CToD(cModDate)));
        if (!trimmed(cQual).empty()) admin->replace("NDFF_QUAL", Value::number(xbase::Val(cQual).value, 1));
        admin->commit();
    });
}

void TADMIN::Update()
{
    xbase::WorkArea *admin = area();
    if (!writable() || !admin) return;
    xbase::WorkArea *hab = core::workspace().find("hab");
    bool done = false;
    if (lRelation && hab) {
        // A relevé without a provenance record gets one first. The end is then tested again,
        // because Append gives no result and may have been refused.
        if (admin->eof()) Append(long(hab->get("RELEVE_NR").num()));
        if (!admin->eof()) {
            const ChangeLock lock(*admin, false);
            if (lock)
                done = !core::MYHANDLER([&] {
                    admin->replace("MOD_USER", Value::character(networkUserName()));
                    admin->replace("MOD_DATE", Value::date(xbase::Today()));
                    admin->commit();
                });
        }
    }
    // `done` is set only after a completed commit, so the message also appears for a missing
    // relation, a refused lock or a table that stands at its end.
    if (!done) core::prompt().alert("Unable to update Admin table");
}

std::string TADMIN::Status()
{
    xbase::WorkArea *admin = area();
    if (!admin) return {};
    // A missing record is added on the way, but this call still returns nothing; its creation text
    // shows from the next call on. A change date takes precedence over the creation date.
    if (admin->eof()) {
        if (xbase::WorkArea *hab = core::workspace().find("hab"); hab && !hab->eof())
            Append(long(hab->get("RELEVE_NR").num()));
        return {};
    }
    if (const std::string modified = dateText("MOD_DATE"); !modified.empty())
        return "Last edited by " + text("MOD_USER") + " on " + modified;
    if (const std::string created = dateText("CREAT_DATE"); !created.empty())
        return "Created by " + text("CREAT_USER") + " on " + created;
    return {};
}

void TADMIN::Delete()
{
    xbase::WorkArea *admin = area();
    if (!writable() || !admin || admin->eof()) return;
    const ChangeLock lock(*admin, false);
    if (!lock) return;
    core::MYHANDLER([&] {
        // Only marks the record as deleted; Pack removes it from the file.
        admin->deleteRecord();
        admin->commit();
    });
}

void TADMIN::Pack()
{
    xbase::WorkArea *admin = area();
    if (!writable() || !admin) return;
    if (core::MYHANDLER([&] { admin->pack(); })) core::prompt().alert("Unable to pack admin table");
}

void TADMIN::ShowData()
{
    xbase::WorkArea *admin = area();
    if (!admin || admin->eof() || !adminDataWindow()) return;
    adminDataWindow()({{"GUID", text("GUID")},
                       {"Original database", text("SOURCE_DB")},
                       {"Data created", dateText("CREAT_DATE")},
                       {"Created by", text("CREAT_USER")},
                       {"Data last modification", dateText("MOD_DATE")},
                       {"Modified by", text("MOD_USER")}});
}

void TADMIN::UpdateTable()
{
    xbase::WorkArea *admin = area();
    if (!admin) return;
    core::prompt().info("update table");
    // With the relation in place, a move in the header table would shift this one in the middle of
    // the walk.
    ClearRelation();
    const size_t order = admin->order();
    // Order 0 is the plain record order. Under the relevé index, changing a number would move the
    // record within the order being walked.
    admin->setOrder(size_t(0));
    long running = 0;
    for (admin->goTop(); !admin->eof(); admin->skip()) {
        const long number = long(admin->get("RELEVE_NR").num());
        // A positive number is kept and becomes the base for the records that follow: 12, 0, 0
        // turns into 12, 13, 14. A record that cannot be locked is left as it is and uses up no
        // number.
        if (number > 0) {
            running = number;
            continue;
        }
        if (!writable()) continue;
        const ChangeLock lock(*admin, false);
        if (!lock) continue;
        // Each repaired record takes the next number, so no two share one.
        ++running;
        core::MYHANDLER([&] {
            admin->replace("RELEVE_NR", Value::number(double(running), 6));
            admin->replace("SOURCE_DB", Value::character(cDatabase));
            admin->replace("GUID", Value::character(core::GETGUID()));
            admin->replace("CREAT_DATE", Value::date(firstOf1900()));
            admin->replace("CREAT_USER", Value::character(kRepairAccount));
            admin->commit();
        });
    }
    // The order is restored before the relation, because the relation looks records up through the
    // relevé index.
    admin->setOrder(order);
    SetRelation();
}

// ---- get/set methods ------------------------------------------------------------------------

std::string TADMIN::cSource_Db(const std::optional<std::string> &value)
{
    // These methods set the field when given a value and return what the table then holds. After a
    // refused write that is the old value.
    if (value) writeValue("SOURCE_DB", Value::character(*value));
    return text("SOURCE_DB");
}

std::string TADMIN::cGuid(const std::optional<std::string> &value)
{
    if (value)
        writeValue("GUID", Value::character(*value));
    else if (area() && !area()->eof() && text("GUID").empty())
        writeValue("GUID", Value::character(core::GETGUID()));
    return text("GUID");
}

std::string TADMIN::cModify_user(const std::optional<std::string> &value)
{
    if (value) writeValue("MOD_USER", Value::character(*value));
    return text("MOD_USER");
}

std::string TADMIN::cCreate_user(const std::optional<std::string> &value)
{
    if (value) writeValue("CREAT_USER", Value::character(*value));
    return text("CREAT_USER");
}

std::string TADMIN::cModify_date(const std::optional<xbase::Date> &value)
{
    if (value) writeValue("MOD_DATE", Value::date(*value));
    return dateText("MOD_DATE");
}

std::string TADMIN::cCreate_date(const std::optional<xbase::Date> &value)
{
    if (value) writeValue("CREAT_DATE", Value::date(*value));
    return dateText("CREAT_DATE");
}

int TADMIN::nNDFFQual(const std::optional<int> &value)
{
    xbase::WorkArea *admin = area();
    // Zero is returned without a writable table, even if a quality is stored.
    if (!writable() || !admin) return 0;
    const core::ACCESS *access = core::OACCESS();
    // Setting needs access level 0; at other levels, or without an access object, the value passed
    // is ignored and the stored one is returned.
    if (value && access && access->nLevel == 0) writeValue("NDFF_QUAL", Value::number(double(*value), 1));
    int result = 0;
    core::MYHANDLER([&] {
        const Value stored = admin->get("NDFF_QUAL");
        if (stored.isNumber()) result = int(stored.num());
    });
    return result;
}

bool TADMIN::lChanged() const
{
    // Append and fillRecord leave this date blank, so a relevé counts as changed once Update,
    // cModify_date or an import through Add has set it.
    return !dateText("MOD_DATE").empty();
}

} // namespace database
