// DbfTable: one open dBASE/FoxPro table with its memo file. Structure, the current record
// buffer, field access as values or raw bytes, appends, pack and zap, the share mode of
// the open and its record, file and append locks. Work areas build navigation, orders,
// filters and relations on top of it; it implements RecordSource for expressions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "xbase/error.h"
#include "xbase/expr.h"
#include "xbase/file.h"
#include "xbase/lock_set.h"
#include "xbase/memo_file.h"
#include "xbase/value.h"

namespace xbase
{

class DbfTable;

// Where a field lies in the record: the hot part of FieldInfo, kept apart so that field
// access in a scan touches one small array.
struct FieldSpan {
    uint32_t offset;
    uint32_t width;
};

// One record during DbfTable::scan: its bytes in the read block, read without copying.
class RecordView
{
  public:
    uint32_t recNo() const { return recno_; }
    bool deleted() const { return p_[0] == '*'; }
    std::string_view raw(int index) const;
    double number(int index) const; // N and F fields
    const char *bytes() const { return p_; }

  private:
    friend class DbfTable;
    const char *p_ = nullptr;
    const DbfTable *table_ = nullptr;
    const FieldSpan *spans_ = nullptr;
    uint32_t count_ = 0;
    uint32_t recno_ = 0;
};

// One row of a structure array: {name, type, width, decimals}.
struct FieldDef {
    std::string name;
    char type = 'C';
    int width = 0;
    int decimals = 0;
    friend bool operator==(const FieldDef &, const FieldDef &) = default;
};
using DbStruct = std::vector<FieldDef>;

struct FieldInfo {
    std::string name; // upper case, as stored
    char type = 'C';
    int width = 0;       // bytes in the record (wide C fields included)
    int decimals = 0;    // 0 for C fields
    uint32_t offset = 0; // from the start of the record (byte 0 is the deleted flag)
    uint8_t flags = 0;   // FoxPro field flags
};

struct TableOpenOptions {
    bool shared = true;
    bool readOnly = false;
};

struct TableCreateOptions {
    uint8_t codePageMark = 0x02; // code page 850, the default OEM code page
    uint16_t memoBlockSize = fpt::kDefaultBlockSize;
};

// Code-page mark (header byte 29) of a Windows/DOS code page; 0 when there is none.
uint8_t codePageMark(int codePage);
// The code page a mark stands for; 0 when unknown.
int codePageOfMark(uint8_t mark);

class DbfTable final : public RecordSource
{
  public:
    // Writes a new empty table (and its .fpt when a field is a memo) beside the path and
    // renames it into place: FoxPro 2 layout, version 0xF5 with memos, 0x03 without.
    // Types C N F L D M; D, L and M take their fixed widths; C fields wider than 254 use
    // the high-byte-in-decimals extension. Throws Error(Argument) for a bad structure and
    // Error(ShareConflict) when a table of that name is open anywhere.
    static void create(const std::string &path, const DbStruct &structure,
                       const TableCreateOptions &options = {});

    // Opens a table. Throws Error(NotFound) for a missing table or memo file,
    // Error(ShareConflict) against another open's share mode, Error(CorruptFile) for a
    // header that cannot be right. Versions this engine cannot write (dBASE .dbt memos,
    // Visual FoxPro-only field types, autoincrement fields) open read-only.
    static std::unique_ptr<DbfTable> open(const std::string &path, const TableOpenOptions &options = {});

    ~DbfTable() override; // closes; errors at this point are swallowed, call close() to see them
    DbfTable(const DbfTable &) = delete;
    DbfTable &operator=(const DbfTable &) = delete;

    // Writes what is pending, releases the locks and the files. Idempotent.
    void close();

    // Structure.
    const std::string &path() const { return path_; }
    const std::string &memoPath() const { return memoPath_; } // "" without memo file
    uint8_t version() const { return version_; }
    uint8_t codePage() const { return codePage_; } // the mark byte
    uint32_t headerLength() const { return headerLen_; }
    uint32_t recordLength() const { return recordLen_; }
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    // Throws Error(Argument) out of range.
    const FieldInfo &field(int index) const
    {
        if (static_cast<unsigned>(index) >= fields_.size()) badField(index);
        return fields_[static_cast<unsigned>(index)];
    }
    int fieldIndex(std::string_view name) const override; // case-insensitive, -1 when absent
    DbStruct dbStruct() const;
    Date lastUpdate() const { return lastUpdate_; }
    bool readOnly() const { return readOnly_; }
    bool shared() const { return shared_; }

