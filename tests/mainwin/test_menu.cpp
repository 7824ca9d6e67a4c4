// The main menu against its table as the program's design lays it out: every item's place,
// caption, message, accelerator and bitmap, whether its command is available, and whether
// it is enabled in each of a set of application states.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/access.h"
#include "core/global.h"
#include "core/prompt.h"
#include "core/program_env.h"
#include "core_ui/drive.h"
#include "mainwin/about.h"
#include "mainwin/frame.h"
#include "export/ui/cornell_dialogs.h"
#include "export/ui/gis_dialogs.h"
#include "export/ui/sheet_dialogs.h"
#include "import/ui/xml_dialogs.h"
#include "export/ui/graph_dialogs.h"
#include "mainwin/menu.h"
#include "platform/desktop.h"
#include "platform/profile_file.h"

using mainwin::AppState;

// The rows name only the columns they fill.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace
{

// The states of the walk, in the order of the enabled columns below.
//   A  no database open, an empty catalogue, no species list
//   B  one database, an empty selection, private area, the manager
//   C  one database with a selection, area "C", level 4
//   D  two databases with a selection, two dictionaries, the Plotwise home page present
//   F  one database with a selection, area "C", level 1 with the embargo right
std::vector<AppState> states()
{
    // Fields not named here keep the defaults of AppState. In A just the "always" and "no db"
    // rules hold, although level and embargo right are the same as in B: without a database they
    // open nothing.
    AppState a;
    a.level = 0;
    a.embargo = true;
    a.dictionaries = 1;

    // B is the base that C, D and F are copied from, so a change here reaches them too. The
    // selection is open but its count is left unset, which is why the "sel" rules are off in B.
    AppState b;
    b.openDatabases = 1;
    b.headerHasReleves = true;
    b.selectionOpen = true;
    b.area = "P";
    b.level = 0;
    b.embargo = true;
    b.editAllowed = true;
    b.catalogue = 3;
    b.speciesLists = 1;
    b.dictionaries = 1;

    // C has a selection but no right to edit or select: "one db and sel" holds while "one db and
    // sel right" and "edit mode" do not. The second species list serves the rule "two species
    // lists".
    AppState c = b;
    c.selectionCount = 5;
    c.area = "C";
    c.level = 4;
    c.editAllowed = false;
    c.speciesLists = 2;

    // With two databases the "one db" rules go off, while "a db", "sel" and "build query" stay on.
    // D is the one state with a second dictionary and with the Plotwise page.
    AppState d = b;
    d.openDatabases = 2;
    d.selectionCount = 5;
    d.speciesLists = 2;
    d.dictionaries = 2;
    d.homePlotwise = true;

    // F differs from C in its level and in keeping B's editing permission and embargo right, so
    // the rules about the selection right hold here with a selection present. It is also the one
    // state where "ecodbase" is set.
    AppState f = b;
    f.selectionCount = 5;
    f.area = "C";
    f.level = 1;
    f.ecodbase = true;
    // The order is a contract: digit s of a rule's column belongs to state s, the letters "ABCDF"
    // in the failure messages follow it, and tests pick states by index, such as states()[4] for
    // F.
    return {a, b, c, d, f};
}

// Each rule's enabled state in A B C D F, worked out by hand from the rule's wording.
const std::map<std::string, std::string> &ruleColumns()
{
    // One digit per state, 1 for enabled. For example "one db and sel" is "00101": off in A, B and
    // D, on in C and F. A new state needs a further digit in each row, and in the separate column
    // for the "&Import" menu below.
    static const std::map<std::string, std::string> columns = {
        {"always", "11111"},
        {"catalogue", "01111"},
        {"a db", "01111"},
        {"one db", "01101"},
        {"one db with releves", "01101"},
        {"one db and sel", "00101"},
        {"one db and sel right", "01001"},
        {"one db, sel right and sel", "00001"},
        {"sel", "00111"},
        {"no db", "10000"},
        {"build query", "01011"},
        {"dictionaries > 1", "00010"},
        {"a species list", "01111"},
        {"two species lists", "00110"},
        {"juice page", "00000"},
        {"plotwise page", "00010"},
        {"update page", "00000"},
        {"edit mode", "01001"},
        {"ecodbase", "00001"},
    };
    return columns;
}

// B built here, P built but reached through a slot, U not built yet.
struct Row {
    // The captions are compared literally, with their ampersands, the tab before a shortcut and a
    // trailing space where there is one. The last part is the item, the parts before it are the
    // menus that lead to it.
    std::string path; // menus joined by "|"; "---" a separator
    std::string message;
    std::string key;
    std::string bitmap;
    // Decides what is expected beside the rule: 'U' must be disabled in every state and show the
    // not-available tip, 'P' must do so as long as its slot is empty, and 'B' follows its rule.
    char built = 'B';
    // A key of ruleColumns(). A row that leaves it out is expected to be enabled in the five
    // states, unless it is marked 'U'.
    std::string rule = "always";
    bool phylogen = false; // only with "phylogen.dbf"
};

const std::vector<Row> &table()
{
    // The order of the rows is part of the test: a menu's row comes before the rows of its
    // submenu, just as walk() lists them. The list is static because a test keeps pointers to its
    // rows. Columns left out at the end of a row take the defaults of Row, so a separator needs
    // nothing but its path.
    static const std::vector<Row> rows = {
        {"&Database|&Open", "Open one or more databases\tCtrl+O", "Ctrl+O", "_Open", 'B', "catalogue"},
        {"&Database|&Close", "Close database(s)", "", "_close", 'B', "a db"},
        {"&Database|&New", "Create a new database", "", "_New"},
        {"&Database|&Rename", "Rename a database"},
        {"&Database|&Delete", "Delete a database", "", "_trash"},
        {"&Database|Ren&umber", "Renumber database system numbers", "", "_renumber"},
        {"&Database|Re&index", "Re-index the database", "", "_A_Z"},
        {"&Database|---"},
        {"&Database|Append another database", "Combine the currectly opened database with another database", "",
         "_plusmal", 'P', "one db"},
        {"&Database|---"},
        {"&Database|Modify &structure", "Modify database structure", "", "_tools", 'P'},
        {"&Database|&Organise header data", "", "", "_design", 'B', "one db"},
        {"&Database|&Modify attributes", "Modify database attributes", "", "_prop"},
        {"&Database|---"},
        {"&Database|St&atistics", "Calculating simple statistics", "", "_statistics", 'P', "one db"},
        {"&Database|&Hunt duplicates", "Look for double releves", "", "_find", 'B', "one db"},
        {"&Database|---"},
        {"&Database|Id&entification with Associa/SynDiaT", "Synsystematic identification of releves", "", "", 'B',
         "one db"},
        {"&Database|---"},
        {"&Database|Backup/Restore", "", "", "_floppy"},
        {"&Database|Backup/Restore|Backup releve database", "", "", "", 'P'},
        {"&Database|Backup/Restore|Backup species list", "", "", "", 'P'},
        {"&Database|Backup/Restore|Backup dictionary (popup lists)", "", "", "", 'P'},
        {"&Database|Backup/Restore|---"},
        {"&Database|Backup/Restore|Restore", "", "", "", 'P'},
        {"&Database|Copy from/to"},
        {"&Database|Copy from/to|Copy from any directory", "Copy a database from any directory", "", "_prev"},
        {"&Database|Copy from/to|Copy to any directory", "Copy a database to any directory", "", "_next"},
        {"&Database|---"},
        {"&Database|E&xit\tAlt+X", "Terminate program", "Alt+X", "_closedor"},

        {"&Edit|Switch edit mode", "Swith between form and table editing", "", "", 'P', "edit mode"},
        {"&Edit|Modify header data\tShift+Enter", "Edit header or species data", "Shift+Enter", "_edit", 'P',
         "one db"},
        {"&Edit|Modify species data\tCtrl+Enter", "Edit header or species data", "Ctrl+Enter", "", 'P', "one db"},
        {"&Edit|---"},
        {"&Edit|Replace header data\tCtrl+R", "Search and replace header data within a column", "Ctrl+R", "_empty",
         'B', "one db"},
        {"&Edit|Replace species", "", "", "", 'P', "a db"},
        {"&Edit|Replace all synonyms with accepted names", "", "", "", 'P', "one db"},
        {"&Edit|---"},
        {"&Edit|Geo-reference using Google Maps", "", "", "_google", 'B', "one db"},
        {"&Edit|---"},
        {"&Edit|Add ecological indicator values", "Add indicator values", "", "", 'P', "ecodbase"},
        {"&Edit|Add diversity index values", "Add diversity index values", "", "", 'P', "one db"},
        {"&Edit|---", "", "", "", 'B', "always", true},
        {"&Edit|Mean phylogenetic distance", "", "", "", 'P', "one db", true},
        {"&Edit|---"},
        {"&Edit|&Add a releve\tIns", "Add releve", "", "_new", 'P', "one db"},
        {"&Edit|Add a &table", "Add a table", "", "_browse", 'P', "one db"},
        {"&Edit|&Delete releves", "Remove deleted releves from the database", "", "_trash", 'P', "one db"},
        {"&Edit|---"},
        {"&Edit|Combine selected releves", "Combine two or more releves into one", "", "", 'P', "one db and sel"},
        {"&Edit|Combine subplots into plots", "Combine subplots into plots", "", "", 'P', "one db"},
        {"&Edit|Copy current releve", "", "", "", 'P', "one db with releves"},
        {"&Edit|---"},
        {"&Edit|&Filter selected releves\tCtrl+F", "Filter selected releves/Show all", "Ctrl+F", "_filter", 'P',
         "one db with releves"},
        {"&Edit|---"},
        {"&Edit|Copy releve to clipboard", "", "", "_copy", 'P', "one db"},
        {"&Edit|---"},
        {"&Edit|Search a releve\tCtrl+S", "Search a releve in the current or all database", "Ctrl+S", "_Search"},

        {"&Import|Standard Plotwise XML file", "", "", "_xml", 'B'},
        {"&Import|PlotwiseCE XML file", "", "", "_xml", 'B'},
        {"&Import|---"},
        {"&Import|Cornell condensed species file", "", "", "_import", 'B'},
        {"&Import|---"},
        {"&Import|Free format species data table", "", "", "", 'B'},
        {"&Import|Free format header data table", "", "", "", 'B'},
        {"&Import|---"},
        {"&Import|SORT export table ('Tabulator Tabelle') ", "", "", "", 'B'},

        {"&Select|(De)se&lect current releve\tSpace", "(De)select current releve", "", "on_1", 'P',
         "one db and sel right"},
        {"&Select|&Select all releves in current database", "", "", "_plusmal", 'P', "one db and sel right"},
        {"&Select|&Deselect all releves in current database", "", "", "_minsmal", 'P', "one db, sel right and sel"},
        {"&Select|&Flip selection in current database", "", "", "", 'P', "one db, sel right and sel"},
        {"&Select|---"},
        {"&Select|&Random select", "", "", "", 'P', "one db and sel right"},
        {"&Select|---"},
        {"&Select|&Build query", "Define new criteria for selection", "", "_query", 'P', "build query"},
        {"&Select|---"},
        {"&Select|&Clear", "Remove all releves from selection", "", "_clear", 'P', "sel"},
        {"&Select|S&ave", "Save selected releves", "", "", 'P', "sel"},
        {"&Select|&Retrieve", "Retrieve a previous selection", "", "", 'P', "no db"},

        {"Ex&port|PLOTWISE database", "", "", "_pwdesk", 'U', "sel"},
        {"Ex&port|MS ACCESS database", "Export selection to Access database", "", "_access", 'U', "sel"},
        {"Ex&port|---"},
        {"Ex&port|Standard XML file", "", "", "_xml", 'B', "sel"},
        {"Ex&port|XML project file for PlotwiseCE", "", "", "_xml", 'B', "one db"},
        {"Ex&port|EsVeg compatible XML file", "", "", "_xml", 'U', "sel"},
        {"Ex&port|---"},
        {"Ex&port|Cornell condensed species file", "", "", "", 'B', "sel"},
        {"Ex&port|User defined header data file", "", "", "", 'B', "sel"},
        {"Ex&port|---"},
        {"Ex&port|Spreadsheet table ", "", "", "", 'U', "sel"},
        {"Ex&port|SDF formatted database", "", "", "", 'B', "sel"},
        {"Ex&port|---", "", "", "", 'B', "always", true},
        {"Ex&port|Phylogenetic analysis", "", "", "", 'B', "sel", true},
        {"Ex&port|---"},
        {"Ex&port|Species check list", "", "", "", 'B', "sel"},
        {"Ex&port|Herbarium etikettes", "", "", "", 'U', "sel"},
        {"Ex&port|Herbarium etikettes from template", "", "", "", 'U', "sel"},
        {"Ex&port|---"},
        {"Ex&port|&Shapefile", "Create a Shapefile", "", "", 'B', "sel"},
        {"Ex&port|Mapping file", "Create file with distribution data", "", "", 'B', "sel"},
        {"Ex&port|&Distribution map", "Show distribution map of selected releves", "", "_world", 'B', "sel"},
        {"Ex&port|&Google Earth", "Show distribution in Google Earth", "", "_world", 'B', "sel"},
        {"Ex&port|---"},
        {"Ex&port|Releve data sheets", "Write releve data sheets", "", "_write", 'B', "sel"},
        {"Ex&port|---"},
        {"Ex&port|Analysis &header data", "Show data analysis in a graph", "", "_grphbar", 'B', "sel"},
        {"Ex&port|Analysis &ecological data", "Show data analysis in a graph", "", "_median", 'B', "sel"},
        {"Ex&port|---"},
        {"Ex&port|---"},
        {"Ex&port|Other formats...", "", "", "", 'B', "sel"},
        {"Ex&port|Other formats...|JUICE input files", "", "", "", 'B', "sel"},
        {"Ex&port|Other formats...|ESPRESSO/TAB/TABWIN input file", "", "", "", 'B', "sel"},
        {"Ex&port|Other formats...|MULVA input file", "", "", "", 'B', "sel"},
        {"Ex&port|Other formats...|SYNTAX input files", "", "", "", 'B', "sel"},
        {"Ex&port|Other formats...|SYNTAXON input file", "", "", "", 'B', "sel"},
        {"Ex&port|Other formats...|TAXAL input file", "", "", "", 'B', "sel"},
        {"Ex&port|Other formats...|FUZphy input files", "", "", "", 'B', "sel"},

        {"&Manage|Pop&up lists"},
        {"&Manage|Pop&up lists|&Edit", "", "", "_edit", 'B'},
        {"&Manage|Pop&up lists|&Scearch for double codes", "", "", "_find"},
        {"&Manage|Pop&up lists|&Delete", "", "", "_trash", 'B', "dictionaries > 1"},
        {"&Manage|&Species lists"},
        {"&Manage|&Species lists|&Edit", "", "", "_edit", 'P'},
        {"&Manage|&Species lists|&Re-index", "Re-index a species list", "", "_a_z"},
        {"&Manage|&Species lists|&New", "", "", "_new"},
        {"&Manage|&Species lists|&New|Create &empty species list", "Create a new, empty species list", "", "_new"},
        {"&Manage|&Species lists|&New|Import from file", "Import a species list from file", "", "_import"},
        {"&Manage|&Species lists|&Rename", "Rename a species list"},
        {"&Manage|&Species lists|&Delete", "Delete a species list", "", "_trash", 'B', "a species list"},
        {"&Manage|&Species lists|&Synchronise", "Synchrose two species lists", "", "", 'B', "two species lists"},
        {"&Manage|---"},
        {"&Manage|Format Longitude/Latitude"},
        {"&Manage|Format Longitude/Latitude|Decimal degrees", "", "", "_checkbox"},
        {"&Manage|Format Longitude/Latitude|Degrees, Minutes, Seconds", "", "", "_empty"},
        {"&Manage|---"},
        {"&Manage|Change data directories", "", "", "", 'B', "no db"},
        {"&Manage|Change directory for storing temporary files", "", "", "", 'B', "no db"},
        {"&Manage|---"},
        {"&Manage|PlotwiseCE settings", "Define PlotwiseCE settings for PDA", "", "", 'P'},

        {"&Window|&Cascade", "", "", "_cascade"},
        {"&Window|Tile &vertical", "", "", "_vertical"},
        {"&Window|Tile &horizontal", "", "", "_horizon"},
        {"&Window|Default", "", "", "_default"},

        {"&Help|&Index\tF1", "Show the Help contents", "F1", "_doc"},
        {"&Help|---"},
        {"&Help|Send email", "", "", "_mail"},
        {"&Help|Homepage JUICE", "", "", "_explorer", 'B', "juice page"},
        {"&Help|Homepage Plotwise", "", "", "_explorer", 'B', "plotwise page"},
        {"&Help|Update history Plotwise", "", "", "", 'B', "update page"},
        {"&Help|---"},
        {"&Help|Check for database dictionaries", "Look for un updated template file and associated lookup tables",
         "", "", 'P'},
        {"&Help|---"},
        {"&Help|&About", "Information about the program", "", "_info"},
    };
    return rows;
}

// Compared separately because the walk lists the items inside the menus and not the top menus
// themselves: a top menu without items would leave no trace in the paths.
const std::vector<std::string> kTopMenus = {"&Database", "&Edit",   "&Import", "&Select",
                                            "Ex&port",   "&Manage", "&Window", "&Help"};

// Every action of the menu bar under its path, in menu order; separators as "<menu>|---".
void walk(QMenu *menu, const std::string &path, std::vector<std::pair<std::string, QAction *>> &out)
{
    // Goes depth first and lists a submenu's own item before its contents, which is the order of
    // the table's rows.
    for (QAction *a : menu->actions()) {
        // Separators come first because they have no caption to build a path from. Those of one
        // menu share the same path, so they can be told apart by position alone.
        if (a->isSeparator()) {
            out.emplace_back(path + "|---", a);
            continue;
        }
        const std::string here = path + "|" + a->text().toStdString();
        out.emplace_back(here, a);
        // A recently-used list's items are data, not menu items of the table.
        if (a->menu() && !a->text().startsWith("&Edit")) walk(a->menu(), here, out);
    }
}

// Gives the items below the top menus in the order of the bar. The actions belong to the frame's
// menus, so the result may not be used once the frame is gone.
std::vector<std::pair<std::string, QAction *>> walkBar(QMenuBar *bar)
{
    std::vector<std::pair<std::string, QAction *>> out;
    for (QAction *top : bar->actions())
        walk(top->menu(), top->text().toStdString(), out);
    return out;
}

QList<QKeySequence> expectedKeys(const std::string &key)
{
    // The key column decides, not the caption: "&Add a releve\tIns" shows a key in its caption but
    // has an empty column, so no shortcut is expected on that action.
    if (key.empty()) return {};
    const QString text = QString::fromStdString(key);
    // Qt tells the main key, Return, from the one on the number pad, Enter, so both are expected.
    // For "Shift+Enter" the last 5 characters are cut, leaving "Shift+", which gives Shift+Return
    // and Shift+Enter. The order counts, as the lists are compared element by element.
    if (text.endsWith("+Enter")) {
        const QString modifier = text.chopped(5);
        return {QKeySequence(modifier + "Return"), QKeySequence(modifier + "Enter")};
    }
    return {QKeySequence(text)};
}

// A frame with the menu, in a temporary environment with settings, folders and fake slots.
class MenuTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        access_ = &env.newAccess();
        // The settings file lies in the temporary root, so the tests that store a format write
        // there and can read the value back.
        access_->cIniFile = env.root.path() + "pwdesk.ini";
        access_->nLevel = 0;
        access_->cPopUpDir = env.root.path() + "popup/";
        // Tests write phylogen.dbf into this folder, and opening a file for writing does not
        // create the folder for it.
        std::filesystem::create_directories(access_->cPopUpDir);
        global_ = &env.newGlobal();
        // With lWait set the real application state would keep the menus disabled, which matters
        // to the test that sets no state of its own.
        global_->lWait = false;
    }
    void TearDown() override
    {
        // The state source and the slots are shared by the whole program and outlive the fixture.
        // Their functions hold its address, so they are emptied here, before the fixture is
        // destroyed and before the next test counts on empty slots.
        mainwin::setAppStateSource({});
        mainwin::pendingCommands() = {};
        mainwin::selectionCommands() = {};
        mainwin::laterCommands() = {};
        importing::ui::removeImporters();
    }

    // Puts a recorder into the slots: running a command appends its name to "ran", followed by its
    // argument if it has one, as in "BACKUP 2". Called before build() by the tests that want
    // working items; a test that leaves it out sees the 'P' items as not available.
    void fillSlots()
    {
        auto &pending = mainwin::pendingCommands();
        pending.modiStruct = [this] { ran.push_back("MODISTRUCT"); };
        pending.backup = [this](int kind) { ran.push_back("BACKUP " + std::to_string(kind)); };
        pending.restore = [this] { ran.push_back("RESTORE"); };
        pending.editSpecies = [this](const std::string &name) { ran.push_back("EDIT " + name); };
        auto &selection = mainwin::selectionCommands();
        // The bulk commands get a progress object because the menu runs them under a meter. The
        // recorders ignore it, and the meter's text is checked through the scripted prompt.
        selection.selectAll = [this](core::Progress &, bool &) { ran.push_back("SelectAll"); };
        selection.deSelectAll = [this](core::Progress &, bool &) { ran.push_back("DeSelectAll"); };
        selection.flipSelect = [this](core::Progress &, bool &) { ran.push_back("FlipSelect"); };
        selection.random = [this] { ran.push_back("Random"); };
        selection.clear = [this] { ran.push_back("Clear"); };
        selection.save = [this] { ran.push_back("Save"); };
        selection.restore = [this] { ran.push_back("Restore"); };
        auto &later = mainwin::laterCommands();
        later.appendDbase = [this] { ran.push_back("APPENDDBASE"); };
        later.replaceSpecies = [this] { ran.push_back("REPLACESPECIES"); };
        later.replaceSynonyms = [this] { ran.push_back("REPLACESYNONYMS"); };
        later.changeEditMode = [this] { ran.push_back("ChangeEditMode"); };
        later.editHeader = [this] { ran.push_back("EDITHEADER"); };
        later.editSpecies = [this] { ran.push_back("EDITSPECIES"); };
        later.addReleve = [this] { ran.push_back("ADDRELEVE"); };
        later.addTable = [this] { ran.push_back("ADDTABLE"); };
        later.query = [this] { ran.push_back("_QUERY"); };
        later.checkNewVersion = [this] { ran.push_back("CHECKNEWVERSION"); };
        later.delReleves = [this] { ran.push_back("DELRELEVES"); };
        later.copyReleve = [this] { ran.push_back("CopyReleve"); };
        later.filter = [this] { ran.push_back("Filter"); };
        later.markSel = [this] { ran.push_back("MarkSel"); };
        later.addIndicatorValues = [this] { ran.push_back("ADDINDICATORVALUES"); };
        later.addDiversityIndexValues = [this] { ran.push_back("ADDDIVERSITYINDEXVALUES"); };
        // Slots of parts not built: set, yet their items must stay disabled.
        // The export library's dialogs, as start-up registers them: only their items are there.
        later.exportFile = [this](int mode) { ran.push_back("_EXPORT " + std::to_string(mode)); };
        // Registered after the recorder for exportFile has been set, and the recorder stays in
        // use: the export item for PlotwiseCE is later expected to give "_EXPORT 32".
        exporting::ui::registerExportDialogs();
        exporting::ui::registerGisDialogs();
        exporting::ui::registerSheetDialogs();
        later.copy2Clip = [this] { ran.push_back("COPY2CLIP"); };
        later.drawMap = [this] { ran.push_back("DRAWMAP"); };
        // The importers as start-up registers them: only their items are there.
        later.importFile = [this](int type) { ran.push_back("_IMPORT " + std::to_string(type)); };
        // The same holds for importFile: after this registration the two XML items still reach the
        // recorder, as "_IMPORT 13" and "_IMPORT 15".
        importing::ui::registerImporters(nullptr);
        exporting::ui::registerAnalysisDialogs();
        later.statistics = [this] { ran.push_back("STATISTICS"); };
        // The companion program's settings dialog.
        later.pdaSettings = [this] { ran.push_back("PDASETTINGS"); };
        later.mergeReleves = [this] { ran.push_back("MERGERELEVES"); };
        later.meanPhylogeneticDistance = [this] { ran.push_back("MEANPHYLOGENETICDISTANCE"); };
        later.subplots2Plots = [this] { ran.push_back("SUBPLOTS2PLOTS"); };
    }

    // Makes the frame and its menu but evaluates no rules; callers set a state and call
    // updateMenus() after it. Whether phylogen.dbf is present has to be settled before this call,
    // since its items are expected to be there from the build on.
    std::unique_ptr<mainwin::MainFrame> build()
    {
        auto frame = std::make_unique<mainwin::MainFrame>();
        mainwin::BUILDMENU(*frame);
        return frame;
    }

    void useState(const AppState &s)
    {
        // The state is copied into the source, so a temporary such as states()[4] may be passed,
        // and later changes to the caller's object have no effect until it is set again. The menus
        // do not change until updateMenus() is called.
        mainwin::setAppStateSource([s] { return s; });
    }

    QAction *find(mainwin::MainFrame &frame, const std::string &path)
    {
        for (auto &[p, a] : walkBar(frame.menuBar()))
            if (p == path) return a;
        // Records the failure and goes on, because the fatal checks of the test library cannot be
        // used in a function that returns a value. The caller gets a null pointer for an unknown
        // path.
        ADD_FAILURE() << "no menu item " << path;
        return nullptr;
    }

    ProgramEnv env;
    // Both pointers are borrowed from env, set in SetUp() and not deleted here.
    core::ACCESS *access_ = nullptr;
    core::GLOBAL *global_ = nullptr;
    // The commands run so far, in order. Tests clear it before a trigger to see what that one
    // trigger caused.
    std::vector<std::string> ran;
};

} // namespace

