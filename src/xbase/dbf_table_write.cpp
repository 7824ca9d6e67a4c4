// Writing tables: creation, field stores, appends under the append lock, commit, pack and
// zap by writing beside and renaming, and the lock calls. The order of writes is what
// keeps a crashed table readable: record data first, the header count after it.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>

#include "xbase/dbf_field.h"
#include "xbase/dbf_format.h"
#include "xbase/dbf_paths.h"
#include "xbase/dbf_table.h"
#include "xbase/error.h"

namespace xbase
{

using namespace dbf;

namespace
{

// Exclusive opens gather this much of consecutive record data before writing it.
constexpr size_t kPendingBytes = 256 * 1024;
// How long an append waits for another appender to finish extending the file.
constexpr auto kAppendWait = std::chrono::seconds(10);

void today(uint8_t *ymd)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    ymd[0] = static_cast<uint8_t>(tm.tm_year); // years since 1900, as dBASE stores them
    // tm_mon counts from 0, so January is stored as 1.
    ymd[1] = static_cast<uint8_t>(tm.tm_mon + 1);
    ymd[2] = static_cast<uint8_t>(tm.tm_mday);
}

bool validName(const std::string &name)
{
    // Ten characters at most, so that in the zero-filled descriptor written by create() a zero
    // byte still follows the longest name.
    if (name.empty() || name.size() > 10) return false;
    // Letters are tested by range and not with isalpha, so the locale cannot let accented letters
    // into a field name.
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!alpha(name[0])) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

std::string upper(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Work file name beside a table for writing a replacement.
std::string besidePath(const std::string &path)
{
    return path + ".$$$";
}

} // namespace

// Checks the whole structure before it touches the disk, so a refused definition leaves an
// existing table as it was. The new file is then built under a work name and renamed into place.
void DbfTable::create(const std::string &path, const DbStruct &structure, const TableCreateOptions &options)
{
    auto bad = [&](const std::string &what) { throw Error(ErrorKind::Argument, what, path); };
    if (structure.empty()) bad("a table needs at least one field");
    if (static_cast<int>(structure.size()) > kMaxFields) bad("too many fields");
    std::vector<FieldInfo> fields;
    // Byte 0 of a record is its deletion flag, so the first field starts at 1. With C 10 followed
    // by N 8 the offsets are 1 and 11, and the record length is 19.
    uint32_t recordLen = 1;
    bool memo = false;
    for (const FieldDef &d : structure) {
        FieldInfo f;
        f.name = upper(d.name);
        f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(d.type)));
        if (!validName(f.name)) bad("invalid field name \"" + d.name + "\"");
        // Names are compared after upper-casing, so "Name" and "NAME" count as duplicates.
        if (std::any_of(fields.begin(), fields.end(), [&](const FieldInfo &o) { return o.name == f.name; }))
            bad("field name " + f.name + " is used twice");
        switch (f.type) {
        case 'C':
            if (d.width < 1 || d.width > kMaxRecordLen - 1) bad("field " + f.name + ": width out of range");
            f.width = d.width;
            break;
        case 'N':
        case 'F':
            if (d.width < 1 || d.width > 20) bad("field " + f.name + ": numeric width must be 1 to 20");
            // Decimals must stay below the width to leave a column for the point: width 5 takes 4
            // decimals but not 5.
            if (d.decimals < 0 || d.decimals > 15 || (d.decimals > 0 && d.decimals >= d.width))
                bad("field " + f.name + ": decimals out of range");
            f.width = d.width;
            f.decimals = d.decimals;
            break;
        case 'D':
            f.width = 8;
            break;
        case 'L':
            f.width = 1;
            break;
        case 'M':
            f.width = kMemoWidth;
            memo = true;
            break;
        default:
            bad("field " + f.name + ": type " + std::string(1, f.type) + " cannot be created");
        }
        f.offset = recordLen;
        recordLen += static_cast<uint32_t>(f.width);
        // Tested after each field, because the length has to fit the 16-bit header slot it is
        // stored in below.
        if (recordLen > static_cast<uint32_t>(kMaxRecordLen)) bad("record length exceeds 65535 bytes");
        fields.push_back(std::move(f));
    }

    const uint32_t headerLen = kHeaderSize + kFieldSize * static_cast<uint32_t>(fields.size()) + 1;
    // One byte more than the header itself, so a single write also puts down the end marker of a
    // table with no records.
    std::vector<uint8_t> hdr(headerLen + 1, 0);
    hdr[kOffVersion] = memo ? kFoxProMemo : kDbase3;
    today(hdr.data() + kOffUpdateDate);
    putLe16(hdr.data() + kOffHeaderLen, static_cast<uint16_t>(headerLen));
    putLe16(hdr.data() + kOffRecordLen, static_cast<uint16_t>(recordLen));
    hdr[kOffCodePage] = options.codePageMark;
    for (size_t i = 0; i < fields.size(); ++i) {
        uint8_t *d = hdr.data() + kHeaderSize + kFieldSize * i;
        const FieldInfo &f = fields[i];
        std::memcpy(d + kFldName, f.name.data(), f.name.size());
        d[kFldType] = static_cast<uint8_t>(f.type);
        putLe32(d + kFldOffset, f.offset);
        d[kFldWidth] = static_cast<uint8_t>(f.width & 0xFF);
        // A character field keeps the high byte of its width where other types keep their
        // decimals. Width 300 is 0x12C, stored as 44 in the width byte and 1 here.
        d[kFldDecimals] = static_cast<uint8_t>(f.type == 'C' ? f.width >> 8 : f.decimals);
    }
    hdr[headerLen - 1] = kFieldTerminator;
    hdr[headerLen] = kEofMarker;

    auto &fs = FileSystem::current();
    // Replacing a table someone has open would pull it from under them.
    std::unique_ptr<File> old;
    if (fs.exists(path)) {
        old = fs.open(path, OpenMode::ReadWrite);
        // The old file stays open in this variable until the function returns, so it outlasts the
        // rename below.
        LockSet(*old).acquireShare(true);
    }
    const std::string tmp = besidePath(path);
    try {
        auto f = fs.open(tmp, OpenMode::Create);
        f->writeAt(hdr.data(), hdr.size(), 0);
        // Synced before the rename, so the table's name does not come to stand for contents that
        // are still unwritten.
        f->sync();
        f.reset();
        if (memo) {
            const std::string memoPath = siblingPath(path, ".fpt");
            createFpt(besidePath(memoPath), options.memoBlockSize);
            // The memo file takes its name before the table does, so the new table does not appear
            // without it.
            fs.rename(besidePath(memoPath), memoPath);
        }
        fs.rename(tmp, path);
    } catch (...) {
        if (fs.exists(tmp)) fs.remove(tmp);
        throw;
    }
}