    // Records. The record count is the header's as last read; refreshRecCount() reads it
    // again so that records another process appended and committed are seen.
    uint32_t recCount() const { return recCount_; }
    uint32_t refreshRecCount();
    // Makes `recno` the current record (writing the previous one when changed). 0 or a
    // number past the end selects the blank phantom record after the last one.
    void go(uint32_t recno)
    {
        // A scan's next record inside the read-ahead block is a pointer step.
        if (recno == recno_ + 1 && inBlock_ && recno < blockFirst_ + blockCount_ && !dirty_) {
            cur_ += recordLen_;
            recno_ = recno;
            return;
        }
        goSlow(recno);
    }
    uint32_t recNo() const override { return recno_; }
    bool phantom() const { return recno_ == 0 || recno_ > recCount_; }

    Value fieldValue(int index) const override { return get(index); }
    Value get(int index) const;
    Value get(std::string_view name) const;
    // Stores a value; its type must match the field (C/M take character data, N/F numbers,
    // D dates, L logicals). Error(Argument) for a mismatch or a number too wide for the
    // field (the field is then unchanged), Error(LockConflict) when a shared table's
    // record is not locked.
    void put(int index, const Value &value);
    void put(std::string_view name, const Value &value);
    // Bytes of the field as stored, never trimmed or converted.
    std::string_view raw(int index) const
    {
        if (static_cast<size_t>(index) >= spans_.size()) badField(index);
        const FieldSpan s = spans_[static_cast<size_t>(index)];
        return {cur_ + s.offset, s.width};
    }
    // Stores bytes into a C field as they are, padded with blanks to its width.
    void putRaw(int index, std::string_view bytes);
    // A numeric field's value without building a Value.
    double number(int index) const;
    bool deleted() const override { return cur_[0] == '*'; }
    void setDeleted(bool deleted);

    // Appends a blank record and makes it current. In a shared open the file is extended
    // under the append lock, the record is written before the header count, and the new
    // record stays locked (other record locks go when releaseOthers). Error(LockConflict)
    // when another open holds the file lock. With writeAtFlush (shared) the record is
    // written only once, with its values, when it is flushed (the commit, or a move off
    // it), and the append lock is held until then: for a caller that commits right away.
    uint32_t appendBlank(bool releaseOthers = true, bool writeAtFlush = false);

    // Writes the changed record and, with it, the header count and date, so every other
    // open sees them. sync() also forces them to the disk.
    void commit();
    void sync();

    // Exclusive only. Pack keeps the records not deleted; zap keeps none (and empties
    // the memo file). The result is written beside and renamed into place, so a crash
    // leaves either the old or the new table. Pack also writes the memo file anew with the
    // texts of the kept records only. The pair goes in by three renames: the complete new
    // memo file to its committed name (<memo>.pak), the new table into place, the memo into
    // place. Until the first, a crash leaves the old pair (the work files go at the next
    // exclusive open); after it, the next exclusive open finishes the renames, and an open
    // meanwhile reads the new table with the committed memo file.
    void pack();
    void zap();

    // Locks (no-ops that succeed on an exclusive open). A record lock or a file lock
    // drops read-ahead data so the record is read again as it is now.
    bool lockRecord(uint32_t recno, bool releaseOthers = true);
    bool lockFile();
    void unlockRecord(uint32_t recno);
    void unlockAll();
    bool recordLocked(uint32_t recno) const;
    bool fileLocked() const;
    std::vector<uint32_t> lockedRecords() const;

    // Forgets read-ahead data so the next go() reads from the file.
    void refresh();
    // Read-ahead for a read-only walk of a shared open: a record reached by a jump (a seek or
    // an index step) comes with the block of records after it, and later records in that
    // block are served from it, so a walk through an index in near-natural order costs one
    // read per block instead of one per record. The block is stale the moment another user
    // commits; it goes on any lock, write, refresh() or when the option is turned off. Off by
    // default: every other caller sees other users' commits at once.
    void setReadAhead(bool on);
    bool readAhead() const { return readAhead_; }
    // Shared opens: drops the current record's unwritten change, reading the record again as
    // the file has it.
    void discardChange();
    // Called when a write to the table fails, before the error goes on to the caller (the work
    // area then writes nothing more to its index files).
    void setWriteFailureHandler(std::function<void()> handler) { onWriteFailure_ = std::move(handler); }

    // Calls visit(const RecordView &) for the records from `first` on in record order,
    // reading them in large blocks, until the end or until visit returns false (when it
    // returns bool). Fields are converted only when the visitor asks. The current record
    // is written first; afterwards the table stands on the phantom record, or on the
    // record where the visitor stopped.
    template <class Visit> void scan(Visit &&visit, uint32_t first = 1);