// Runs twice, without and with phylogen.dbf. Each pass builds a new menu, compares its whole
// layout with the table, and then puts it through the five states, first with the program idle and
// then while it is waiting or busy.
TEST_F(MenuTest, EveryItemInEveryState)
{
    for (const bool phylogen : {false, true}) {
        SCOPED_TRACE(phylogen ? "with phylogen.dbf" : "without phylogen.dbf");
        // Removing a file that is not there is no error, so the first pass needs no check.
        std::filesystem::remove(access_->cPopUpDir + "phylogen.dbf");
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the menu is built. One character is enough, since the items depend on the file
        // being there and not on a readable table.
        if (phylogen) std::ofstream(access_->cPopUpDir + "phylogen.dbf") << "x";
        fillSlots();
        auto frame = build();

        std::vector<std::string> tops;
        for (QAction *top : frame->menuBar()->actions())
            tops.push_back(top->text().toStdString());
        EXPECT_EQ(tops, kTopMenus);

        // The places of the items: the table's rows, those of phylogen.dbf only with it.
        std::vector<const Row *> rows;
        std::vector<std::string> expected;
        for (const Row &row : table())
            if (!row.phylogen || phylogen) {
                // Pointers into the static table, kept in step with the list of paths: rows[i] and
                // expected[i] describe the same item.
                rows.push_back(&row);
                expected.push_back(row.path);
            }
        const auto walked = walkBar(frame->menuBar());
        std::vector<std::string> paths;
        for (const auto &[path, action] : walked)
            paths.push_back(path);
        // Stops the test on a difference, because the loop below pairs rows[i] with walked[i].
        // After one missing or extra item the pairs would be wrong, or the index would run past
        // the end.
        ASSERT_EQ(paths, expected);

        const std::vector<AppState> all = states();
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row &row = *rows[i];
            QAction *action = walked[i].second;
            SCOPED_TRACE(row.path);
            // A separator has just its place to check, and that was compared with the paths above.
            if (row.path.ends_with("---")) continue;
            EXPECT_EQ(action->statusTip().toStdString(), row.message);
            EXPECT_EQ(action->property("bitmap").toString().toStdString(), row.bitmap);
            EXPECT_EQ(action->shortcuts(), expectedKeys(row.key));
            // A misspelt rule in the table fails here with its name, instead of as an exception
            // from at() in the next line.
            ASSERT_TRUE(ruleColumns().contains(row.rule)) << row.rule;
            const std::string &columns = ruleColumns().at(row.rule);
            for (size_t s = 0; s < all.size(); ++s) {
                // The source has to be set before updateMenus(), which evaluates the rules against
                // it.
                useState(all[s]);
                mainwin::updateMenus(*frame->menuBar());
                // "Copy current releve" has the column "01101", so it is on in B, C and F. "EsVeg
                // compatible XML file" is 'U', so it is off in C, D and F too, where its rule
                // "sel" holds.
                const bool on = row.built != 'U' && columns[s] == '1';
                EXPECT_EQ(action->isEnabled(), on) << "state " << "ABCDF"[s];
                // The tip separates the two reasons for a disabled item: a rule that does not hold
                // must not be presented as a command that is not available yet.
                if (row.built == 'U') {
                    EXPECT_EQ(action->toolTip().toStdString(), mainwin::kNotAvailableYet);
                } else {
                    EXPECT_NE(action->toolTip().toStdString(), mainwin::kNotAvailableYet);
                }
            }
        }

        // The top menus: "&Import" needs exactly one database.
        for (size_t s = 0; s < all.size(); ++s) {
            // The top menus follow the state as well. In D, with two databases open, "&Import" is
            // off while the other seven stay on; in A it is off because no database is open.
            useState(all[s]);
            mainwin::updateMenus(*frame->menuBar());
            for (QAction *top : frame->menuBar()->actions())
                EXPECT_EQ(top->isEnabled(), top->text() != "&Import" || std::string("01101")[s] == '1')
                    << top->text().toStdString() << " state " << "ABCDF"[s];
        }

        // While start-up runs, or anything is busy, every top menu and every item is off.
        for (AppState s : all) {
            // The two causes are tried one at a time, first lWait and then a busy count of 1. Both
            // are put back at the end of the loop body, so that the second round does not pass
            // merely because lWait is still set.
            for (int variant : {0, 1}) {
                if (variant)
                    s.busy = 1;
                else
                    s.lWait = true;
                useState(s);
                mainwin::updateMenus(*frame->menuBar());
                for (const auto &[path, action] : walkBar(frame->menuBar())) {
                    // A separator's enabled state means nothing to the user and is left out.
                    if (!path.ends_with("---")) {
                        EXPECT_FALSE(action->isEnabled()) << path;
                    }
                }
                for (QAction *top : frame->menuBar()->actions())
                    EXPECT_FALSE(top->isEnabled());
                s.busy = 0;
                s.lWait = false;
            }
        }
        // The second pass then builds its menu without a state left over from the first.
        mainwin::setAppStateSource({});
    }
}

