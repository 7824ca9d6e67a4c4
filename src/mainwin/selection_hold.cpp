// The instance hold of the selection (selection.h). The lock is taken on the local data
// folder itself, not on selected.dbf: the table's files are erased, recreated, packed and
// replaced by a saved selection during the run, each time as a new file, and a lock on the
// old file would then guard nothing. The folder lock lasts from start-up to shut-down, and
// selected.dbf is also opened exclusively from the start, as every open of the table is.
#include "mainwin/selection.h"

#include <sys/file.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/access.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "platform/paths.h"
#include "xbase/error.h"

namespace mainwin
{

namespace
{

int folderLock = -1;
std::unique_ptr<xbase::DbfTable> heldTable;

void unlockFolder()
{
    if (folderLock >= 0) ::close(folderLock);
    folderLock = -1;
}

} // namespace

std::string selectionStopMessage()
{
    const core::ACCESS *access = core::OACCESS();
    const std::string folder = access ? access->cLocPwDir : std::string();
    // The table as it is spelled on disk: a path in other capitals names no file here.
    const std::string table = platform::findFile(folder, "selected.dbf").value_or(folder + "selected.dbf");
    return "Unable to open " + table +
           "\r\nMake sure that you are NOT logged in on more than one computer \r\nor having tried to "
           "open "
           "second copy of Plotwise";
}

bool holdSelection()
{
    const core::ACCESS *access = core::OACCESS();
    if (!access || access->cLocPwDir.empty()) return false;
    releaseSelection();
    const int fd = ::open(access->cLocPwDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            folderLock = fd;
        } else {
            const int err = errno;
            ::close(fd);
            // A file system without such locks leaves the exclusive open of the table alone
            // to keep a second instance out.
            if (err == EWOULDBLOCK) {
                core::prompt().stop(selectionStopMessage());
                return false;
            }
        }
    }
    try {
        const auto existing = platform::findFile(access->cLocPwDir, "selected.dbf");
        const std::string path = existing ? *existing : access->cLocPwDir + "selected.dbf";
        if (!existing) xbase::DbfTable::create(path, selectionStruct(access->lIsNetwork));
        heldTable = xbase::DbfTable::open(path, {false, false});
        return true;
    } catch (const xbase::Error &error) {
        // A table that is there but unreadable is the selection's to repair when it opens.
        if (error.kind() == xbase::ErrorKind::CorruptFile && folderLock >= 0) return true;
        unlockFolder();
        core::prompt().stop(selectionStopMessage());
        return false;
    }
}

void releaseSelection()
{
    heldTable.reset();
    unlockFolder();
}

bool selectionHeld()
{
    return folderLock >= 0 || heldTable != nullptr;
}

// The selection takes the table over from the hold when it opens it.
void releaseHeldTable()
{
    heldTable.reset();
}

} // namespace mainwin