void DbfTable::requireWritable(const char *what) const
{
    // Tested ahead of the read-only flag, so a closed table is reported as closed however it had
    // been opened.
    if (!open_)
        throw Error(ErrorKind::Argument, std::string("cannot ") + what + ": the table is closed", path_);
    if (readOnly_)
        throw Error(ErrorKind::Argument, std::string("cannot ") + what + ": the table is open read-only",
                    path_);
}

void DbfTable::requireExclusive(const char *what) const
{
    requireWritable(what);
    if (shared_)
        throw Error(ErrorKind::ShareConflict, std::string(what) + " needs exclusive use of the table", path_);
}

// Gateway for changes to the current record: it checks the right to write, brings the record into
// rec_, and keeps a snapshot for undoChange(). Callers set dirty_ themselves once their bytes are
// stored. A negative index yields byte 0, the deletion flag, which is what setDeleted() uses.
char *DbfTable::writable(int index)
{
    requireWritable("write");
    if (phantom()) throw Error(ErrorKind::Argument, "no current record to write", path_);
    if (shared_ && !locks_->recordLocked(recno_))
        throw Error(ErrorKind::LockConflict, "record " + std::to_string(recno_) + " is not locked", path_);
    // cur_ may point at a buffer other than rec_, which must not be edited in place, so the record
    // is copied over first.
    if (cur_ != rec_.data()) {
        std::memcpy(rec_.data(), cur_, recordLen_);
        cur_ = rec_.data();
        inBlock_ = false;
    }
    if (readAhead_) blockCount_ = 0; // a write ends the walk's view of the file
    // The snapshot is taken on the first change to a clean record or when the record number
    // differs. Later stores to the same dirty record keep the older one, so an undo goes back past
    // all of them. beforeDirty_ keeps the flag as it stood then, so a record that already needed
    // writing still does after the undo.
    if (!dirty_ || beforeRecno_ != recno_) {
        before_.assign(rec_.begin(), rec_.begin() + recordLen_);
        beforeRecno_ = recno_;
        beforeDirty_ = dirty_;
    }
    return rec_.data() + (index < 0 ? 0 : fields_[index].offset);
}

