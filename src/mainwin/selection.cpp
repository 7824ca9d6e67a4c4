// The selection's table and window (selection.h): opening with the layout checks, the
// entries the window shows, viewing an entry's relevé, removing entries, and shut-down.
#include "mainwin/selection.h"

#include <QApplication>
#include <QMdiArea>

#include <filesystem>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/catalogue.h"
#include "database/dbcommands.h"
#include "mainwin/frame.h"
#include "mainwin/selection_window.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/cdx_tag.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace mainwin
{

namespace
{

// Kept outside the class so that it can be set before a selection exists. OpenDbf hands it to the
// window when it creates one, so it has to be set before that.
std::function<void()> distributionMap;

bool networked()
{
    const core::ACCESS *access = core::OACCESS();
    return access && access->lIsNetwork;
}

std::string localFolder()
{
    const core::ACCESS *access = core::OACCESS();
    return access ? access->cLocPwDir : std::string();
}

// The error_code overload does not throw: a missing file or a failed removal passes silently.
void eraseFile(const std::string &path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// The key of "all_fields" must be built up as selectionKey() builds it, or look-ups by that key
// miss. "databases" is unique, so it holds one key for each folder and database however many
// relevés come from there.
std::vector<core::IndexDefinition> selectionTags(bool networked)
{
    const std::string area = networked ? "+area" : "";
    core::IndexDefinition all;
    all.tag = "all_fields";
    all.key = "Str(releve_nr, 6, 0)+folder+database" + area;
    all.forText = "! Deleted()";
    core::IndexDefinition databases;
    databases.tag = "databases";
    databases.key = "folder+database" + area;
    databases.forText = "! Deleted()";
    databases.unique = true;
    return {all, databases};
}

// What the check of an existing table found.
enum class Layout { Fits, Foreign, OtherInstallation };

// Fields 1 to 3 must be RELEVE_NR N 6 0, DATABASE C 100 and FOLDER C 100, and AREA C 1 must
// follow exactly in a networked installation. A DATABASE of another width, or AREA present
// or missing against the installation, is a table of another installation (whose
// recently-used databases do not fit either); any other difference is a foreign table. The
// message of a wrong installation type goes to `message`.
Layout checkLayout(const xbase::DbStruct &fields, bool networked, std::string &message, bool whole)
{
    const auto is = [](const xbase::FieldDef &f, const char *name) {
        return platform::equalsNoCase(f.name, name);
    };
    if (fields.size() < 3 || !is(fields[0], "releve_nr") || !is(fields[1], "database") ||
        !is(fields[2], "folder"))
        return Layout::Foreign;
    // AREA is searched for in any position, before types and widths are compared, so that a table
    // of the other installation type gets its own message instead of counting as foreign.
    const bool hasArea =
        std::any_of(fields.begin(), fields.end(), [&](const auto &f) { return is(f, "area"); });
    if (networked && !hasArea) {
        message = "You probably have installed the wrong Plotwise version\r\nMulti-user instead of "
                  "Single-user version";
        return Layout::OtherInstallation;
    }
    if (!networked && hasArea) {
        message = "You probably have installed the wrong Plotwise version\r\nSingle-user instead of "
                  "Multi-user version";
        return Layout::OtherInstallation;
    }
    // Tested ahead of the loop, which would call the same difference Foreign; openTable clears the
    // recently-used databases only for OtherInstallation.
    if (fields[1].type != 'C' || fields[1].width != kSelNameWidth) return Layout::OtherInstallation;
    const xbase::DbStruct expected = selectionStruct(networked);
    for (size_t i = 0; i < expected.size(); ++i) {
        // Without `whole` only the first three fields are compared, so further columns do not make
        // the table foreign. A saved selection is checked with `whole` and must also match in the
        // number of fields.
        if (!whole && i > 2) break;
        if (i >= fields.size() || !is(fields[i], expected[i].name.c_str()) ||
            fields[i].type != expected[i].type || fields[i].width != expected[i].width ||
            fields[i].decimals != expected[i].decimals)
            return Layout::Foreign;
    }
    if (whole && fields.size() != expected.size()) return Layout::Foreign;
    return Layout::Fits;
}

// Looked up afresh at each use, because closing and reopening the table replaces the work area.
// Null while the table is closed.
xbase::WorkArea *selArea()
{
    return core::workspace().find(kSelAlias);
}

// Override cursors stack in Qt, so each one set needs one restore; the destructor provides it on
// every return path. Without an application object nothing is set.
class WaitCursor
{
  public:
    WaitCursor()
    {
        if (qApp) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (qApp) QApplication::restoreOverrideCursor();
    }
};

} // namespace

// The order counts: checkLayout compares by position, and AREA has to stay last.
xbase::DbStruct selectionStruct(bool networked)
{
    xbase::DbStruct s = {
        {"RELEVE_NR", 'N', 6, 0}, {"DATABASE", 'C', kSelNameWidth, 0}, {"FOLDER", 'C', kSelNameWidth, 0}};
    if (networked) s.push_back({"AREA", 'C', 1, 0});
    return s;
}

// The number is right-aligned in six places, so 42 becomes four blanks and "42" and keys sort by
// number. With two names of 100 the key has 206 characters before the area, which is added as
// given.
std::string selectionKey(long releveNr, const std::string &folder, const std::string &database,
                         const std::string &area)
{
    return xbase::Str(double(releveNr), 6, 0) + xbase::PadR(folder, kSelNameWidth) +
           xbase::PadR(database, kSelNameWidth) + area;
}

bool selectionLayoutFits(const xbase::DbStruct &fields, bool networked)
{
    std::string message;
    return checkLayout(fields, networked, message, true) == Layout::Fits;
}

// A failed opening still leaves a constructed object, with opened() false. The menu commands wired
// first go through selection(), so they do nothing until this object is installed.
SELECTION::SELECTION(MainFrame *frame) : frame_(frame), random_(std::random_device{}())
{
    wireCommands(true);
    if (!OpenDbf()) return;
    // A tag "databases" without keys beside entries in "all_fields" is an index gone wrong.
    xbase::WorkArea *sel = selArea();
    const size_t databases = sel ? sel->orderPosition("databases") : 0;
    if (databases != 0 && sel->keyCount() > 0) {
        // keyCount() counts the controlling order, so the tag is made current for the count and
        // "all_fields" is put back afterwards.
        sel->setOrder(databases);
        const bool empty = sel->keyCount() == 0;
        sel->setOrder("all_fields");
        if (empty) OpenDbf(true);
    }
}

// The commands are unhooked first, so the menu cannot reach an object being torn down. The
// QPointer yields null if the window has already been destroyed, and deleting null does nothing.
SELECTION::~SELECTION()
{
    wireCommands(false);
    Close();
    delete window_.data();
}

SelectionWindow *SELECTION::window() const
{
    return window_;
}

void SELECTION::setDistributionMap(std::function<void()> command)
{
    distributionMap = std::move(command);
}

bool SELECTION::opened() const
{
    return selArea() != nullptr;
}

void SELECTION::closeTable()
{
    // The window lets go of the table before the work area it shows disappears; OpenDbf attaches
    // it again.
    if (window_) window_->detach();
    core::workspace().close(kSelAlias);
}

bool SELECTION::openTable(bool lRebuild)
{
    const core::ACCESS *access = core::OACCESS();
    if (!access) return false;
    // Both our own work area and the handle of the instance hold must be closed first, as either
    // would stand in the way of the exclusive open below.
    closeTable();
    releaseHeldTable();
    const std::string folder = localFolder();
    const std::string dbf = platform::resolveFile(folder, "selected.dbf");
    const std::string cdx = platform::resolveFile(folder, "selected.cdx");
    const bool net = networked();
    if (access->lRebuild || lRebuild) eraseFile(cdx);

    if (std::filesystem::exists(dbf)) {
        Layout layout = Layout::Fits;
        std::string message;
        bool empty = false;
        try {
            // A trial open without index, to look at the layout before the work area is set up. It
            // is closed again before the file may be erased or reopened.
            auto table = xbase::DbfTable::open(dbf, {false, false});
            layout = checkLayout(table->dbStruct(), net, message, false);
            empty = table->recCount() == 0;
            table->close();
        } catch (const xbase::Error &error) {
            // A table in use elsewhere must not fall through to Foreign, since that would erase
            // it.
            if (error.kind() == xbase::ErrorKind::ShareConflict) return false;
            // Unreadable: it is made anew like a table of a foreign layout.
            layout = Layout::Foreign;
        }
        if (layout != Layout::Fits) {
            eraseFile(dbf);
            eraseFile(cdx);
            if (!message.empty()) core::prompt().alert(message);
            if (layout == Layout::OtherInstallation)
                if (database::DatabaseMru *mru = database::databaseMru()) mru->clear();
        } else if (empty) {
            // With no records an index holds nothing worth keeping, and a stale one is avoided.
            eraseFile(cdx);
        }
    }
    try {
        // Serves both a first start and a table erased just above.
        if (!std::filesystem::exists(dbf)) xbase::DbfTable::create(dbf, selectionStruct(net));
    } catch (const xbase::Error &) {
        return false;
    }
    const auto tags = selectionTags(net);
    // The first round may meet an old index and erase it; the second opens with the tag
    // definitions again. If the key is still wrong then, the opening fails instead of looping.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!core::OPENDBASE(dbf, kSelAlias, true, false, false, tags)) return false;
        xbase::WorkArea *sel = selArea();
        xbase::CdxTag *first = sel->controllingTag();
        std::string key = first ? first->keyExpr() : std::string();
        // Blanks and capitals are levelled, so "FOLDER + DATABASE" passes as well. Without a
        // controlling tag the key is empty and the index counts as old.
        key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
        if (platform::asciiLower(key).find("folder+database") != std::string::npos) return true;
        // An index of an older layout.
        core::workspace().close(kSelAlias);
        eraseFile(cdx);
    }
    return false;
}

bool SELECTION::OpenDbf(bool lRebuild)
{
    if (!openTable(lRebuild)) {
        core::prompt().stop(selectionStopMessage());
        return false;
    }
    RestoreFilter();
    // The window is created once and survives later reopenings, which only attach it again.
    // Without a frame the selection works with no window.
    if (frame_ && !window_) {
        window_ = new SelectionWindow(*this);
        frame_->mdiArea()->addSubWindow(window_);
        frame_->setChildWindow(core::FramePort::Child::Selection, window_);
        // Places the window at the right edge: a width of 1000 gives x = 775, and a height of 700
        // gives 579. The height never goes below 0.
        if (const core::GLOBAL *global = core::OGLOBAL(); global && global->nWinWidth > 0)
            window_->setGeometry(global->nWinWidth - 225, 1, 225, std::max(0, global->nWinHeigth - 120 - 1));
        window_->setDistributionMap(distributionMap);
        window_->show();
    }
    if (window_) window_->attach();
    RefreshDbf(true);
    return true;
}

void SELECTION::RestoreFilter()
{
    if (xbase::WorkArea *sel = selArea()) {
        // Setting a filter does not move the record pointer, hence the goTop() to the first entry
        // that passes.
        sel->setFilter("! Deleted()");
        sel->goTop();
    }
}

void SELECTION::RefreshDbf(bool lReset)
{
    if (window_) window_->refresh(lReset);
}

void SELECTION::repaintHeaderBrowse()
{
    const core::GLOBAL *global = core::OGLOBAL();
    if (global && global->aDbfSels.size() == 1)
        if (core::BrowsePort *browse = core::OBROWSE()) browse->reset();
}

void SELECTION::Clear(bool)
{
    xbase::WorkArea *sel = selArea();
    if (!sel) return;
    if (sel->keyCount() > 0) {
        sel->zap();
        sel->commit();
    }
    RefreshDbf();
    repaintHeaderBrowse();
}

void SELECTION::KeyDown(int nKey)
{
    if (nKey == Qt::Key_Return || nKey == Qt::Key_Enter)
        View();
    else if (nKey == Qt::Key_Delete)
        DelRecord();
}

void SELECTION::DelRecord()
{
    xbase::WorkArea *sel = selArea();
    if (!sel || sel->keyCount() == 0 || sel->eof()) return;
    // The place in the key order is noted rather than the record number, because pack() renumbers
    // the records.
    const int64_t position = int64_t(sel->keyNo());
    sel->deleteRecord();
    sel->pack();
    sel->goTop();
    // Lands on the entry before the deleted one: after deleting the 5th, goTop() plus 3 gives the
    // 4th. After deleting the 1st or 2nd the first entry is current.
    if (position > 2) sel->skip(position - 2);
    RefreshDbf();
    repaintHeaderBrowse();
}

// Requires exactly one entry in the list and the header table open, so callers may use "hab" once
// this is not null.
core::DbfEntryPtr SELECTION::openDatabase() const
{
    const core::GLOBAL *global = core::OGLOBAL();
    if (!global || global->aDbfSels.size() != 1 || !core::workspace().find("hab")) return nullptr;
    return global->aDbfSels.front();
}

void SELECTION::View()
{
    xbase::WorkArea *sel = selArea();
    if (!sel || sel->keyCount() == 0 || sel->eof()) return;
    const long number = long(sel->get("RELEVE_NR").num());
    // The field is padded to its full width, so the blanks are cut before the name is compared or
    // shown.
    const std::string name(platform::rtrimBlanks(sel->get("DATABASE").str()));
    // AREA exists only in a networked table, so it is not read otherwise.
    const std::string area = networked() ? sel->get("AREA").str() : std::string();
    viewReleve(number, name, area);
}

void SELECTION::viewReleve(long number, const std::string &name, const std::string &area)
{
    core::GLOBAL *global = core::OGLOBAL();
    if (!global) return;
    const std::string notFound = "Releve " + std::to_string(number) + " not found";
    const core::DbfEntryPtr open = openDatabase();
    // The database is already open, so moving in "hab" is enough. The area decides only in a
    // networked installation, where databases of one name can differ by it.
    if (open && platform::rtrimBlanks(open->name) == name && (!networked() || open->area == area)) {
        xbase::WorkArea &hab = core::workspace().area("hab");
        if (database::seekReleveNumber(hab, number)) {
            if (core::BrowsePort *browse = core::OBROWSE()) browse->reset();
        } else {
            core::prompt().alert(notFound);
        }
        return;
    }
    core::DatabasePort *port = core::databasePort();
    database::HeaderBrowseOpener *opener = database::headerBrowseOpener();
    // Another database is open, or a header table is left over. The browse is closed before the
    // database whose records it shows.
    if (!global->aDbfSels.empty() || core::workspace().find("hab")) {
        if (opener) opener->closeHeaderBrowse();
        if (port) port->closeDatabase(false);
    }
    const core::DbfEntryPtr entry = global->DbfInfo();
    if (!entry) {
        core::prompt().alert("Database " + platform::asciiUpper(name) + " unknown");
        return;
    }
    WaitCursor wait;
    if (core::ERRORS *errors = core::OERRORS()) errors->Close(true);
    global->aDbfSels = {entry};
    if (!port || !port->openDatabase(entry)) {
        if (port) port->closeDatabase(false);
        // The list is emptied again, so that it does not name a database that failed to open.
        global->aDbfSels.clear();
        core::prompt().alert("Unable to open database " + platform::asciiUpper(name));
        return;
    }
    global->aDbfSels = {entry};
    // A missing relevé is not fatal here: the header table goes to its first record, the user is
    // told, and the browse opens all the same.
    if (xbase::WorkArea *hab = core::workspace().find("hab");
        hab && !database::seekReleveNumber(*hab, number)) {
        hab->goTop();
        core::prompt().alert(notFound);
    }
    // Comes last, so that the browse opens on the record found above.
    if (opener) opener->openHeaderBrowse();
}

void SELECTION::Close()
{
    // The table goes before the window, which closeTable() detaches; calling this again with the
    // table closed does no harm to it.
    if (selArea()) closeTable();
    if (window_) window_->close();
}

// The cast gives null both when no port is installed and when it is of another class, so callers
// have to test the result.
SELECTION *selection()
{
    return dynamic_cast<SELECTION *>(core::OSELECT());
}

} // namespace mainwin
