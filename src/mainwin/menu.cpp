// The main menu (menu.h): BUILDMENU over the item table, the evaluation of the enabling
// rules, and the small commands only the menu reaches.
#include "mainwin/menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>
#include <fstream>
#include <map>

#include "core/access.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/shared_dialogs.h"
#include "database/catalogue.h"
#include "mainwin/frame.h"
#include "mainwin/frame_action.h"
#include "mainwin/mru.h"
#include "mainwin/toolbar.h"
#include "platform/ascii.h"
#include "platform/desktop.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "species/flora.h"

namespace mainwin
{

namespace
{

// Set by BUILDMENU before it asks for the table and not changed elsewhere here, so
// phylogenAtStart() keeps the answer the menu was built with even if the file comes or goes later.
bool phylogenFound = false;
// While this is empty, state() falls back to currentAppState(); a source set here feeds both the
// menu updates and the check made when an item is triggered.
std::function<AppState()> stateSource;

AppState state()
{
    return stateSource ? stateSource() : currentAppState();
}

QKeySequence::SequenceFormat portable()
{
    // Portable text is read the same under each interface language, whereas native text would
    // expect translated key names.
    return QKeySequence::PortableText;
}

// The frame shortcuts of the Key column; "Enter" is the main key and the keypad's.
QList<QKeySequence> shortcutsOf(const std::string &key)
{
    if (key.empty()) return {};
    const QString text = QString::fromLatin1(key.c_str());
    if (text.endsWith("+Enter")) {
        // Only the five letters of "Enter" are cut, so the plus sign stays: "Ctrl+Enter" leaves
        // "Ctrl+" and gives "Ctrl+Return" and "Ctrl+Enter". A bare "Enter" has no plus sign, fails
        // the test above and gives one sequence.
        const QString modifier = text.left(text.size() - int(std::string("Enter").size()));
        return {QKeySequence(modifier + "Return", portable()), QKeySequence(modifier + "Enter", portable())};
    }
    return {QKeySequence(text, portable())};
}

std::string baseFolder()
{
    const core::ACCESS *access = core::OACCESS();
    return access ? access->BaseDir() : std::string();
}

// Keeps each item with its rule and evaluates them; a child of the menu bar.
class MenuController : public QObject
{
  public:
    struct Entry {
        // Becomes null when Qt deletes the action, and update() then skips the entry.
        QPointer<QAction> action;
        Rule rule = always;
        // False when the row's owner is not in builtOwners(); the item then stays disabled
        // whatever its rule says.
        bool built = true;
        // An empty function counts as ready. It is asked again at each evaluation, so an item can
        // become available while the program runs.
        std::function<bool()> ready;
        // A file name relative to the base folder. It is used for the tip only; whether the item
        // is enabled is left to the rule.
        std::string shortcutFile;
        int longLat = 0; // 1 or 2: the format item, whose bitmap shows the format in force
    };
    struct Top {
        QPointer<QAction> action;
        Rule rule = always;
    };

    // The bar owns the controller, and controllerOf() finds it by this object name, so the two
    // names must stay equal.
    explicit MenuController(QMenuBar *bar) : QObject(bar) { setObjectName("MenuController"); }

    // The triggered handlers keep positions in this vector, so entries may be appended but not
    // removed or reordered, or a click would be checked against another item's rule.
    std::vector<Entry> entries;
    std::vector<Top> tops;

    bool available(const Entry &e) const { return e.built && (!e.ready || e.ready()); }

    bool enabled(size_t index, const AppState &s) const
    {
        // The tests run from left to right, so the rule is not asked while the frame is blocked or
        // the item is unavailable.
        const Entry &e = entries[index];
        return !blocked(s) && available(e) && e.rule(s);
    }