void DbfTable::undoChange()
{
    std::memcpy(rec_.data(), before_.data(), recordLen_);
    cur_ = rec_.data();
    dirty_ = beforeDirty_;
}

// Each case checks and formats the value before it calls writable(), so a value of the wrong type
// or size leaves the record and its snapshot untouched.
void DbfTable::put(int index, const Value &value)
{
    const FieldInfo &f = field(index);
    auto mismatch = [&]() {
        throw Error(ErrorKind::Argument,
                    "data type mismatch: field " + f.name + " (" + f.type + ") cannot take a value of type " +
                        typeLetter(value.type()),
                    path_);
    };
    // A numeric field is at most 255 bytes wide (its width is one byte of the header).
    char buf[256];
    static_assert(sizeof buf > 255);
    switch (f.type) {
    case 'C': {
        if (!value.isString()) mismatch();
        const std::string &s = value.str();
        char *p = writable(index);
        // Longer strings are cut and shorter ones padded with blanks: in a field of width 5,
        // "abcdefg" becomes "abcde" and "abc" gets two blanks. putRaw() refuses the long one
        // instead.
        const size_t n = std::min(s.size(), static_cast<size_t>(f.width));
        std::memcpy(p, s.data(), n);
        std::memset(p + n, ' ', f.width - n);
        break;
    }
    case 'N':
    case 'F':
        if (!value.isNumber()) mismatch();
        // Formatted into buf and not into the record, so a number that does not fit cannot leave
        // half a value behind.
        if (!formatNumber(value.num(), f.width, f.decimals, buf))
            throw Error(ErrorKind::Argument, "value too wide for field " + f.name, path_);
        std::memcpy(writable(index), buf, f.width);
        break;
    case 'D':
        if (!value.isDate()) mismatch();
        if (!formatDate(value.dateValue(), buf))
            throw Error(ErrorKind::Argument, "date out of range for field " + f.name, path_);
        std::memcpy(writable(index), buf, 8);
        break;
    case 'L':
        if (!value.isLogical()) mismatch();
        *writable(index) = value.logical() ? 'T' : 'F';
        break;
    case 'M': {
        if (!value.isString()) mismatch();
        writable(index); // checks lock and record before the memo file is touched
        uint32_t block = 0;
        try {
            block = memo_->write(memoBlock(index), value.str());
        } catch (...) {
            undoChange(); // the record's other new values never go without their memo
            throw;
        }
        // The record gets the block number that write() returned, which need not be the one passed
        // in.
        storeMemoBlock(rec_.data(), index, block);
        break;
    }
    default:
        throw Error(ErrorKind::Argument, "field " + f.name + " of type " + f.type + " cannot be written",
                    path_);
    }
    dirty_ = true;
}

