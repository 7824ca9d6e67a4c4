// Work area changes: appends, replaces, deletes and recalls with key upkeep, commit order and
// locks, and SDF text through the area.
//
// Key upkeep: before the first change to a record its entry in every tag (the key, or none
// when the FOR condition refuses it) is remembered. When the record is left or committed the
// entries are computed again and only the tags where they differ are touched.
//
// Crash safety: before the first table write of a change every index file is marked as holding
// an unfinished change (see cdx_file.h); the mark is cleared when the index pages are written
// after the table's. A shared open marks under the index lock, writes the table data (an
// appended record's first write included), then the keys, and commits both at once, so the
// lock is never held between two calls. An exclusive open marks at the first change and clears
// the mark at commit. After a failed table write the area writes nothing more to its index files,
// whose mark then makes the next open rebuild them.
#include "xbase/workarea.h"

#include <cstring>

#include "xbase/cdx_file.h"
#include "xbase/error.h"
#include "xbase/sdf.h"
#include "xbase/workspace.h"

namespace xbase
{

namespace
{

// Writers hold an index file's lock only while they write their keys and commit.
constexpr int kIndexLockWaitMs = 5000;

} // namespace

WorkArea::WorkArea(Workspace &ws, std::string alias, std::unique_ptr<DbfTable> table)
    : ws_(ws), alias_(std::move(alias)), table_(std::move(table))
{
    table_->setWriteFailureHandler([this] { abandonIndexes(); });
}

WorkArea::~WorkArea()
{
    try {
        close();
    } catch (...) {
        // Reported only through close().
    }
}

int WorkArea::fieldIndex(std::string_view name) const
{
    return table_->fieldIndex(name);
}
Value WorkArea::fieldValue(int index) const
{
    return table_->get(index);
}
bool WorkArea::deleted() const
{
    return table_->deleted();
}
uint32_t WorkArea::recNo() const
{
    return table_->recNo();
}
const RecordSource *WorkArea::alias(std::string_view name) const
{
    return ws_.find(name);
}
Value WorkArea::get(std::string_view field) const
{
    return table_->get(field);
}

// --- changes -------------------------------------------------------------------------------

void WorkArea::beginChange()
{
    if (pending_ || table_->phantom()) return;
    requireUsableOrders();
    // An exclusive open marks before the record changes at all: the record is written when
    // the area leaves it, which no failure here may let through unmarked.
    if (!table_->shared()) markIndexes();
    oldEntries_.clear();
    for (const Order &o : orders_)
        oldEntries_.push_back(currentEntry(o));
    pending_ = true;
}

uint32_t WorkArea::appendBlank(bool releaseOthers)
{
    flushPending();
    requireUsableOrders();
    // Exclusive: the new record may reach the table with any write from here on. Shared with
    // index files: it is written at the commit, marked there like any change; the append lock
    // keeps other appenders waiting meanwhile, as the index lock did.
    const bool shared = table_->shared(), deferred = shared && !indexes_.empty();
    if (!shared) markIndexes();
    const uint32_t recno = table_->appendBlank(releaseOthers, deferred);
    // The new record has no entries yet: every tag it passes gets one.
    oldEntries_.assign(orders_.size(), std::nullopt);
    pending_ = true;
    eof_ = bof_ = found_ = false;
    cursorOn_ = false;
    syncChildren();
    return recno;
}

void WorkArea::replace(int index, const Value &value)
{
    beginChange();
    table_->put(index, value);
}

void WorkArea::replace(std::string_view field, const Value &value)
{
    const int i = table_->fieldIndex(field);
    if (i < 0) throw Error(ErrorKind::NotFound, "no field " + std::string(field), table_->path());
    replace(i, value);
}

void WorkArea::replaceRaw(int index, std::string_view bytes)
{
    beginChange();
    table_->putRaw(index, bytes);
}

void WorkArea::deleteRecord()
{
    beginChange();
    table_->setDeleted(true);
}

void WorkArea::recall()
{
    beginChange();
    table_->setDeleted(false);
}

void WorkArea::flushPending()
{
    if (!pending_) return;
    pending_ = false;
    std::vector<size_t> differ;
    std::vector<std::optional<std::string>> now;
    now.reserve(orders_.size());
    for (size_t i = 0; i < orders_.size(); ++i) {
        now.push_back(currentEntry(orders_[i]));
        if (now[i] != oldEntries_[i]) differ.push_back(i);
    }
    if (table_->shared()) {
        // Marked (under the lock) before the data, the data before its keys. Every change is
        // marked, also one that moves no key: the index file's final write then follows the
        // table's, so the file is never older than its table.
        try {
            markIndexes(true);
        } catch (const Error &e) {
            if (e.kind() == ErrorKind::LockConflict) {
                // The keys still have to follow the data: the next move or commit tries again.
                pending_ = true;
            } else {
                table_->discardChange(); // never written without its keys
            }
            throw;
        }
        table_->commit();
    }
    const uint32_t recno = table_->recNo();
    for (size_t i : differ) {
        CdxTag &t = *orders_[i].tag;
        if (oldEntries_[i]) t.remove(*oldEntries_[i], recno);
        if (now[i]) t.insert(*now[i], recno);
        if (i + 1 == order_) cursorOn_ = false;
    }
    if (table_->shared()) commitIndexes();
}

void WorkArea::markIndexes(bool commitFollows)
{
    if (indexes_.empty()) return;
    lockIndexes();
    for (auto &f : indexes_)
        f->markUnfinished(commitFollows);
}

// Every index file's lock, or none: the files locked here are released when one is refused.
void WorkArea::lockIndexes()
{
    if (!table_->shared()) return;
    std::vector<CdxFile *> taken;
    auto releaseTaken = [&] {
        for (CdxFile *t : taken)
            t->commit(); // nothing marked or changed yet: just the lock goes
    };
    for (auto &f : indexes_) {
        if (f->locked()) continue;
        bool got = false;
        try {
            got = f->lock(kIndexLockWaitMs);
        } catch (...) {
            releaseTaken(); // a file left stale by a dead writer is refused
            throw;
        }
        if (got) {
            taken.push_back(f.get());
            continue;
        }
        releaseTaken();
        throw Error(ErrorKind::LockConflict, "index file is locked by another user", f->path());
    }
}

void WorkArea::commitIndexes()
{
    for (auto &f : indexes_)
        f->commit();
}

void WorkArea::abandonIndexes()
{
    for (auto &f : indexes_)
        f->abandon();
}

void WorkArea::commit()
{
    flushPending();
    table_->commit();
    commitIndexes();
}

void WorkArea::pack()
{
    flushPending();
    requireUsableOrders();
    rebuildIndexes(false);
}

void WorkArea::zap()
{
    flushPending();
    requireUsableOrders();
    rebuildIndexes(true);
}

// --- locks ---------------------------------------------------------------------------------

bool WorkArea::lockRecord(bool releaseOthers)
{
    return lockRecord(table_->recNo(), releaseOthers);
}

bool WorkArea::lockRecord(uint32_t recno, bool releaseOthers)
{
    flushPending();
    return table_->lockRecord(recno, releaseOthers);
}

bool WorkArea::lockFile()
{
    flushPending();
    return table_->lockFile();
}

bool WorkArea::tryAppend(bool releaseOthers)
{
    try {
        appendBlank(releaseOthers);
        return true;
    } catch (const Error &e) {
        if (e.kind() != ErrorKind::LockConflict) throw;
        return false;
    }
}

void WorkArea::unlock()
{
    commit();
    table_->unlockAll();
}

void WorkArea::unlockRecord(uint32_t recno)
{
    if (recno == table_->recNo()) commit();
    table_->unlockRecord(recno);
}

// --- SDF -----------------------------------------------------------------------------------

uint64_t WorkArea::copyToSdf(const std::string &path)
{
    SdfWriter out(path);
    uint64_t n = 0;
    for (goTop(); !eof_; skip(1), ++n)
        out.write(*table_);
    out.close();
    return n;
}

uint64_t WorkArea::appendFromSdf(const std::string &path)
{
    flushPending();
    requireUsableOrders();
    // The file lock keeps other appenders out, so the records past the old count are ours.
    const bool ownLock = table_->shared() && !table_->fileLocked();
    if (ownLock && !table_->lockFile())
        throw Error(ErrorKind::LockConflict, "the table is locked by someone else", table_->path());
    struct Release {
        DbfTable *table;
        ~Release()
        {
            try {
                if (table) table->unlockAll();
            } catch (...) {
                // The data is committed by then; a failing unlock goes with the file's close.
            }
        }
    } release{ownLock ? table_.get() : nullptr};
    const uint32_t before = table_->recCount();
    uint64_t n = 0;
    std::exception_ptr failure;
    markIndexes(); // before the first appended record reaches the table
    try {
        n = xbase::appendFromSdf(*table_, path);
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever was appended before a failure gets its keys all the same.
    const uint32_t after = table_->recCount();
    if (after > before) {
        if (table_->shared()) table_->commit();
        for (uint32_t r = before + 1; r <= after; ++r) {
            table_->go(r);
            for (const Order &o : orders_)
                if (auto e = currentEntry(o)) o.tag->insert(*e, r);
        }
    }
    commit();
    if (failure) std::rethrow_exception(failure);
    goTop();
    return n;
}

void WorkArea::close()
{
    if (!table_) return;
    std::exception_ptr first;
    auto attempt = [&](auto &&step) {
        try {
            step();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    };
    attempt([&] { flushPending(); });
    // A change whose keys could not follow it is not written either.
    if (first && table_->shared()) attempt([&] { table_->discardChange(); });
    attempt([&] { table_->close(); });
    attempt([&] { commitIndexes(); });
    relations_.clear();
    orders_.clear();
    indexes_.clear();
    table_.reset();
    if (first) std::rethrow_exception(first);
}

} // namespace xbase
