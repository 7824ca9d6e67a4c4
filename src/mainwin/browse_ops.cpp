// Copying and pasting header records and copying whole relevés, with the lock and write
// helpers the browse operations share.
#include "mainwin/browse_ops.h"

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/dbcommands.h"
#include "database/remarks.h"
#include "database/tadmin.h"
#include "mainwin/browse.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace mainwin
{

namespace
{

// Copies header records to arrays and back, and copies a whole relevé in the tables "hab", "abu"
// and "rem" under a new number. A change takes its locks through LockSet, writes, commits and
// releases them before a message is shown, so that no dialog keeps other users waiting. Values
// pass through storedValue and putValue, which keep blank fields apart from filled ones. The
// searches by relevé number switch the order of the table and put order and record back when done.
constexpr int kRemarksField = 36; // header field number of REMARKS

// An empty string counts as blank too, as nothing other than a space is found in it.
bool blank(std::string_view bytes)
{
    return bytes.find_first_not_of(' ') == std::string_view::npos;
}

// The value of field `index` as it is stored: character fields byte for byte, a blank field
// of another type as nothing (NIL), so a copy keeps it blank.
xbase::Value storedValue(const xbase::WorkArea &area, int index)
{
    if (area.table().field(index).type == 'C') return xbase::Value::character(std::string(area.table().raw(index)));
    if (blank(area.table().raw(index))) return {};
    return area.fieldValue(index);
}

// Writes a value storedValue gave. A blank number over a filled one becomes 0, which the
// engine can write and which reads as empty alike; a blank over a blank is left.
void putValue(xbase::WorkArea &area, int index, const xbase::Value &value)
{
    const xbase::FieldInfo &field = area.table().field(index);
    if (field.type == 'C' && value.isString()) {
        area.replaceRaw(index, value.str());
    } else if (value.isNil()) {
        if (!blank(area.table().raw(index)) && (field.type == 'N' || field.type == 'F'))
            area.replace(index, xbase::Value::number(0, field.width, field.decimals));
    } else {
        area.replace(index, value);
    }
}

// Fields 2 to the last of the current record.
xbase::Array rowAfterNumber(const xbase::WorkArea &area)
{
    xbase::Array row;
    // Index 0, the relevé number, is left out, so row[i] holds field i + 1. appendRow relies on
    // the same shift.
    for (int i = 1; i < area.table().fieldCount(); ++i)
        row.push_back(storedValue(area, i));
    return row;
}

// Fields 2 to the last of every record of relevé `releve`.
std::vector<xbase::Array> releveRows(xbase::WorkArea &area, long releve)
{
    std::vector<xbase::Array> rows;
    const uint32_t at = area.recNo();
    for (uint32_t record : releveRecords(area, releve)) {
        area.goTo(record);
        rows.push_back(rowAfterNumber(area));
    }
    area.goTo(at);
    return rows;
}

// The new record gets the given number in its first field and the row in the others. The loop ends
// at the shorter of row and table, so a row from a narrower table leaves the remaining fields
// blank.
void appendRow(xbase::WorkArea &area, long releve, const xbase::Array &row)
{
    area.appendBlank(false);
    area.replace(0, xbase::Value::number(double(releve), 6));
    for (size_t i = 0; i < row.size() && int(i + 1) < area.table().fieldCount(); ++i)
        putValue(area, int(i + 1), row[i]);
}

// The messages of a refused new number; the manager, or anyone in a private database, may
// set the range at once.
void refuseRange(const core::DbfEntry &entry, bool unset)
{
    const core::ACCESS *access = core::OACCESS();
    const bool mayDefine = (access && access->nLevel == 0) || entry.area == "P";
    if (unset)
        core::prompt().alert(mayDefine ? "You must define the range for releves first"
                                       : "A range for releves numbers must be defined first\r\nPlease contact the manager");
    else
        core::prompt().alert(mayDefine ? "The new releve number is out of range\r\nRedefine the range first"
                                       : "The new releve number is out of range\r\nPlease ask  the manager to redefine the range");
    if (mayDefine) database::MODIATTR();
}

} // namespace

// 0 stands for no number: a table without the field, no current record, or a value that is not
// numeric.
long releveOf(const xbase::WorkArea &area)
{
    const int field = area.fieldIndex("RELEVE_NR");
    if (field < 0 || area.eof()) return 0;
    const xbase::Value v = area.fieldValue(field);
    return v.isNumber() ? long(v.num()) : 0;
}

std::vector<uint32_t> releveRecords(xbase::WorkArea &area, long releve)
{
    std::vector<uint32_t> records;
    const size_t previous = area.order();
    const uint32_t at = area.recNo();
    area.clearScope();
    if (const size_t position = area.orderPosition("releve_nr"); position > 0) {
        area.setOrder(position);
        area.clearScope();
        // The key is the number as text, right-aligned in 6 characters, so 42 is sought with four
        // blanks before it. Equal keys are neighbours, and the walk can stop at the first other
        // number.
        if (area.seek(xbase::Value::character(xbase::Str(double(releve), 6))))
            for (; !area.eof() && releveOf(area) == releve; area.skip())
                records.push_back(area.recNo());
    } else {
        area.setOrder(size_t(0));
        for (area.goTop(); !area.eof(); area.skip())
            if (releveOf(area) == releve) records.push_back(area.recNo());
    }
    // The order goes back first, so that the record is then found within the caller's order.
    area.setOrder(previous);
    area.goTo(at);
    return records;
}

// The set is all or nothing: the first table that is missing or cannot be locked releases those
// already taken, and held() stays false. Callers here name "hab" first and "abu" before "rem";
// keep that order, so that two users cannot each hold a table the other needs.
LockSet::LockSet(const std::vector<std::string> &aliases)
{
    for (const std::string &alias : aliases) {
        xbase::WorkArea *area = core::workspace().find(alias);
        if (!area || !core::NETLOCK(*area, core::kLockFile)) {
            release();
            return;
        }
        taken_.push_back(area);
    }
    held_ = true;
}

LockSet::~LockSet()
{
    release();
}

// Each unlock has its own handler, so an error in one does not keep the others locked. The list is
// emptied, which makes the destructor's call harmless after an explicit release.
void LockSet::release()
{
    for (auto it = taken_.rbegin(); it != taken_.rend(); ++it)
        core::MYHANDLER([&] { (*it)->unlock(); });
    taken_.clear();
    held_ = false;
}

void recordChange()
{
    if (database::TADMIN *admin = database::oAdmin(); admin && admin->lOpen) admin->Update();
}

// The callback finds "hab" locked and on the current record, and may throw. A standard exception
// is only noted at first, so that the lock is gone before the message appears. The change is
// recorded only after a successful commit.
bool writeHeader(const std::function<void(xbase::WorkArea &hab)> &write, const std::string &errorMessage)
{
    xbase::WorkArea *hab = core::workspace().find("hab");
    if (!hab || hab->eof()) return false;
    LockSet lock({"hab"});
    if (!lock.held()) {
        core::prompt().alert(kUnableToLock);
        return false;
    }
    bool failed = false;
    try {
        write(*hab);
        hab->commit();
    } catch (const std::exception &) {
        failed = true;
    }
    lock.release();
    if (failed) {
        core::prompt().alert(errorMessage);
        return false;
    }
    recordChange();
    return true;
}

xbase::Array CopyHeader()
{
    xbase::Array record;
    xbase::WorkArea *hab = core::workspace().find("hab");
    if (!hab || hab->eof()) return record;
    for (int i = 0; i < hab->table().fieldCount(); ++i)
        record.push_back(storedValue(*hab, i));
    // The header field holds no more of the remarks than its width, so the copy takes the whole
    // text in its place.
    if (record.size() >= size_t(kRemarksField)) record[kRemarksField - 1] = xbase::Value::character(database::GETREMARKS());
    return record;
}

// The first value is NIL when the relevé number was blank at copying time; such a record is not
// pasted.
bool headerCopied(const xbase::Array &aRecord)
{
    return !aRecord.empty() && !aRecord.front().isNil();
}

bool PasteHeader(const xbase::Array &aRecord)
{
    xbase::WorkArea *hab = core::workspace().find("hab");
    if (!hab || hab->eof() || !headerCopied(aRecord)) return false;
    LockSet locks({"hab", "rem"});
    if (!locks.held()) {
        core::prompt().alert(kUnableToLock);
        return false;
    }
    // The target keeps its own number: the loop starts at field 1, and the remarks are saved under
    // this number, not the one in the copy.
    const long releve = releveOf(*hab);
    std::string remarks;
    const auto error = core::MYHANDLER([&] {
        for (int i = 1; i < hab->table().fieldCount() && size_t(i) < aRecord.size(); ++i) {
            if (i == kRemarksField - 1 && aRecord[size_t(i)].isString()) {
                remarks = std::string(xbase::RTrim(aRecord[size_t(i)].str()));
                // The field takes as many bytes as fit: at a width of 50, a text of 120 leaves its
                // first 50 here, while SAVEREMARKS gets all of it.
                hab->replaceRaw(i, remarks.substr(0, std::min(remarks.size(), size_t(hab->table().field(i).width))));
            } else {
                putValue(*hab, i, aRecord[size_t(i)]);
            }
        }
        hab->commit();
    });
    // The remarks are saved only after the header was written without error, and while "rem" is
    // still locked.
    const bool saved = !error && database::SAVEREMARKS(releve, remarks);
    locks.release();
    if (!saved) {
        core::prompt().alert("Unable to paste the header data");
        return false;
    }
    recordChange();
    return true;
}

// An empty table gives 0, so its first relevé becomes number 1. With the index the last key is
// enough; otherwise each record is read.
long highestReleve(xbase::WorkArea &hab)
{
    const size_t previous = hab.order();
    const uint32_t at = hab.recNo();
    long highest = 0;
    if (const size_t position = hab.orderPosition("releve_nr"); position > 0) {
        hab.setOrder(position);
        hab.clearScope();
        hab.goBottom();
        if (!hab.eof()) highest = releveOf(hab);
    } else {
        hab.setOrder(size_t(0));
        for (hab.goTop(); !hab.eof(); hab.skip())
            highest = std::max(highest, releveOf(hab));
    }
    hab.setOrder(previous);
    hab.goTo(at);
    return highest;
}

std::optional<long> newReleveNumber()
{
    core::GLOBAL *global = core::OGLOBAL();
    xbase::WorkArea *hab = core::workspace().find("hab");
    if (!global || global->aDbfSels.empty() || !hab) return std::nullopt;
    const core::DbfEntry &entry = *global->aDbfSels.front();
    // An upper limit of 0 means that no range has been set.
    if (entry.allowed.high == 0) {
        refuseRange(entry, true);
        return std::nullopt;
    }
    const long highest = highestReleve(*hab);
    // With a limit of 500, a highest number of 499 still gives 500, while 500 itself is refused.
    if (highest >= entry.allowed.high) {
        refuseRange(entry, false);
        return std::nullopt;
    }
    return highest + 1;
}

// Returns the new number, or 0 when nothing was copied. Questions and the rebuilding of the view
// come before the locks; number, reading and writing come under them.
long CopyReleve(BrowseHost &host)
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find("hab");
    if (!hab || hab->eof() || !ws.find("abu") || !ws.find("rem")) return 0;
    const long releve = releveOf(*hab);
    const uint32_t record = hab->recNo();
    // Only the check counts here, so that a full range is reported before the user is asked; the
    // number itself is dropped.
    if (!newReleveNumber()) return 0;
    if (!core::prompt().noYes("Are you sure you want to copy releve " + std::to_string(releve))) return 0;
    // The default order is put back before the locks: rebuilding the view reopens index files.
    ws.area("abu").clearScope();
    host.setDefOrdFilt();
    // The view was rebuilt, so the earlier pointer may no longer hold and the area is looked up
    // again.
    hab = ws.find("hab");
    if (!hab) return 0;
    hab->goTo(record);

    LockSet locks({"hab", "abu", "rem"});
    if (!locks.held()) {
        core::prompt().alert(kUnableToLock);
        return 0;
    }
    xbase::WorkArea &abu = ws.area("abu");
    xbase::WorkArea &rem = ws.area("rem");
    // Another user may have added a relevé since the check: the number is taken under the locks.
    const long number = highestReleve(*hab) + 1;
    const core::GLOBAL *global = core::OGLOBAL();
    // The limit is tested a second time because the number may have grown since the first check.
    if (global && !global->aDbfSels.empty() && number > global->aDbfSels.front()->allowed.high) {
        locks.release();
        refuseRange(*global->aDbfSels.front(), false);
        return 0;
    }
    hab->goTo(record);
    const xbase::Array header = rowAfterNumber(*hab);
    // The rows of both tables are read into memory before the first append, so the new records
    // cannot get in among the source ones.
    const std::vector<xbase::Array> species = releveRows(abu, releve);
    const std::vector<xbase::Array> remarks = releveRows(rem, releve);

    // The header goes first and each table is committed before the next one is written. An error
    // skips the remaining steps and is reported once the locks are released.
    const auto error = core::MYHANDLER([&] {
        appendRow(*hab, number, header);
        hab->commit();
        if (database::TADMIN *admin = database::oAdmin(); admin && admin->lOpen) admin->Append(number);
        for (const xbase::Array &row : species)
            appendRow(abu, number, row);
        abu.commit();
        for (const xbase::Array &row : remarks)
            appendRow(rem, number, row);
        rem.commit();
    });
    locks.release();
    if (error) {
        core::prompt().stop("Unable to copy releve " + std::to_string(releve) + ": " + error->what());
        host.resetView();
        return 0;
    }
    hab->goBottom();
    host.resetView();
    core::prompt().info("The new releve has number " + std::to_string(number));
    return number;
}

} // namespace mainwin