void DbfTable::storeMemoBlock(char *rec, int index, uint32_t block) const
{
    const FieldInfo &f = fields_[index];
    char *p = rec + f.offset;
    // A field of width 4 holds the block number as little-endian binary; other widths hold it as
    // decimal digits, with blanks standing for block 0, meaning no memo.
    if (f.width == 4) {
        putLe32(reinterpret_cast<uint8_t *>(p), block);
    } else if (block == 0) {
        std::memset(p, ' ', f.width);
    } else {
        formatNumber(block, f.width, 0, p);
    }
}

void DbfTable::put(std::string_view name, const Value &value)
{
    const int i = fieldIndex(name);
    if (i < 0) throw Error(ErrorKind::NotFound, "no field " + std::string(name), path_);
    put(i, value);
}

void DbfTable::putRaw(int index, std::string_view bytes)
{
    const FieldInfo &f = field(index);
    if (f.type != 'C')
        throw Error(ErrorKind::Argument, "raw bytes go only into character fields, not " + f.name, path_);
    if (bytes.size() > static_cast<size_t>(f.width))
        throw Error(ErrorKind::Argument, "raw value longer than field " + f.name, path_);
    char *p = writable(index);
    // An empty string_view may carry a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    std::memset(p + bytes.size(), ' ', f.width - bytes.size());
    dirty_ = true;
}

void DbfTable::setDeleted(bool deleted)
{
    *writable(-1) = deleted ? kDeleted : kLive;
    dirty_ = true;
}

// Does nothing for a clean record, so the other methods call it freely before they move or change
// locks. dirty_ is cleared only after the write, so after an ordinary failed write the change is
// still waiting.
void DbfTable::flushRecord()
{
    if (!dirty_) return;
    writeRecordData(recno_, rec_.data());
    // The block read earlier may hold this record too, and its copy is brought up to date. With
    // blockFirst_ 11, record 13 lies two record lengths into the block.
    if (blockCount_ && recno_ >= blockFirst_ && recno_ < blockFirst_ + blockCount_)
        std::memcpy(block_.data() + size_t(recno_ - blockFirst_) * recordLen_, rec_.data(), recordLen_);
    dirty_ = false;
}

// Takes one of three routes: a pending shared append is completed by finishAppend(), a shared
// change goes straight to the file, and an exclusive change is gathered in pending_ until
// drainWrites().
void DbfTable::writeRecordData(uint32_t recno, const char *data)
{
    if (appendPending_ && recno == appendPending_) {
        finishAppend(data);
        return;
    }
    if (shared_) {
        // Record numbers start at 1. With a header of 97 bytes and records of 50, record 3 lies at
        // 97 + 2 * 50 = 197.
        writeTable(data, recordLen_, headerLen_ + uint64_t(recno - 1) * recordLen_);
        dateDirty_ = true;
        return;
    }
    headerDirty_ = true;
    // pending_ holds one unbroken run. If it covers records 10 to 12, a new version of 11 replaces
    // the old one in place, 13 extends the run, and 20 forces the run out and starts another.
    if (pendingCount_ && recno >= pendingFirst_ && recno < pendingFirst_ + pendingCount_) {
        std::memcpy(pending_.data() + size_t(recno - pendingFirst_) * recordLen_, data, recordLen_);
        return;
    }
    if (!pendingCount_ || recno != pendingFirst_ + pendingCount_ ||
        pending_.size() + recordLen_ > kPendingBytes) {
        drainWrites();
        pendingFirst_ = recno;
    }
    pending_.insert(pending_.end(), data, data + recordLen_);
    ++pendingCount_;
}

// Gives the onWriteFailure_ hook, if one is set, its call before the original exception travels on
// to the caller.
void DbfTable::writeTable(const void *data, size_t n, uint64_t offset)
{
    try {
        file_->writeAt(data, n, offset);
    } catch (...) {
        if (onWriteFailure_) onWriteFailure_();
        throw;
    }
}