  private:
    DbfTable() = default;
    friend class RecordView;
    // Reads records from `first` into block_ and returns how many (0 past the end).
    uint32_t readScanBlock(uint32_t first);
    [[noreturn]] void badField(int index) const;
    void goSlow(uint32_t recno);
    void readHeader();
    void openMemo();
    const char *cur() const { return cur_; }
    char *writable(int index);
    void undoChange();
    void finishAppend(const char *data);
    void cancelAppend();
    void loadRecord(uint32_t recno, bool sequential);
    void flushRecord();
    void writeRecordData(uint32_t recno, const char *data);
    void drainWrites();
    void writeTable(const void *data, size_t n, uint64_t offset);
    void writeHeaderCount();
    void writeHeaderDate();
    void checkCountAgainstSize(uint32_t count);
    uint32_t memoBlock(int index) const { return memoBlockIn(cur_, index, phantom() ? 0 : recno_); }
    // The memo pointer of field `index` in the record bytes `rec` (of record `recno`, 0 when
    // unknown, for the message), and storing one there.
    uint32_t memoBlockIn(const char *rec, int index, uint32_t recno) const;
    void storeMemoBlock(char *rec, int index, uint32_t block) const;
    bool isMemoField(int index) const;
    // The texts of the records in `rec` (n records) go to `to`, their pointers follow them.
    void copyMemos(char *rec, uint32_t n, MemoFile &to);
    // Finishes a pack whose memo file was swapped in part-way when it crashed (see pack()).
    void finishPackSwap();
    void requireWritable(const char *what) const;
    void requireExclusive(const char *what) const;
    void rebuild(bool keepNone);

    std::string path_;
    std::string memoPath_;
    std::unique_ptr<File> file_;
    std::unique_ptr<LockSet> locks_;
    std::unique_ptr<MemoFile> memo_;
    bool shared_ = true;
    bool readOnly_ = false;
    bool open_ = false;

    uint8_t version_ = 0;
    uint8_t codePage_ = 0;
    uint32_t headerLen_ = 0;
    uint32_t recordLen_ = 0;
    uint32_t recCount_ = 0;
    Date lastUpdate_;
    std::vector<FieldInfo> fields_;
    std::vector<FieldSpan> spans_;
    std::unordered_map<std::string, int> byName_;
    bool memoFields_ = false;

    // Current record: cur_ points into the read-ahead block or at rec_.
    uint32_t recno_ = 0;
    const char *cur_ = nullptr;
    std::vector<char> rec_;
    std::vector<char> blank_;
    bool dirty_ = false;
    // The record as it was when its change began, for a change that must be undone whole (a
    // memo text that cannot be written).
    std::vector<char> before_;
    uint32_t beforeRecno_ = 0;
    bool beforeDirty_ = false;

    // Read-ahead block of consecutive records, filled when reading goes forward.
    std::vector<char> block_;
    uint32_t blockFirst_ = 0;
    uint32_t blockCount_ = 0;
    bool inBlock_ = false; // cur_ points into block_
    bool readAhead_ = false; // a shared open trusts the block on jumps too (setReadAhead)

    // Exclusive opens gather consecutive record writes here; the header count follows
    // them to the file at commit.
    std::vector<char> pending_;
    uint32_t pendingFirst_ = 0;
    uint32_t pendingCount_ = 0;
    bool headerDirty_ = false;    // count/date to write (exclusive)
    bool dateDirty_ = false;      // date to write (shared)
    uint8_t dateWritten_[3] = {}; // the update date this open last wrote: not written again
    // Bytes the file is known to hold (a shared open's own appends); a count within them needs
    // no look at the file's size. Files shrink only under exclusive use.
    uint64_t knownSize_ = 0;
    // A shared append not in the file yet: its record number, held with the append lock.
    uint32_t appendPending_ = 0;
    std::vector<char> appendBuf_; // the appended record with the end marker, as written
    std::function<void()> onWriteFailure_;
};

inline std::string_view RecordView::raw(int index) const
{
    if (static_cast<uint32_t>(index) >= count_) table_->badField(index);
    const FieldSpan s = spans_[static_cast<uint32_t>(index)];
    return {p_ + s.offset, s.width};
}

template <class Visit> void DbfTable::scan(Visit &&visit, uint32_t first)
{
    go(0); // writes a changed record, then stands past the end
    RecordView view;
    view.table_ = this;
    view.spans_ = spans_.data();
    view.count_ = static_cast<uint32_t>(spans_.size());
    for (uint32_t recno = first == 0 ? 1 : first;;) {
        const uint32_t n = readScanBlock(recno);
        if (n == 0) return;
        const char *p = block_.data();
        for (uint32_t i = 0; i < n; ++i, ++recno, p += recordLen_) {
            view.p_ = p;
            view.recno_ = recno;
            if constexpr (std::is_same_v<decltype(visit(view)), bool>) {
                if (!visit(view)) {
                    go(recno);
                    return;
                }
            } else {
                visit(view);
            }
        }
    }
}

} // namespace xbase
