// The species-list editor's logic: the record form's values, the field checks, saving,
// deleting and packing on close.
//
// The checks of numbers and letter codes read the table itself, not the browse's work area:
// the browse may carry the group filter and a search range, and a record they hide still
// holds its number and its code.
#include "species/species_edit.h"

#include "species/list_common.h"

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "xbase/dbf_table.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <vector>

namespace species
{

namespace
{

// The highest number five digits can hold; Save writes SPECIES_NR with width 5.
constexpr int kLastNumber = 99999;

bool hasField(const xbase::WorkArea &area, std::string_view name)
{
    return area.fieldIndex(name) >= 0;
}

// A missing field gives a blank, so comparing the result with 'M' is also correct for lists
// without the field.
char fieldType(const xbase::WorkArea &area, std::string_view name)
{
    const int index = area.fieldIndex(name);
    return index < 0 ? ' ' : area.table().field(index).type;
}

int fieldWidth(const xbase::WorkArea &area, std::string_view name)
{
    const int index = area.fieldIndex(name);
    return index < 0 ? 0 : area.table().field(index).width;
}

// A character or memo field as ANSI text, right-trimmed; "" when it cannot be read.
std::string ansiField(const xbase::WorkArea &area, std::string_view name)
{
    const int index = area.fieldIndex(name);
    if (index < 0) return {};
    try {
        const xbase::Value value = area.fieldValue(index);
        return value.isString() ? platform::OemToAnsi(rtrim(value.str())) : std::string();
    } catch (const xbase::Error &) {
        return {};
    }
}

// A missing or non-numeric field reads as 0, the value Save takes as "not filled in yet" for
// OLDSPECNR.
int numberField(const xbase::WorkArea &area, std::string_view name)
{
    const int index = area.fieldIndex(name);
    if (index < 0) return 0;
    const xbase::Value value = area.fieldValue(index);
    return value.isNumber() ? static_cast<int>(value.num()) : 0;
}

// A missing field reads as false, so in a list without SYNONYM each record passes for an accepted
// name.
bool logicalField(const xbase::WorkArea &area, std::string_view name)
{
    const int index = area.fieldIndex(name);
    if (index < 0) return false;
    const xbase::Value value = area.fieldValue(index);
    return value.isLogical() && value.logical();
}

// Visits every record of the list's table, read apart from the browse's area, with whether
// it is deleted, its number and its letter code in capitals.
template <class Visit> void scanTable(const xbase::WorkArea &area, Visit &&visit)
{
    auto table = xbase::DbfTable::open(area.table().path(), {true, true});
    const int nr = table->fieldIndex("SPECIES_NR");
    const int code = table->fieldIndex("LETTERCODE");
    // The visitor returns true to go on and false to stop. A list without one of the fields
    // reports 0 or an empty code for it.
    table->scan([&](const xbase::RecordView &record) {
        return visit(record.deleted(), nr < 0 ? 0 : static_cast<int>(record.number(nr)),
                     code < 0 ? std::string() : platform::asciiUpper(rtrim(record.raw(code))));
    });
    table->close();
}

// A text stored into a character or memo field, as its type wants it.
xbase::Value textValue(const xbase::WorkArea &area, std::string_view name, std::string text)
{
    // AUTHOR, REMARKS and NATIVENAME may be character fields in one list and memos in another, and
    // the value must be of the matching kind.
    return fieldType(area, name) == 'M' ? xbase::Value::memo(std::move(text))
                                        : xbase::Value::character(std::move(text));
}

} // namespace

ListFields listFields(const xbase::WorkArea &area)
{
    ListFields f;
    f.native = hasField(area, "NATIVENAME");
    f.nativeMemo = fieldType(area, "NATIVENAME") == 'M';
    // The width of a memo field in the table is that of its block reference, not of its text, so
    // memos report 0, meaning no limit.
    f.nativeWidth = f.nativeMemo ? 0 : fieldWidth(area, "NATIVENAME");
    f.author = hasField(area, "AUTHOR");
    f.remarks = hasField(area, "REMARKS");
    f.remarksWidth = fieldType(area, "REMARKS") == 'M' ? 0 : fieldWidth(area, "REMARKS");
    f.precis = hasField(area, "PRECIS_GEN");
    f.valid = hasField(area, "VALID_NR");
    f.oldSpecNr = hasField(area, "OLDSPECNR");
    f.oldLetCode = hasField(area, "OLDLETCODE");
    f.codeWidth = fieldWidth(area, "LETTERCODE");
    return f;
}

std::string speciesFormResource(const ListFields &fields)
{
    // PRECIS_GEN decides first, whatever other fields the list has. The last return is reached
    // when the list has exactly one of common name and author text.
    if (fields.precis) return "Species_Form_Southafr32";
    if (!fields.native && !fields.authorText()) return "Species_Form_Basic32";
    if (fields.native && fields.authorText()) return "Species_Form_Plus32";
    return "Species_Form_General_Int32";
}

int newSpeciesNumber(xbase::WorkArea &area, int from)
{
    // Starting highest at from - 1 makes from the lowest possible answer. With from 90000 and a
    // list that ends at 1200, highest stays 89999 and the result is 90000; with from 1 the same
    // list gives 1201.
    from = std::max(from, 1);
    std::vector<bool> taken(kLastNumber + 1, false);
    int highest = from - 1;
    scanTable(area, [&](bool, int nr, const std::string &) {
        // The range test keeps a stray number in the table from indexing outside the vector.
        if (nr >= 0 && nr <= kLastNumber) taken[static_cast<size_t>(nr)] = true;
        highest = std::max(highest, nr);
        return true;
    });
    // A number freed by deleting and packing may still be stored in relevés, which would
    // then show the new species: numbers are handed out upwards while any are left.
    if (highest < kLastNumber) return highest + 1;
    // Reached once 99999 or more is in use: the first gap from `from` upwards is handed out
    // instead.
    for (int n = from; n <= kLastNumber; ++n)
        if (!taken[static_cast<size_t>(n)]) return n;
    return 0;
}

SpeciesEditor::SpeciesEditor(FLORA &flora, std::string cName) : flora_(flora), cName_(std::move(cName))
{
    const core::ACCESS *access = core::OACCESS();
    // Without an access object nobody is manager, and the editor then only shows the list. The
    // right is read once here and holds for the editor's whole life.
    manager_ = access && access->nLevel == 0;
    if (const xbase::WorkArea *list = area()) fields_ = listFields(*list);
}

xbase::WorkArea *SpeciesEditor::area() const
{
    return core::workspace().find(cName_);
}

const ListFlags &SpeciesEditor::flags() const
{
    return flora_.flags(cName_);
}

std::string SpeciesEditor::title() const
{
    return "Modify species list " + platform::asciiUpper(cName_);
}

bool SpeciesEditor::Begin()
{
    // Closing replaces the work area, so pointers obtained from area() before this call must not
    // be used afterwards.
    if (manager_) {
        flora_.Close(cName_);
        if (!flora_.Open(cName_, false, true)) {
            flora_.Open(cName_, true, true, false); // back as it was: read-only
            return false;
        }
    } else if (!area() && !flora_.Open(cName_)) {
        return false;
    }
    // The list may have been closed when the editor was constructed, so its fields are read again
    // from the area now open.
    fields_ = listFields(*area());
    return true;
}

bool SpeciesEditor::End()
{
    // Without manager rights Begin did not reopen the list for writing, so there is nothing to
    // hand back.
    if (!manager_) return false;
    bool packed = false;
    flora_.Close(cName_);
    // Packing rewrites the table and needs it exclusively, hence the close before and after. If
    // the open or the pack fails, the records stay marked as deleted and the list is still
    // reopened below.
    if (nDeleted_ > 0 && flora_.Open(cName_, false, false, false)) {
        core::MSGRUN("Packing species list...", {}, [&] {
            try {
                area()->pack();
                packed = true;
            } catch (const xbase::Error &) {
                packed = false;
            }
        });
        flora_.Close(cName_);
    }
    flora_.Open(cName_);
    return packed;
}

bool SpeciesEditor::empty() const
{
    // A list that is not open counts as empty too, which turns off editing, deleting and adding
    // synonyms.
    xbase::WorkArea *list = area();
    return !list || list->eof();
}

bool SpeciesEditor::currentIsSynonym() const
{
    xbase::WorkArea *list = area();
    return list && !list->eof() && logicalField(*list, "SYNONYM");
}

std::optional<SpeciesForm> SpeciesEditor::Load(FormMode nMode)
{
    xbase::WorkArea *list = area();
    if (!list) return std::nullopt;
    xbase::WorkArea &a = *list;
    const ListFlags &f = flags();
    SpeciesForm form;
    form.nMode = nMode;

    // The values of the positioned record.
    form.nNumber = numberField(a, "SPECIES_NR");
    form.cCode = platform::OemToAnsi(rawText(a, "LETTERCODE"));
    // The name is deciphered from its stored OEM bytes before anything else, because its trailing
    // blanks only appear then. Save runs the same steps backwards.
    form.cName = platform::OemToAnsi(rtrim(flora_.DeCode(rawText(a, "ABBREVIAT"), f)));
    form.cShort = ansiField(a, "SHORTNAME");
    if (fields_.native) form.cNative = ansiField(a, "NATIVENAME");
    if (fields_.author)
        form.cAuthor = ansiField(a, "AUTHOR");
    else if (fields_.remarks)
        form.cAuthor = ansiField(a, "REMARKS");
    if (fields_.precis) {
        form.cGenus = ansiField(a, "PRECIS_GEN");
        form.cSpecies = ansiField(a, "PRECIS_SPE");
    }
    form.nValid = fields_.valid ? numberField(a, "VALID_NR") : 0;
    const bool synonym = logicalField(a, "SYNONYM");

    switch (nMode) {
    case FormMode::Edit:
        form.lSynonym = synonym;
        // Synonyms and numbers from 90000 up stay editable in a protected list, and lAllowModiAll
        // lifts the lock altogether.
        form.lLocked = f.lIsProtected && !flora_.lAllowModiAll && !synonym && form.nNumber < kProtectedFloor;
        form.cTitle = "Edit " + form.cName;
        if (form.lLocked) form.cTitle += " (ReadOnly permission)";
        break;
    case FormMode::New:
    case FormMode::Synonym: {
        // A protected list starts at the floor because ValidNumber refuses lower numbers there.
        const int number = newSpeciesNumber(a, f.lIsProtected ? kProtectedFloor : 1);
        if (number == 0) {
            core::prompt().alert("No species number is free up to 99999");
            return std::nullopt;
        }
        // Only the number and the two names are replaced for both modes. A synonym keeps the
        // positioned record's letter code, short name, author and VALID_NR: added on species 350,
        // it gets its own number while nValid stays 350.
        form.nNumber = number;
        form.cName.clear();
        form.cNative.clear();
        if (nMode == FormMode::New) {
            form.cTitle = "Add a new species";
            // A new accepted species refers to itself as its valid name.
            form.nValid = number;
            // Blanks of the field's width; Save refuses the form until a code has been typed.
            form.cCode = std::string(static_cast<size_t>(fields_.codeWidth), ' ');
            form.cShort.clear();
            form.cAuthor.clear();
            form.cGenus.clear();
            form.cSpecies.clear();
        } else {
            form.cTitle = "Add a synonym";
            form.lSynonym = true;
        }
        break;
    }
    }
    // A new record is checked against the whole list: only the record being edited may keep
    // its own number and letter code.
    form.nOldNumber = form.nNumber;
    form.cOldCode = nMode == FormMode::Edit ? form.cCode : std::string();
    form.nOldValid = form.nValid;
    return form;
}

bool SpeciesEditor::ValidNumber(int nNew, int nOld)
{
    // This comes first so that a record already numbered below 90000 in a protected list can keep
    // its number.
    if (nNew == nOld) return true;
    if (flags().lIsProtected && nNew < kProtectedFloor) {
        core::prompt().alert("You are not allowed to use numbers < 90000");
        return false;
    }
    if (nNew == 0) {
        core::prompt().alert("Empty argument");
        return false;
    }
    bool used = false;
    if (xbase::WorkArea *list = area())
        scanTable(*list, [&](bool deleted, int nr, const std::string &) {
            // Overwriting the flag on each record works because the scan stops at the first hit.
            // Deleted records do not block a number typed by hand, though newSpeciesNumber does
            // count them.
            used = !deleted && nr == nNew;
            return !used;
        });
    if (used) core::prompt().alert("Number code already in use");
    return !used;
}

bool SpeciesEditor::ValidLetterCode(const std::string &cNew, const std::string &cOld)
{
    // Both sides are brought to the form scanTable reports: OEM, right-trimmed, in capitals. A
    // typed "abc" therefore collides with a stored "ABC  ".
    const std::string code = platform::asciiUpper(rtrim(platform::AnsiToOem(cNew)));
    if (code == platform::asciiUpper(rtrim(platform::AnsiToOem(cOld)))) return true;
    if (code.empty()) {
        core::prompt().alert("Empty argument");
        return false;
    }
    bool used = false;
    if (xbase::WorkArea *list = area())
        scanTable(*list, [&](bool deleted, int, const std::string &stored) {
            used = !deleted && stored == code;
            return !used;
        });
    if (used) core::prompt().alert("Letter code already in use");
    return !used;
}

bool SpeciesEditor::Save(SpeciesForm &form)
{
    xbase::WorkArea *list = area();
    if (!manager_ || !list || list->table().readOnly()) return false;
    xbase::WorkArea &a = *list;
    // A letter code or name of blanks only counts as missing.
    if (form.nNumber == 0 || platform::trimBlanks(form.cCode).empty() ||
        platform::trimBlanks(form.cName).empty() || platform::trimBlanks(form.cShort).empty()) {
        core::prompt().alert("Form not completed");
        return false;
    }
    if (!ValidNumber(form.nNumber, form.nOldNumber)) return false;
    // A new synonym starts with the letter code of its accepted species, which this check would
    // report as in use. A locked record's code is not checked either.
    if (form.nMode != FormMode::Synonym && !form.lLocked && !ValidLetterCode(form.cCode, form.cOldCode))
        return false;

    // The file lock is held from here until the record is written, so no other station can append
    // between the second number check and this append.
    if (!core::NETLOCK(a, core::kLockFile)) return false;
    const bool append = form.nMode != FormMode::Edit;
    // Passing 0 as the old number makes ValidNumber really scan the table; with nOldNumber an
    // unchanged proposal would pass unchecked.
    try {
        // Another manager may have taken the number since it was proposed.
        if (append && !ValidNumber(form.nNumber, 0)) {
            a.unlock();
            // Only the numbers are taken from the fresh form, so what the user typed survives and
            // a further Save can store it.
            if (const auto fresh = Load(form.nMode)) form.nNumber = form.nOldNumber = fresh->nNumber;
            if (form.nMode == FormMode::New) form.nValid = form.nOldValid = form.nNumber;
            return false;
        }
        // The appended record becomes the current one and receives the values below. In edit mode
        // they go into the positioned record, so the browse must still stand on the one that was
        // loaded.
        if (append) a.appendBlank(false);
        const ListFlags &f = flags();
        const std::string code = platform::AnsiToOem(form.cCode);
        a.replace("SPECIES_NR", xbase::Value::number(form.nNumber, 5, 0));
        a.replace("LETTERCODE", xbase::Value::character(code));
        a.replace("SHORTNAME", xbase::Value::character(platform::AnsiToOem(form.cShort)));
        // The name is padded to the full field width before enciphering, so that the blanks are
        // enciphered with it and deciphering gives them back for trimming.
        const int name = a.fieldIndex("ABBREVIAT");
        a.replaceRaw(
            name, flora_.EnCode(
                      xbase::PadR(platform::AnsiToOem(rtrim(form.cName)), a.table().field(name).width), f));
        // The author text goes back to the field Load took it from: AUTHOR, or REMARKS in lists
        // without it.
        const std::string author = rtrim(platform::AnsiToOem(form.cAuthor));
        if (fields_.author)
            a.replace("AUTHOR", textValue(a, "AUTHOR", author));
        else if (fields_.remarks)
            a.replace("REMARKS", textValue(a, "REMARKS", author));
        if (fields_.native)
            a.replace("NATIVENAME", textValue(a, "NATIVENAME", platform::AnsiToOem(form.cNative)));
        if (fields_.precis) {
            a.replace("PRECIS_GEN", xbase::Value::character(platform::AnsiToOem(form.cGenus)));
            if (hasField(a, "PRECIS_SPE"))
                a.replace("PRECIS_SPE", xbase::Value::character(platform::AnsiToOem(form.cSpecies)));
        }
        // Filled only while empty, so a later renumbering leaves the first old number in place.
        if (fields_.oldSpecNr && numberField(a, "OLDSPECNR") == 0)
            a.replace("OLDSPECNR", xbase::Value::number(form.nNumber, 5, 0));
        if (fields_.oldLetCode && rtrim(rawText(a, "OLDLETCODE")).empty()) {
            // Seven characters become eight with an underscore after the fourth: "ABCDEFG" gives
            // "ABCD_EFG". The padding keeps shorter codes in the same shape.
            const std::string padded = xbase::PadR(code, 7);
            a.replace("OLDLETCODE", xbase::Value::character(padded.substr(0, 4) + "_" + padded.substr(4, 3)));
        }
        if (fields_.valid) a.replace("VALID_NR", xbase::Value::number(form.nValid, 5, 0));
        a.replace("SYNONYM", xbase::Value::logical(form.lSynonym));
        // The changes are committed before the lock is released, so the next holder reads the
        // finished record.
        a.commit();
        a.unlock();
    } catch (const xbase::Error &err) {
        a.unlock();
        core::prompt().alert(std::string("Unable to save the species: ") + err.what());
        return false;
    }
    return true;
}

bool SpeciesEditor::Delete()
{
    xbase::WorkArea *list = area();
    if (!manager_ || !list || list->eof() || list->table().readOnly()) return false;
    xbase::WorkArea &a = *list;
    const int number = numberField(a, "SPECIES_NR");
    // The same rule as the form's lock in Load, except that a record without a number (0) may be
    // deleted.
    if (flags().lIsProtected && !flora_.lAllowModiAll && !logicalField(a, "SYNONYM") && number >= 1 &&
        number < kProtectedFloor) {
        core::prompt().stop("You have NO permission to delete this species");
        return false;
    }
    const std::string name =
        platform::OemToAnsi(platform::asciiUpper(rtrim(flora_.DeCode(rawText(a, "ABBREVIAT"), flags()))));
    if (!core::prompt().noYes("Delete " + name + " ?   ")) return false;
    if (!core::NETLOCK(a, core::kLockFile)) return false;
    try {
        a.deleteRecord();
        a.unlock();
    } catch (const xbase::Error &) {
        a.unlock();
        return false;
    }
    // The browse goes on with the next record that shows (the last one at the end).
    a.skip(1);
    if (a.eof()) a.goBottom();
    // End packs only when this count is above zero; until then the record is merely marked as
    // deleted.
    ++nDeleted_;
    return true;
}

} // namespace species
