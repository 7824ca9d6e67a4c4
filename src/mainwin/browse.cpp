// The header browse: creating and forgetting the current BROWSE, opening its window, the
// message bar and tool bar, marking, keys, the edit mode, what the core asks of the browse,
// and the opener the database library calls.
#include "mainwin/browse.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <filesystem>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/files.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/appearance.h"
#include "core/ui/column_fit.h"
#include "core/ui/help_topic.h"
#include "database/catalogue.h"
#include "database/dbcommands.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "database/releve_save.h"
#include "database/tadmin.h"
#include "mainwin/browse_model.h"
#include "mainwin/browse_window.h"
#include "mainwin/frame.h"
#include "mainwin/frame_action.h"
#include "mainwin/selection.h"
#include "mainwin/toolbar.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "xbase/expr.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace mainwin
{

// Runs the header table's window on top of the shared "hab" work area. One BROWSE is current at a
// time: WBROWSE creates it, OpenHab builds its window, and keys, tool bar and menu entries then
// move or mark the current "hab" record and let the window follow. Closing goes through end() and
// closing(), which also close the database; a reopening by the database library goes through
// detachFromDatabase, which leaves it open. Commands supplied from elsewhere sit in
// browseCommands() and may be empty; they must be filled before BarHab runs, because several
// buttons take copies.
BrowseCommands &browseCommands()
{
    static BrowseCommands commands;
    return commands;
}

namespace
{

// Owns the current browse; the core gets a plain pointer through installBrowse. Replace it by way
// of retire(), which clears that pointer before the object goes.
std::unique_ptr<BROWSE> current;

// Empty when there is no ACCESS; callers test for that before they read or write a setting.
std::string settingsFile()
{
    const core::ACCESS *access = core::OACCESS();
    return access ? access->cIniFile : std::string();
}

xbase::WorkArea *area(const char *alias)
{
    return core::workspace().find(alias);
}

// Six characters, right-aligned: 42 becomes four blanks and "42". Seeks in the "all_fields" order
// depend on this exact form.
std::string numberKey(long releve)
{
    return xbase::Str(double(releve), 6, 0);
}

// Runs `look` on "sel" in its "all_fields" order, then puts its order and record back, so the
// selection's own pointer and window do not notice.
template <class F> auto onSelection(F look) -> decltype(look(std::declval<xbase::WorkArea &>()))
{
    xbase::WorkArea *sel = area(kSelAlias);
    using Result = decltype(look(*sel));
    // Without a selection table the result is the type's default, which is false for the tests
    // here.
    if (!sel) return Result{};
    const size_t order = sel->order();
    // Record 0 stands for the position past the end, so an end-of-file pointer is put back as
    // such.
    const uint32_t recno = sel->eof() ? 0 : sel->recNo();
    const size_t all = sel->orderPosition("all_fields");
    // When the order does not exist `look` still runs, in the order in force, so it has to test
    // for "all_fields" itself before seeking.
    if (all != 0 && all != order) sel->setOrder(all);
    Result result = look(*sel);
    // The order goes back before the record, so that the pointer ends on its old record within its
    // old order.
    if (sel->order() != order) sel->setOrder(order);
    sel->goTo(recno);
    return result;
}

// The membership test the filter's FOR condition calls: the relevé number is in the
// selection. It reads the selection without leaving a trace on it.
void registerSelectionTest()
{
    // The constructor and installHeaderBrowse both call this; the test makes the second call do
    // nothing.
    if (xbase::FunctionRegistry::global().find("INSELECTION")) return;
    xbase::FunctionRegistry::global().add(
        {"INSELECTION", 1, 1, [](std::span<const xbase::Value> args, const xbase::EvalContext &) {
             // Anything but a number counts as not selected. The seek below looks at the number
             // alone, whereas seekSelFor also compares the database's path.
             if (!args[0].isNumber()) return xbase::Value::logical(false);
             const long releve = long(args[0].num());
             return xbase::Value::logical(onSelection([&](xbase::WorkArea &sel) {
                 return sel.orderPosition("all_fields") != 0 &&
                        sel.seek(xbase::Value::character(numberKey(releve)));
             }));
         }});
}

// The frame's client area, or the one of the window.
QMdiArea *mdiOf(QMdiArea *given)
{
    if (given) return given;
    MainFrame *frame = mainFrame();
    return frame ? frame->mdiArea() : nullptr;
}

// Takes the browse out of use at once but deletes it later. The core's pointer is cleared just
// when it still names this object, so a newer browse stays installed. Without a Qt application no
// event loop would run the timer, and the object is deleted directly.
void retire(std::unique_ptr<BROWSE> old)
{
    if (!old) return;
    BROWSE *p = old.release();
    if (core::OBROWSE() == p) core::installBrowse(nullptr);
    // A browse may be forgotten from inside its own window's handlers: it goes afterwards.
    if (QCoreApplication::instance())
        QTimer::singleShot(0, [p] { delete p; });
    else
        delete p;
}

} // namespace

// ---- current object ------------------------------------------------------------------------

BROWSE *OBROWSE(bool lReset)
{
    // The move empties `current` before retire() runs, so a reset returns null.
    if (lReset) retire(std::move(current));
    return current.get();
}

BROWSE *WBROWSE()
{
    // The old browse leaves before the new one is built, because the constructor installs the new
    // one in the core. The old one's delayed destructor then finds another object installed and
    // leaves it alone.
    retire(std::move(current));
    current = std::make_unique<BROWSE>();
    core::installBrowse(current.get());
    return current.get();
}

BROWSE::BROWSE()
{
    registerSelectionTest();
    lQmnVersion = database::QMNVERSION();
    const core::GLOBAL *global = core::OGLOBAL();
    const core::ACCESS *access = core::OACCESS();
    const std::string ini = settingsFile();
    // The QMN layout permits table editing just with lT_RVersion set. The stored wish, this
    // condition and the edit permission must all hold, and a missing setting reads as "0".
    const bool layoutAllows = !lQmnVersion || (global && global->lT_RVersion);
    const bool wanted = !ini.empty() && platform::getProfileString(ini, "Browse", "TableEdit", "0") == "1";
    lTableEdit = wanted && layoutAllows && access && access->AllowEdit();
    if (!ini.empty()) nClrBack = core::ui::colorFromRef(core::ui::GETCOLOR(ini, "Browse_Back"));
    core::installBrowse(this);
}

BROWSE::~BROWSE()
{
    // By now a successor may be installed, hence the comparison. Setting closed_ before the window
    // goes makes a closing() reached from its deletion return without closing the database.
    if (core::OBROWSE() == this) core::installBrowse(nullptr);
    closed_ = true;
    if (window_) window_->detach();
    delete oWndHab.data();
}

BrowseModel *BROWSE::model() const
{
    return model_;
}

// ---- opening ---------------------------------------------------------------------------------

void BROWSE::OpenHab(QMdiArea *mdi)
{
    core::GLOBAL *global = core::OGLOBAL();
    xbase::WorkArea *hab = area("hab");
    // A header table and an open database entry must both be there; otherwise no window is made
    // and nothing is changed.
    if (!global || !hab || global->aDbfSels.empty()) return;
    const core::DbfEntryPtr entry = global->aDbfSels.front();
    mdi = mdiOf(mdi);

    // 1.
    if (const int scale = hab->fieldIndex("COVERSCALE"); scale >= 0 && !hab->eof())
        oCover.Set(hab->fieldValue(scale).str());
    // Temporary index files from an earlier sort or filter go before a new one is built. A file
    // that does not exist is no error for remove.
    for (const char *tag : {"order", "filter"}) std::filesystem::remove(tempBag(tag) + ".cdx");
    inForce_.clear();
    // 2, 3.
    aRecord.assign(size_t(hab->table().fieldCount()), xbase::Value());
    if (browseCommands().identify) {
        oAssocia = browseCommands().identify();
        if (oAssocia) oAssocia->Open();
    }
    // 4. The latest change of the three tables.
    xbase::Date latest{};
    // Starts from an empty date and keeps the latest of the three; if it is still empty at the
    // end, the message bar gets an empty text.
    for (const char *table : {database::kHeaderTable, database::kSpeciesTable, database::kRemarksTable})
        latest = std::max(latest, core::FILEDATE(database::dbFile(entry->path, table)));
    // 5, 6.
    aColumns = global->Form(1);
    if (lQmnVersion) {
        // Moves column 55 to second place: {3, 8, 55} becomes {3, 55, 8}. The size test guarantees
        // that one entry is left after the erase, so begin() + 1 is a valid place to insert.
        auto at = std::find(aColumns.begin(), aColumns.end(), 55);
        if (at != aColumns.end() && aColumns.size() > 1) {
            aColumns.erase(at);
            aColumns.insert(aColumns.begin() + 1, 55);
        }
    }
    aDeleted.clear();
    // The first three entries are fixed. The loop after MsgHab adds the columns from the fourth on
    // as field index plus 3, so field 7 is entered as 10.
    global->aBrwCols = {1, 2, 3};
    // Positions 1 and 2 are read, so the dictionary list needs at least three entries.
    if (global->aDict.size() > 2) {
        global->aComHabFlds = global->aDict[1];
        global->aComAbuFlds = global->aDict[2];
    }
    global->DefComFlds();

    // 7. The window.
    BrowseModel::Hooks hooks;
    // The hooks read this object's members when the model calls them, so a changed colour, mark or
    // edit mode needs no new model.
    hooks.selected = [this](long releve) { return seekSelFor(releve); };
    hooks.deleted = [this](long releve) {
        return std::find(aDeleted.begin(), aDeleted.end(), releve) != aDeleted.end();
    };
    hooks.background = [this] { return nClrBack; };
    hooks.foreground = [this] { return nClrFore; };
    hooks.write = [this](const BrowseColumn &column, const xbase::Value &value) { return writeCell(column, value); };
    hooks.editable = [this] { return lTableEdit; };
    // window_ is also the timer's context object: if the window is destroyed before the timer
    // fires, the reload is dropped with it.
    hooks.gone = [this] {
        core::prompt().alert(kReleveGone);
        // The rows are read again once the cell's editor is gone.
        if (window_) QTimer::singleShot(0, window_, [w = window_] { w->reloadRows(); });
    };
    model_ = new BrowseModel(std::move(hooks));
    window_ = new BrowseWindow(*this, model_);
    oWndHab = window_;
    oBrwHab = window_->view();
    std::string title = "Database: " + entry->name;
    if (auto folder = database::entryFolder(*entry); folder && !folder->empty()) title += " - " + *folder;
    if (entry->area == "C") title += " - Common";
    if (entry->area == "P") title += " - Private";
    window_->setWindowTitle(core::ui::fromAnsi(title));
    // Without an MDI area the window stays a window of its own.
    if (mdi) mdi->addSubWindow(window_);
    // A stored frame size of 1024 by 768 gives 1024 - 255 - 2 = 767 by 768 - 125 - 1 = 642. The
    // lower bounds are 550 and 100.
    if (global->nWinWidth > 0 && global->nWinHeigth > 0)
        window_->setGeometry(2, 1, std::max(550, global->nWinWidth - 255 - 2), std::max(100, global->nWinHeigth - 125 - 1));
    else
        window_->resize(800, 500);

    // 8, 9.
    BarHab();
    MsgHab(latest.empty() ? std::string() : xbase::DToC(latest));
    std::vector<BrowseColumn> columns = browseColumns(aColumns);
    for (size_t c = 3; c < columns.size(); ++c) global->aBrwCols.push_back(columns[c].field + 3);
    model_->setColumns(columns);
    model_->reload();
    QTableView *view = window_->view();
    // A date or template column is wide enough for a whole value in the browse's font, whatever rows
    // the table holds now (an empty one gains its first relevé without a new fit).
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    // The wider of the column's own width and its sample text wins, with the text capped at 350.
    // Ten characters of 7 pixels with margins of 6 need 76, so a column of 60 pixels grows to 76.
    // A shownChars of 0 or less leaves the column's own width.
    for (size_t c = 0; c < columns.size(); ++c) {
        const int text =
            columns[c].shownChars <= 0
                ? 0
                : view->fontMetrics().horizontalAdvance(QString(columns[c].shownChars, '0')) + margins;
        view->setColumnWidth(int(c), std::max(columns[c].pixels, std::min(text, 350)));
    }
    core::ui::fitColumns(*view);
    view->setColumnHidden(0, true);
    window_->view()->setFrozenColumns(lQmnVersion ? 5 : 4);
    installEditor();
    // 10.
    window_->showResults(oAssocia && oAssocia->lIsOpen());
    oGet = window_->results();
    // 12. The init handler.
    if (MainFrame *frame = mainFrame()) frame->setChildWindow(core::FramePort::Child::HeaderBrowse, window_);
    window_->show();
    OpenAbu(mdi);
    // Follows OpenAbu, so the species window exists when the record is first shown. The focus is
    // set after that too, which leaves the keyboard with the header table.
    window_->followRecord();
    refreshSortBox();
    view->setFocus();
    // 13.
    if (MainFrame *frame = mainFrame()) {
        // Arranging waits until both windows have been opened; values other than 1, 2 and 3 leave
        // them where they are.
        if (global->nMozaiek == 1) frame->cascade();
        if (global->nMozaiek == 2) frame->tileVertical();
        if (global->nMozaiek == 3) frame->tileHorizontal();
    }
}

void BROWSE::refreshSortBox()
{
    if (!oSort) return;
    // Clearing and filling change the current index. The signals stay blocked until the final
    // choice is set.
    QSignalBlocker block(oSort.data());
    oSort->clear();
    for (size_t c = 3; c < model_->columns().size(); ++c) {
        QString label = model_->columns()[c].label;
        // A label such as "* Length" is listed as "Length".
        if (label.startsWith("* ")) label = label.mid(2);
        oSort->addItem(label);
    }
    // On the first filling the top item becomes the sort item; a label that has no ANSI form
    // leaves cOrder empty.
    if (cOrder.empty() && oSort->count() > 0) cOrder = core::ui::toAnsi(oSort->itemText(0)).value_or("");
    const int at = oSort->findText(core::ui::fromAnsi(cOrder));
    // findText gives -1 for a label that is not listed, and the first item is chosen then.
    oSort->setCurrentIndex(std::max(0, at));
}

// ---- bars ------------------------------------------------------------------------------------

void BROWSE::MsgHab(const std::string &cDate)
{
    if (!window_) return;
    QStatusBar *bar = window_->messageBar();
    auto *prompt = new ClickLabel("Header data", {}, bar);
    prompt->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    prompt->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    prompt->setObjectName("Prompt");
    bar->addWidget(prompt, 1);
    const core::GLOBAL *global = core::OGLOBAL();
    const core::ACCESS *access = core::OACCESS();
    // May be null, in which case the map item below stays empty.
    const core::DbfEntryPtr entry = global && !global->aDbfSels.empty() ? global->aDbfSels.front() : nullptr;
    oRecordAdmin = window_->addItem("", 250, {}, {}, [] {
        if (database::TADMIN *admin = database::oAdmin()) admin->ShowData();
    }, "Show meta data");
    oRecordAdmin->setObjectName("Admin");
    oRecordHab = window_->addItem(counterText(), 90, QColor(0, 0, 0), QColor(192, 192, 192),
                                  [] { database::SEARCH(); }, "Search a releve");
    oRecordHab->setObjectName("Counter");
    window_->addItem(core::ui::fromAnsi(cDate), 90, {}, {}, {}, "Date of last modification database")
        ->setObjectName("Date");
    const std::string flora = core::OFLORA() ? core::OFLORA()->currentSpeciesList() : std::string();
    window_->addItem(core::ui::fromAnsi(flora), 0, QColor(255, 255, 255), QColor(128, 0, 128),
                     [] { database::MODIATTR(1); })
        ->setObjectName("Flora");
    window_->addItem(core::ui::fromAnsi(entry ? entry->map : std::string()), 0, QColor(255, 255, 255),
                     QColor(0, 0, 255), [] { database::MODIATTR(2); })
        ->setObjectName("Map");
    const bool edit = access && access->AllowEdit();
    window_->addItem(edit ? "ReadWrite" : "ReadOnly", 0, QColor(255, 255, 255),
                     edit ? QColor(0, 128, 0) : QColor(255, 0, 0), {});
    // The mode item appears where the edit mode may be switched, on the same terms as in the
    // constructor. Its width is measured from one fixed label, whichever mode is shown.
    if (edit && (!lQmnVersion || (global && global->lT_RVersion))) {
        ClickLabel *mode = window_->addItem(lTableEdit ? "Table edit" : "Form edit", 0, QColor(0, 0, 0),
                                            QColor(255, 255, 0), [this] { ChangeEditMode(); },
                                            "Choose form editing or table editing");
        mode->setNaturalWidth(mode->fontMetrics().horizontalAdvance("Form edit") + 10);
        mode->setObjectName("Mode");
    }
}

void BROWSE::BarHab()
{
    if (!window_) return;
    QToolBar *bar = window_->toolBar();
    const BrowseCommands &commands = browseCommands();
    const auto button = [bar](const char *bitmap, const char *tip, std::function<void()> action, bool group) {
        return addBarButton(*bar, bitmap, tip, std::move(action), group);
    };
    // Used after paging, printing and copying to bring the keyboard back from the bar to the
    // table.
    auto focus = [this] {
        if (oBrwHab) oBrwHab->setFocus();
    };
    button("_edit", "Edit header data", commands.editHeader, false);
    button("_new", "Add a new releve", commands.addReleve, false);
    button("_browse", "Add a table", commands.addTable, false);
    button("_del", "Delete/recall current releve", [this] { MarkDel(); }, false);
    button("_gotop", "Go to first releve", [this, focus] { KeyDown(kKeyCtrlPgUp); focus(); }, true);
    button("_prev", "Go to previous page", [this, focus] { KeyDown(kKeyPgUp); focus(); }, false);
    button("_next", "Go to next page", [this, focus] { KeyDown(kKeyPgDn); focus(); }, false);
    button("_gobottom", "Go to last releve", [this, focus] { KeyDown(kKeyCtrlPgDn); focus(); }, false);
    button("_query", "Build query", commands.query, true);
    button("_filter", "Filter selected releves", [this] { Filter(); }, false);
    button("_design", "Organise header data", [] { database::DEFINEFORM(); }, true);
    // Stays empty when no releveText command is set, so the button receives an empty action
    // instead of a wrapper around nothing. Copying and drawing are handled the same way.
    std::function<void()> print;
    if (commands.releveText) print = [this, focus] { PrintReleve(); focus(); };
    button("_printer", "Print releve", print, true);
    std::function<void()> copy;
    if (commands.copyToClipboard) copy = [focus] { browseCommands().copyToClipboard(); focus(); };
    button("_copy", "Copy releve to clipboard", copy, false);
    std::function<void()> draw;
    if (commands.drawMap) draw = [] {
        if (xbase::WorkArea *hab = area("hab"); hab && !hab->eof())
            browseCommands().drawMap(long(hab->get("RELEVE_NR").num()));
    };
    // A click on the button draws the map, while its arrow opens the menu; both use the same
    // `draw`, which does nothing past the end of the table.
    QToolButton *world = button("_world", "Show location of current releve", draw, false);
    auto *menu = new QMenu(world);
    QAction *map = menu->addAction("Draw map", [draw] { runAction(draw); });
    map->setEnabled(bool(draw));
    QAction *earth = menu->addAction("Google Earth", [] { runAction(browseCommands().showGoogleEarth); });
    earth->setEnabled(bool(commands.showGoogleEarth));
    world->setMenu(menu);
    world->setPopupMode(QToolButton::MenuButtonPopup);
    button("_help", "Show help", [] { core::ui::MYHELPTOPIC(75); }, true);
    button("_close", "Close database", [this] { end(); }, false);

    bar->addSeparator();
    auto *label = new QLabel("Sort by", bar);
    bar->addWidget(label);
    oSort = new QComboBox(bar);
    oSort->setObjectName("Sort");
    oSort->setFixedWidth(170);
    oSort->setToolTip("Select item on which to sort table");
    bar->addWidget(oSort);
    // Qt sends activated for a choice by the user, not for setCurrentIndex, so filling or
    // restoring the box starts no sort.
    QObject::connect(oSort.data(), &QComboBox::activated, bar, [this](int) { runAction([this] { Order(); }); });
}

// Third of 25 records gives "3/25", a pointer past the end "0/25". An empty table gives "1/0", the
// same as no table at all.
QString BROWSE::counterText() const
{
    xbase::WorkArea *hab = area("hab");
    if (!hab) return "1/0";
    const uint64_t count = hab->keyCount();
    const uint64_t number = hab->eof() ? 0 : hab->keyNo();
    return QString("%1/%2").arg(count == 0 ? 1 : qulonglong(number)).arg(qulonglong(count));
}

// ---- rows ------------------------------------------------------------------------------------

void BROWSE::rowChanged()
{
    xbase::WorkArea *hab = area("hab");
    // Each part is tested for itself, because this can run while some items or the species window
    // do not exist. The cover scale belongs to the record and is set before RefreshAbu runs.
    if (oRecordHab) oRecordHab->setText(counterText());
    if (hab && !hab->eof())
        if (const int scale = hab->fieldIndex("COVERSCALE"); scale >= 0) oCover.Set(hab->fieldValue(scale).str());
    RefreshAbu();
    if (oRecordAdmin) {
        database::TADMIN *admin = database::oAdmin();
        const bool changed = admin && admin->lChanged();
        oRecordAdmin->setStyleSheet(QString("background: %1;").arg(changed ? nClrChanged.name() : "white"));
        oRecordAdmin->setText(admin ? core::ui::fromAnsi(admin->Status()) : QString());
    }
    if (oGet && oAssocia && oAssocia->lIsOpen()) oGet->setPlainText(core::ui::fromAnsi(oAssocia->Refresh()));
}

void BROWSE::refreshHab()
{
    if (model_) model_->refresh();
    if (window_) window_->followRecord();
}

// Tells whether the current record may still be changed; MarkSel and MarkDel ask before they do
// anything. At the end of the table the answer is false without a message.
bool BROWSE::currentHeld()
{
    xbase::WorkArea *hab = area("hab");
    if (!hab || hab->eof()) return false;
    // The record is read again: another process may have deleted it since it was shown.
    hab->goTo(hab->recNo());
    // A deleted record counts as gone just while deleted records are hidden. Going to its own
    // number above is what makes the work area read it anew.
    const bool gone = hab->eof() || (hab->deleted() && core::workspace().deletedHidden());
    if (gone) core::prompt().alert(kReleveGone);
    if (window_ && gone)
        window_->reloadRows();
    else if (window_ && model_ && model_->stale())
        window_->followRecord();
    return !gone;
}

void BROWSE::moveDown()
{
    xbase::WorkArea *hab = area("hab");
    if (!hab || hab->eof()) return;
    hab->skip(1);
    // Skipping from the last record lands past the end; this returns to it, so the pointer stays
    // on a row.
    if (hab->eof()) hab->goBottom();
}

// ---- selection marks --------------------------------------------------------------------------

bool BROWSE::seekSelFor(long releve) const
{
    const core::GLOBAL *global = core::OGLOBAL();
    const core::ACCESS *access = core::OACCESS();
    if (!global || !access || global->aDbfSels.empty()) return false;
    const core::DbfEntry &open = *global->aDbfSels.front();
    return onSelection([&](xbase::WorkArea &sel) {
        // The number seek makes sense in this order alone, so without it nothing counts as marked.
        if (sel.orderPosition("all_fields") == 0) return false;
        const std::string key = numberKey(releve);
        const int folderField = sel.fieldIndex("FOLDER"), dbField = sel.fieldIndex("DATABASE");
        // Every entry of the number counts: relevé numbers may repeat across databases.
        for (sel.seek(xbase::Value::character(key)); !sel.eof() && sel.found(); sel.skip(1)) {
            // Entries of one number stand together in this order, so the first other number ends
            // the search.
            if (numberKey(long(sel.get("RELEVE_NR").num())) != key) break;
            const std::string folder(platform::trimBlanks(sel.fieldValue(folderField).str()));
            const std::string name(platform::trimBlanks(sel.fieldValue(dbField).str()));
            // An entry holds folder and name, so its full path is rebuilt for the comparison: root
            // "/data", folder "north" and name "demo" give "/data/north/demo/". An empty folder
            // leaves its part out.
            const std::string root = open.area == "C" && access->lIsNetwork ? access->cRemPwDir : access->cLocPwDir;
            std::string path = platform::withSlash(root);
            if (!folder.empty()) path += platform::fromStored(folder) + "/";
            path += name + "/";
            if (platform::equalsNoCase(path, platform::withSlash(open.path))) return true;
        }
        return false;
    });
}

bool BROWSE::SeekSel()
{
    xbase::WorkArea *hab = area("hab");
    if (!area(kSelAlias) || !hab || hab->eof()) return false;
    return seekSelFor(long(hab->get("RELEVE_NR").num()));
}

// Switches the current relevé's entry in the selection on or off, then steps to the next row, so
// pressing Space repeatedly works down the table.
void BROWSE::MarkSel()
{
    core::GLOBAL *global = core::OGLOBAL();
    const core::ACCESS *access = core::OACCESS();
    xbase::WorkArea *hab = area("hab");
    xbase::WorkArea *sel = area(kSelAlias);
    if (!global || !access || !hab || !sel || hab->eof() || global->aDbfSels.empty() || !currentHeld())
        return;
    const core::DbfEntryPtr entry = global->aDbfSels.front();
    // The same rule as selRight in the menu, repeated here because the Space key does not pass
    // through the menu.
    if (entry->area == "C" && !(access->nLevel < 4 && access->lEmbargo)) return;
    const long releve = long(hab->get("RELEVE_NR").num());
    const std::string folder = global->SetFolder(*entry);
    const bool networked = sel->fieldIndex("AREA") >= 0;
    // From here on this string hides the function area(), which is why both work areas are fetched
    // above.
    const std::string area = networked ? entry->area.substr(0, 1) : std::string();
    const size_t order = sel->order();
    if (const size_t all = sel->orderPosition("all_fields"); all != 0) sel->setOrder(all);
    // The full key holds number, folder, name and area, so an entry of the same number from
    // another database is not taken for this one.
    if (sel->seek(xbase::Value::character(selectionKey(releve, folder, entry->name, area)))) {
        sel->deleteRecord();
        sel->commit();
        sel->pack();
    } else {
        while (sel->seek(xbase::Value::character(numberKey(releve)))) sel->deleteRecord();
        // The entries of this number have been deleted by now, so marking relevé 12 here replaces
        // a 12 chosen in another database.
        sel->appendBlank();
        sel->replace("RELEVE_NR", xbase::Value::number(double(releve), 6, 0));
        sel->replace("DATABASE", xbase::Value::character(entry->name));
        sel->replace("FOLDER", xbase::Value::character(folder));
        if (networked) sel->replace("AREA", xbase::Value::character(area));
        sel->commit();
    }
    if (sel->order() != order) sel->setOrder(order);
    sel->goTop();
    if (core::SelectionPort *selection = core::OSELECT()) selection->refreshWindow();
    moveDown();
    refreshHab();
}

void BROWSE::MarkDel()
{
    xbase::WorkArea *hab = area("hab");
    if (!hab || hab->eof() || !currentHeld()) return;
    const long releve = long(hab->get("RELEVE_NR").num());
    // The mark lives in aDeleted alone; the record itself is not touched here. A second call on
    // the same relevé takes the mark off again.
    auto at = std::find(aDeleted.begin(), aDeleted.end(), releve);
    if (at == aDeleted.end())
        aDeleted.push_back(releve);
    else
        aDeleted.erase(at);
    moveDown();
    refreshHab();
}

// ---- keys --------------------------------------------------------------------------------------

void BROWSE::DoubleClick()
{
    // In table editing a double click, or Enter by way of KeyDown, opens no form.
    if (!lTableEdit && browseCommands().editHeader) browseCommands().editHeader();
}

void BROWSE::KeyDown(int nKey, bool shift)
{
    xbase::WorkArea *hab = area("hab");
    // Without a window a page counts as 20 rows.
    const int page = window_ ? window_->view()->pageRows() : 20;
    // Cases that move the pointer break and reach followRecord at the end. The others return,
    // since MarkSel and MarkDel refresh the rows themselves.
    switch (nKey) {
    case kKeyPgDn:
    case kKeyPgUp:
        if (hab && !hab->eof()) {
            hab->skip(nKey == kKeyPgDn ? page : -page);
            // Paging beyond the last record ends on that record instead of past the end.
            if (hab->eof()) hab->goBottom();
        }
        break;
    case kKeyCtrlPgDn:
        if (hab) hab->goBottom();
        break;
    case kKeyCtrlPgUp:
        if (hab) hab->goTop();
        break;
    case kKeyIns:
        if (browseCommands().addReleve) browseCommands().addReleve();
        return;
    case kKeySpace:
        MarkSel();
        return;
    case kKeyDel:
        MarkDel();
        return;
    case kKeyBs:
        if (shift) MarkNDFF();
        return;
    case kKeyEnter:
        DoubleClick();
        return;
    default:
        return;
    }
    if (window_) window_->followRecord();
}

// ---- edit mode ---------------------------------------------------------------------------------

void BROWSE::ChangeEditMode()
{
    // An open cell editor is closed and pending events are handled before the flag flips, so the
    // edit finishes under the mode it began in.
    if (oBrwHab) {
        QWidget *editor = oBrwHab->indexWidget(oBrwHab->currentIndex());
        if (editor) oBrwHab->closePersistentEditor(oBrwHab->currentIndex());
        oBrwHab->setFocus();
    }
    core::prompt().processEvents();
    lTableEdit = !lTableEdit;
    const std::string ini = settingsFile();
    // Must be written before the reopening below: the new BROWSE takes its mode from this setting,
    // not from this object.
    if (!ini.empty()) platform::writeProfileString(ini, "Browse", "TableEdit", lTableEdit ? "1" : "0");
    core::GLOBAL *global = core::OGLOBAL();
    // With no database or several open, the new mode is stored but nothing is reopened.
    if (!global || global->aDbfSels.size() != 1) return;
    const std::string path = global->aDbfSels.front()->path;
    core::DbfEntryPtr entry = global->aDbfSels.front();
    // Prefers the catalogue's entry with the same path, compared without regard to case; if there
    // is none, the open entry is used.
    for (const core::DbfEntryPtr &e : global->aDbfNames)
        if (e && platform::equalsNoCase(platform::withSlash(e->path), platform::withSlash(path))) entry = e;
    // Taken before end(), which lets go of the window.
    QMdiArea *mdi = oWndHab ? oWndHab->mdiArea() : nullptr;
    end(); // closes the window and with it the database; this object is forgotten
    // From here on the code uses locals and globals, as this browse is on its way out. The entry
    // is set again because closing the database may have emptied the list.
    global->aDbfSels = {entry};
    if (database::_OPENDATABASE(entry)) WBROWSE()->OpenHab(mdi);
}

void switchEditMode()
{
    if (BROWSE *browse = OBROWSE()) browse->ChangeEditMode();
}

void toggleCurrentSelection()
{
    if (BROWSE *browse = OBROWSE()) browse->MarkSel();
}

void filterSelected()
{
    if (BROWSE *browse = OBROWSE()) browse->Filter();
}

// ---- what the core asks ------------------------------------------------------------------------

std::any BROWSE::filter() const
{
    // The counterpart of restoreFilter, which expects exactly this type; the sort box's position
    // travels separately through sortOrder().
    return BrowseFilterState{filterOn_, cOrder, inForce_};
}

int BROWSE::sortOrder() const
{
    return oSort ? oSort->currentIndex() : 0;
}

void BROWSE::restoreFilter(const std::any &state, int position)
{
    // A state of another type gives null here and leaves the three members as they are.
    if (const auto *s = std::any_cast<BrowseFilterState>(&state)) {
        filterOn_ = s->filterOn;
        cOrder = s->cOrder;
        inForce_ = s->inForce;
    }
    // The range test also turns away -1, which is what an empty box reports as its index.
    if (oSort && position >= 0 && position < oSort->count()) {
        QSignalBlocker block(oSort.data());
        oSort->setCurrentIndex(position);
    }
    if (filterOn_)
        addFilterItem();
    else
        removeFilterItem();
}

void BROWSE::minimise(Window which)
{
    QMdiSubWindow *w = which == Window::Header ? oWndHab.data() : oWndAbu.data();
    if (w) w->showMinimized();
}

void BROWSE::restore(Window which, const std::string &title)
{
    QMdiSubWindow *w = which == Window::Header ? oWndHab.data() : oWndAbu.data();
    if (!w) return;
    w->showNormal();
    if (!title.empty()) w->setWindowTitle(core::ui::fromAnsi(title));
}

void BROWSE::reset()
{
    if (model_) model_->reload();
    if (window_) window_->followRecord();
}

void BROWSE::refreshSpecies()
{
    RefreshAbu();
}

void BROWSE::end()
{
    // With a window the closing starts there; without one closing() is called directly, so the
    // database is closed in either case.
    if (oWndHab)
        oWndHab->close();
    else
        closing();
}

void BROWSE::closing()
{
    // Closing the windows below can lead back here; the flag, set before anything else, lets the
    // work run once.
    if (closed_) return;
    closed_ = true;
    if (oAssocia) oAssocia->Close();
    if (oWndOrg) oWndOrg->close();
    FreeResources();
    if (oWndAbu) {
        // The members are cleared before the window closes, so code that runs during the closing
        // finds no species window to use.
        QMdiSubWindow *abu = oWndAbu;
        oWndHab = nullptr;
        oWndAbu = nullptr;
        abu->close();
        delete abu;
    }
    if (window_) window_->detach();
    window_ = nullptr;
    // Follows the windows, so none of them is still showing a table when the database goes.
    database::CLOSEDATABASE();
    // Comes last because it gives up this object; retire() puts off the deletion while a Qt
    // application exists, so the method can still return.
    if (current.get() == this) OBROWSE(true);
}

// ---- the opener the database library calls ------------------------------------------------------

namespace
{

class Opener : public database::HeaderBrowseOpener
{
  public:
    void openHeaderBrowse(bool defaultOrder) override
    {
        QMdiArea *mdi = nullptr;
        if (BROWSE *old = OBROWSE()) {
            // The MDI area is read before the detaching, so the new window opens in the same
            // place; if it is null, OpenHab falls back on the main frame's.
            mdi = old->oWndHab ? old->oWndHab->mdiArea() : nullptr;
            old->detachFromDatabase();
        }
        BROWSE *browse = WBROWSE();
        (void)defaultOrder; // a new browse starts in its first order without filter
        browse->OpenHab(mdi);
    }
    void openMultiBrowse() override
    {
        QMdiArea *mdi = nullptr;
        if (BROWSE *old = OBROWSE()) old->detachFromDatabase();
        WBROWSE()->OpenMultipleDbfs(mdi);
    }
    void closeHeaderBrowse() override
    {
        if (BROWSE *browse = OBROWSE()) browse->end();
    }
};

} // namespace

// With closed_ set, a closing() reached from the window returns at once, and CLOSEDATABASE is not
// called on the newly opened tables.
void BROWSE::detachFromDatabase()
{
    // The database is already reopened by the caller: the old window goes without closing it.
    closed_ = true;
    if (oWndAbu) {
        QMdiSubWindow *abu = oWndAbu;
        oWndHab = nullptr;
        oWndAbu = nullptr;
        delete abu;
    }
    if (window_) {
        window_->detach();
        window_->close();
    }
    window_ = nullptr;
}

void installHeaderBrowse()
{
    // Static because the database library is handed its address and calls it long after this
    // function has returned.
    static Opener opener;
    registerSelectionTest();
    database::installHeaderBrowseOpener(&opener);
    // The header form and the species entry bring the browse up to date after they saved.
    database::setReleveViewRefresh([] {
        // Looks the browse up at each call, since the one that was current at installation may
        // have been replaced.
        if (BROWSE *browse = OBROWSE()) browse->refreshHab();
    });
}

} // namespace mainwin