void DbfTable::discardChange()
{
    if (appendPending_ && recno_ == appendPending_) {
        cancelAppend(); // nothing of it was written
        return;
    }
    // Only shared use takes a change back here; in exclusive use the record keeps it and stays
    // dirty.
    if (!dirty_ || !shared_) return;
    dirty_ = false;
    blockCount_ = 0;
    inBlock_ = false;
    if (!phantom()) loadRecord(recno_, false);
}

void DbfTable::drainWrites()
{
    if (!pendingCount_) return;
    // The run is consecutive, so one write covers it. It is cleared only afterwards, so a failed
    // write keeps the gathered records.
    writeTable(pending_.data(), pending_.size(), headerLen_ + uint64_t(pendingFirst_ - 1) * recordLen_);
    pending_.clear();
    pendingCount_ = 0;
}

// The three date bytes and the four count bytes are neighbours in the header, so one write updates
// both. A count of 300 is stored as 2C 01 00 00. The date is remembered so that writeHeaderDate()
// can skip a repeat.
void DbfTable::writeHeaderCount()
{
    uint8_t h[7];
    today(h);
    putLe32(h + 3, recCount_);
    writeTable(h, sizeof h, kOffUpdateDate);
    std::memcpy(dateWritten_, h, 3);
}

void DbfTable::writeHeaderDate()
{
    uint8_t h[3];
    today(h);
    if (std::memcmp(h, dateWritten_, 3) == 0) return; // every append of the day writes it already
    writeTable(h, sizeof h, kOffUpdateDate);
    std::memcpy(dateWritten_, h, 3);
}

uint32_t DbfTable::appendBlank(bool releaseOthers, bool writeAtFlush)
{
    requireWritable("append");
    // Also completes an earlier append still waiting for its values, which frees its append lock
    // before a new one is requested.
    flushRecord();
    if (readAhead_) {
        blockCount_ = 0;
        inBlock_ = false;
    }
    if (!shared_) {
        // Record numbers have 32 bits, and one more would wrap to 0.
        if (recCount_ == 0xFFFFFFFFu) throw Error(ErrorKind::Argument, "table is full", path_);
        // In exclusive use the number is given out in memory alone; the record reaches the file
        // through flushRecord() and the header count through commit().
        recno_ = ++recCount_;
        rec_ = blank_;
        cur_ = rec_.data();
        inBlock_ = false;
        dirty_ = true;
        return recno_;
    }
    if (!locks_->lockAppend(kAppendWait))
        throw Error(ErrorKind::LockConflict, "the table stays locked for appending by someone else", path_);
    uint32_t recno = 0;
    try {
        // The count is read again under the append lock, because other users may have added
        // records since this table last looked.
        recno = refreshRecCount() + 1;
        // While the file lock is held, the other locks are kept even if releaseOthers is set.
        if (!locks_->lockRecord(recno, releaseOthers && !locks_->fileLocked()))
            throw Error(ErrorKind::LockConflict, "the table is locked by someone else", path_);
    } catch (...) {
        locks_->unlockAppend();
        throw;
    }
    // Set only once both locks are held, since finishAppend() and cancelAppend() take it to mean
    // that there is an append lock to give back.
    appendPending_ = recno;
    // Without writeAtFlush the blank record is written now; else once, with its values, when
    // it is flushed, the append lock keeping its number ours until then.
    if (!writeAtFlush) finishAppend(blank_.data());
    recCount_ = recno;
    blockCount_ = 0;
    recno_ = recno;
    rec_ = blank_;
    cur_ = rec_.data();
    inBlock_ = false;
    // A deferred record starts out dirty, so the flush writes it even when no field was ever
    // stored.
    dirty_ = writeAtFlush;
    return recno;
}

