// The structure editor: fixed fields, the field check, the page state behind the dialog, and
// MODISTRUCT/_MODISTRUCT, which hold the database exclusively while the editor is open.
#include "database/modistruct.h"

#include <algorithm>
#include <sstream>

#include "core/access.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/prompt.h"
#include "database/catalogue.h"
#include "database/db_common.h"
#include "database/dbcommands.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "database/rebuild.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace database
{

namespace
{

StructureWindow *installedWindow = nullptr;

// Characters of a list line that hold the name.
constexpr int kNameWidth = 10;

// Name and type compare without regard to case, width and decimals exactly. "soil c 5 0" and "SOIL
// C 5 0" are the same field, while a width of 6 on one side makes them differ.
bool sameField(const xbase::FieldDef &a, const xbase::FieldDef &b)
{
    return platform::equalsNoCase(a.name, b.name) && platform::asciiUpper(a.type) == platform::asciiUpper(b.type) &&
           a.width == b.width && a.decimals == b.decimals;
}

xbase::DbStruct structureOfArea(const char *alias)
{
    // An alias that is not open gives an empty structure, and the page built from it then has no
    // lines and no highlighted line.
    const xbase::WorkArea *area = core::workspace().find(alias);
    return area ? area->table().dbStruct() : xbase::DbStruct{};
}

StructPage pageOf(const xbase::DbStruct &fields, int fixed, int limit)
{
    StructPage page;
    for (const auto &field : fields)
        page.lines.push_back(fieldLine(field));
    page.fixed = fixed;
    page.limit = limit;
    // The highlight starts on the first line, so as long as a page has fixed fields, editing and
    // deleting stay disabled until the user moves past them.
    page.current = page.lines.empty() ? -1 : 0;
    return page;
}

bool sameFolder(const core::DbfEntry &a, const core::DbfEntry &b)
{
    // Entries are matched by folder, not by name, and a missing trailing slash on either path
    // makes no difference.
    return platform::withSlash(a.path) == platform::withSlash(b.path);
}

} // namespace

int headerFixedCount(const xbase::DbStruct &table, const xbase::DbStruct &dictionary)
{
    // Counting starts at the basic fields without comparing them, so a shorter table still gets
    // that number. With 36 basic fields, matches at positions 36 and 37 (from 0) and a difference
    // at 38, the result is 38.
    size_t fixed = size_t(kHeaderFixed);
    while (fixed < table.size() && fixed < dictionary.size() && sameField(table[fixed], dictionary[fixed]))
        ++fixed;
    return int(fixed);
}

std::string fieldLine(const xbase::FieldDef &field)
{
    // The name fills the first ten characters, which checkField compares, and blanks separate the
    // parts so that FIELDINFO can split them again. HEIGHT, N, 5, 2 becomes "HEIGHT     N   5  2".
    return xbase::PadR(field.name, kNameWidth) + " " + std::string(1, field.type) + " " +
           xbase::Str(double(field.width), 3) + " " + xbase::Str(double(field.decimals), 2);
}

xbase::FieldDef FIELDINFO(const std::string &line)
{
    // Reading by token skips the padding that fieldLine adds. On a short line the missing tokens
    // stay empty, and an empty type becomes a blank.
    std::istringstream in(line);
    std::string name, type, width, decimals;
    in >> name >> type >> width >> decimals;
    xbase::FieldDef field;
    field.name = name;
    field.type = type.empty() ? ' ' : type.back();
    field.width = int(xbase::Val(width).value);
    field.decimals = int(xbase::Val(decimals).value);
    return field;
}

std::optional<FieldFault> checkField(const std::vector<std::string> &lines, const xbase::FieldDef &field,
                                     int editing)
{
    // The first fault found is returned and the later checks do not run, so the order here decides
    // which message the user sees.
    if (const auto fault = core::fieldNameFault(field.name)) return FieldFault{fault->text, fault->title};
    if (platform::asciiUpper(field.type) == 'C' && field.decimals > 0)
        return FieldFault{"Number of decimals must be 0 with field type 'C'", {}};
    if (field.width == 0) return FieldFault{"Field length must be > 0", {}};
    // The width has to hold the decimals, the decimal point and at least one digit before it. With
    // 2 decimals a width of 3 is refused (3 <= 3) and 4 is accepted.
    if (field.decimals > 0 && field.width <= field.decimals + 1)
        return FieldFault{"Field length must be > " + std::to_string(field.decimals + 1), {}};
    // Padding the name to the full ten characters makes this a comparison of whole names: PH does
    // not clash with PHOS. The line being edited is passed over so that a field can be replaced
    // under its own name; -1 passes over none.
    const std::string key = xbase::PadR(platform::asciiUpper(field.name), kNameWidth);
    for (size_t i = 0; i < lines.size(); ++i)
        if (int(i) != editing && platform::asciiUpper(xbase::PadR(lines[i], kNameWidth).substr(0, kNameWidth)) == key)
            return FieldFault{"Fieldname " + field.name + " already in use", {}};
    return std::nullopt;
}

// ---- one editor page ---------------------------------------------------------------------

bool StructPage::canAdd() const
{
    // Replacing a line leaves the number of fields as it is, so the limit counts only for adding.
    return editing || int(lines.size()) < limit;
}

bool StructPage::canEdit() const
{
    return !editing && canDelete();
}

bool StructPage::canDelete() const
{
    return current >= fixed && current < int(lines.size());
}

std::string StructPage::addCaption() const
{
    return editing ? "&Replace" : "&Add";
}

bool StructPage::ADDFIELD()
{
    if (!canAdd()) return false;
    // Works on a copy, so after a refusal the edit controls still hold what the user typed. The
    // name is trimmed and upper-cased before the check, and that form goes into the list.
    xbase::FieldDef field = input;
    field.name = platform::asciiUpper(platform::trimBlanks(field.name));
    if (const auto fault = checkField(lines, field, editing ? editLine : -1)) {
        core::prompt().alert(fault->text, fault->title);
        return false;
    }
    if (editing && editLine >= 0 && editLine < int(lines.size())) {
        lines[size_t(editLine)] = fieldLine(field);
        current = editLine;
    } else {
        lines.push_back(fieldLine(field));
    }
    // Edit mode ends only after the field was accepted. Type, width and decimals stay in the
    // controls as a start for the next field.
    editing = false;
    editLine = -1;
    input.name.clear();
    return true;
}

bool StructPage::EDITFIELD()
{
    if (current < 0 || current >= int(lines.size())) {
        core::prompt().alert("Select a field to edit");
        return false;
    }
    // A highlighted fixed field, or a page already in edit mode, is refused without a message;
    // only a missing selection is reported above.
    if (!canEdit()) return false;
    input = FIELDINFO(lines[size_t(current)]);
    editing = true;
    editLine = current;
    return true;
}

bool StructPage::deleteField()
{
    if (!canDelete()) return false;
    lines.erase(lines.begin() + current);
    if (editing) {
        // The line being replaced is gone, or has moved up.
        if (editLine == current) {
            editing = false;
            editLine = -1;
        } else if (editLine > current) {
            --editLine;
        }
    }
    // After the last line is deleted the highlight moves to the new last line; an emptied list
    // gives -1, which means none.
    current = std::min(current, int(lines.size()) - 1);
    return true;
}

xbase::DbStruct StructPage::structure() const
{
    xbase::DbStruct rows;
    for (const std::string &line : lines)
        rows.push_back(FIELDINFO(line));
    return rows;
}

// ---- the commands ------------------------------------------------------------------------

void installStructureWindow(StructureWindow *window)
{
    installedWindow = window;
}

StructureForm structureForm(const core::DbfEntry &entry, bool layers)
{
    StructureForm form;
    form.caption = "Modify database structure - " + platform::asciiUpper(entry.name);
    const xbase::DbStruct header = structureOfArea(kHabAlias);
    form.pages[0] = pageOf(header, headerFixedCount(header, structureOf(dictRows(2))), kHeaderFieldLimit);
    // The species limit moves with the fixed fields: four of them allow 19 fields in all, three
    // allow 18.
    const int speciesFixedCount = speciesFixed(layers);
    form.pages[1] = pageOf(structureOfArea(kAbuAlias), speciesFixedCount, speciesFixedCount + kSpeciesExtraFields);
    return form;
}

void MODISTRUCT()
{
    core::GLOBAL *global = core::OGLOBAL();
    // Exactly one selected database is edited directly; with none or several the user has to
    // choose.
    if (global && global->aDbfSels.size() == 1) {
        _MODISTRUCT(global->aDbfSels.front());
        return;
    }
    selectForAction(
        "modify the structure",
        [](const core::DbfEntryPtr &entry) {
            _MODISTRUCT(entry);
            return false;
        },
        13);
}

bool _MODISTRUCT(const core::DbfEntryPtr &entry)
{
    if (!entry) return false;
    core::GLOBAL *global = core::OGLOBAL();
    const core::ACCESS *access = core::OACCESS();
    if (access && !access->AllowEdit(entry.get())) {
        core::prompt().stop("You have NO permission to modify the database " + platform::asciiUpper(entry->name));
        return false;
    }
    // With this database the one open, its browse goes while the tables are held alone and
    // comes back over the (rebuilt) tables at the end.
    const bool single = global && global->aDbfSels.size() == 1 && sameFolder(*global->aDbfSels.front(), *entry);
    if (single) closeHeaderBrowse();
    CLOSEDATABASE(true);
    const std::string folder = platform::withSlash(entry->path);
    // Every exit from here on goes through this. It closes the tables opened exclusively before it
    // reopens the database shared, and puts the entry back as the selection before the browse
    // opens.
    const auto restore = [&] {
        CLOSEDATABASE(true);
        if (single) {
            _OPENDATABASE(entry);
            global->aDbfSels = {entry};
            openHeaderBrowse();
        } else if (!global || global->aDbfSels.empty()) {
            CLOSEDATABASE();
        }
    };
    const bool free = DatabaseHold::take(folder) != nullptr;
    // The open is not tried when the hold was refused. Only that case gets a message here, because
    // _OPENDATABASE reports its own failures.
    if (!free || !_OPENDATABASE(entry, true)) {
        if (!free) core::prompt().stop("The database is in use by someone else");
        restore();
        return false;
    }
    // The form can only be built now: it reads the two open tables, and the layers answer belongs
    // to the species list that opening has just bound.
    StructureForm form = structureForm(*entry, speciesBinding().layers());
    bool rebuilt = false;
    if (installedWindow && installedWindow->modify(form)) {
        // Only the page showing is rebuilt; changes on the other page are dropped. The clamp keeps
        // the index within the two pages, and REBUILD counts from 1: page 0 is table 1, page 1 is
        // table 2.
        const int page = std::clamp(form.page, 0, 1);
        const xbase::DbStruct rows = form.pages[page].structure();
        if (single)
            rebuilt = REBUILD(entry, page + 1, rows);
        else
            core::MSGRUN("Rebuilding the database...", {}, [&] { rebuilt = REBUILD(entry, page + 1, rows); });
    }
    // Also runs after a cancelled dialog or a failed rebuild, both of which return false.
    restore();
    return rebuilt;
}

} // namespace database
