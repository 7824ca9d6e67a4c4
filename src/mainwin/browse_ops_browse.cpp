// The browse operations as methods of BROWSE: the right-click menu of a header cell and the
// commands it runs, which delegate to the headless operations (browse_ops.h and friends).
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTableView>

#include <cstdlib>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/office_glue.h"
#include "core/popup.h"
#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/appearance.h"
#include "database/catalogue.h"
#include "export/ui/sheet_dialogs.h"
#include "mainwin/browse.h"
#include "mainwin/browse_delete.h"
#include "mainwin/browse_ops.h"
#include "mainwin/browse_paste.h"
#include "mainwin/menu.h"
#include "mainwin/toolbar.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace mainwin
{

namespace
{

// BROWSE as the host of the headless operations.
class Host : public BrowseHost
{
  public:
    // Keeps only a reference, so the browse must outlive the host. CopyReleve and DELRELEVES below
    // each build one on the stack for a single call.
    explicit Host(BROWSE &browse) : b_(browse) {}
    std::vector<long> &marked() override { return b_.aDeleted; }
    void setDefOrder() override { b_.SetDefOrder(); }
    void setDefOrdFilt() override { b_.SetDefOrdFilt(); }
    void resetView() override { b_.reset(); }

  private:
    BROWSE &b_;
};

// One menu entry as plain data, so that RightClick can turn the list into a QMenu and
// rightClickItems can report it without a window. Texts are in the ANSI code page. An entry
// without an action is shown greyed, whatever `enabled` says.
struct MenuItem {
    std::string text; // "-" a separator
    bool enabled = true;
    std::function<void()> action;
    std::string bitmap;
    bool checked = false;
};

// False as well when "hab" is not open, so the copy and print entries are greyed instead of
// failing when clicked.
bool hasRows()
{
    xbase::WorkArea *hab = core::workspace().find("hab");
    return hab && hab->keyCount() > 0;
}

bool selectionNotEmpty()
{
    xbase::WorkArea *sel = core::workspace().find("sel");
    return sel && sel->keyCount() > 0;
}

// Field numbers count from 1 and aDictHab from 0: field 1 reads aDictHab[0]. Field 0, a number
// past the dictionary or an absent GLOBAL gives null, which callers must test.
const core::DictRow *headerRow(int field)
{
    const core::GLOBAL *global = core::OGLOBAL();
    if (!global || field < 1 || size_t(field) > global->aDictHab.size()) return nullptr;
    return &global->aDictHab[size_t(field - 1)];
}

// The description line of a form field's cell, "" when it has none.
std::string describeCell(int field, const std::string &name, const std::string &value)
{
    const core::DictRow *row = headerRow(field);
    if (!row) return {};
    const int list = int(core::dictNumber(*row, core::kDicList));
    std::string description;
    // Leaves before any lookup, so an OSTRAK field gets no description even when its dictionary
    // row names a list.
    if (name.starts_with("OSTRAK")) return {};
    // The list named in the dictionary row wins; the name prefixes are tried only when that number
    // is 0 or less.
    if (list > 0)
        description = core::AGETSTRINGEX(list, value);
    else if (name.starts_with("ASSOCIA_"))
        description = core::AGETSTRINGEX(5, value);
    else if (name.starts_with("SYNDIAT_")) {
        const BROWSE *browse = OBROWSE();
        // "SYNDIAT_" has 8 characters, so the number starts at offset 8: "SYNDIAT_2" gives 2.
        // Without digits atoi gives 0, which the test for nn >= 1 turns away.
        const int nn = std::atoi(name.c_str() + 8);
        if (browse && browse->oAssocia && nn >= 1) description = browse->oAssocia->syndiatName(nn, value);
    }
    // A description of blanks only counts as none, so that the menu gets no line ending in a bare
    // "=".
    description = std::string(platform::rtrimBlanks(description));
    if (description.empty()) return {};
    // With the label "Alliance", the value "12  " and the description "Fagion" the line reads
    // "Alliance 12 =  Fagion".
    return core::dictText(*row, core::kDicDesc) + " " + std::string(platform::rtrimBlanks(value)) + " =  " + description;
}

// Runs a selection command inside the progress window. An empty command returns before a meter is
// opened.
void runUnderMeter(const std::function<void(core::Progress &, bool &)> &command, const std::string &text)
{
    if (!command) return;
    core::MYMSGMETER(
        [&](core::Progress &meter) {
            bool abort = false;
            command(meter, abort);
        },
        "Processing...", text);
}

// An empty result means there is nowhere to keep appearance settings; the font and row separator
// entries are then greyed and the colour entry does nothing.
std::string iniFile()
{
    const core::ACCESS *access = core::OACCESS();
    return access ? access->cIniFile : std::string();
}

// Builds the list afresh for each click, so `enabled` and the captions show the state at that
// moment. The actions hold `b` by reference and must run while that browse exists. `column` is a
// 0-based index into aBrwCols; -1 or one out of range leaves only the entries that need no field.
std::vector<MenuItem> menuItems(BROWSE &b, int column, const std::string &clip)
{
    std::vector<MenuItem> items;
    const auto separator = [&] { items.push_back({"-", true, {}, {}}); };
    const core::GLOBAL *global = core::OGLOBAL();
    xbase::WorkArea *hab = core::workspace().find("hab");
    int field = 0;
    // Entries of aBrwCols lie 3 above the header field number: 7 means field 4, while 3 and lower
    // mean no header field.
    if (global && column >= 0 && size_t(column) < global->aBrwCols.size() && global->aBrwCols[size_t(column)] > 3)
        field = global->aBrwCols[size_t(column)] - 3;
    const core::DictRow *row = field > 0 ? headerRow(field) : nullptr;
    // A field without a dictionary row has no name or label, so it is treated as no field and the
    // column entries drop out.
    if (!row) field = 0;
    const std::string name = row ? platform::asciiUpper(platform::trimBlanks(core::dictText(*row, core::kDicName))) : "";
    const std::string label = row ? core::dictText(*row, core::kDicDesc) : "";
    const bool firstColumn = field > 0 && !b.aColumns.empty() && b.aColumns.front() == field;
    // The 1-based place of the field among the shown columns: with aColumns {1, 5, 8}, field 5
    // gives 2. SORTHEADER and replaceItem are given this place, not the field number; 0 means the
    // field is not shown.
    const int sortPosition = [&] {
        for (size_t i = 0; i < b.aColumns.size(); ++i)
            if (b.aColumns[i] == field) return int(i) + 1;
        return 0;
    }();

    // 1. The description of the cell's code.
    if (field > 0 && hab && !hab->eof() && hab->fieldIndex(name) >= 0) {
        const std::string value = std::string(hab->table().raw(hab->fieldIndex(name)));
        if (const std::string line = describeCell(field, name, value); !line.empty()) {
            // An information line without an action, hence disabled. It is converted to ANSI here
            // because RightClick reads every caption as ANSI.
            items.push_back({platform::OemToAnsi(line), false, {}, {}});
            separator();
        }
    }
    // 2. The grid code.
    if (cebaFieldsPresent()) {
        items.push_back({"Add CEBA grid code", true, [&b] { b.GetCEBACode(); }, {}});
        separator();
    }
    // 3. Values the map tools left on the clipboard.
    if (field > 0) {
        // Name and clipboard text are captured by value: the click then pastes the text the
        // caption was made for, even if the clipboard has changed since, and the loop's own
        // strings are gone by then.
        for (const auto &[caption, kind] : pasteItems(clip, label))
            items.push_back({caption, true, [&b, name, clip, kind = kind] { b.PasteIntoColumn(name, clip, kind); }, {}});
        if (clip.starts_with("Plotwise")) separator();
    }
    // 4. Query and filter.
    items.push_back({"Build query", bool(browseCommands().query), [] { browseCommands().query(); }, "_query"});
    items.push_back({"Filter selected releves", selectionNotEmpty(), [&b] { b.Filter(); }, "_filter"});
    // 5. Sorting on the column.
    if (field > 0 && sortPosition > 0)
        items.push_back({"Sort header data on '" + label + "'", true, [sortPosition] { SORTHEADER(sortPosition); }, "_a_z"});
    // 6. The selection.
    separator();
    const SelectionCommands &selection = selectionCommands();
    items.push_back({"Select all releves in current database", bool(selection.selectAll),
                     [] { runUnderMeter(selectionCommands().selectAll, "Select all releves..."); }, "_plusmal"});
    items.push_back({"Deselect all releves in current database", bool(selection.deSelectAll) && selectionNotEmpty(),
                     [] { runUnderMeter(selectionCommands().deSelectAll, "Deselect all releves..."); }, "_minsmal"});
    // 7. Editing.
    const core::ACCESS *access = core::OACCESS();
    // Without edit rights the entries below are left out altogether, not greyed. AllowEdit is
    // asked about the first open selection, or about null when there is none.
    if (access && access->AllowEdit(global && !global->aDbfSels.empty() ? global->aDbfSels.front().get() : nullptr)) {
        // Search and replace is not offered on the browse's first column.
        if (field > 0 && !firstColumn) {
            separator();
            items.push_back({"Search and replace '" + label + "'", hasRows() && bool(browseCommands().replaceItem) && sortPosition > 0,
                             [sortPosition] { browseCommands().replaceItem(sortPosition); }, {}});
        }
        separator();
        items.push_back({"Copy header data", hasRows(), [&b] { b.CopyHeader(); }, "_copy"});
        items.push_back({"Paste header data", headerCopied(b.aRecord), [&b] { b.PasteHeader(); }, "_paste"});
        items.push_back({"Copy current releve", hasRows(), [&b] { b.CopyReleve(); }, {}});
    }
    // 8. Printing the relevé's data sheet.
    separator();
    items.push_back({"Print releve", hasRows() && bool(browseCommands().releveText), [&b] { b.PrintReleve(); },
                     "_printer"});
    // 9. Appearance.
    separator();
    // A false result from _SETCOLOR ends the action with nothing changed. Otherwise the colour is
    // read back from the header table and given to the species table, so both keep the same
    // background.
    items.push_back({"Select background color", true,
                     [&b] {
                         if (!b.oBrwHab || iniFile().empty()) return;
                         if (!core::ui::_SETCOLOR(*b.oBrwHab, iniFile(), "Browse_back")) return;
                         b.nClrBack = core::ui::backgroundOf(*b.oBrwHab);
                         if (b.oBrwAbu) core::ui::setBackground(*b.oBrwAbu, b.nClrBack);
                         b.RefreshAbu();
                     },
                     {}});
    items.push_back({"Select font", bool(b.oWndHab) && !iniFile().empty(),
                     [&b] {
                         // Reopening the database comes last, here and in the row separator
                         // action: nothing after it uses `b`.
                         if (b.oWndHab && core::ui::SETFONT(*b.oWndHab->widget(), iniFile(), "Browse"))
                             database::REOPENDATABASE();
                     },
                     {}});
    // Read while the menu is built; it sets both the check mark and the direction in which the
    // click switches.
    const bool dividers = b.oBrwHab && b.oBrwHab->showGrid();
    items.push_back({"Row separators", !iniFile().empty(),
                     [&b, dividers] {
                         // Stores the opposite of the present state: 0 when the lines are showing,
                         // 4 when they are not.
                         core::ui::SETLINESTYLE(iniFile(), "xBrowse", dividers ? 0 : 4);
                         // Switching on goes through a reopening of the database, after the
                         // setting is stored; switching off is applied directly to the two views.
                         if (!dividers) {
                             database::REOPENDATABASE();
                             return;
                         }
                         for (QTableView *view : {b.oBrwHab.data(), b.oBrwAbu.data()})
                             if (view) {
                                 view->setShowGrid(false);
                                 // Sets the row height to 18 pixels along with hiding the grid.
                                 view->verticalHeader()->setDefaultSectionSize(18);
                             }
                     },
                     {}, dividers});
    // 10. Maps.
    separator();
    items.push_back({"Geo-reference using Google Maps", true, [] { core::GOOGLEMAPS(); }, "_google"});
    separator();
    items.push_back({"Show distribution in Google Earth", bool(browseCommands().showGoogleEarth),
                     [] { browseCommands().showGoogleEarth(); }, "_world"});
    return items;
}

// Text that cannot be converted to ANSI is taken as an empty clipboard, so no paste entries are
// offered for it.
std::string clipboardText()
{
    const QClipboard *clipboard = QApplication::clipboard();
    if (!clipboard) return {};
    return core::ui::toAnsi(clipboard->text()).value_or(std::string());
}

} // namespace

// Gives the entries RightClick would show for the same column and text, separators included as
// "-". The flag is the entry's own `enabled`, before RightClick also asks for an action.
std::vector<std::pair<std::string, bool>> BROWSE::rightClickItems(int column, const std::string &clip)
{
    std::vector<std::pair<std::string, bool>> out;
    for (const MenuItem &item : menuItems(*this, column, clip))
        out.emplace_back(item.text, item.enabled);
    return out;
}

// Reads the clipboard once, before the menu opens. The menu is the context object of the
// connections, so they end with it when the method returns.
void BROWSE::RightClick(const QPoint &pos, int column)
{
    const std::vector<MenuItem> items = menuItems(*this, column, clipboardText());
    QMenu menu(oBrwHab);
    menu.setObjectName("BrowseMenu");
    for (const MenuItem &item : items) {
        if (item.text == "-") {
            menu.addSeparator();
            continue;
        }
        QAction *action = menu.addAction(core::ui::fromAnsi(item.text));
        if (!item.bitmap.empty()) action->setIcon(bitmapIcon(item.bitmap));
        action->setEnabled(item.enabled && item.action);
        // Only a checked entry is made checkable; the row separator entry looks like a plain one
        // while the lines are off.
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (item.action) QObject::connect(action, &QAction::triggered, &menu, item.action);
    }
    // Opens the menu 5 pixels above the given point and waits until it is closed: (300, 200)
    // becomes (300, 195).
    menu.exec(pos - QPoint(0, 5));
}

// The browse's record must be held before the work area is written, and the view is refreshed only
// after a successful write. The `mainwin::` prefix is needed here and in the methods below:
// without it the name would find the method itself.
bool BROWSE::PasteIntoColumn(const std::string &cField, const std::string &cClip, const std::string &cKind)
{
    if (!currentHeld()) return false;
    const bool done = mainwin::PasteIntoColumn(cField, cClip, cKind);
    if (done) refreshHab();
    return done;
}

bool BROWSE::GetCEBACode()
{
    if (!currentHeld()) return false;
    const bool done = mainwin::GetCEBACode();
    if (done) refreshHab();
    return done;
}

// When the current record is not held, aRecord stays as it was and an earlier copy can still be
// pasted.
void BROWSE::CopyHeader()
{
    if (currentHeld()) aRecord = mainwin::CopyHeader();
}

// The buffer is not emptied, so one copied header can be pasted into several relevés in turn.
bool BROWSE::PasteHeader()
{
    if (!currentHeld()) return false;
    const bool done = mainwin::PasteHeader(aRecord);
    if (done) refreshHab();
    return done;
}

void BROWSE::PrintReleve()
{
    if (!currentHeld() || !browseCommands().releveText) return;
    exporting::ui::PrintReleve(oWndHab, browseCommands().releveText);
    // The species table is put back at its top after the print dialog, whatever its outcome.
    if (xbase::WorkArea *abu = core::workspace().find("abu")) abu->goTop();
}

// Does not refresh by itself: the operation reaches the view through the host's resetView. 0 also
// when the current record is not held.
long BROWSE::CopyReleve()
{
    if (!currentHeld()) return 0;
    Host host(*this);
    return mainwin::CopyReleve(host);
}

void BROWSE::DELRELEVES()
{
    Host host(*this);
    mainwin::DELRELEVES(host);
}

void deleteReleves()
{
    if (BROWSE *browse = OBROWSE()) browse->DELRELEVES();
}

// Does nothing without an open browse. The new number is dropped; whether the record is held is
// tested in the method.
void copyCurrentReleve()
{
    if (BROWSE *browse = OBROWSE()) browse->CopyReleve();
}

} // namespace mainwin