// Leaves out fillSlots(), so the slots behind the 'P' items are empty, and expects those items to
// look just like the 'U' ones.
TEST_F(MenuTest, ItemsWhoseSlotIsEmptyAreNotAvailableYet)
{
    // Written before build(): one 'P' row exists only with this file, and find() would report it
    // as missing.
    std::ofstream(access_->cPopUpDir + "phylogen.dbf") << "x"; // its items are there too
    auto frame = build();
    useState(states()[4]); // F: every rule of these items holds
    mainwin::updateMenus(*frame->menuBar());
    for (const Row &row : table()) {
        if (row.built != 'P') continue;
        QAction *action = find(*frame, row.path);
        ASSERT_NE(action, nullptr);
        EXPECT_FALSE(action->isEnabled()) << row.path;
        // Being disabled could also come from a rule that does not hold; the tip shows that the
        // empty slot is the reason.
        EXPECT_EQ(action->toolTip().toStdString(), mainwin::kNotAvailableYet) << row.path;
    }
}

TEST_F(MenuTest, ItemsRunTheirCommands)
{
    fillSlots();
    auto frame = build();
    core::ScopedPrompt prompt;
    useState(states()[4]);
    mainwin::updateMenus(*frame->menuBar());
    // Pairs of an item and the command it must run. The number after a name is the argument the
    // menu passes, so the second backup item must give "BACKUP 2". The order matters in one place:
    // the meter texts are compared later as a list, "Deselect" before "Flip".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"&Database|Modify &structure", "MODISTRUCT"},
        {"&Database|Append another database", "APPENDDBASE"},
        {"&Edit|Replace species", "REPLACESPECIES"},
        {"&Database|St&atistics", "STATISTICS"},
        {"&Edit|Combine subplots into plots", "SUBPLOTS2PLOTS"},
        {"&Edit|Replace all synonyms with accepted names", "REPLACESYNONYMS"},
        {"&Database|Backup/Restore|Backup species list", "BACKUP 2"},
        {"&Database|Backup/Restore|Restore", "RESTORE"},
        {"&Select|&Deselect all releves in current database", "DeSelectAll"},
        {"&Select|&Flip selection in current database", "FlipSelect"},
        {"&Select|&Random select", "Random"},
        {"&Select|S&ave", "Save"},
        {"&Edit|Modify header data\tShift+Enter", "EDITHEADER"},
        {"&Edit|Modify species data\tCtrl+Enter", "EDITSPECIES"},
        {"&Edit|&Add a releve\tIns", "ADDRELEVE"},
        {"&Edit|Add a &table", "ADDTABLE"},
        {"&Select|&Build query", "_QUERY"},
        {"&Help|Check for database dictionaries", "CHECKNEWVERSION"},
        {"&Edit|&Delete releves", "DELRELEVES"},
        {"&Edit|Copy current releve", "CopyReleve"},
        {"&Edit|&Filter selected releves\tCtrl+F", "Filter"},
        {"&Select|(De)se&lect current releve\tSpace", "MarkSel"},
        {"&Edit|Add ecological indicator values", "ADDINDICATORVALUES"},
        {"&Edit|Add diversity index values", "ADDDIVERSITYINDEXVALUES"},
        {"&Import|Standard Plotwise XML file", "_IMPORT 13"},
        {"&Import|PlotwiseCE XML file", "_IMPORT 15"},
        {"Ex&port|XML project file for PlotwiseCE", "_EXPORT 32"},
        // The companion program.
        {"&Manage|PlotwiseCE settings", "PDASETTINGS"},
        {"&Edit|Copy releve to clipboard", "COPY2CLIP"},
    };
    for (const auto &[path, command] : cases) {
        // Starting from an empty list, the check below proves that one trigger runs one command
        // once, and no other slot with it.
        ran.clear();
        QAction *action = find(*frame, path);
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_EQ(ran, std::vector<std::string>{command}) << path;
    }
    // The selection's bulk commands run under their meter.
    EXPECT_EQ(prompt.scripted.texts("meter"),
              (std::vector<std::string>{"Deselect all releves...", "Flip selection..."}));

    // An item not built does nothing, even with its slot set.
    ran.clear();
    // The slot for exports is filled and the state has a selection, so nothing but the item's own
    // mark as not built can stop the command.
    find(*frame, "Ex&port|EsVeg compatible XML file")->trigger();
    EXPECT_TRUE(ran.empty());

    // A shortcut may fire on a state older than the last evaluation: the rule is asked again.
    QAction *save = find(*frame, "&Select|S&ave");
    // Shows that the menu still believes the selection is there. The new state is set below
    // without a call to updateMenus(), so the item stays enabled and the command itself has to
    // notice that the count is 0.
    ASSERT_TRUE(save->isEnabled());
    AppState empty = states()[4];
    empty.selectionCount = 0;
    useState(empty);
    save->trigger();
    EXPECT_TRUE(ran.empty());
}