    void update()
    {
        // One snapshot serves the whole pass, so the menus and their items are judged on the same
        // state.
        const AppState s = state();
        for (const Top &top : tops)
            if (top.action) top.action->setEnabled(!blocked(s) && top.rule(s));
        // Without GLOBAL, format 1 counts as the one in force.
        const int format = core::OGLOBAL() ? core::OGLOBAL()->nFormatLongLat : 1;
        for (size_t i = 0; i < entries.size(); ++i) {
            Entry &e = entries[i];
            if (!e.action) continue;
            e.action->setEnabled(enabled(i, s));
            // Unavailability comes first, so a missing file is named only for an item that could
            // otherwise run. The rule is asked without blocked(), so a busy moment alone does not
            // produce the missing-file tip. The last branch clears a tip left from an earlier
            // pass.
            if (!available(e))
                e.action->setToolTip(kNotAvailableYet);
            else if (!e.shortcutFile.empty() && !e.rule(s))
                e.action->setToolTip(core::ui::fromAnsi(missingShortcutTip(baseFolder() + e.shortcutFile)));
            else
                e.action->setToolTip(QString());
            if (e.longLat) {
                // Both format items are redrawn in each pass, so the mark moves: with format 2 in
                // force, item 1 gets "_empty" and item 2 "_checkbox".
                const char *bitmap = e.longLat == format ? "_checkbox" : "_empty";
                e.action->setProperty("bitmap", bitmap);
                e.action->setIcon(bitmapIcon(bitmap));
            }
        }
    }
};

MenuController *controllerOf(QMenuBar &bar)
{
    // Gives null for a menu bar that BUILDMENU did not make, which updateMenus() takes as nothing
    // to do.
    return bar.findChild<MenuController *>("MenuController", Qt::FindDirectChildrenOnly);
}

void decorate(QAction *action, const MenuRow &row)
{
    if (!row.message.empty()) action->setStatusTip(core::ui::fromAnsi(row.message));
    action->setProperty("bitmap", QString::fromLatin1(row.bitmap.c_str()));
    action->setProperty("owner", QString::fromLatin1(row.owner.c_str()));
    if (!row.bitmap.empty()) action->setIcon(bitmapIcon(row.bitmap));
}

QMenu *newMenu(const std::string &caption, QWidget *parent)
{
    auto *menu = new QMenu(core::ui::fromAnsi(caption), parent);
    // QMenu hides its actions' tool tips by default; without this the tips set by update() would
    // not appear.
    menu->setToolTipsVisible(true);
    return menu;
}

} // namespace

PendingCommands &pendingCommands()
{
    static PendingCommands commands;
    return commands;
}

SelectionCommands &selectionCommands()
{
    static SelectionCommands commands;
    return commands;
}

LaterCommands &laterCommands()
{
    static LaterCommands commands;
    return commands;
}

const std::vector<std::string> &builtOwners()
{
    // The words are compared exactly, case included, with the owner column of the menu table. An
    // owner missing here leaves its items disabled with the "not available" tip.
    static const std::vector<std::string> owners = {"settings",
                                                    "dictionary",
                                                    "appearance",
                                                    "office",
                                                    "species lists",
                                                    "species editor",
                                                    "species import",
                                                    "catalogue",
                                                    "database commands",
                                                    "provenance",
                                                    "structure change",
                                                    "backup",
                                                    "frame",
                                                    "menu",
                                                    "header browse",
                                                    "species browse",
                                                    "header form",
                                                    "selection",
                                                    "popup editor",
                                                    "table entry",
                                                    "query",
                                                    "templates",
                                                    "header columns",
                                                    "export",
                                                    "comparison",
                                                    "maps",
                                                    "import",
                                                    "identification",
                                                    // The companion program and its settings dialog.
                                                    "pdalink",
                                                    "append",
                                                    "merge",
                                                    "phylogeny",
                                                    "data sheets"};
    return owners;
}

bool ownerBuilt(const std::string &owner)
{
    const auto &owners = builtOwners();
    return std::find(owners.begin(), owners.end(), owner) != owners.end();
}

bool phylogenAtStart()
{
    return phylogenFound;
}

void setAppStateSource(std::function<AppState()> source)
{
    stateSource = std::move(source);
}

void updateMenus(QMenuBar &bar)
{
    if (MenuController *controller = controllerOf(bar)) controller->update();
}

void BUILDMENU(MainFrame &frame)
{
    const core::ACCESS *access = core::OACCESS();
    // This has to come before menuTable(), which takes the result. Without ACCESS or a popup
    // folder, the file counts as not found.
    phylogenFound = access && !access->cPopUpDir.empty() && platform::findFile(access->cPopUpDir, "phylogen.dbf");
    // No ACCESS and a negative level both count as level 0.
    const int level = std::max(access ? access->nLevel : 0, 0);

    auto *bar = new QMenuBar(&frame);
    bar->setObjectName("MainMenu");
    auto *controller = new MenuController(bar);
    // The key is a top menu's caption, or for a submenu its parent's key, a bar and its own
    // caption, such as "&Manage|Format Longitude/Latitude".
    std::map<std::string, QMenu *> menus;

    for (const MenuRow &row : menuTable(phylogenFound, level)) {
        // This is a reference into the map, and it stays valid when a submenu is inserted further
        // down, because std::map does not move its elements. A submenu's row must come before its
        // items; otherwise the items would open a new top menu captioned with the whole key.
        QMenu *&parent = menus[row.menu];
        if (!parent) {
            // A top menu (a submenu row made the others before its items).
            parent = newMenu(row.menu, bar);
            bar->addMenu(parent);
            controller->tops.push_back({parent->menuAction(), row.menu == "&Import" ? importMenu : always});
            // Evaluated just before the menu opens, so it shows the current state even if nobody
            // announced a change. With the controller as context, the connection ends when the
            // controller is destroyed.
            QObject::connect(parent, &QMenu::aboutToShow, controller, [controller] { controller->update(); });
        }
        if (row.kind == MenuRow::Kind::Separator) {
            parent->addSeparator();
            // Separators get no entry, so positions in entries do not match row numbers in the
            // table.
            continue;
        }
        QAction *action = nullptr;
        if (row.kind == MenuRow::Kind::Submenu) {
            QMenu *sub = newMenu(row.caption, parent);
            parent->addMenu(sub);
            menus[row.menu + "|" + row.caption] = sub;
            QObject::connect(sub, &QMenu::aboutToShow, controller, [controller] { controller->update(); });
            // A submenu is handled through its menu action, so it gets an entry too and its rule
            // can disable the whole submenu.
            action = sub->menuAction();
            const std::string iniFile = access ? access->cIniFile : std::string();
            if (row.mru == 1) {
                setMruSpecies(new TMru(iniFile, "Mru species", 100, "Open species list",
                                       [](const std::string &text, TMru &) { OPENMRUSPECIES(text); }, sub, 0));
            } else if (row.mru == 2) {
                setMruPopups(new TMru(iniFile, "Mru popups", 40, "Open popup list",
                                      [](const std::string &text, TMru &) {
                                          // The command is looked up at the click, so it may be
                                          // installed after the menu is built; until then a click
                                          // does nothing.
                                          if (laterCommands().openMruPopup) laterCommands().openMruPopup(text);
                                      },
                                      sub, 0));
            }
        } else {
            action = parent->addAction(core::ui::fromAnsi(row.caption));
            action->setShortcuts(shortcutsOf(row.key));
            // This is the position the push_back at the end of this pass will fill. Nothing may be
            // appended to entries between the two, and the pass must not be left early.
            const size_t index = controller->entries.size();
            // The handler outlives the loop and its row reference, so it captures copies of the
            // caption and the command.
            const std::string name = row.caption;
            const std::function<void()> run = row.run;
            QObject::connect(action, &QAction::triggered, controller, [controller, index, name, run] {
                // A shortcut may fire on a state newer than the last evaluation.
                if (!controller->enabled(index, state()) || !run) return;
                runAction(name, run);
                // runAction() catches what the command throws, so the items are evaluated again
                // after a failed command too.
                controller->update();
            });
        }
        decorate(action, row);
        MenuController::Entry entry{action, row.rule, ownerBuilt(row.owner), row.ready, row.shortcutFile};
        // The numbers match nFormatLongLat: "Decimal degrees" is 1 and any other item of this
        // submenu is 2. Other items keep 0 and are left out of the bitmap switch.
        if (row.menu == "&Manage|Format Longitude/Latitude")
            entry.longLat = row.caption == "Decimal degrees" ? 1 : 2;
        controller->entries.push_back(std::move(entry));
    }
    frame.setMenuBar(bar);
    QPointer<MenuController> guarded(controller);
    // setMenuUpdater() calls the function at once, which makes the first evaluation, so the
    // entries must be complete by now. The frame keeps the function and may outlive the menu bar,
    // hence the guarded pointer. The argument is not needed, as update() works out the blocked
    // state from its own snapshot.
    frame.setMenuUpdater([guarded](bool) {
        if (guarded) guarded->update();
    });
}

// ---- the small commands -------------------------------------------------------------------

void OPENMRUSPECIES(const std::string &cName)
{
    auto *flora = dynamic_cast<species::FLORA *>(core::OFLORA());
    if (!flora) return;
    // Read before Set() changes it. With list A current and B picked, B is made current for the
    // editor and A is set again afterwards. If no list was current, or the picked one already was,
    // nothing is set back.
    const std::string previous = flora->currentSpeciesList();
    if (!flora->Set(cName)) return;
    if (pendingCommands().editSpecies) pendingCommands().editSpecies(cName);
    if (!previous.empty() && previous != cName) flora->Set(previous);
}

void FORMATLONGLAT()
{
    const core::ACCESS *access = core::OACCESS();
    if (!access) return;
    std::string value = platform::getProfileString(access->cIniFile, "User", "Formatstring long/lat");
    // Pads with blanks to at least 56 characters and does not shorten: 10 characters get 46
    // blanks, while 60 stay 60. The padding is trimmed again before the value is written.
    value.resize(std::max<size_t>(value.size(), 56), ' ');
    // When the dialog is not confirmed, the settings file keeps its old value.
    if (!core::ui::MSGGET("Format for Latitude/Logitude",
                          "Use 'D' for degrees, 'M' for minutes, 'S' for seconds, \nand '.' for decimal point", value,
                          {}, mainFrame()))
        return;
    value = std::string(platform::rtrimBlanks(value));
    if (!platform::writeProfileString(access->cIniFile, "User", "Formatstring long/lat", value))
        core::prompt().alert("Unable to write " + access->cIniFile);
}

void setFormatLongLat(int nFormat)
{
    core::GLOBAL *global = core::OGLOBAL();
    const core::ACCESS *access = core::OACCESS();
    if (!global || !access) return;
    // The running value is what update() compares to place the check mark; the settings file gets
    // the same number.
    global->nFormatLongLat = nFormat;
    platform::writeProfileString(access->cIniFile, "User", "Format long/lat", std::to_string(nFormat));
    // Format 2 also asks for its format string. Cancelling that dialog does not undo the choice of
    // format, which is already stored.
    if (nFormat == 2) FORMATLONGLAT();
}

void HUNTDUPL()
{
    database::SELECTDATABASE(
        false, "compare",
        [](const core::DbfEntryPtr &entry) {
            // Looked up when a database is picked; with no command installed the pick has no
            // effect.
            if (laterCommands().compare) laterCommands().compare(entry);
            return false;
        },
        9);
}

void CLASSIFY()
{
    const core::GLOBAL *global = core::OGLOBAL();
    const core::ACCESS *access = core::OACCESS();
    // The selection must not be empty, because the message at the end names its first database.
    if (!global || !access || global->aDbfSels.empty()) return;
    // AllowEdit() decides only when exactly one database is selected; with two or more it is not
    // asked. The refusal below is therefore reached with a single database, the one front() names.
    if (global->aDbfSels.size() > 1 || access->AllowEdit()) {
        if (laterCommands().classifyIdentify) laterCommands().classifyIdentify();
        return;
    }
    core::prompt().alert("You have NO permission to identify releves from database " +
                         platform::asciiUpper(global->aDbfSels.front()->name));
}

std::string missingShortcutTip(const std::string &path)
{
    return "Missing file " + path;
}

void openHomepage(const std::string &shortcutFile)
{
    const std::string base = baseFolder();
    // An empty base folder is not searched, and the user gets the same message as for a missing
    // file.
    const auto path = base.empty() ? std::nullopt : platform::findFile(base, shortcutFile);
    if (!path) {
        core::prompt().alert(missingShortcutTip(base + shortcutFile));
        return;
    }
    std::ifstream in(*path, std::ios::binary);
    std::string line, address;
    while (std::getline(in, line)) {
        // Shortcut files usually end their lines with CR LF, and std::getline removes only the LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = std::string(platform::trimBlanks(line));
        // The key must start the line, in either case, with at least one character after it:
        // "url=x" gives "x", while "URL=" alone and "BaseURL=x" are passed over. The first match
        // ends the search.
        if (line.size() > 4 && platform::equalsNoCase(line.substr(0, 4), "URL=")) {
            address = line.substr(4);
            break;
        }
    }
    // Only a web address is handed to the desktop: a shortcut file could name any program.
    const std::string lower = platform::asciiLower(address);
    // rfind() with position 0 tests the start of the text only. The lower-case copy serves this
    // test, and the address is opened as written. An address left empty, because no line matched
    // or the file could not be read, is refused here too.
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) {
        core::prompt().alert("No web address in " + *path);
        return;
    }
    if (!platform::openInBrowser(address, [] { core::prompt().processEvents(); }))
        core::prompt().alert("Unable to open " + address);
}

} // namespace mainwin
