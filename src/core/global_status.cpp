// Keeping the browse state around operations that close the open database, and putting it
// back afterwards: the selection record, the header record, the open databases, and the
// header browse's filter and sort order.
#include "core/global.h"

#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "platform/ascii.h"

namespace core
{

namespace
{

// Carries the browse state across an operation through aStatus: SaveDbStatus fills it afresh and
// RestDbStatus reads it, so the save must come first. The number of entries in aDbfSels picks the
// path. With one, the header record, filter and sort order are saved and the database can be
// closed and reopened; with several, only the header window is minimised and restored. Windows and
// routines that are not installed are skipped. goToHeader moves the record only when "hab" can be
// selected and a number was saved.
void goToHeader(const DbStatus &status)
{
    xbase::Workspace &ws = workspace();
    if (!ws.select("hab")) return;
    if (status.habRecNo) ws.area("hab").goTo(*status.habRecNo);
}

} // namespace

void GLOBAL::SaveDbStatus(bool lClose)
{
    xbase::Workspace &ws = workspace();
    aStatus = DbStatus{};
    if (const xbase::WorkArea *sel = ws.find("sel")) aStatus.selRecNo = sel->recNo();
    aStatus.aDbfSels = aDbfSels;
    BrowsePort *browse = OBROWSE();
    if (aDbfSels.size() == 1) {
        if (const xbase::WorkArea *hab = ws.find("hab")) aStatus.habRecNo = hab->recNo();
        if (browse) {
            aStatus.filter = browse->filter();
            aStatus.sortOrder = browse->sortOrder();
        }
        // The record number, filter and sort order are read above, before closing takes the tables
        // away.
        if (lClose) {
            if (browse) {
                browse->minimise(BrowsePort::Window::Header);
                browse->minimise(BrowsePort::Window::Species);
            }
            if (DatabasePort *database = databasePort()) database->closeDatabase(true);
        }
    } else if (aDbfSels.size() > 1 && browse) {
        browse->minimise(BrowsePort::Window::Header);
    }
}

void GLOBAL::RestDbStatus(bool lReopen)
{
    xbase::Workspace &ws = workspace();
    DatabasePort *database = databasePort();
    if (lReopen && database) database->closeDatabase(true);
    if (xbase::WorkArea *sel = ws.find("sel")) sel->goTop();
    if (SelectionPort *selection = OSELECT()) selection->refreshWindow();
    aDbfSels = aStatus.aDbfSels;

    if (aDbfSels.size() == 1 && lReopen) {
        // A copy of the shared pointer, so the entry stays alive through the reopen and its name
        // is still there for the message on failure.
        const DbfEntryPtr entry = aDbfSels.front();
        // The log's table is kept through the reopen, which closes every table.
        ERRORS *log = OERRORS();
        const bool messages = log && log->nErr > 0;
        // Done only when the log holds messages. The same flag governs Reopen below, which runs
        // whether or not the database opened.
        if (messages) log->CloseDatabase(true);
        if (database && database->openDatabase(entry)) {
            goToHeader(aStatus);
            if (BrowsePort *browse = OBROWSE()) {
                browse->restoreFilter(aStatus.filter, aStatus.sortOrder);
                browse->restore(BrowsePort::Window::Header, "Database: " + entry->name);
                browse->reapplyFilter();
                browse->restore(BrowsePort::Window::Species);
                browse->refreshSpecies();
            }
        } else {
            if (BrowsePort *browse = OBROWSE()) browse->end();
            prompt().alert("Unable to open database " + platform::asciiUpper(entry->name));
        }
        if (messages) log->Reopen();
    } else if (aDbfSels.size() == 1) {
        // Nothing is reopened on this path, so moving the record pointer and redrawing is enough.
        goToHeader(aStatus);
        if (BrowsePort *browse = OBROWSE()) {
            browse->reset();
            browse->refreshSpecies();
        }
    } else if (aDbfSels.size() > 1) {
        if (BrowsePort *browse = OBROWSE()) browse->restore(BrowsePort::Window::Header);
    }
}

} // namespace core