// Uses no slots: these two items answer with messages of their own. They are collected by the
// scripted prompt and compared in the order of the triggers.
TEST_F(MenuTest, MessagesOfTheMenuItself)
{
    auto frame = build();
    core::ScopedPrompt prompt;
    useState(states()[4]);
    mainwin::updateMenus(*frame->menuBar());
    find(*frame, "&Edit|Replace header data\tCtrl+R")->trigger();
    find(*frame, "&Help|&About")->trigger();
    // Changed between two triggers on the same menu, so the edition in the About text has to be
    // read when the item is run, not when the menu is built.
    access_->lIsNetwork = true;
    find(*frame, "&Help|&About")->trigger();
    EXPECT_EQ(prompt.scripted.texts("info"),
              (std::vector<std::string>{
                  "To replace header data right click on the column concerned in the header data table,\nand "
                  "select 'Search and Replace' in the context menu.",
                  "Plotwise for Windows 2.91c\nInternational single user version",
                  "Plotwise for Windows 2.91c\nInternational network version"}));
}

TEST_F(MenuTest, LongitudeLatitudeFormat)
{
    auto frame = build();
    // State A is enough, as both format items follow the rule "always" and need no database.
    useState(states()[0]);
    mainwin::updateMenus(*frame->menuBar());
    QAction *decimal = find(*frame, "&Manage|Format Longitude/Latitude|Decimal degrees");
    QAction *dms = find(*frame, "&Manage|Format Longitude/Latitude|Degrees, Minutes, Seconds");
    ASSERT_TRUE(decimal && dms);

    // Degrees, minutes, seconds: the format string is asked for and stored right-trimmed.
    drive::whenShown([](QWidget *dialog) {
        // This handler is set up before the trigger because the dialog is answered while trigger()
        // runs; the values are checked directly after it returns.
        EXPECT_EQ(dialog->objectName(), "MSGGET");
        EXPECT_EQ(dialog->windowTitle(), "Format for Latitude/Logitude");
        EXPECT_TRUE(drive::labels(dialog).contains(
            "Use 'D' for degrees, 'M' for minutes, 'S' for seconds, \nand '.' for decimal point"));
        // Three trailing blanks are typed on purpose: "DD MM SS.S   " must be stored as "DD MM
        // SS.S", with the blanks inside kept.
        drive::type(dialog, "value", "DD MM SS.S   ");
        drive::click(dialog, "ok");
    });
    dms->trigger();
    // The number is 2 for degrees, minutes and seconds and 1 for decimal degrees. It is kept in
    // the global data and written to the settings file as well, and both must agree.
    EXPECT_EQ(global_->nFormatLongLat, 2);
    EXPECT_EQ(platform::getProfileString(access_->cIniFile, "User", "Format long/lat"), "2");
    EXPECT_EQ(platform::getProfileString(access_->cIniFile, "User", "Formatstring long/lat"), "DD MM SS.S");
    // The bitmaps act as a pair of radio buttons: the chosen format shows "_checkbox", the other
    // "_empty". At the build it is the decimal item that has the mark, as the table says.
    EXPECT_EQ(decimal->property("bitmap").toString(), "_empty");
    EXPECT_EQ(dms->property("bitmap").toString(), "_checkbox");

    // Cancel keeps the string.
    drive::whenShown([](QWidget *dialog) { drive::click(dialog, "cancel"); });
    dms->trigger();
    EXPECT_EQ(platform::getProfileString(access_->cIniFile, "User", "Formatstring long/lat"), "DD MM SS.S");

    // Decimal degrees needs no format string, so no dialog handler is set up for this trigger.
    decimal->trigger();
    EXPECT_EQ(global_->nFormatLongLat, 1);
    EXPECT_EQ(platform::getProfileString(access_->cIniFile, "User", "Format long/lat"), "1");
    EXPECT_EQ(decimal->property("bitmap").toString(), "_checkbox");
    EXPECT_EQ(dms->property("bitmap").toString(), "_empty");
}