// The record (with the end marker after it) goes to the file before the count does, so a
// crash in between leaves a header that counts only written records; then the append lock
// goes. A failed write gives the number up again.
void DbfTable::finishAppend(const char *data)
{
    // Runs on success and on failure alike, and only after the count has been written or given up,
    // so no other appender can work out the same number in between.
    struct Release {
        DbfTable &t;
        ~Release()
        {
            t.appendPending_ = 0;
            t.locks_->unlockAppend();
        }
    } release{*this};
    const uint32_t recno = appendPending_;
    const uint64_t at = headerLen_ + uint64_t(recno - 1) * recordLen_;
    recCount_ = recno;
    try {
        appendBuf_.assign(data, data + recordLen_);
        // The marker travels in the same write as the record. It lands where the next record will
        // start, so the next append overwrites it.
        appendBuf_.push_back(static_cast<char>(kEofMarker));
        writeTable(appendBuf_.data(), appendBuf_.size(), at);
        knownSize_ = std::max(knownSize_, at + appendBuf_.size());
        writeHeaderCount();
    } catch (...) {
        recCount_ = recno - 1;
        dirty_ = false; // the record is not the table's: no later flush writes it past the end
        throw;
    }
    // writeHeaderCount() has just stored the date as well, so commit() need not.
    dateDirty_ = false;
}

void DbfTable::cancelAppend()
{
    if (!appendPending_) return;
    recCount_ = appendPending_ - 1;
    locks_->unlockRecord(appendPending_); // the number goes back to the next appender
    appendPending_ = 0;
    // Let go after the record lock, so whoever gets the append lock next finds the number free.
    locks_->unlockAppend();
    dirty_ = false;
    // Leaves the table one past its last record with a blank buffer: cancelling record 8 gives a
    // count of 7 and a position of 8.
    recno_ = recCount_ + 1;
    rec_ = blank_;
    cur_ = blank_.data();
}

// Pushes changes out in dependency order: the record buffer, the gathered run, the end marker,
// then the header count. Each flag is cleared after its write, so a failed commit can be repeated.
// On a closed or read-only table it does nothing.
void DbfTable::commit()
{
    if (!open_ || readOnly_) return;
    flushRecord();
    drainWrites();
    if (headerDirty_) {
        const uint8_t eof = kEofMarker;
        writeTable(&eof, 1, headerLen_ + uint64_t(recCount_) * recordLen_);
        writeHeaderCount();
        headerDirty_ = false;
    }
    // Shared changes to existing records touch the date alone; writing recCount_ here could undo
    // the count of someone who has appended meanwhile.
    if (dateDirty_) {
        writeHeaderDate();
        dateDirty_ = false;
    }
}

void DbfTable::sync()
{
    commit();
    // commit() returns quietly for a closed table, so the test is needed again before file_ is
    // used.
    if (!open_ || readOnly_) return;
    file_->sync();
    if (memo_) memo_->sync();
}

void DbfTable::close()
{
    if (!open_) return;
    // The destructor closes the table even when commit() throws. The caller still gets the error,
    // but the table is closed and a second close() does nothing.
    struct Closer {
        DbfTable &t;
        ~Closer()
        {
            t.open_ = false;
            t.appendPending_ = 0;
            t.memo_.reset();
            t.locks_.reset();
            t.file_.reset(); // closing the descriptor drops every lock it held
        }
    } closer{*this};
    commit();
}

// With a memo file, the finished copies replace the old pair in three renames: memo copy to its
// packed name, table copy to the table's name, packed memo to the memo's name. The first decides
// the outcome. Before it, a failure removes the copies and the old pair stands; after it, the
// copies are the table and finishPackSwap() can carry out what remains. Without a memo file, one
// rename of the table is enough.
void DbfTable::pack()
{
    rebuild(false);
}
void DbfTable::zap()
{
    rebuild(true);
}

// Carries the memos of n records into the new file and rewrites their block numbers in place.
// Memos of dropped records are never visited, which is how the memo file shrinks.
void DbfTable::copyMemos(char *rec, uint32_t n, MemoFile &to)
{
    for (uint32_t i = 0; i < n; ++i, rec += recordLen_) {
        for (int f = 0; f < static_cast<int>(fields_.size()); ++f) {
            if (!isMemoField(f)) continue;
            uint32_t type = 0;
            const std::string data = memo_->readTyped(memoBlockIn(rec, f, 0), type);
            storeMemoBlock(rec, f, to.writeTyped(data, type));
        }
    }
}

