// Lock bookkeeping over open-file-description locks. Locks of one open merge when ranges
// touch, so releasing a record inside a held file lock would punch a hole in it; the set
// therefore keeps record locks and the file lock apart and unlocks by exact ranges.
#include "xbase/lock_set.h"

#include <algorithm>
#include <thread>

#include "xbase/error.h"

namespace xbase
{

namespace
{

// The first attempt comes before the deadline test, so a wait of zero still makes one try.
template <class Attempt> bool poll(std::chrono::milliseconds wait, Attempt attempt)
{
    auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        if (attempt()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        // The pauses run 50, 100, 200, 400, 800, 1600, then 2000 microseconds. A pause is not
        // shortened to fit the deadline, so the call can outlast `wait` slightly.
        pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
}

} // namespace

uint64_t LockSet::recordOffset(uint32_t recno)
{
    // Record 0 would land on the append byte, and record 1,000,000,001 on 2,000,000,001, the share
    // byte, so both are refused.
    if (recno == 0 || recno > LockLayout::kMaxLockableRecord)
        throw Error(ErrorKind::Argument, "record " + std::to_string(recno) + " cannot be locked");
    return LockLayout::kRecordBase + recno;
}

void LockSet::acquireShare(bool exclusive, bool writable)
{
    const auto refuse = [this](bool exclusive) {
        throw Error(ErrorKind::ShareConflict,
                    exclusive ? "the file is in use by someone else" : "the file is in exclusive use by someone else",
                    file_->path());
    };
    constexpr uint64_t share = LockLayout::kShareByte, readOnlyExclusive = LockLayout::kReadOnlyExclusiveByte;
    if (exclusive && writable) {
        // One exclusive byte is enough here: it conflicts with the lock on this byte that other
        // opens hold, shared or exclusive.
        if (!file_->lock(share, 1, true)) refuse(true);
        return;
    }
    if (!file_->lock(share, 1, false)) refuse(exclusive);
    if (!exclusive) {
        if (file_->lockedElsewhere(readOnlyExclusive, 1)) {
            // Give the byte back before throwing, or the refused open would keep blocking
            // exclusive opens.
            file_->unlock(share, 1);
            refuse(false);
        }
        return;
    }
    if (!file_->lock(readOnlyExclusive, 1, false) || file_->lockedElsewhere(share, 1)) {
        // The two share bytes are adjacent, so one range of length 2 drops both, whichever test
        // failed.
        file_->unlock(share, 2);
        refuse(true);
    }
}

bool LockSet::recordLocked(uint32_t recno) const
{
    return fileLocked_ || std::find(records_.begin(), records_.end(), recno) != records_.end();
}

bool LockSet::lockRecord(uint32_t recno, bool releaseOthers)
{
    // Computed first so that a bad record number throws before any lock changes.
    const uint64_t off = recordOffset(recno);
    if (fileLocked_) {
        // The record is not added to records_, so a later unlockRecord for it does nothing and the
        // file lock stays whole.
        if (!releaseOthers) return true;
        // Keep only this record's byte of the file range.
        file_->unlock(LockLayout::kFileStart, off - LockLayout::kFileStart);
        file_->unlock(off + 1, LockLayout::kFileStart + LockLayout::kFileLength - off - 1);
        fileLocked_ = false;
        records_.assign(1, recno);
        return true;
    }
    const bool held = std::find(records_.begin(), records_.end(), recno) != records_.end();
    if (!held) {
        // Taken before the others are released, so a refusal leaves the set as it was.
        if (!file_->lock(off, 1, true)) return false;
    }
    if (releaseOthers) {
        for (uint32_t r : records_)
            if (r != recno) file_->unlock(recordOffset(r), 1);
        records_.clear();
    }
    // The list was just emptied when releaseOthers is set, so a record already held must be
    // entered again. Otherwise only a new one is added, which keeps the list free of duplicates.
    if (releaseOthers || !held) records_.push_back(recno);
    return true;
}

void LockSet::unlockRecord(uint32_t recno)
{
    auto it = std::find(records_.begin(), records_.end(), recno);
    if (it == records_.end()) return; // under a file lock a single record is not released
    file_->unlock(recordOffset(recno), 1);
    records_.erase(it);
}

bool LockSet::lockFile()
{
    if (fileLocked_) return true;
    // Our own record bytes lie inside the range and merge into it.
    if (!file_->lock(LockLayout::kFileStart, LockLayout::kFileLength, true)) return false;
    fileLocked_ = true;
    // While fileLocked_ is set this list stays empty, so unlockFile also gives up the records
    // locked earlier.
    records_.clear();
    return true;
}

bool LockSet::lockFileWait(std::chrono::milliseconds wait)
{
    return poll(wait, [this] { return lockFile(); });
}

void LockSet::unlockFile()
{
    if (!fileLocked_) return;
    file_->unlock(LockLayout::kFileStart, LockLayout::kFileLength);
    fileLocked_ = false;
}

bool LockSet::lockAppend(std::chrono::milliseconds wait)
{
    // Calls are not counted: one unlockAppend releases the byte however often this succeeded.
    if (appendLocked_) return true;
    appendLocked_ = poll(wait, [this] { return file_->lock(LockLayout::kAppendByte, 1, true); });
    return appendLocked_;
}

void LockSet::unlockAppend()
{
    if (!appendLocked_) return;
    file_->unlock(LockLayout::kAppendByte, 1);
    appendLocked_ = false;
}

void LockSet::dropRecordLocks()
{
    for (uint32_t r : records_)
        file_->unlock(recordOffset(r), 1);
    records_.clear();
}

void LockSet::unlockAll()
{
    unlockFile();
    dropRecordLocks();
    unlockAppend();
}

} // namespace xbase