// Follows three cases through the Help menu: a shortcut file with a web address, one whose address
// is not a web address, and one that does not exist.
TEST_F(MenuTest, HomePagesFromTheirShortcutFiles)
{
    const std::string base = access_->BaseDir();
    std::filesystem::create_directories(base);
    std::ofstream(base + "wwwpwdesk.url", std::ios::binary)
        << "[InternetShortcut]\r\nURL=https://example.org/plotwise/\r\n";
    // Binary mode keeps the line ends exactly as written. This address points to a local file,
    // which must lead to an alert and not be handed to the desktop.
    std::ofstream(base + "WWWJUICE.URL", std::ios::binary) << "[InternetShortcut]\r\nURL=file:///etc/passwd\r\n";
    std::vector<std::vector<std::string>> started;
    // Records the command and reports a normal exit with code 0, so no browser is started. It
    // refers to the local list and is taken out again right after the two triggers.
    platform::setDesktopLauncher([&](const std::vector<std::string> &command, const std::function<void()> &) {
        started.push_back(command);
        return platform::RunResult{platform::RunResult::Status::Exited, 0, {}};
    });
    auto frame = build();
    core::ScopedPrompt prompt;
    mainwin::updateMenus(*frame->menuBar()); // the real state: lWait is false
    QAction *plotwise = find(*frame, "&Help|Homepage Plotwise");
    QAction *juice = find(*frame, "&Help|Homepage JUICE");
    QAction *updates = find(*frame, "&Help|Update history Plotwise");
    ASSERT_TRUE(plotwise && juice && updates);
    EXPECT_TRUE(plotwise->isEnabled());
    // Enabled although its address will be refused: the rule asks whether the file is there, and
    // the address is judged when the item is run. The third file was not written, so its item is
    // off and its tip names the path that was looked for.
    EXPECT_TRUE(juice->isEnabled());
    EXPECT_FALSE(updates->isEnabled());
    EXPECT_EQ(updates->toolTip().toStdString(), mainwin::missingShortcutTip(base + "wwwpwdeskupdhist.url"));

    plotwise->trigger();
    juice->trigger();
    platform::setDesktopLauncher({});
    // One start for two triggers: the refused address must not reach the launcher. The check is
    // fatal because the next line reads the first element.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], platform::xdgOpenCommand("https://example.org/plotwise/"));
    EXPECT_EQ(prompt.scripted.texts("alert"), std::vector<std::string>{"No web address in " + base + "WWWJUICE.URL"});
}

