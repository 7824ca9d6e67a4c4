// The table of the main menu's items (menu.h): every menu, caption, message, key, bitmap,
// command, enabling rule and owner in the order the menus show them.
#include <memory>

// Each row names only the columns it fills; the others keep their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "core/access.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/office_glue.h"
#include "core/prompt.h"
#include "core/ui/help_topic.h"
#include "database/catalogue.h"
#include "database/dbcommands.h"
#include "database/opendb.h"
#include "export/driver/mode_table.h"
#include "import/import.h"
#include "mainwin/about.h"
#include "mainwin/frame.h"
#include "mainwin/menu.h"
#include "mainwin/mru.h"
#include "mainwin/shutdown.h"
#include "species/ui/import_dialog.h"
#include "species/ui/list_dialogs.h"

namespace mainwin
{

namespace
{

using Kind = MenuRow::Kind;

// Runs a slot of a command set when it is set.
template <class F, class... A> void call(const F &slot, A &&...args)
{
    // Calling an empty std::function throws std::bad_function_call, so this test turns a command
    // whose slot is unset into a no-op. The slot comes in by reference and is tested at the moment
    // of the call, so one filled after the table was built works at once.
    if (slot) slot(std::forward<A>(args)...);
}

// Null in two cases: OFLORA() gives no object, or the object it gives is not a species::FLORA.
// Callers have to test the result, which withFlora does for the menu rows.
species::FLORA *flora()
{
    return dynamic_cast<species::FLORA *>(core::OFLORA());
}

// Looks the object up on every run instead of keeping a pointer in the table, so the commands
// follow whatever OFLORA() returns at that time. Without one the command quietly does nothing.
void withFlora(const std::function<void(species::FLORA &)> &run)
{
    if (species::FLORA *f = flora()) run(*f);
}

// A selection command under a progress meter with its text.
std::function<void()> underMeter(std::function<void(core::Progress &, bool &)> SelectionCommands::*slot,
                                 std::string text)
{
    // Both captures are copies because the returned function lives on in the table after
    // underMeter has returned. The slot is kept as a pointer to member and is applied to
    // selectionCommands() only when the command runs.
    return [slot, text] {
        const auto &command = selectionCommands().*slot;
        // Tested before the meter is started, so an unset slot shows no progress window for work
        // that cannot happen.
        if (!command) return;
        core::MYMSGMETER(
            [&](core::Progress &meter) {
                // Each run starts with a fresh flag that the command receives by reference. Its
                // final value ends with the lambda; nothing is reported back to the menu.
                bool lAbort = false;
                command(meter, lAbort);
            },
            "Processing...", text);
    };
}

// Builds the `ready` column for a slot. The function keeps a reference, not a copy, so each
// evaluation sees the slot's present state: false while it is empty, true once it is filled. The
// argument must therefore be an object that outlives the table; a temporary std::function would
// leave a dangling reference.
template <class S> std::function<bool()> isSet(const S &slot)
{
    return [&slot] { return bool(slot); };
}

// "&Close": the header browse window closes the database; until there is one, the database
// closes by itself.
void closeDatabases()
{
    // The choice is made on each run, so the same menu row serves with and without a header browse
    // window. The port is asked only when there is no opener, which keeps the database from being
    // closed by both ways in one command; with neither present nothing happens.
    if (database::HeaderBrowseOpener *opener = database::headerBrowseOpener())
        opener->closeHeaderBrowse();
    else if (core::DatabasePort *port = core::databasePort())
        port->closeDatabase(false);
}

// Reads the dictionary and the help lists again under a meter, between opening and closing the
// disk arrays. Does nothing without a GLOBAL object.
void checkPopupLists()
{
    core::GLOBAL *global = core::OGLOBAL();
    if (!global) return;
    global->DiskArrOpen();
    bool loaded = false;
    // `&&` stops at the first failure, so the help lists are read only after the dictionary was
    // read successfully. The lambda writes `loaded` by reference and the line after the call reads
    // it, so this function relies on the meter finishing the lambda before it returns.
    core::MYMSGMETER(
        [&](core::Progress &meter) { loaded = global->ReadDictionary(meter) && global->ReadHlpLists(meter, true); },
        "Processing...", "Checking popup lists...");
    if (loaded) global->DiskArrClose();
}

// Calls an argument-free arranging method of the main frame, given as a pointer to member, so the
// four window commands share one null check. The frame is fetched at the time of the click;
// without a frame the command does nothing.
void window(void (MainFrame::*arrange)())
{
    if (MainFrame *frame = mainFrame()) (frame->*arrange)();
}

} // namespace

// Appends the rows in display order and returns them by value. A submenu and its rows are tied
// together only by text: the path of the rows is the submenu's own path, "|" and its caption,
// ampersands included. The caption "&New" under "&Manage|&Species lists" thus gives
// "&Manage|&Species lists|&New". Whoever changes a submenu's caption must change the path constant
// below it too.
std::vector<MenuRow> menuTable(bool phylogen, int level)
{
    // These are references to the shared command sets, and the lambdas below refer into them. A
    // slot filled later is therefore seen without building the table again, but the sets must live
    // at least as long as the rows.
    LaterCommands &later = laterCommands();
    PendingCommands &pending = pendingCommands();
    SelectionCommands &selection = selectionCommands();
    // Binds a mode number to the one export slot. The mode is copied into the inner lambda, while
    // `later` refers to the command set itself and not to a local of menuTable, so the function
    // stays valid after the table is returned.
    const auto exportTo = [&later](int mode) { return [&later, mode] { call(later.exportFile, mode); }; };
    // An export item is there once the export library registered the dialog of its mode.
    const auto exportReady = [&later](int mode) {
        // Both conditions are needed: the slot does the work, and the mode must have its dialog.
        // With exportFile set but mode 20 not registered, the row for 20 is not ready while rows
        // of registered modes are. Evaluated anew on every call.
        return [&later, mode] { return later.exportFile && exporting::modeAvailable(mode); };
    };
    const auto importFrom = [&later](int mode) { return [&later, mode] { call(later.importFile, mode); }; };
    // An import item is there once its importer is registered.
    const auto importReady = [&later](int type) {
        // Same double test as for exports. The type given here has to be the number given to
        // importFrom in the same row, or the readiness of one importer would decide over the
        // command of another.
        return [&later, type] { return later.importFile && importing::importerAvailable(type); };
    };
    // Wraps a slot without arguments as a row's command. It keeps a reference to the slot, so pass
    // a member of a command set and never a temporary. Slots that take an argument need a lambda
    // binding it, as exportTo and backupOf do.
    const auto slot = [](const std::function<void()> &f) { return [&f] { call(f); }; };
    // The separator carries the path of its menu like any other row, so one meant for a submenu
    // needs the submenu's path, not that of the parent.
    const auto sepIn = [](const char *menu) { return MenuRow{.kind = Kind::Separator, .menu = menu}; };

    std::vector<MenuRow> rows;
    // Takes the row by value and moves it in, so a call can write the row as a braced list.
    // Designated initialisers must keep the order in which MenuRow declares its fields, for
    // instance `ready` before `mru`. Columns left out take their defaults: an ordinary item, the
    // rule `always` and an empty `ready`, which counts as ready.
    const auto add = [&rows](MenuRow row) { rows.push_back(std::move(row)); };

    // ---- Database
    const char *db = "&Database";
    // Here the key is repeated after the tab in the message; the other rows with a key column
    // repeat it after the tab in the caption. The text and the key column are separate strings, so
    // a changed shortcut has to be changed in both.
    add({.menu = db, .caption = "&Open", .message = "Open one or more databases\tCtrl+O", .key = "Ctrl+O",
         .bitmap = "_Open", .rule = catalogueNotEmpty, .owner = "catalogue", .run = [] { database::OPENDATABASE(); }});
    add({.menu = db, .caption = "&Close", .message = "Close database(s)", .bitmap = "_close", .rule = aDb,
         .owner = "catalogue", .run = closeDatabases});
    add({.menu = db, .caption = "&New", .message = "Create a new database", .bitmap = "_New", .owner = "database commands",
         .run = [] { database::NEWDATABASE(); }});
    add({.menu = db, .caption = "&Rename", .message = "Rename a database", .owner = "database commands",
         .run = [] { database::RENAMEDATABASE(); }});
    add({.menu = db, .caption = "&Delete", .message = "Delete a database", .bitmap = "_trash", .owner = "database commands",
         .run = [] { database::DELDATABASE(); }});
    add({.menu = db, .caption = "Ren&umber", .message = "Renumber database system numbers", .bitmap = "_renumber",
         .owner = "database commands", .run = [] { database::RENUMDATABASE(); }});
    add({.menu = db, .caption = "Re&index", .message = "Re-index the database", .bitmap = "_A_Z", .owner = "database commands",
         .run = [] { database::REINDEXDATABASE(); }});
    add(sepIn(db));
    // The usual form of a row that runs through a slot: `run` and `ready` name the same one. If
    // they differed, the item could be enabled with nothing behind it, or stay disabled although
    // its command exists. The rule is a separate condition on the application state.
    add({.menu = db, .caption = "Append another database",
         .message = "Combine the currectly opened database with another database", .bitmap = "_plusmal",
         .rule = oneDb, .owner = "append", .run = slot(later.appendDbase), .ready = isSet(later.appendDbase)});
    add(sepIn(db));
    add({.menu = db, .caption = "Modify &structure", .message = "Modify database structure", .bitmap = "_tools",
         .owner = "structure change", .run = slot(pending.modiStruct), .ready = isSet(pending.modiStruct)});
    add({.menu = db, .caption = "&Organise header data", .bitmap = "_design", .rule = oneDb, .owner = "database commands",
         .run = [] { database::DEFINEFORM(); }});
    add({.menu = db, .caption = "&Modify attributes", .message = "Modify database attributes", .bitmap = "_prop",
         .owner = "database commands", .run = [] { database::MODIATTR(); }});
    add(sepIn(db));
    add({.menu = db, .caption = "St&atistics", .message = "Calculating simple statistics", .bitmap = "_statistics",
         .rule = oneDb, .owner = "merge", .run = slot(later.statistics), .ready = isSet(later.statistics)});
    // HUNTDUPL is a function and not a slot, so the row has no `ready` column; its rule and its
    // owner decide whether it is enabled. The same holds for CLASSIFY below.
    add({.menu = db, .caption = "&Hunt duplicates", .message = "Look for double releves", .bitmap = "_find",
         .rule = oneDb, .owner = "comparison", .run = HUNTDUPL});
    add(sepIn(db));
    add({.menu = db, .caption = "Id&entification with Associa/SynDiaT",
         .message = "Synsystematic identification of releves", .rule = oneDb, .owner = "identification", .run = CLASSIFY});
    add(sepIn(db));
    add({.kind = Kind::Submenu, .menu = db, .caption = "Backup/Restore", .bitmap = "_floppy", .owner = "backup"});
    // Only "|" separates levels. The slash belongs to the caption "Backup/Restore" and must appear
    // here exactly as in the submenu row above.
    const char *backup = "&Database|Backup/Restore";
    // One slot serves all three backup rows, with the kind bound by value: "Backup species list"
    // ends in pending.backup(2). Since the rows test the same slot, they become ready together.
    const auto backupOf = [&pending](int kind) { return [&pending, kind] { call(pending.backup, kind); }; };
    add({.menu = backup, .caption = "Backup releve database", .owner = "backup", .run = backupOf(1),
         .ready = isSet(pending.backup)});
    add({.menu = backup, .caption = "Backup species list", .owner = "backup", .run = backupOf(2),
         .ready = isSet(pending.backup)});
    add({.menu = backup, .caption = "Backup dictionary (popup lists)", .owner = "backup", .run = backupOf(3),
         .ready = isSet(pending.backup)});
    add(sepIn(backup));
    // Restoring has a slot of its own, so this item can be ready while the backup items are not,
    // and the other way round.
    add({.menu = backup, .caption = "Restore", .owner = "backup", .run = slot(pending.restore),
         .ready = isSet(pending.restore)});
    // Back to the path of the Database menu. Rows name their menu themselves, so the rows of a
    // submenu can stand between those of its parent.
    add({.kind = Kind::Submenu, .menu = db, .caption = "Copy from/to", .owner = "database commands"});
    const char *copy = "&Database|Copy from/to";
    add({.menu = copy, .caption = "Copy from any directory", .message = "Copy a database from any directory",
         .bitmap = "_prev", .owner = "database commands", .run = [] { database::COPYFROM(); }});
    add({.menu = copy, .caption = "Copy to any directory", .message = "Copy a database to any directory",
         .bitmap = "_next", .owner = "database commands", .run = [] { database::COPYTO(); }});
    add(sepIn(db));
    add({.menu = db, .caption = "E&xit\tAlt+X", .message = "Terminate program", .key = "Alt+X",
         .bitmap = "_closedor", .owner = "frame", .run = [] { TERMINATE(); }});

    // ---- Edit
    const char *edit = "&Edit";
    add({.menu = edit, .caption = "Switch edit mode", .message = "Swith between form and table editing",
         .rule = switchEditMode, .owner = "header browse", .run = slot(later.changeEditMode),
         .ready = isSet(later.changeEditMode)});
    add({.menu = edit, .caption = "Modify header data\tShift+Enter", .message = "Edit header or species data",
         .key = "Shift+Enter", .bitmap = "_edit", .rule = oneDb, .owner = "header form", .run = slot(later.editHeader),
         .ready = isSet(later.editHeader)});
    // This is the editSpecies slot of LaterCommands, which takes no argument. PendingCommands has
    // a slot of the same name that takes a list name and belongs to the species lists under
    // Manage; filling one does not make the other ready.
    add({.menu = edit, .caption = "Modify species data\tCtrl+Enter", .message = "Edit header or species data",
         .key = "Ctrl+Enter", .rule = oneDb, .owner = "header form", .run = slot(later.editSpecies),
         .ready = isSet(later.editSpecies)});
    add(sepIn(edit));
    // The command only shows a hint, because the replacing itself is started from the context menu
    // of the header data table. It needs no slot and therefore no `ready` column.
    add({.menu = edit, .caption = "Replace header data\tCtrl+R",
         .message = "Search and replace header data within a column", .key = "Ctrl+R", .bitmap = "_empty",
         .rule = oneDb, .owner = "menu", .run = [] { core::prompt().info(kReplaceHeaderHint); }});
    add({.menu = edit, .caption = "Replace species", .rule = aDb, .owner = "append",
         .run = slot(later.replaceSpecies), .ready = isSet(later.replaceSpecies)});
    add({.menu = edit, .caption = "Replace all synonyms with accepted names", .rule = oneDb, .owner = "append",
         .run = slot(later.replaceSynonyms), .ready = isSet(later.replaceSynonyms)});
    add(sepIn(edit));
    add({.menu = edit, .caption = "Geo-reference using Google Maps", .bitmap = "_google", .rule = oneDb,
         .owner = "office", .run = [] { core::GOOGLEMAPS(); }});
    add(sepIn(edit));
    add({.menu = edit, .caption = "Add ecological indicator values", .message = "Add indicator values",
         .rule = indicatorValues, .owner = "header columns", .run = slot(later.addIndicatorValues),
         .ready = isSet(later.addIndicatorValues)});
    add({.menu = edit, .caption = "Add diversity index values", .message = "Add diversity index values",
         .rule = oneDb, .owner = "header columns", .run = slot(later.addDiversityIndexValues),
         .ready = isSet(later.addDiversityIndexValues)});
    if (phylogen) {
        // The separator belongs inside the condition: without the phylogenetic item, the one added
        // after this block already closes the group, and a second would stand directly beside it.
        add(sepIn(edit));
        // The slot runs inside MSGRUN, so its message accompanies the calculation. `ready` tests
        // the same slot and keeps the item disabled while there is nothing to calculate with.
        add({.menu = edit, .caption = "Mean phylogenetic distance", .rule = oneDb, .owner = "phylogeny",
             .run = [&later] {
                 core::MSGRUN("Calculating mean phylogenitic distance...", {},
                              [&later] { call(later.meanPhylogeneticDistance); });
             },
             .ready = isSet(later.meanPhylogeneticDistance)});
    }
    add(sepIn(edit));
    // "Ins" stands only in the caption; the key column is left empty, so this row itself asks for
    // no shortcut. The same is true of "Space" in the first row of the Select menu.
    add({.menu = edit, .caption = "&Add a releve\tIns", .message = "Add releve", .bitmap = "_new", .rule = oneDb,
         .owner = "header form", .run = slot(later.addReleve),
         .ready = isSet(later.addReleve)});
    add({.menu = edit, .caption = "Add a &table", .message = "Add a table", .bitmap = "_browse", .rule = oneDb,
         .owner = "table entry", .run = slot(later.addTable), .ready = isSet(later.addTable)});
    add({.menu = edit, .caption = "&Delete releves", .message = "Remove deleted releves from the database",
         .bitmap = "_trash", .rule = oneDb, .owner = "species browse", .run = slot(later.delReleves),
         .ready = isSet(later.delReleves)});
    add(sepIn(edit));
    add({.menu = edit, .caption = "Combine selected releves", .message = "Combine two or more releves into one",
         .rule = oneDbAndSel, .owner = "merge", .run = slot(later.mergeReleves),
         .ready = isSet(later.mergeReleves)});
    add({.menu = edit, .caption = "Combine subplots into plots", .message = "Combine subplots into plots",
         .rule = oneDb, .owner = "merge", .run = slot(later.subplots2Plots),
         .ready = isSet(later.subplots2Plots)});
    add({.menu = edit, .caption = "Copy current releve", .rule = oneDbWithReleves, .owner = "species browse",
         .run = slot(later.copyReleve),
         .ready = isSet(later.copyReleve)});
    add(sepIn(edit));
    add({.menu = edit, .caption = "&Filter selected releves\tCtrl+F", .message = "Filter selected releves/Show all",
         .key = "Ctrl+F", .bitmap = "_filter", .rule = oneDbWithReleves, .owner = "header browse",
         .run = slot(later.filter),
         .ready = isSet(later.filter)});
    add(sepIn(edit));
    add({.menu = edit, .caption = "Copy releve to clipboard", .bitmap = "_copy", .rule = oneDb, .owner = "data sheets",
         .run = slot(later.copy2Clip), .ready = isSet(later.copy2Clip)});
    add(sepIn(edit));
    add({.menu = edit, .caption = "Search a releve\tCtrl+S",
         .message = "Search a releve in the current or all database", .key = "Ctrl+S", .bitmap = "_Search",
         .owner = "database commands", .run = [] { database::SEARCH(); }});

    // ---- Import
    const char *imp = "&Import";
    // The number appears twice, once for the command and once for the test, and both must agree:
    // 13 is passed to later.importFile and 13 is looked up among the registered importers. The
    // numbers are identifiers and say nothing about the order in the menu.
    add({.menu = imp, .caption = "Standard Plotwise XML file", .bitmap = "_xml", .owner = "import",
         .run = importFrom(13), .ready = importReady(13)});
    add({.menu = imp, .caption = "PlotwiseCE XML file", .bitmap = "_xml", .owner = "import", .run = importFrom(15),
         .ready = importReady(15)});
    add(sepIn(imp));
    add({.menu = imp, .caption = "Cornell condensed species file", .bitmap = "_import", .owner = "import",
         .run = importFrom(1), .ready = importReady(1)});
    add(sepIn(imp));
    add({.menu = imp, .caption = "Free format species data table", .owner = "import", .run = importFrom(3),
         .ready = importReady(3)});
    add({.menu = imp, .caption = "Free format header data table", .owner = "import", .run = importFrom(4),
         .ready = importReady(4)});
    add(sepIn(imp));
    add({.menu = imp, .caption = "SORT export table ('Tabulator Tabelle') ", .owner = "import",
         .run = importFrom(16), .ready = importReady(16)});

    // ---- Select
    const char *sl = "&Select";
    add({.menu = sl, .caption = "(De)se&lect current releve\tSpace", .message = "(De)select current releve",
         .bitmap = "on_1", .rule = oneDbSelRight, .owner = "header browse", .run = slot(later.markSel),
         .ready = isSet(later.markSel)});
    // The command reaches its slot through a pointer to member and `ready` through the reference
    // `selection`. Both end at the same member of selectionCommands(), so the readiness shown is
    // that of the command that runs.
    add({.menu = sl, .caption = "&Select all releves in current database", .bitmap = "_plusmal",
         .rule = oneDbSelRight, .owner = "selection",
         .run = underMeter(&SelectionCommands::selectAll, "Select all releves..."),
         .ready = isSet(selection.selectAll)});
    add({.menu = sl, .caption = "&Deselect all releves in current database", .bitmap = "_minsmal",
         .rule = oneDbSelRightAndSel, .owner = "selection",
         .run = underMeter(&SelectionCommands::deSelectAll, "Deselect all releves..."),
         .ready = isSet(selection.deSelectAll)});
    add({.menu = sl, .caption = "&Flip selection in current database", .rule = oneDbSelRightAndSel,
         .owner = "selection", .run = underMeter(&SelectionCommands::flipSelect, "Flip selection..."),
         .ready = isSet(selection.flipSelect)});
    add(sepIn(sl));
    // Random, clear, save and restore take neither a meter nor an abort flag, so they go through
    // slot() and not through underMeter.
    add({.menu = sl, .caption = "&Random select", .rule = oneDbSelRight, .owner = "selection",
         .run = slot(selection.random), .ready = isSet(selection.random)});
    add(sepIn(sl));
    add({.menu = sl, .caption = "&Build query", .message = "Define new criteria for selection", .bitmap = "_query",
         .rule = buildQuery, .owner = "query", .run = slot(later.query), .ready = isSet(later.query)});
    add(sepIn(sl));
    add({.menu = sl, .caption = "&Clear", .message = "Remove all releves from selection", .bitmap = "_clear",
         .rule = sel, .owner = "selection", .run = slot(selection.clear), .ready = isSet(selection.clear)});
    add({.menu = sl, .caption = "S&ave", .message = "Save selected releves", .rule = sel, .owner = "selection",
         .run = slot(selection.save), .ready = isSet(selection.save)});
    // This is the restore slot of the selection. The one of PendingCommands, used under
    // Backup/Restore, is a different slot with the same name.
    add({.menu = sl, .caption = "&Retrieve", .message = "Retrieve a previous selection", .rule = noDb,
         .owner = "selection", .run = slot(selection.restore), .ready = isSet(selection.restore)});

    // ---- Export
    const char *ex = "Ex&port";
    // Shorthand for export rows that share the rule `sel` and the owner "export". Rows that need
    // another rule or owner are added directly, such as mode 32 with `oneDb`. Capturing everything
    // by reference is fine because the helper is used only inside this function; what a row keeps
    // comes from exportTo and exportReady. The texts become std::string, so they must not be null
    // pointers.
    const auto exp = [&](const char *caption, const char *message, const char *bitmap, int mode) {
        add({.menu = ex, .caption = caption, .message = message, .bitmap = bitmap, .rule = sel, .owner = "export",
             .run = exportTo(mode), .ready = exportReady(mode)});
    };
    exp("PLOTWISE database", "", "_pwdesk", 1);
    // Traced through the helpers: the click calls later.exportFile(20), and the row is ready when
    // exportFile is set and exporting::modeAvailable(20) is true.
    exp("MS ACCESS database", "Export selection to Access database", "_access", 20);
    add(sepIn(ex));
    exp("Standard XML file", "", "_xml", 25);
    add({.menu = ex, .caption = "XML project file for PlotwiseCE", .bitmap = "_xml", .rule = oneDb,
         .owner = "export", .run = exportTo(32), .ready = exportReady(32)});
    exp("EsVeg compatible XML file", "", "_xml", 34);
    add(sepIn(ex));
    exp("Cornell condensed species file", "", "", 2);
    exp("User defined header data file", "", "", 4);
    add(sepIn(ex));
    exp("Spreadsheet table ", "", "", 5);
    exp("SDF formatted database", "", "", 6);
    // Depends on the same flag as the item in the Edit menu, so both phylogenetic items appear or
    // are absent together. The separator again comes and goes with its item.
    if (phylogen) {
        add(sepIn(ex));
        exp("Phylogenetic analysis", "", "", 26);
    }
    add(sepIn(ex));
    exp("Species check list", "", "", 18);
    exp("Herbarium etikettes", "", "", 19);
    exp("Herbarium etikettes from template", "", "", 39);
    add(sepIn(ex));
    exp("&Shapefile", "Create a Shapefile", "", 31);
    exp("Mapping file", "Create file with distribution data", "", 16);
    add({.menu = ex, .caption = "&Distribution map", .message = "Show distribution map of selected releves",
         .bitmap = "_world", .rule = sel, .owner = "maps", .run = slot(later.drawMap)});
    exp("&Google Earth", "Show distribution in Google Earth", "_world", 33);
    add(sepIn(ex));
    // Mode 0 is a mode like the others and is passed on unchanged, so code that handles modes must
    // not take zero to mean that none was chosen.
    exp("Releve data sheets", "Write releve data sheets", "_write", 0);
    add(sepIn(ex));
    exp("Analysis &header data", "Show data analysis in a graph", "_grphbar", 17);
    exp("Analysis &ecological data", "Show data analysis in a graph", "_median", 27);
    add(sepIn(ex));
    add(sepIn(ex));
    // The submenu is ready as soon as one of its formats is. With only mode 12 registered, the
    // loop passes 23, 8, 9, 10 and 11 and returns true at 12. The list repeats the modes of the
    // rows below; a format added there must be added here as well, or the submenu stays disabled
    // when that format is the only one available.
    add({.kind = Kind::Submenu, .menu = ex, .caption = "Other formats...", .rule = sel, .owner = "export",
         .ready = [] {
             for (int mode : {23, 8, 9, 10, 11, 12, 22})
                 if (exporting::modeAvailable(mode)) return true;
             return false;
         }});
    const char *other = "Ex&port|Other formats...";
    // The pairs stand in menu order. exportTo and exportReady receive the mode by value, so the
    // stored functions do not depend on the loop variable or on the temporary vector, which is
    // gone after the loop.
    for (const auto &[caption, mode] : std::vector<std::pair<const char *, int>>{
             {"JUICE input files", 23},
             {"ESPRESSO/TAB/TABWIN input file", 8},
             {"MULVA input file", 9},
             {"SYNTAX input files", 10},
             {"SYNTAXON input file", 11},
             {"TAXAL input file", 12},
             {"FUZphy input files", 22}})
        add({.menu = other, .caption = caption, .rule = sel, .owner = "export", .run = exportTo(mode),
             .ready = exportReady(mode)});

    // ---- Manage
    const char *manage = "&Manage";
    add({.kind = Kind::Submenu, .menu = manage, .caption = "Pop&up lists", .owner = "dictionary"});
    const char *popups = "&Manage|Pop&up lists";
    // No row of this table has the path of this submenu: `mru` 2 marks it as the place for the
    // recently used popup lists. The "&Edit" under the species lists has the same caption, but its
    // path differs, so the two do not collide.
    add({.kind = Kind::Submenu, .menu = popups, .caption = "&Edit", .bitmap = "_edit", .owner = "popup editor", .mru = 2});
    add({.menu = popups, .caption = "&Scearch for double codes", .bitmap = "_find", .owner = "dictionary",
         .run = checkPopupLists});
    add({.menu = popups, .caption = "&Delete", .bitmap = "_trash", .rule = severalDictionaries, .owner = "dictionary",
         .run = [] {
             // The object is fetched at the click and tested, so the command does nothing when
             // there is no GLOBAL.
             if (core::GLOBAL *global = core::OGLOBAL()) global->DeleteDictionary();
         }});
    add({.kind = Kind::Submenu, .menu = manage, .caption = "&Species lists", .owner = "species lists"});
    const char *lists = "&Manage|&Species lists";
    // The row has no command of its own, since a submenu only opens. It still borrows the editor's
    // slot as its `ready` test, so the list cannot be opened for editing before the editor is
    // there. That slot expects a list name, which is why it could not be wrapped with slot().
    add({.kind = Kind::Submenu, .menu = lists, .caption = "&Edit", .bitmap = "_edit", .owner = "species editor",
         .ready = isSet(pending.editSpecies), .mru = 1});
    add({.menu = lists, .caption = "&Re-index", .message = "Re-index a species list", .bitmap = "_a_z",
         .owner = "species lists", .run = [] { withFlora([](species::FLORA &f) { species::ReindexDlg(f); }); }});
    add({.kind = Kind::Submenu, .menu = lists, .caption = "&New", .bitmap = "_new", .owner = "species lists"});
    const char *newList = "&Manage|&Species lists|&New";
    // OMRUSPECIES() is evaluated at the click, not while the table is built. Create, Rename and
    // Delete pass it to their dialogs; Re-index, Import and Synchronise work with the FLORA object
    // alone.
    add({.menu = newList, .caption = "Create &empty species list", .message = "Create a new, empty species list",
         .bitmap = "_new", .owner = "species lists",
         .run = [] { withFlora([](species::FLORA &f) { species::CreateDlg(f, OMRUSPECIES()); }); }});
    add({.menu = newList, .caption = "Import from file", .message = "Import a species list from file",
         .bitmap = "_import", .owner = "species import",
         .run = [] { withFlora([](species::FLORA &f) { species::ImportDlg(f); }); }});
    add({.menu = lists, .caption = "&Rename", .message = "Rename a species list", .owner = "species lists",
         .run = [] { withFlora([](species::FLORA &f) { species::RenameDlg(f, OMRUSPECIES()); }); }});
    add({.menu = lists, .caption = "&Delete", .message = "Delete a species list", .bitmap = "_trash",
         .rule = aSpeciesList, .owner = "species lists",
         .run = [] { withFlora([](species::FLORA &f) { species::DeleteDlg(f, OMRUSPECIES()); }); }});
    add({.menu = lists, .caption = "&Synchronise", .message = "Synchrose two species lists", .rule = twoSpeciesLists,
         .owner = "species lists", .run = [] { withFlora([](species::FLORA &f) { species::SynchroLists(f); }); }});
    add(sepIn(manage));
    add({.kind = Kind::Submenu, .menu = manage, .caption = "Format Longitude/Latitude", .owner = "menu"});
    const char *longLat = "&Manage|Format Longitude/Latitude";
    add({.menu = longLat, .caption = "Decimal degrees", .bitmap = "_checkbox", .owner = "menu",
         .run = [] { setFormatLongLat(1); }});
    add({.menu = longLat, .caption = "Degrees, Minutes, Seconds", .bitmap = "_empty", .owner = "menu",
         .run = [] { setFormatLongLat(2); }});
    // Exactly level 0, whereas the dictionary check in the Help menu asks for a level below 1.
    // Level 0 gets both and level 1 neither; a negative level would get the check but not these
    // directory items.
    if (level == 0) {
        add(sepIn(manage));
        add({.menu = manage, .caption = "Change data directories", .rule = noDb, .owner = "settings", .run = [] {
                 if (core::ACCESS *access = core::OACCESS()) access->DirDialog(true);
             }});
        add({.menu = manage, .caption = "Change directory for storing temporary files", .rule = noDb,
             .owner = "settings", .run = [] {
                 core::ACCESS *access = core::OACCESS();
                 core::GLOBAL *global = core::OGLOBAL();
                 // Both objects are required: `access` makes the change and `global` supplies
                 // cTempDir as its argument, so the test must come before either is dereferenced.
                 if (access && global) access->ChangeTempDir(global->cTempDir);
             }});
    }
    add(sepIn(manage));
    add({.menu = manage, .caption = "PlotwiseCE settings", .message = "Define PlotwiseCE settings for PDA",
         .owner = "pdalink", .run = slot(later.pdaSettings), .ready = isSet(later.pdaSettings)});

    // ---- Window
    const char *win = "&Window";
    add({.menu = win, .caption = "&Cascade", .bitmap = "_cascade", .owner = "frame",
         .run = [] { window(&MainFrame::cascade); }});
    add({.menu = win, .caption = "Tile &vertical", .bitmap = "_vertical", .owner = "frame",
         .run = [] { window(&MainFrame::tileVertical); }});
    add({.menu = win, .caption = "Tile &horizontal", .bitmap = "_horizon", .owner = "frame",
         .run = [] { window(&MainFrame::tileHorizontal); }});
    add({.menu = win, .caption = "Default", .bitmap = "_default", .owner = "frame",
         .run = [] { window(&MainFrame::defaultWindows); }});

    // ---- Help
    const char *help = "&Help";
    add({.menu = help, .caption = "&Index\tF1", .message = "Show the Help contents", .key = "F1", .bitmap = "_doc",
         .owner = "appearance", .run = [] { core::ui::MYHELPTOPIC(51); }});
    add(sepIn(help));
    add({.menu = help, .caption = "Send email", .bitmap = "_mail", .owner = "office", .run = [] { core::SENDEMAIL(); }});
    // The file name is given twice: openHomepage opens it, and shortcutFile lets the tooltip name
    // it when it is missing. The two must be the same in each homepage row, or the tooltip would
    // name a file the command does not use.
    add({.menu = help, .caption = "Homepage JUICE", .bitmap = "_explorer", .rule = homeJuice, .owner = "menu",
         .run = [] { openHomepage("wwwjuice.url"); }, .shortcutFile = "wwwjuice.url"});
    add({.menu = help, .caption = "Homepage Plotwise", .bitmap = "_explorer", .rule = homePlotwise,
         .owner = "menu", .run = [] { openHomepage("wwwpwdesk.url"); }, .shortcutFile = "wwwpwdesk.url"});
    add({.menu = help, .caption = "Update history Plotwise", .rule = homeUpdates, .owner = "menu",
         .run = [] { openHomepage("wwwpwdeskupdhist.url"); }, .shortcutFile = "wwwpwdeskupdhist.url"});
    if (level < 1) {
        // Kept inside the condition, since the separator before "&About" is added in either case
        // and would otherwise follow this one directly.
        add(sepIn(help));
        add({.menu = help, .caption = "Check for database dictionaries",
             .message = "Look for un updated template file and associated lookup tables", .owner = "templates",
             .run = slot(later.checkNewVersion), .ready = isSet(later.checkNewVersion)});
    }
    add(sepIn(help));
    add({.menu = help, .caption = "&About", .message = "Information about the program", .bitmap = "_info",
         .owner = "menu", .run = ABOUT});
    // The rows can leave the function because their lambdas hold copied numbers and references to
    // the command sets, never to the helpers or to `rows`. A new row that captured a local
    // variable by reference would break this.
    return rows;
}

} // namespace mainwin