void DbfTable::finishPackSwap()
{
    const std::string memo = findSibling(path_, ".fpt");
    if (memo.empty()) return;
    auto &fs = FileSystem::current();
    const std::string packed = packedMemoPath(memo);
    // The packed memo file is the sign that a pack got past its deciding rename. Without it, a
    // leftover table copy may be incomplete and is not used.
    if (!fs.exists(packed)) return;
    const std::string table = tableWorkPath(path_);
    // If the table copy is gone, its rename was already done and only the memo's is left.
    if (fs.exists(table)) {
        fs.rename(table, path_);
        // The open file is the old table now: the new one is opened and held alone instead.
        auto nf = fs.open(path_, OpenMode::ReadWrite);
        auto locks = std::make_unique<LockSet>(*nf);
        locks->acquireShare(true, true);
        // The old lock set was made on the old file, so it is replaced before that file is closed.
        locks_ = std::move(locks);
        file_ = std::move(nf);
    }
    // Must come last, because it removes the sign tested above; a stop before this point lets the
    // next call finish the job.
    fs.rename(packed, memo);
}

void DbfTable::rebuild(bool keepNone)
{
    requireExclusive(keepNone ? "zap" : "pack");
    // The records are read back from the file below, so buffered changes have to be in it first.
    commit();
    auto &fs = FileSystem::current();
    const std::string tmp = tableWorkPath(path_);
    // Pack writes the memo file anew beside as well (see pack() for the order of the renames).
    const bool compact = !keepNone && memo_ && !memoPath_.empty();
    const std::string memoTmp = besidePath(memoPath_), packed = packedMemoPath(memoPath_);
    std::unique_ptr<MemoFile> nm;
    bool committed = false;
    std::unique_ptr<File> nf;
    uint32_t kept = 0;
    try {
        if (compact) {
            createFpt(memoTmp, static_cast<uint16_t>(memo_->blockSize()));
            nm = openFpt(memoTmp, false, false);
        }
        nf = fs.open(tmp, OpenMode::Create);
        // Held from before the rename, so no one opens the new table between the rename
        // and our reopening of it.
        LockSet(*nf).acquireShare(true);
        // The header is copied as it stands, which keeps the field descriptors; its date and count
        // are overwritten once the kept records are known.
        std::vector<char> hdr(headerLen_);
        if (file_->readAt(hdr.data(), headerLen_, 0) != headerLen_)
            throwCorrupt(path_, 0, "header is truncated");
        nf->writeAt(hdr.data(), hdr.size(), 0);
        uint64_t out = headerLen_;
        if (!keepNone) {
            std::vector<char> in, buf;
            const uint32_t perBlock =
                std::max<uint32_t>(1, static_cast<uint32_t>(kPendingBytes / recordLen_));
            for (uint32_t r = 1; r <= recCount_; r += perBlock) {
                // The last block may be short. With records of 100 bytes a block takes 2621, so
                // for 3000 records the second round starts at 2622 and reads 379.
                const uint32_t n = std::min(perBlock, recCount_ - r + 1);
                in.resize(size_t(n) * recordLen_);
                const uint64_t off = headerLen_ + uint64_t(r - 1) * recordLen_;
                if (file_->readAt(in.data(), in.size(), off) != in.size())
                    throwCorrupt(path_, static_cast<int64_t>(off), "records are truncated");
                buf.clear();
                for (uint32_t i = 0; i < n; ++i) {
                    const char *rec = in.data() + size_t(i) * recordLen_;
                    // Kept records close up over the gap, so those after a deleted one get lower
                    // numbers.
                    if (rec[0] == kDeleted) continue;
                    buf.insert(buf.end(), rec, rec + recordLen_);
                    ++kept;
                }
                // Done before the write, so the new table goes to disk already holding the new
                // file's block numbers.
                if (nm) copyMemos(buf.data(), static_cast<uint32_t>(buf.size() / recordLen_), *nm);
                nf->writeAt(buf.data(), buf.size(), out);
                out += buf.size();
            }
        }
        const uint8_t eof = kEofMarker;
        nf->writeAt(&eof, 1, out);
        uint8_t h[7];
        today(h);
        putLe32(h + 3, kept);
        nf->writeAt(h, sizeof h, kOffUpdateDate);
        // Both copies are synced before any rename makes them count.
        nf->sync();
        if (nm) {
            nm->sync();
            nm.reset();
            fs.rename(memoTmp, packed);
            committed = true; // from here on the new pair is the table
        }
        fs.rename(tmp, path_);
        if (compact) {
            memo_.reset();
            fs.rename(packed, memoPath_);
            memo_ = openFpt(memoPath_, false, false);
        }
    } catch (...) {
        nf.reset();
        nm.reset();
        if (!committed) {
            if (fs.exists(tmp)) fs.remove(tmp);
            if (compact && fs.exists(memoTmp)) fs.remove(memoTmp);
        } else {
            open_ = false; // the next exclusive open finishes the renames
        }
        throw;
    }
    // The lock set refers to the File object, which stays at the same address when its unique_ptr
    // is moved.
    locks_ = std::make_unique<LockSet>(*nf);
    file_ = std::move(nf);
    // After a zap no record refers to a memo, so the memo file can be replaced by an empty one
    // once the table is in place. The block size is read first because the old file is closed
    // before the new one is made.
    if (keepNone && memo_ && !memoPath_.empty()) {
        const uint32_t bs = memo_->blockSize();
        memo_.reset();
        createFpt(besidePath(memoPath_), static_cast<uint16_t>(bs));
        fs.rename(besidePath(memoPath_), memoPath_);
        memo_ = openFpt(memoPath_, false, false);
    }
    recCount_ = kept;
    // The block holds records under their old numbers and must not be used again.
    blockCount_ = 0;
    inBlock_ = false;
    recno_ = 0;
    go(1);
}

