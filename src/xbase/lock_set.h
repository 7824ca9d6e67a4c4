// The lock layout every instance sharing a table follows (lock scheme 2), and LockSet, the
// bookkeeping of the locks one open file holds. Tables and their index files both use it,
// so a record, file, append or share-mode lock means the same bytes everywhere.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "xbase/file.h"

namespace xbase
{

// Byte offsets of the locks. None of them lies inside the data, so a lock never stops a
// read; the locks only meet each other.
//
//   offset                      length           meaning
//   1,000,000,000               1                append lock (the slot of "record 0")
//   1,000,000,000 + recno       1                record lock, recno 1 .. 1,000,000,000
//   1,000,000,001               1,000,000,000    file lock: covers every record lock
//   2,000,000,001               1                share mode: shared lock for a shared open,
//                                                exclusive lock for an exclusive open
//   2,000,000,002               1                exclusive read-only open: shared lock
//
// An exclusive lock needs a descriptor open for writing, which a file without write
// permission does not give. An exclusive read-only open therefore takes shared locks on
// both share bytes and then makes sure no other open holds the first one; a shared open
// makes sure, after taking its lock, that no one holds the second. Whichever of two such
// opens tests last sees the other and gives way, so they never both succeed.
//
// The file lock spans every record slot, so it conflicts with any record lock another
// open holds and, once held, makes each record of this open count as locked. The append
// lock stays outside that range: an appender holds it only while it extends the file,
// and then locks the new record, which a foreign file lock refuses.
struct LockLayout {
    static constexpr uint64_t kRecordBase = 1'000'000'000ull;
    static constexpr uint64_t kAppendByte = kRecordBase;
    static constexpr uint64_t kFileStart = 1'000'000'001ull;
    static constexpr uint64_t kFileLength = 1'000'000'000ull;
    static constexpr uint64_t kShareByte = kFileStart + kFileLength;
    static constexpr uint64_t kReadOnlyExclusiveByte = kShareByte + 1;
    static constexpr uint32_t kMaxLockableRecord = 1'000'000'000u;
};

// Locks held through one open file description. Not thread-safe (one GUI thread).
class LockSet
{
  public:
    explicit LockSet(File &file) : file_(&file) {}

    // Share mode of the open: throws Error(ShareConflict) naming the file when another
    // open holds a conflicting mode. `writable`: the descriptor is open for writing.
    void acquireShare(bool exclusive, bool writable = true);

    // Record lock; with releaseOthers every other lock of this set (the file lock
    // included) is released, otherwise the lock is added to those held. False when
    // another open holds the record or the file. Throws Error(Argument) for a record
    // number the layout cannot express.
    bool lockRecord(uint32_t recno, bool releaseOthers = true);
    void unlockRecord(uint32_t recno);
    // File lock. Record locks held by this set are kept on failure and folded in on success.
    bool lockFile();
    // Polls for the file lock until it is free or `wait` has passed: for short writer
    // sections (an index update) where the holder lets go within milliseconds.
    bool lockFileWait(std::chrono::milliseconds wait);
    void unlockFile();
    // Append lock: held only while the file is extended. Polls like lockFileWait.
    bool lockAppend(std::chrono::milliseconds wait);
    void unlockAppend();
    // Everything but the share mode.
    void unlockAll();

    bool fileLocked() const { return fileLocked_; }
    bool recordLocked(uint32_t recno) const;
    const std::vector<uint32_t> &records() const { return records_; }
    File &file() const { return *file_; }

  private:
    static uint64_t recordOffset(uint32_t recno);
    void dropRecordLocks();

    File *file_;
    std::vector<uint32_t> records_; // record locks held outside a file lock
    bool fileLocked_ = false;
    bool appendLocked_ = false;
};

} // namespace xbase
