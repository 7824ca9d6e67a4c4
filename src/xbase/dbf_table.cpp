// Opening a table: header and field descriptors checked against each other and against
// the file size; record reading with forward read-ahead; field values from record bytes.
#include "xbase/dbf_table.h"

#include <algorithm>
#include <cstring>

#include "xbase/dbf_field.h"
#include "xbase/dbf_format.h"
#include "xbase/dbf_paths.h"
#include "xbase/error.h"

namespace xbase
{

using namespace dbf;

namespace
{

// Read-ahead unit: large enough that a scan costs one system call per block.
constexpr size_t kBlockBytes = 64 * 1024;
// Size of the smaller read used around a jump and at the start of a forward run, where a full
// block might be mostly wasted.
constexpr size_t kNearBlockBytes = 4 * 1024;

// Decides what a 'B' field is: an 8-byte double in these versions, a memo pointer in the others.
bool isVfp(uint8_t v)
{
    return v == kVfp || v == kVfpAutoInc || v == kVfpVarchar;
}

// readHeader() rejects a file whose first byte is not listed here before it interprets anything
// else in the header.
bool knownVersion(uint8_t v)
{
    switch (v) {
    case kDbase3:
    case 0x04:
    case 0x05:
    case kVfp:
    case kVfpAutoInc:
    case kVfpVarchar:
    case kDbase4Sql:
    case 0x63:
    case 0x7B:
    case kDbase3Memo:
    case kDbase4Memo:
    case 0x8E:
    case 0xCB:
    case 0xE5:
    case kFoxProMemo:
    case 0xFB:
        return true;
    default:
        return false;
    }
}

// Changes a to z only; other bytes stay as they are, whatever the code page. Stored names and
// looked-up names both pass through here, which is what makes the lookup case-insensitive.
std::string upperAscii(std::string_view s)
{
    std::string r(s);
    for (char &c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// Fields held as binary numbers: their empty value is zero bytes, not blanks (a blank
// 4-byte memo pointer would name block 0x20202020).
bool isBinaryType(const FieldInfo &f, uint8_t version)
{
    return f.type == 'I' || f.type == 'Y' || f.type == 'T' || (f.type == 'B' && isVfp(version)) ||
           (f.type == 'M' && f.width == 4);
}

// A 4-byte 'M' field is both a memo and a binary field: its pointer is a binary number, so it is
// blanked with zeros.
bool isMemoType(const FieldInfo &f, uint8_t version)
{
    return f.type == 'M' || f.type == 'G' || f.type == 'P' || (f.type == 'B' && !isVfp(version));
}

struct CodePageEntry {
    uint8_t mark;
    int codePage;
};
// The order matters where a code page appears twice: 1252 is listed under 0x03 and 0x57, so
// codePageMark(1252) gives 0x03, while codePageOfMark() maps both marks to 1252.
constexpr CodePageEntry kCodePages[] = {
    {0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x04, 10000}, {0x64, 852},  {0x65, 866},
    {0x66, 865},  {0x67, 861},  {0x6A, 737},  {0x6B, 857},   {0x57, 1252}, {0xC8, 1250},
    {0xC9, 1251}, {0xCA, 1254}, {0xCB, 1253}, {0x7D, 1255},  {0x7E, 1256}, {0x7C, 874},
    {0x7B, 932},  {0x7A, 936},  {0x79, 949},  {0x78, 950},
};

} // namespace

uint8_t codePageMark(int codePage)
{
    for (const auto &e : kCodePages)
        if (e.codePage == codePage) return e.mark;
    return 0;
}

int codePageOfMark(uint8_t mark)
{
    for (const auto &e : kCodePages)
        if (e.mark == mark) return e.codePage;
    return 0;
}

// Each step relies on the ones before it: the lock set works on the opened file, the memo file is
// chosen from the header, and the record buffers take their size from the record length. A failure
// throws, and the caller gets no table.
std::unique_ptr<DbfTable> DbfTable::open(const std::string &path, const TableOpenOptions &options)
{
    std::unique_ptr<DbfTable> t(new DbfTable);
    t->path_ = path;
    t->shared_ = options.shared;
    t->readOnly_ = options.readOnly;
    // A read-only open never asks for write access, so it works on a file without write
    // permission, exclusive or not.
    t->file_ = FileSystem::current().open(path, options.readOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite);
    t->locks_ = std::make_unique<LockSet>(*t->file_);
    // The share mode is settled before the header is read and before any leftover file is touched.
    t->locks_->acquireShare(!options.shared, !options.readOnly);
    if (!options.shared && !options.readOnly) {
        // Must come before the removal loop: an interrupted pack may still need its "<table>.$$$"
        // file, which is among the paths the loop deletes.
        t->finishPackSwap();
        // Alone with the table: work files a crashed pack, zap or rebuild left are nobody's.
        auto &fs = FileSystem::current();
        for (const std::string &leftover : workFilesBeside(path))
            if (fs.exists(leftover)) fs.remove(leftover);
    }
    // Goes before openMemo(), which needs the version and memoFields_, and passes on readOnly_,
    // which the header may have turned on.
    t->readHeader();
    t->openMemo();
    // The blank record has the same slack behind it as block_, so cur_ has room past the record's
    // last byte whichever buffer it points into.
    t->blank_.assign(t->recordLen_ + kRecordSlack, ' ');
    for (const FieldInfo &f : t->fields_)
        if (isBinaryType(f, t->version_)) std::fill_n(t->blank_.begin() + f.offset, f.width, '\0');
    // This gives rec_ its size; loadRecord() copies or reads recordLen_ bytes into it without
    // resizing.
    t->rec_ = t->blank_;
    t->open_ = true;
    // recno_ is still 0, so this counts as a forward step and reads a small block. An empty table
    // ends up on the phantom record.
    t->go(1);
    return t;
}

DbfTable::~DbfTable()
{
    try {
        close();
    } catch (...) {
        // A destructor cannot report; callers that care call close() first.
    }
}

void DbfTable::readHeader()
{
    const std::string &p = file_->path();
    const uint64_t size = file_->size();
    uint8_t h[kHeaderSize];
    if (size < kHeaderSize || file_->readAt(h, kHeaderSize, 0) != kHeaderSize)
        throwCorrupt(p, 0, "file is too short for a table header");
    version_ = h[kOffVersion];
    if (!knownVersion(version_))
        throwCorrupt(p, kOffVersion, "not a dBASE table (version byte " + std::to_string(version_) + ")");
    recCount_ = le32(h + kOffRecCount);
    headerLen_ = le16(h + kOffHeaderLen);
    recordLen_ = le16(h + kOffRecordLen);
    codePage_ = h[kOffCodePage];
    // The year byte counts from 1900, so 124 means 2024.
    lastUpdate_ = Date{julianFromYmd(1900 + h[kOffUpdateDate], h[kOffUpdateDate + 1], h[kOffUpdateDate + 2])};
    if (headerLen_ < kHeaderSize + kFieldSize)
        throwCorrupt(p, kOffHeaderLen,
                     "header length " + std::to_string(headerLen_) + " leaves no room for a field");
    if (headerLen_ > size)
        throwCorrupt(p, kOffHeaderLen,
                     "header length " + std::to_string(headerLen_) + " exceeds the file size");
    // The shortest record is the deleted flag and one byte of data.
    if (recordLen_ < 2)
        throwCorrupt(p, kOffRecordLen, "record length " + std::to_string(recordLen_) + " is too short");

    std::vector<uint8_t> hdr(headerLen_);
    if (file_->readAt(hdr.data(), headerLen_, 0) != headerLen_) throwCorrupt(p, 0, "header is truncated");
    uint32_t pos = kHeaderSize;
    // Fields are laid end to end after the deleted flag: widths 10 and 8 get offsets 1 and 11, and
    // offset ends at 19, the least record length that holds them.
    uint32_t offset = 1;
    // Starts from the version and can only be cleared by the field loop below; one unsupported
    // field makes the whole table read-only.
    bool writable =
        version_ == kDbase3 || version_ == kFoxProMemo || version_ == kVfp || version_ == kVfpAutoInc;
    // Stops at the terminator or when no whole descriptor fits any more, so a descriptor is never
    // read past the end of hdr.
    for (; pos + kFieldSize <= headerLen_ && hdr[pos] != kFieldTerminator; pos += kFieldSize) {
        const uint8_t *d = hdr.data() + pos;
        FieldInfo f;
        size_t len = 0;
        // The name ends at the first zero byte or at kFldNameLen; whatever follows the zero is
        // ignored.
        while (len < kFldNameLen && d[kFldName + len] != 0)
            ++len;
        f.name = upperAscii(std::string_view(reinterpret_cast<const char *>(d), len));
        while (!f.name.empty() && f.name.back() == ' ')
            f.name.pop_back();
        if (f.name.empty()) throwCorrupt(p, pos, "field without a name");
        f.type = static_cast<char>(d[kFldType]);
        f.width = d[kFldWidth];
        f.decimals = d[kFldDecimals];
        f.flags = d[kFldFlags];
        // For a C field the decimals byte is the high byte of the width: width 44 with decimals 1
        // means 300 bytes. This has to happen before the zero check, since a width of 256 has a
        // low byte of 0.
        if (f.type == 'C') {
            f.width += f.decimals * 256;
            f.decimals = 0;
        }
        if (f.width == 0) throwCorrupt(p, pos + kFldWidth, "field " + f.name + " has width 0");
        // 0 means the type has no prescribed width. For the others a wrong width is refused,
        // because the value readers take a set number of bytes whatever the width says.
        int fixed = 0;
        switch (f.type) {
        case 'D':
            fixed = 8;
            break;
        case 'L':
            fixed = 1;
            break;
        case 'I':
            fixed = 4;
            break;
        case 'Y':
        case 'T':
            fixed = 8;
            break;
        case 'M':
            // A memo pointer is 4 binary bytes or 10 characters of text; every other width is
            // compared with 10 and fails.
            fixed = f.width == 4 ? 4 : 10;
            break;
        case 'B':
            fixed = isVfp(version_) ? 8 : 10;
            break;
        default:
            break;
        }
        if (fixed != 0 && f.width != fixed)
            throwCorrupt(p, pos + kFldWidth,
                         "field " + f.name + " of type " + f.type + " cannot have width " +
                             std::to_string(f.width));
        f.offset = offset;
        offset += static_cast<uint32_t>(f.width);
        // This is what lets later code read cur_ + f.offset without a bounds check. A record
        // longer than its fields is accepted.
        if (offset > recordLen_)
            throwCorrupt(p, kOffRecordLen,
                         "record length " + std::to_string(recordLen_) +
                             " is shorter than the fields up to " + f.name);
        // Only these six types can be written, and an autoincrement field rules out writing even
        // when its type is one of them.
        if (std::string_view("CNFLDM").find(f.type) == std::string_view::npos || (f.flags & kFlagAutoInc))
            writable = false;
        if (f.type == 'M' && f.width == 4 && !isVfp(version_)) writable = false;
        // With duplicate names emplace keeps the first, so a lookup by name finds the earlier
        // field and the later one is reached by index only.
        byName_.emplace(f.name, static_cast<int>(fields_.size()));
        spans_.push_back({f.offset, static_cast<uint32_t>(f.width)});
        // Moves the name out of f, so it has to follow the uses of f above.
        fields_.push_back(std::move(f));
    }
    if (fields_.empty()) throwCorrupt(p, kHeaderSize, "table has no fields");
    // Leftover bytes too few for a descriptor are an error unless they begin with the terminator.
    // A header that ends exactly after its last descriptor is accepted without one.
    if (pos < headerLen_ && hdr[pos] != kFieldTerminator)
        throwCorrupt(p, pos, "field descriptors run past the header length " + std::to_string(headerLen_));
    if (static_cast<int>(fields_.size()) > kMaxFields) throwCorrupt(p, kOffHeaderLen, "too many fields");
    memoFields_ = std::any_of(fields_.begin(), fields_.end(),
                              [this](const FieldInfo &f) { return isMemoType(f, version_); });
    // Only ever adds the restriction: a table the caller opened read-only stays so even if its
    // format could be written.
    if (!writable) readOnly_ = true;
    checkCountAgainstSize(recCount_);
}

// With a header of 97 bytes and records of 20, a count of 10 needs 297 bytes; a file of 250 has
// room for (250 - 97) / 20 = 7, and the error says so. The sum is done in 64 bits because count
// times record length can exceed 32. The end marker after the last record is not required.
void DbfTable::checkCountAgainstSize(uint32_t count)
{
    const uint64_t need = uint64_t(headerLen_) + uint64_t(count) * recordLen_;
    // Saves asking for the file size when the count lies within bytes already known to be there.
    if (need <= knownSize_) return;
    if (need > file_->size()) {
        const uint64_t size = file_->size();
        const uint64_t room = size > headerLen_ ? (size - headerLen_) / recordLen_ : 0;
        throwCorrupt(file_->path(), kOffRecCount,
                     "record count " + std::to_string(count) + " exceeds the file, which holds " +
                         std::to_string(room) + " records");
    }
}

bool DbfTable::isMemoField(int index) const
{
    return isMemoType(fields_[index], version_);
}

void DbfTable::openMemo()
{
    // Without memo fields memo_ stays null and memoPath_ empty, even if a memo file lies beside
    // the table.
    if (!memoFields_) return;
    const bool dbase = version_ == kDbase3Memo || version_ == kDbase4Memo || version_ == 0xCB ||
                       version_ == 0x8E || version_ == 0x7B || version_ == 0x63 || version_ == 0x43 ||
                       version_ == 0x04 || version_ == 0x05;
    std::string found;
    bool dbt = dbase;
    if (!dbase) found = findSibling(path_, ".fpt");
    // Version kDbase3 does not tell which kind of memo file goes with it, so ".fpt" is tried first
    // and then ".dbt". The versions in `dbase` look for ".dbt" only.
    if (found.empty() && (dbase || version_ == kDbase3)) {
        found = findSibling(path_, ".dbt");
        dbt = !found.empty();
    }
    if (found.empty())
        throw Error(ErrorKind::NotFound, "memo file missing", siblingPath(path_, dbase ? ".dbt" : ".fpt"));
    memoPath_ = found;
    if (dbt) {
        // Set before any write can be attempted; a table with a .dbt memo is only read.
        readOnly_ = true;
        memo_ = openDbt(found, version_ != kDbase3Memo && version_ != kDbase3);
    } else {
        // A pack that crashed after committing its memo file, with its table in place: the
        // table's pointers are into the committed file (an exclusive open renames it).
        const std::string packed = packedMemoPath(found);
        auto &fs = FileSystem::current();
        // While "<table>.$$$" still exists the new table has not been renamed into place, so the
        // old table's pointers belong to the old memo file. Only the committed memo file without
        // that work file means the table was swapped. memoPath_ keeps the ordinary name in either
        // case.
        const bool swapped = fs.exists(packed) && !fs.exists(tableWorkPath(path_));
        memo_ = openFpt(swapped ? packed : found, readOnly_, shared_);
    }
}

void DbfTable::badField(int index) const
{
    throw Error(ErrorKind::Argument, "no field number " + std::to_string(index + 1), path_);
}

// Trailing blanks in `name` are not removed, though they were from the stored names, so "NAME "
// does not match NAME.
int DbfTable::fieldIndex(std::string_view name) const
{
    auto it = byName_.find(upperAscii(name));
    return it == byName_.end() ? -1 : it->second;
}

DbStruct DbfTable::dbStruct() const
{
    DbStruct s;
    s.reserve(fields_.size());
    for (const auto &f : fields_)
        s.push_back({f.name, f.type, f.width, f.decimals});
    return s;
}

uint32_t DbfTable::refreshRecCount()
{
    if (!shared_) return recCount_; // our own appends may not be in the header yet
    uint8_t b[4];
    if (file_->readAt(b, 4, kOffRecCount) != 4) throwCorrupt(path_, kOffRecCount, "header is truncated");
    const uint32_t count = le32(b);
    // Checked before it is stored: a count the file cannot hold throws and leaves recCount_ as it
    // was.
    checkCountAgainstSize(count);
    // With 100 in the header and our own record 101 still unwritten, the result is 101; taking the
    // header's count alone would turn that record into the phantom.
    recCount_ = std::max(count, appendPending_); // our own append is not counted yet
    return recCount_;
}

// Reached from go() for anything but a step inside the read-ahead block with no change pending.
void DbfTable::goSlow(uint32_t recno)
{
    // Comes first because loading may overwrite rec_, and with it a change not yet written.
    flushRecord();
    // Cleared here and set again by loadRecord() only when cur_ points into block_; otherwise go()
    // would advance a pointer that lies in rec_ or blank_.
    inBlock_ = false;
    // Another user may have appended the record asked for, so the count is read again before the
    // number is judged past the end.
    if (recno > recCount_ && shared_) refreshRecCount();
    const bool sequential = recno == recno_ + 1;
    if (recno == 0 || recno > recCount_) {
        // 0 and numbers past the end land on the same place: with 10 records, go(0) and go(50)
        // both give recno_ 11.
        recno_ = recCount_ + 1;
        cur_ = blank_.data();
        return;
    }
    loadRecord(recno, sequential);
    // Assigned after the load, so a failed read does not leave recno_ naming a record that was
    // never loaded.
    recno_ = recno;
}

// Looks in three places, newest data first: gathered writes, the read-ahead block, then the file.
// `sequential` decides whether a shared open may use the block and how much is read.
void DbfTable::loadRecord(uint32_t recno, bool sequential)
{
    // These records may not be in the file yet, and block_ may hold their older bytes, so this
    // test has to precede the one for the block. With pendingFirst_ 50, record 52 lies two record
    // lengths into pending_.
    if (pendingCount_ && recno >= pendingFirst_ && recno < pendingFirst_ + pendingCount_) {
        std::memcpy(rec_.data(), pending_.data() + size_t(recno - pendingFirst_) * recordLen_, recordLen_);
        cur_ = rec_.data();
        return;
    }
    // A shared open trusts read-ahead data only while reading forward; a jump reads the
    // record as it is now.
    const bool inBlock = blockCount_ && recno >= blockFirst_ && recno < blockFirst_ + blockCount_;
    if (inBlock && (sequential || !shared_ || readAhead_)) {
        cur_ = block_.data() + size_t(recno - blockFirst_) * recordLen_;
        inBlock_ = true;
        return;
    }
    // The reads below go to the file, so gathered writes have to be out first.
    drainWrites();
    // Records of 100 bytes give 655 to a full block and 40 to a small one. The minimum of 1
    // matters for records over 4096 bytes, where the small block would come to 0.
    const uint32_t perBlock = std::max<uint32_t>(1, static_cast<uint32_t>(kBlockBytes / recordLen_));
    const uint32_t small =
        std::min(perBlock, std::max<uint32_t>(1, static_cast<uint32_t>(kNearBlockBytes / recordLen_)));
    // A shared open reads a jump's record alone, as it is now. Otherwise reading takes a small
    // block (around a jump: a walk in index order visits neighbouring records), and only a
    // forward run that reaches the end of a block goes on in full blocks.
    uint32_t first = recno;
    uint32_t n = 1;
    if (sequential) {
        // After a block of records 1 to 40, reading on to 41 asks for a full block; any other
        // forward step starts with a small one.
        n = blockCount_ && recno == blockFirst_ + blockCount_ ? perBlock : small;
    } else if (readAhead_ && shared_) {
        n = perBlock; // the walk goes on forward from here
    } else if (!shared_) {
        n = small;
        // Puts the record mid-block: with n = 40, record 500 reads from 480, and record 5 from 1,
        // since the second term never exceeds recno - 1.
        first = recno - std::min(recno - 1, n / 2);
    }
    // first is at most recno, which is at most recCount_, so n stays at least 1 and the
    // subtraction cannot wrap. With 500 records and first at 480, n becomes 21.
    n = std::min(n, recCount_ - first + 1);
    if (n == 1 && !sequential) {
        // The block read before the jump is older than this record: a forward run from here
        // must not go on in it.
        if (shared_) blockCount_ = 0;
        const uint64_t off = headerLen_ + uint64_t(recno - 1) * recordLen_;
        if (file_->readAt(rec_.data(), recordLen_, off) != recordLen_)
            throwCorrupt(path_, static_cast<int64_t>(off),
                         "record " + std::to_string(recno) + " lies past the end of the file");
        cur_ = rec_.data();
        return;
    }
    const uint64_t off = headerLen_ + uint64_t(first - 1) * recordLen_;
    // Sized for a full block even when fewer records are read, so later calls keep the same size
    // and do not reallocate.
    block_.resize(size_t(perBlock) * recordLen_ + kRecordSlack);
    const size_t got = file_->readAt(block_.data(), size_t(n) * recordLen_, off);
    blockFirst_ = first;
    // The division drops a record cut off at the end. A short read is accepted as long as the
    // wanted record came whole: 2050 bytes at 100 each hold 20 records, enough for first + 19 but
    // not for first + 20.
    blockCount_ = static_cast<uint32_t>(got / recordLen_);
    if (blockCount_ <= recno - first)
        throwCorrupt(path_, static_cast<int64_t>(off + got),
                     "record " + std::to_string(recno) + " lies past the end of the file");
    cur_ = block_.data() + size_t(recno - first) * recordLen_;
    inBlock_ = true;
}

// Works for scan() alone and leaves recno_ and cur_ untouched. Because the count is read again
// when a shared scan runs past it, records appended during the scan are visited too.
uint32_t DbfTable::readScanBlock(uint32_t first)
{
    drainWrites();
    if (first > recCount_ && shared_) refreshRecCount();
    if (first == 0 || first > recCount_) return 0;
    const uint32_t perBlock = std::max<uint32_t>(1, static_cast<uint32_t>(kBlockBytes / recordLen_));
    const uint32_t n = std::min(perBlock, recCount_ - first + 1);
    block_.resize(size_t(perBlock) * recordLen_ + kRecordSlack);
    const uint64_t off = headerLen_ + uint64_t(first - 1) * recordLen_;
    const size_t got = file_->readAt(block_.data(), size_t(n) * recordLen_, off);
    // The block now belongs to the scan; cursor reads must not take it for theirs.
    blockCount_ = 0;
    inBlock_ = false;
    // Stricter than loadRecord(): each record within the count has to be there, as the scan visits
    // all n. The block is given up before this test, so a failed read leaves nothing the cursor
    // could use.
    if (got != size_t(n) * recordLen_)
        throwCorrupt(path_, static_cast<int64_t>(off + got),
                     "record " + std::to_string(first + got / recordLen_) + " lies past the end of the file");
    return n;
}

void DbfTable::setReadAhead(bool on)
{
    if (readAhead_ == on) return;
    readAhead_ = on;
    // The current record may have come from a block that is out of date by now, so turning the
    // option off reads it again.
    if (!on && shared_) refresh();
}

// Parses the bytes as text whatever the field's type, where DbfTable::number() also decodes the
// binary types. A bad index throws from field().
double RecordView::number(int index) const
{
    const FieldInfo &f = table_->field(index);
    return dbf::parseNumberPadded(p_ + f.offset, static_cast<size_t>(f.width));
}

void DbfTable::refresh()
{
    blockCount_ = 0;
    inBlock_ = false;
    // A changed record is left alone, since reading it again would lose the change, and the
    // phantom has no bytes in the file.
    if (!dirty_ && !phantom()) {
        const uint32_t r = recno_;
        // If the read throws, recno_ stays 0 and the table counts as standing on the phantom
        // record.
        recno_ = 0;
        loadRecord(r, false);
        recno_ = r;
    }
}

// Decodes I, Y and Visual FoxPro B fields from their binary form; everything else, a B field of
// another version included, is parsed as text.
double DbfTable::number(int index) const
{
    const FieldInfo &f = field(index);
    const char *p = cur_ + f.offset;
    switch (f.type) {
    case 'I':
        return static_cast<int32_t>(le32(reinterpret_cast<const uint8_t *>(p)));
    case 'B': {
        if (!isVfp(version_)) break;
        double d;
        // Copied rather than read through a cast pointer, because fields start at arbitrary,
        // possibly unaligned offsets.
        std::memcpy(&d, p, 8);
        return d;
    }
    case 'Y': {
        int64_t v;
        std::memcpy(&v, p, 8);
        // Stored as an integer count of ten-thousandths: 123456 is 12.3456.
        return static_cast<double>(v) / 10000.0;
    }
    default:
        break;
    }
    return parseNumberPadded(p, static_cast<size_t>(f.width));
}

// A text pointer is blanks, digits, then blanks or zero bytes: "        12" gives 12. An all-blank
// field gives 0, which get() takes as no text.
uint32_t DbfTable::memoBlockIn(const char *rec, int index, uint32_t recno) const
{
    const FieldInfo &f = fields_[index];
    const char *p = rec + f.offset;
    if (f.width == 4) return le32(reinterpret_cast<const uint8_t *>(p));
    uint64_t block = 0;
    int i = 0;
    while (i < f.width && p[i] == ' ')
        ++i;
    for (; i < f.width && p[i] >= '0' && p[i] <= '9'; ++i)
        block = block * 10 + static_cast<uint64_t>(p[i] - '0');
    while (i < f.width && (p[i] == ' ' || p[i] == 0))
        ++i;
    // Something other than a digit stopped the parse, as the X in "      12X " does, or the number
    // would be cut by the cast to 32 bits below.
    if (i != f.width || block > 0xFFFFFFFFull) {
        // Position of the field in the file for the message; -1 when the record number is not
        // known.
        const int64_t at =
            recno == 0 ? -1 : static_cast<int64_t>(headerLen_ + uint64_t(recno - 1) * recordLen_ + f.offset);
        throwCorrupt(path_, at, "memo pointer of field " + f.name + " is not a block number");
    }
    return static_cast<uint32_t>(block);
}

Value DbfTable::get(int index) const
{
    const FieldInfo &f = field(index);
    const char *p = cur_ + f.offset;
    if (phantom() && std::string_view("IYTB").find(f.type) != std::string_view::npos) {
        // Binary fields have no blank form: the phantom record holds their empty values.
        if (f.type == 'T') return Value::date(Date{});
        // A B field of another version is a memo pointer: it goes on to the switch, where its
        // blanks give block 0 and an empty text.
        if (f.type != 'B' || isVfp(version_)) return Value::number(0, f.type == 'I' ? 10 : 20, f.decimals);
    }
    switch (f.type) {
    case 'C':
        // The value keeps its trailing blanks, so its length is the field's full width.
        return Value::character(std::string(p, static_cast<size_t>(f.width)));
    case 'N':
    case 'F':
        return Value::number(parseNumberPadded(p, static_cast<size_t>(f.width)), f.width, f.decimals);
    case 'D':
        return Value::date(parseDate(p));
    case 'L':
        return Value::logical(parseLogical(p[0]));
    case 'I':
        return Value::number(number(index), 10, 0);
    case 'Y':
        return Value::number(number(index), 20, 4);
    case 'T': {
        // Day number and milliseconds; some writers leave an empty one blank.
        const int32_t day = static_cast<int32_t>(le32(reinterpret_cast<const uint8_t *>(p)));
        // Four blanks would otherwise read as day 0x20202020. The milliseconds in the last four
        // bytes are not used, so only the date survives.
        return Value::date(Date{std::string_view(p, 4) == "    " ? 0 : day});
    }
    case 'B':
        if (isVfp(version_)) return Value::number(number(index), 20, f.decimals);
        [[fallthrough]];
    case 'M':
    case 'G':
    case 'P': {
        const uint32_t block = memoBlock(index);
        // Both a zero pointer and a table without an open memo file give an empty text instead of
        // an error.
        return Value::memo(block && memo_ ? memo_->read(block) : std::string());
    }
    default:
        // A type not handled above comes back as its stored bytes.
        return Value::character(std::string(p, static_cast<size_t>(f.width)));
    }
}

Value DbfTable::get(std::string_view name) const
{
    const int i = fieldIndex(name);
    // A missing name is an error here, while fieldIndex() reports it as -1 for callers that want
    // to test first.
    if (i < 0) throw Error(ErrorKind::NotFound, "no field " + std::string(name), path_);
    return get(i);
}

} // namespace xbase
