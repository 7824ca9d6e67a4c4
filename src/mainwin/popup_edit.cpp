// The popup-list editor's logic: finding the list, opening and locking it under "pop", the
// grid's columns and rows, the writes of edited cells, and what closing does (the pack after
// deletions and the reload of the lists when the table changed).
#include "mainwin/popup_edit.h"

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "mainwin/startup.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "xbase/dbf_paths.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace mainwin
{

namespace
{

// Keeps one table open under a fixed alias and presents it as a list of record numbers, so a grid
// row becomes a record through gotoRow before a cell is read or written. open comes first: it
// opens, filters and, for an editor, locks the area, then takes the file stamp and fills the
// columns and rows. Edits set changed_, commit and read the row list again, because a new value
// can move a record in the index order. close releases the area, packs it after deletions and
// reloads the lists when the flag or the stamp shows a change.
constexpr const char *kDictionaryName = "Database dictionary";
constexpr const char *kReferencesList = "pwrefenc";
constexpr int kDictionaryColumnPixels = 350;
constexpr int kHeaderFieldsFile = 2; // the dictionary rows the editor shows

// Looked up afresh on each call: an import can close the area and openArea makes a new one, so a
// kept pointer could go stale. Null when nothing is open under the alias.
xbase::WorkArea *popArea()
{
    return core::workspace().find(kPopupAlias);
}

// The dictionary rows of table `nFileNr`, in field order.
const std::vector<core::DictRow> *dictRowsOf(int nFileNr)
{
    const core::GLOBAL *global = core::OGLOBAL();
    if (!global) return nullptr;
    // The first row's file number stands for its whole group, so empty groups are passed over
    // before front() is read.
    for (const auto &group : global->aDict)
        if (!group.empty() && int(core::dictNumber(group.front(), core::kDicFileNr)) == nFileNr) return &group;
    return nullptr;
}

// The result points into `rows` and lasts no longer than they do. Null rows, from a table the
// dictionary does not describe, give null as well.
const core::DictRow *dictRowOf(const std::vector<core::DictRow> *rows, const std::string &field)
{
    if (!rows) return nullptr;
    for (const core::DictRow &row : *rows)
        if (platform::equalsNoCase(xbase::AllTrim(core::dictText(row, core::kDicName)), field)) return &row;
    return nullptr;
}

// A rule is either a code block or a text with more than blanks in it; a blank text counts as
// none.
bool hasRule(const core::DictRow *row)
{
    if (!row) return false;
    const xbase::Value &rule = core::dictCell(*row, core::kDicEval);
    return rule.isBlock() || (rule.isString() && !platform::trimBlanks(rule.str()).empty());
}

// "SCH1" -> "Code 1", "MEAN12" -> "Mean 12"; nothing for other names.
std::optional<std::string> coverHeader(const std::string &name)
{
    static const std::pair<const char *, const char *> prefixes[] = {
        {"SCH", "Code "}, {"DEC", "Mean "}, {"MEAN", "Mean "}, {"MIN", "Min "}, {"MAX", "Max "}};
    const std::string upper = platform::asciiUpper(name);
    // The prefix is tested on the upper-case copy but the rest is cut from the name as given, so
    // "Min07" matches "MIN" and gives "Min 07".
    for (const auto &[prefix, caption] : prefixes)
        if (upper.starts_with(prefix)) return caption + name.substr(std::string_view(prefix).size());
    return std::nullopt;
}

std::string capitalised(const std::string &name)
{
    std::string out = platform::asciiLower(name);
    if (!out.empty()) out[0] = platform::asciiUpper(out[0]);
    return out;
}

} // namespace

std::string listFolder(const std::string &cPath)
{
    // The slash stays on the folder, so a file name can be appended directly; a path without one
    // gives an empty folder.
    const std::string path = platform::fromStored(cPath);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string listBaseName(const std::string &cPath)
{
    // Blanks at the end come off first, or listTableFile would look for a name with blanks before
    // ".dbf".
    const std::string path = xbase::RTrim(platform::fromStored(cPath));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string listTableFile(const std::string &cPath)
{
    return platform::findFile(listFolder(cPath), listBaseName(cPath) + ".dbf").value_or(std::string());
}

FileStamp fileStamp(const std::string &path)
{
    struct stat st {};
    // An empty path and a failed stat both give the default stamp. Two such stamps are equal, so a
    // file missing both times does not count as changed.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
    return {true, uintmax_t(st.st_size), int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec)};
}

std::optional<PopupList> findPopupList(const std::string &cName)
{
    const core::GLOBAL *global = core::OGLOBAL();
    if (!global) return std::nullopt;
    // Tested before the file list, so a list with this same description could not take its place.
    // Position 0 fits, as the dictionary is no loaded list; close names it separately for that
    // reason.
    if (platform::equalsNoCase(cName, kDictionaryName))
        return PopupList{cName, kDictionaryFile, global->DictDir() + "dbasedic", 0};
    for (const core::DictRow &row : global->aFiles) {
        // Only blanks at the end are ignored, and the first matching description wins.
        if (!platform::equalsNoCase(xbase::RTrim(core::dictText(row, core::kFilesDesc)), cName)) continue;
        return PopupList{cName, int(core::dictNumber(row, core::kFilesNr)), core::dictText(row, core::kFilesName),
                         int(core::dictNumber(row, core::kFilesArrayPos))};
    }
    return std::nullopt;
}

// The right to edit is settled once here; the open mode, the lock and the buttons all follow
// editing_, so they cannot disagree later.
PopupEditor::PopupEditor(PopupList list) : list_(std::move(list)), editing_(editingAllowed()) {}

PopupEditor::~PopupEditor()
{
    // Only releases the area, for an editor that was never closed properly; the pack and the
    // reload belong to close, which leaves open_ false.
    if (open_) core::closeAreaQuietly(kPopupAlias);
}

bool PopupEditor::editingAllowed()
{
    const core::ACCESS *access = core::OACCESS();
    const core::GLOBAL *global = core::OGLOBAL();
    // Level 0 is required in every case. The edition then refuses only when it is not on a
    // network, and without a GLOBAL that second test drops out.
    if (!access || access->nLevel != 0) return false;
    return !(global && global->lQrnVersion && !access->lIsNetwork);
}

std::string PopupEditor::caption() const
{
    return std::string(editing_ ? "Edit" : "View") + " popup list '" + list_.cName + "'";
}

bool PopupEditor::open()
{
    if (!openArea()) return false;
    // Taken after the open, so a difference found by close arose later. importList goes through
    // openArea instead and keeps this first stamp.
    stamp_ = fileStamp(listTableFile(list_.cPath));
    makeColumns();
    readRows();
    return true;
}

bool PopupEditor::openArea()
{
    // Frees the alias before it is used again. With open_ false, a failure below leaves the
    // destructor nothing to close.
    core::closeAreaQuietly(kPopupAlias);
    open_ = false;
    if (!core::OPENDBASE(list_.cPath, kPopupAlias, true, true, !editing_)) {
        core::prompt().alert("Unable to open " + list_.cPath);
        return false;
    }
    xbase::WorkArea &area = core::workspace().area(kPopupAlias);
    // A missing or unreadable index leaves the list in record order.
    core::MYHANDLER([&] {
        const std::string index = xbase::findSibling(area.table().path(), ".cdx");
        if (index.empty()) return;
        area.addIndex(index);
        if (area.orderCount() > 0) area.setOrder(size_t(1));
    });
    // Negative when the field is absent; the dictionary then gets the plain filter that hides
    // deleted records only.
    const int fileNr = area.fieldIndex("FILE_NR");
    if (list_.nFileNr == kDictionaryFile && fileNr >= 0)
        area.setFilter([fileNr](const xbase::WorkArea &a) {
            const xbase::Value nr = a.fieldValue(fileNr);
            return !a.deleted() && nr.isNumber() && nr.num() == kHeaderFieldsFile;
        });
    else
        area.setFilter([](const xbase::WorkArea &a) { return !a.deleted(); });
    // Moved after the filter is set, so the top is the first record that passes it.
    area.goTop();
    // A read-only open cannot hold a write lock; only an editor locks out the other editors.
    if (editing_ && !core::NETLOCK(area, core::kLockFile)) {
        // open_ is still false, so the destructor would not release this area; it has to be closed
        // here.
        core::closeAreaQuietly(kPopupAlias);
        core::prompt().alert("Unable to lock " + list_.cPath);
        return false;
    }
    open_ = true;
    return true;
}

void PopupEditor::makeColumns()
{
    columns_.clear();
    const xbase::WorkArea *area = popArea();
    if (!area) return;
    const xbase::DbfTable &table = area->table();
    if (list_.nFileNr == kDictionaryFile) {
        const std::pair<size_t, const char *> shown[] = {{core::kDicDesc, "Long description"},
                                                         {core::kDicMenu, "Short description"}};
        for (const auto &[field, header] : shown) {
            // A table with fewer fields than the layout expects shows fewer columns instead of
            // reading past its last field.
            if (int(field) >= table.fieldCount()) continue;
            const auto &f = table.field(int(field));
            columns_.push_back({int(field), f.type, f.width, f.decimals, header, 0, kDictionaryColumnPixels});
        }
        return;
    }
    const std::vector<core::DictRow> *rows = dictRowsOf(list_.nFileNr);
    const bool cover = list_.nFileNr == kCoverScaleFile;
    for (int i = 0; i < table.fieldCount(); ++i) {
        const auto &f = table.field(i);
        const core::DictRow *row = dictRowOf(rows, f.name);
        PopupColumn column{i, f.type, f.width, f.decimals};
        // Headers are tried in turn: the cover caption, the dictionary's description, the field
        // name. The first three fields of the cover list skip the caption step.
        std::optional<std::string> header = cover && i >= 3 ? coverHeader(f.name) : std::nullopt;
        if (!header && row) {
            const std::string label = xbase::RTrim(core::dictText(*row, core::kDicDesc));
            // Without this test a blank description would win over the field name and leave the
            // column without a heading.
            if (!label.empty()) header = label;
        }
        column.header = header.value_or(capitalised(f.name));
        // The longer of heading and field decides: an 11-letter heading over a field of width 4
        // gives 11.
        column.letters = std::max(int(column.header.size()), f.width);
        // Every even column from the fourth on: the columns count from 1.
        column.grey = cover && i >= 3 && (i + 1) % 2 == 0;
        if (row) column.picture = xbase::AllTrim(core::dictText(*row, core::kDicPict));
        column.padZeros = i == 0 && hasRule(row);
        columns_.push_back(column);
    }
}

void PopupEditor::readRows()
{
    rows_.clear();
    xbase::WorkArea *area = popArea();
    if (!area) return;
    // The walk below moves the record pointer, so the place is kept and restored. It follows the
    // filter and the order in force: rows 0, 1, 2 may hold records 7, 2, 5.
    const uint32_t recno = area->recNo();
    for (area->goTop(); !area->eof(); area->skip())
        rows_.push_back(area->recNo());
    area->goTo(recno);
}

// Const, yet it moves the record pointer of the shared area. Callers read or write the current
// record right after a true result, so nothing may move the area in between.
bool PopupEditor::gotoRow(size_t row) const
{
    xbase::WorkArea *area = popArea();
    if (!area || row >= rows_.size()) return false;
    area->goTo(rows_[row]);
    return !area->eof();
}

xbase::Value PopupEditor::value(size_t row, size_t column) const
{
    if (column >= columns_.size() || !gotoRow(row)) return {};
    return popArea()->fieldValue(columns_[column].field);
}

std::string PopupEditor::text(size_t row, size_t column) const
{
    const xbase::Value v = value(row, column);
    switch (v.type()) {
    case xbase::Type::Logical: return v.logical() ? "Yes" : "No ";
    case xbase::Type::Character:
    case xbase::Type::Memo: return platform::OemToAnsi(v.str());
    case xbase::Type::Numeric: {
        const PopupColumn &c = columns_[column];
        // Str pads to the field width and the blanks are taken off again: 3.5 in width 6 with 2
        // decimals becomes "3.50".
        return xbase::AllTrim(xbase::Str(v.num(), c.width, c.decimals));
    }
    case xbase::Type::Date: return xbase::DToC(v.dateValue());
    default: return {};
    }
}

void PopupEditor::written()
{
    // Set before the commit, so a commit that fails still makes close reload the lists. The
    // failure is shown, and the callers carry on.
    changed_ = true;
    xbase::WorkArea *area = popArea();
    if (!area) return;
    if (const auto failed = core::MYHANDLER([&] { area->commit(); })) core::prompt().alert(failed->what());
}

bool PopupEditor::write(size_t row, size_t column, const xbase::Value &value)
{
    if (!editing_ || column >= columns_.size() || !gotoRow(row)) return false;
    const PopupColumn &c = columns_[column];
    xbase::Value stored = value;
    if (c.type == 'C' || c.type == 'M') {
        if (!value.isString()) return false;
        std::string text = value.str();
        if (c.padZeros) {
            // Trimmed before padding: " 7 " in width 3 becomes "007", while a blank entry stays
            // empty and does not turn into "000".
            text = xbase::AllTrim(text);
            if (!text.empty()) text = xbase::PadL(text, c.width, '0');
        }
        stored = xbase::Value::character(platform::AnsiToOem(text));
    }
    xbase::WorkArea &area = *popArea();
    // A refused value returns before written(), so it does not mark the list as changed.
    if (const auto failed = core::MYHANDLER([&] { area.replace(c.field, stored); })) {
        core::prompt().alert(failed->what());
        return false;
    }
    written();
    // The new value may be part of the index key. After this the same row number can mean another
    // record.
    readRows();
    return true;
}

bool PopupEditor::canImport() const
{
    const core::GLOBAL *global = core::OGLOBAL();
    // The list's own name, never its folder: a dictionary kept in a folder named after the
    // observers list would otherwise offer to overwrite every list with observers.
    return editing_ && global && global->lKvdVersion && list_.nFileNr != kDictionaryFile &&
           platform::asciiUpper(listBaseName(list_.cPath)).find("WNCODES") != std::string::npos;
}

bool PopupEditor::hasSecondOrder() const
{
    const xbase::WorkArea *area = popArea();
    return area && area->orderCount() >= 2;
}

void PopupEditor::add()
{
    xbase::WorkArea *area = popArea();
    if (!canAddOrDelete() || !area) return;
    if (const auto failed = core::MYHANDLER([&] { area->appendBlank(); })) {
        core::prompt().alert(failed->what());
        return;
    }
    written();
    readRows();
    // readRows puts the pointer back on the new record, so the move to the top has to follow it.
    area->goTop();
}

bool PopupEditor::remove(size_t row)
{
    if (!canAddOrDelete() || !gotoRow(row)) return false;
    xbase::WorkArea &area = *popArea();
    // The second field names the record in the question; a table with a single field has an empty
    // value here.
    const xbase::Value second = area.table().fieldCount() > 1 ? area.fieldValue(1) : xbase::Value();
    const std::string description =
        second.isString() ? platform::OemToAnsi(xbase::RTrim(second.str())) : xbase::cValToChar(second);
    if (!core::prompt().yesNo("Delete '" + description + "' ?")) return false;
    if (const auto failed = core::MYHANDLER([&] { area.deleteRecord(); })) {
        core::prompt().alert(failed->what());
        return false;
    }
    // The record is only marked as deleted, and the filter hides it from the next readRows. The
    // count tells close that a pack is due.
    ++deleted_;
    written();
    readRows();
    return true;
}

void PopupEditor::switchOrder()
{
    xbase::WorkArea *area = popArea();
    if (!area || area->orderCount() < 2) return;
    // Order 1 changes to 2, and any other order goes to 1.
    core::MYHANDLER([&] { area->setOrder(size_t(area->order() == 1 ? 2 : 1)); });
    readRows();
}

void PopupEditor::exportList()
{
    // The export runs over this same area, so the rows are read again afterwards. Nothing is
    // marked as changed.
    EXPORTPOPUP(list_.nFileNr);
    readRows();
}

bool PopupEditor::importList()
{
    if (!canImport()) return false;
    const bool replaced = IMPORTPOPUP(list_.cPath);
    // The import does not pass through write, so the flag is set here for close.
    if (replaced) changed_ = true;
    // When the import closed the table, it is opened again as at first: filtered, in its
    // order, locked. Either way the grid takes it as it now stands.
    if (!popArea() && !openArea()) {
        // Otherwise the grid would go on listing record numbers of a table that is no longer open.
        rows_.clear();
        return replaced;
    }
    open_ = true;
    makeColumns();
    readRows();
    return replaced;
}

void PopupEditor::close()
{
    if (!open_) return;
    // Released before the pack, which opens the same table under the same alias for exclusive use.
    core::closeAreaQuietly(kPopupAlias);
    open_ = false;
    if (deleted_ > 0) {
        // The next opening rebuilds the erased index (the references list keeps its own).
        if (!core::_OPENDBASE(list_.cPath, kPopupAlias, true, false)) {
            // The marked records then stay in the table, and openArea's filter goes on hiding
            // them.
            core::prompt().alert("Unable to open " + list_.cPath + ".dbf in exclusive mode");
        } else {
            xbase::WorkArea &area = core::workspace().area(kPopupAlias);
            const std::string index = xbase::findSibling(area.table().path(), ".cdx");
            // The references keep the index delivered with them (its display order is not
            // one the loader can make again), so it is packed with them and stays true to
            // the new record numbers; it is not left behind pointing at the old ones.
            const bool references = platform::equalsNoCase(listBaseName(list_.cPath), kReferencesList);
            if (references && !index.empty()) core::MYHANDLER([&] { area.addIndex(index); });
            if (const auto failed = core::MYHANDLER([&] { area.pack(); })) core::prompt().alert(failed->what());
            // Erased while the table is held alone, so no other open loses it.
            if (!index.empty() && !references) ::unlink(index.c_str());
            core::closeAreaQuietly(kPopupAlias);
        }
    }
    // A list at position 0 is not loaded, so there is nothing to refresh. The dictionary has
    // position 0 too and is named separately.
    const bool reloads = list_.nFileNr == kDictionaryFile || list_.nPos > 0;
    // Either sign is enough: changed_ covers writes made here, the stamp those made elsewhere
    // while the list was only viewed. It runs after the pack, so the reload sees the packed table.
    if (reloads && (changed_ || fileStamp(listTableFile(list_.cPath)) != stamp_)) LOADPOPUPS(true);
}

} // namespace mainwin
