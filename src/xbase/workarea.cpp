// Work area changes: appends, replaces, deletes and recalls with key upkeep, commit order and
// locks, and SDF text through the area.
//
// Key upkeep: before the first change to a record its entry in every tag (the key, or none
// when the FOR condition refuses it) is remembered. When the record is left or committed the
// entries are computed again and only the tags where they differ are touched. A shared open
// writes the table data first and then the index files under their lock, and commits both at
// once, so another process never finds an index file ahead of or behind its table for longer
// than the write itself, and the index lock is never held between two calls.
#include "xbase/workarea.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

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
    oldEntries_.clear();
    for (const Order &o : orders_)
        oldEntries_.push_back(currentEntry(o));
    pending_ = true;
}

uint32_t WorkArea::appendBlank(bool releaseOthers)
{
    flushPending();
    requireUsableOrders();
    const uint32_t recno = table_->appendBlank(releaseOthers);
    // The new record has no entries yet: every tag it passes gets one.
    oldEntries_.assign(orders_.size(), std::nullopt);
    pending_ = true;
    changed_ = true;
    eof_ = bof_ = found_ = false;
    cursorOn_ = false;
    syncChildren();
    return recno;
}

void WorkArea::replace(int index, const Value &value)
{
    beginChange();
    table_->put(index, value);
    changed_ = true;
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
    changed_ = true;
}

void WorkArea::deleteRecord()
{
    beginChange();
    table_->setDeleted(true);
    changed_ = true;
}

void WorkArea::recall()
{
    beginChange();
    table_->setDeleted(false);
    changed_ = true;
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
        table_->commit(); // the data before its keys
        if (differ.empty()) {
            if (changed_) touchIndexes();
            return;
        }
        try {
            lockIndexes();
        } catch (const Error &e) {
            // The keys still have to follow the data: the next move or commit tries again.
            if (e.kind() == ErrorKind::LockConflict) pending_ = true;
            throw;
        }
    }
    const uint32_t recno = table_->recNo();
    for (size_t i : differ) {
        CdxTag &t = *orders_[i].tag;
        if (oldEntries_[i]) t.remove(*oldEntries_[i], recno);
        if (now[i]) t.insert(*now[i], recno);
        if (i + 1 == order_) cursorOn_ = false;
    }
    if (table_->shared()) {
        commitIndexes();
        touchIndexes();
    }
}

void WorkArea::lockIndexes()
{
    for (auto &f : indexes_)
        if (!f->lock(kIndexLockWaitMs))
            throw Error(ErrorKind::LockConflict, "index file is locked by another user", f->path());
}

void WorkArea::commitIndexes()
{
    for (auto &f : indexes_)
        f->commit();
}

// An index file older than its table counts as stale and is rebuilt on the next open, so after
// a commit that wrote the table the index files carry a time no earlier than the table's, also
// when no key changed.
void WorkArea::touchIndexes()
{
    for (auto &f : indexes_)
        if (::utimensat(AT_FDCWD, f->path().c_str(), nullptr, 0) != 0)
            throw Error(ErrorKind::Io,
                        std::string("cannot set the time of the index file: ") + std::strerror(errno),
                        f->path());
    changed_ = false;
}

void WorkArea::commit()
{
    flushPending();
    table_->commit();
    commitIndexes();
    if (changed_) touchIndexes();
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
    try {
        n = xbase::appendFromSdf(*table_, path);
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever was appended before a failure gets its keys all the same.
    const uint32_t after = table_->recCount();
    if (after > before) {
        changed_ = true;
        if (table_->shared()) {
            table_->commit();
            lockIndexes();
        }
        for (uint32_t r = before + 1; r <= after; ++r) {
            table_->go(r);
            for (const Order &o : orders_)
                if (auto e = currentEntry(o)) o.tag->insert(*e, r);
        }
        commit();
    }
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
    attempt([&] { table_->close(); });
    attempt([&] { commitIndexes(); });
    if (changed_) attempt([&] { touchIndexes(); });
    relations_.clear();
    orders_.clear();
    indexes_.clear();
    table_.reset();
    if (first) std::rethrow_exception(first);
}

} // namespace xbase