TEST_F(MenuTest, CloseClosesTheDatabasesUntilThereIsABrowse)
{
    // Takes the place of the real databases and notes the argument of each close, so the test
    // needs no files. It is a local object installed by address and therefore uninstalled before
    // the test ends.
    struct Recorder : core::DatabasePort {
        std::vector<bool> closed;
        void closeDatabase(bool keepSels) override { closed.push_back(keepSels); }
        bool openDatabase(const core::DbfEntryPtr &) override { return true; }
    } port;
    core::installDatabasePort(&port);
    auto frame = build();
    // State B has one open database, which the rule "a db" behind this item asks for.
    useState(states()[1]);
    mainwin::updateMenus(*frame->menuBar());
    find(*frame, "&Database|&Close")->trigger();
    core::installDatabasePort(nullptr);
    // Exactly one close, with keepSels false: the command from the menu does not ask for the
    // selections to be kept.
    EXPECT_EQ(port.closed, std::vector<bool>{false});
}

TEST_F(MenuTest, IdentificationNeedsEditPermissionWithOneDatabase)
{
    core::ScopedPrompt prompt;
    int identified = 0;
    // Counts the identifications that get past the permission check. CLASSIFY() is called directly
    // below, so the menu's own rule for the item plays no part.
    mainwin::laterCommands().classifyIdentify = [&] { ++identified; };
    auto heide = std::make_shared<core::DbfEntry>();
    heide->name = "Heide";
    heide->area = "C";
    auto bos = std::make_shared<core::DbfEntry>();
    bos->name = "Bos";
    access_->nLevel = 3; // read only
    // One database in area "C" at level 3: refused, with the name in capitals in the message
    // although it is stored as "Heide".
    global_->aDbfSels = {heide};
    mainwin::CLASSIFY();
    EXPECT_EQ(identified, 0);
    EXPECT_EQ(prompt.scripted.texts("alert"),
              std::vector<std::string>{"You have NO permission to identify releves from database HEIDE"});
    // With two databases the same level 3 is no obstacle and the count goes to 1. The last call
    // has one database again but level 0, which makes it 2.
    global_->aDbfSels = {heide, bos};
    mainwin::CLASSIFY();
    access_->nLevel = 0;
    global_->aDbfSels = {heide};
    mainwin::CLASSIFY();
    EXPECT_EQ(identified, 2);
    // Still the single alert from the first call: the two calls that went through must not warn.
    EXPECT_EQ(prompt.scripted.texts("alert").size(), 1u);
}