// Returns false when the lock is refused, and throws only for a table that cannot be written.
// Exclusive use needs no locks and succeeds at once.
bool DbfTable::lockRecord(uint32_t recno, bool releaseOthers)
{
    if (!shared_) return true;
    requireWritable("lock");
    // Written first, because releaseOthers may give up the lock that protects this change.
    flushRecord();
    if (!locks_->lockRecord(recno, releaseOthers)) return false;
    // Another user may have changed the record before the lock was granted, so it is read again.
    refresh();
    return true;
}

bool DbfTable::lockFile()
{
    if (!shared_) return true;
    requireWritable("lock");
    flushRecord();
    if (!locks_->lockFile()) return false;
    // Others may have appended up to the moment of the lock, so the count is renewed as well.
    refreshRecCount();
    refresh();
    return true;
}

void DbfTable::unlockRecord(uint32_t recno)
{
    if (!shared_ || !open_) return;
    // The change goes out while the lock still covers it; afterwards another user could be writing
    // the same record.
    flushRecord();
    locks_->unlockRecord(recno);
}

void DbfTable::unlockAll()
{
    if (!shared_ || !open_) return;
    flushRecord();
    locks_->unlockAll();
}

bool DbfTable::recordLocked(uint32_t recno) const
{
    // Exclusive use counts as holding every lock. open_ is tested first because close() destroys
    // locks_.
    return !shared_ || (open_ && locks_->recordLocked(recno));
}
bool DbfTable::fileLocked() const
{
    return !shared_ || (open_ && locks_->fileLocked());
}
std::vector<uint32_t> DbfTable::lockedRecords() const
{
    // After close() there is no lock set left to ask, so the list is empty.
    return open_ ? locks_->records() : std::vector<uint32_t>{};
}

} // namespace xbase
