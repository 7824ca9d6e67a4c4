// Bulk build of a tag: chunked sort of fixed-size key records, k-way merge of sorted runs kept
// in the private temporary folder, and a sequential bottom-up write of the pages.
#include "xbase/cdx_build.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "xbase/error.h"

namespace xbase
{

using namespace cdx;

namespace
{

// Records handled between two calls of poll, both while keys are added and while they are written
// out.
constexpr uint64_t kPollEvery = 65536;
// Size of the write buffer for a run and of the read buffer for each run in a merge, so merge
// memory grows by 256 KiB per run.
constexpr size_t kRunBuffer = size_t{256} << 10;
constexpr size_t kPagesPerWrite = 256;

// Reads the bytes most significant first, so comparing two results as unsigned integers gives the
// same order as memcmp on the bytes. The sort relies on this.
uint64_t loadBe64(const uint8_t *p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

// The exact inverse of loadBe64; unpack needs it to get the original key bytes back.
void storeBe64(uint8_t *p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
}

// Buffered sequential reader of one sorted run file.
class RunReader
{
  public:
    RunReader(std::unique_ptr<File> f, size_t recLen) : f_(std::move(f)), recLen_(recLen)
    {
        size_ = f_->size();
        // Rounded down to whole records, so none straddles two fills and current can point
        // straight into the buffer. With 14-byte records the buffer holds 18724 of them, 262136
        // bytes.
        buf_.resize(kRunBuffer / recLen * recLen);
        fill();
    }
    // The pointer may be used only while valid is true, and the next advance can overwrite what it
    // points to.
    const uint8_t *current() const { return buf_.data() + pos_; }
    bool valid() const { return pos_ < len_; }
    void advance()
    {
        pos_ += recLen_;
        if (pos_ >= len_) fill();
    }

  private:
    void fill()
    {
        size_t want = static_cast<size_t>(std::min<uint64_t>(buf_.size(), size_ - off_));
        len_ = want ? f_->readAt(buf_.data(), want, off_) : 0;
        // A read that ends inside a record is cut back to whole records. off_ moves by the kept
        // bytes alone, so the next fill starts at that record again. At the end of the file len_
        // becomes 0 and valid turns false.
        len_ -= len_ % recLen_;
        off_ += len_;
        pos_ = 0;
    }
    std::unique_ptr<File> f_;
    size_t recLen_;
    uint64_t size_, off_ = 0;
    std::vector<uint8_t> buf_;
    size_t pos_ = 0, len_ = 0;
};

} // namespace

// Receives the records in tag order and writes the pages: leaves as they fill, each leaf's
// right neighbour being the next page; then the interior levels from the leaves' last entries.
class CdxTagBuilder::Output
{
  public:
    Output(CdxFile &file, uint16_t keyLength, uint8_t pad, bool unique, uint32_t firstPage)
        : file_(file), len_(keyLength), pad_(pad), unique_(unique), filler_(keyLength, pad), next_(firstPage)
    {
    }

    // Takes a padded key followed by the record number in big-endian order. The input must be
    // sorted, because duplicates are found by comparing with the previous record alone. Record
    // numbers ascend within a key, so a unique tag keeps the lowest one.
    void add(const uint8_t *rec)
    {
        // The first byte is widened to unsigned before the shift by 24, which could otherwise
        // overflow a signed int.
        uint32_t recno =
            static_cast<uint32_t>(rec[len_]) << 24 | rec[len_ + 1] << 16 | rec[len_ + 2] << 8 | rec[len_ + 3];
        if (havePrev_) {
            int c = std::memcmp(prev_.data(), rec, len_);
            if (c == 0 && (unique_ || prevRecno_ == recno)) return; // a unique tag keeps the first record
        }
        prev_.assign(rec, rec + len_);
        prevRecno_ = recno;
        havePrev_ = true;
        // A false result means the leaf is full. That leaf is closed as not the last, which is
        // right because this record is about to open the next one.
        if (filler_.tryAdd(rec, recno)) return;
        closeLeaf(false);
        filler_.tryAdd(rec, recno); // one key always fits an empty leaf
    }

    // Writes what is left and the interior levels; returns the root page.
    uint32_t finish()
    {
        // Runs even if no record came in, so an empty tag still gets one empty leaf as its root
        // and seps_ holds at least one entry below.
        closeLeaf(true);
        size_t cap = interiorCapacity(len_);
        std::vector<uint8_t> level;
        // Each round turns the entries of one level into the pages of the level above, until a
        // single page is left: the root. With a single leaf the loop is skipped. Progress needs
        // room for at least two entries in a page.
        while (seps_.size() / sepLen() > 1) {
            // The finished level moves to its own vector because emit appends the entries of the
            // new level to seps_ while this one is still being read.
            level.swap(seps_);
            seps_.clear();
            size_t n = level.size() / sepLen();
            size_t pages = (n + cap - 1) / cap;
            size_t from = 0;
            for (size_t p = 0; p < pages; ++p) {
                // Spreads the entries evenly instead of leaving a nearly empty last page: 10
                // entries with room for 4 make 3 pages of 4, 3 and 3.
                size_t take = n / pages + (p < n % pages ? 1 : 0);
                Node node;
                node.leaf = false;
                node.root = pages == 1;
                node.keyLength = len_;
                for (size_t i = from; i < from + take; ++i) {
                    const uint8_t *s = level.data() + i * sepLen();
                    uint32_t recno, page;
                    std::memcpy(&recno, s + len_, 4);
                    std::memcpy(&page, s + len_ + 4, 4);
                    node.insert(node.count(), s, recno, page);
                }
                // The pages of a level are emitted one after another, so both neighbours' offsets
                // are known before the right one exists.
                node.left = p == 0 ? kNoPage : next_ - kPageSize;
                node.right = p + 1 == pages ? kNoPage : next_ + kPageSize;
                from += take;
                emit(node);
            }
        }
        flush();
        uint32_t root;
        std::memcpy(&root, seps_.data() + len_ + 4, 4);
        return root;
    }

    uint32_t end() const { return next_; }
    uint64_t written() const { return written_; }

  private:
    // Key, 4 bytes of record number and 4 bytes of page offset: 18 bytes for a key length of 10.
    size_t sepLen() const { return len_ + 8u; }

    // Until emit runs, next_ is the offset of the leaf being closed, so the neighbours are counted
    // from it. The leaf is also the root if it is both the first and the last. The filler is
    // cleared after emit, which still reads its node.
    void closeLeaf(bool last)
    {
        Node &n = filler_.node();
        n.leaf = true;
        n.root = last && leaves_ == 0;
        n.left = leaves_ == 0 ? kNoPage : next_ - kPageSize;
        n.right = last ? kNoPage : next_ + kPageSize;
        ++leaves_;
        written_ += n.count();
        emit(n);
        filler_.clear();
    }

    // Encodes a finished page at the next offset and notes its last entry for the level above.
    void emit(const Node &n)
    {
        buf_.resize(buf_.size() + kPageSize);
        encodeNode(n, pad_, buf_.data() + buf_.size() - kPageSize);
        size_t at = seps_.size();
        seps_.resize(at + sepLen());
        // An empty page leaves the key bytes at the zeros resize put there; this happens for the
        // sole leaf of an empty tag.
        if (n.count()) std::memcpy(seps_.data() + at, n.key(n.count() - 1), len_);
        uint32_t recno = n.count() ? n.recnos.back() : 0;
        std::memcpy(seps_.data() + at + len_, &recno, 4);
        std::memcpy(seps_.data() + at + len_ + 4, &next_, 4);
        // Added in 64 bits, as the 32-bit sum could wrap and pass the test. The exception reaches
        // CdxTagBuilder::finish, which cuts the file back.
        if (uint64_t{next_} + kPageSize > 0xFFFFFE00u)
            throw Error(ErrorKind::Io, "index file would exceed 4 GB", file_.path());
        next_ += kPageSize;
        if (buf_.size() >= kPagesPerWrite * kPageSize) flush();
    }

    // bufStart_ is the file offset of the buffer's first byte, so it moves on by exactly what was
    // written. An empty buffer is a no-op, which lets finish call this unconditionally.
    void flush()
    {
        if (buf_.empty()) return;
        file_.file_->writeAt(buf_.data(), buf_.size(), bufStart_);
        bufStart_ += buf_.size();
        buf_.clear();
    }

    CdxFile &file_;
    uint16_t len_;
    uint8_t pad_;
    bool unique_;
    LeafFiller filler_;
    uint32_t next_;
    // Initialised from next_, so it must stay declared after it.
    uint64_t bufStart_ = next_;
    std::vector<uint8_t> buf_;
    std::vector<uint8_t> seps_; // per page of the level being written: last key, recno, page
    std::vector<uint8_t> prev_;
    uint32_t prevRecno_ = 0;
    // Needed because a key of zero bytes could be real: the first record must not be compared with
    // an empty prev_.
    bool havePrev_ = false;
    uint64_t leaves_ = 0;
    uint64_t written_ = 0;
};

CdxTagBuilder::CdxTagBuilder(CdxFile &file, CdxTagDef def, CdxBuildOptions options)
    : file_(file), def_(std::move(def)), opt_(std::move(options))
{
    // The first 16 bytes of a record live in the Item as two integers and the rest goes to tails_.
    // A key length of 10 gives 14-byte records without a tail; 30 gives 34 bytes with a tail of
    // 18.
    recLen_ = def_.keyLength + 4u;
    tailLen_ = recLen_ > 16 ? recLen_ - 16 : 0;
    chunkCap_ = std::max<size_t>(1024, opt_.memoryBudget / (sizeof(Item) + tailLen_));
    // The file end rounded up to a page boundary. The tag is built from here on, and abandon cuts
    // the file back to it.
    startEnd_ = (file_.fileEnd_ + kPageSize - 1) / kPageSize * kPageSize;
}

// Removes the run files whether the build succeeded, failed or was cancelled. Errors are swallowed
// because a destructor must not throw.
CdxTagBuilder::~CdxTagBuilder()
{
    for (auto &r : runs_) {
        try {
            FileSystem::current().remove(r);
        } catch (...) {
        }
    }
}

// Returns true to go on. Cancellation sticks: once cancelled_ is set, later calls return false
// whatever the callback says.
bool CdxTagBuilder::poll(uint64_t done, uint64_t total)
{
    if (opt_.progress) opt_.progress(done, total);
    if (opt_.cancelled && opt_.cancelled()) cancelled_ = true;
    return !cancelled_;
}

// Copies the key, so the caller may reuse its buffer. False means stop: after a cancel or finish
// the key is not taken at all, while a cancel noticed by the poll at the end comes after it was
// stored.
bool CdxTagBuilder::add(std::string_view key, uint32_t recno)
{
    if (cancelled_ || done_) return false;
    if (key.size() > def_.keyLength)
        throw Error(ErrorKind::Argument, "key longer than the key length of tag " + def_.name, file_.path());
    if (items_.empty() && items_.capacity() == 0)
        items_.reserve(opt_.expectedKeys ? std::min<uint64_t>(opt_.expectedKeys, chunkCap_)
                                         : std::min<size_t>(chunkCap_, 65536));
    // Spilling before the insert rather than after it means a chunk is never empty between calls
    // once a run exists.
    if (items_.size() == chunkCap_) spillChunk();
    // Zeroed because both 8-byte loads below read 16 bytes even if the record is shorter; the
    // excess is then equal in all records and does not affect the order.
    uint8_t rec[kMaxKeyLength + 4 + 16] = {};
    std::memcpy(rec, key.data(), key.size());
    std::memset(rec + key.size(), padByte(def_.keyType), def_.keyLength - key.size());
    // Most significant byte first, so one byte comparison over the record sorts by key and then by
    // record number.
    for (int i = 0; i < 4; ++i)
        rec[def_.keyLength + i] = static_cast<uint8_t>(recno >> (24 - 8 * i));
    // The index finds the record's tail later: sorting moves the items but leaves tails_ in order
    // of arrival.
    Item it{loadBe64(rec), loadBe64(rec + 8), static_cast<uint32_t>(items_.size())};
    items_.push_back(it);
    if (tailLen_) tails_.insert(tails_.end(), rec + 16, rec + recLen_);
    ++added_;
    if (added_ % kPollEvery == 0) return poll(added_, opt_.expectedKeys);
    return true;
}

void CdxTagBuilder::sortChunk()
{
    const uint8_t *tails = tails_.data();
    size_t tl = tailLen_;
    // Gives the same order as memcmp over whole records, mostly by two integer comparisons.
    // Without a tail, equal items must yield false, as std::sort requires. Its instability is
    // harmless because equal records are identical.
    std::sort(items_.begin(), items_.end(), [tails, tl](const Item &a, const Item &b) {
        if (a.hi != b.hi) return a.hi < b.hi;
        if (a.lo != b.lo) return a.lo < b.lo;
        return tl && std::memcmp(tails + size_t{a.idx} * tl, tails + size_t{b.idx} * tl, tl) < 0;
    });
}

void CdxTagBuilder::unpack(const Item &it, uint8_t *rec) const
{
    uint8_t head[16];
    storeBe64(head, it.hi);
    storeBe64(head + 8, it.lo);
    std::memcpy(rec, head, std::min<size_t>(16, recLen_));
    if (tailLen_) std::memcpy(rec + 16, tails_.data() + size_t{it.idx} * tailLen_, tailLen_);
}

// A folder given in the options is used as it is and must exist. Otherwise a folder per user, open
// to its owner alone, is made under TMPDIR or /tmp; one that already exists is accepted.
std::string CdxTagBuilder::tempFolder() const
{
    if (!opt_.tempDir.empty()) {
        std::string d = opt_.tempDir;
        if (d.back() != '/') d += '/';
        return d;
    }
    const char *t = std::getenv("TMPDIR");
    std::string d = (t && *t) ? t : "/tmp";
    if (d.back() != '/') d += '/';
    d += "plotdesk-" + std::to_string(::getuid()) + "/";
    if (::mkdir(d.c_str(), 0700) != 0 && errno != EEXIST)
        throw Error(ErrorKind::Io, "cannot create the temporary folder", d);
    return d;
}

void CdxTagBuilder::spillChunk()
{
    if (items_.empty()) return;
    sortChunk();
    // Shared by all builders in the process, so two builds at once get different names; the
    // process id separates programs.
    static std::atomic<unsigned> serial{0};
    std::string path =
        tempFolder() + "cdxsort-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".tmp";
    auto f = FileSystem::current().open(path, OpenMode::CreateNew);
    // Noted after the open, so the destructor removes just files this builder opened, and before
    // the writes, so a failed write still leaves its file listed for removal.
    runs_.push_back(path);
    std::vector<uint8_t> buf;
    buf.reserve(kRunBuffer + recLen_);
    uint64_t off = 0;
    for (const Item &it : items_) {
        size_t at = buf.size();
        buf.resize(at + recLen_);
        unpack(it, buf.data() + at);
        if (buf.size() >= kRunBuffer) {
            f->writeAt(buf.data(), buf.size(), off);
            off += buf.size();
            buf.clear();
        }
    }
    if (!buf.empty()) f->writeAt(buf.data(), buf.size(), off);
    // Both are cleared together, since the indexes of the next chunk start at 0 again.
    items_.clear();
    tails_.clear();
}

bool CdxTagBuilder::mergeRuns(Output &out)
{
    std::vector<std::unique_ptr<RunReader>> readers;
    for (auto &r : runs_)
        readers.push_back(
            std::make_unique<RunReader>(FileSystem::current().open(r, OpenMode::ReadOnly), recLen_));
    size_t len = recLen_;
    // Reversed comparison, because the standard heap keeps its largest element on top and the
    // merge wants the smallest record.
    auto greater = [&](size_t a, size_t b) {
        return std::memcmp(readers[a]->current(), readers[b]->current(), len) > 0;
    };
    std::vector<size_t> heap;
    for (size_t i = 0; i < readers.size(); ++i)
        if (readers[i]->valid()) heap.push_back(i);
    std::make_heap(heap.begin(), heap.end(), greater);
    uint64_t done = 0;
    while (!heap.empty()) {
        // Moves the reader with the smallest record to the back, outside the heap, where it can
        // advance without upsetting the order. It then rejoins with its next record or is dropped.
        // The record goes to out before advance, which may overwrite it.
        std::pop_heap(heap.begin(), heap.end(), greater);
        RunReader &r = *readers[heap.back()];
        out.add(r.current());
        r.advance();
        if (r.valid())
            std::push_heap(heap.begin(), heap.end(), greater);
        else
            heap.pop_back();
        if (++done % kPollEvery == 0 && !poll(done, added_)) return false;
    }
    return true;
}

void CdxTagBuilder::abandon()
{
    file_.file_->truncate(startEnd_);
    file_.fileEnd_ = startEnd_;
    file_.commit();
}

// Can be called once: done_ is set before any work, so a failed or cancelled build cannot be tried
// again. Returns null on a cancel and throws on an error, in both cases after cutting the file
// back.
CdxTag *CdxTagBuilder::finish()
{
    if (done_) throw Error(ErrorKind::Argument, "tag " + def_.name + " was already built", file_.path());
    done_ = true;
    if (cancelled_ || !poll(added_, added_)) {
        abandon();
        return nullptr;
    }
    // Once a run exists the last chunk is written out too, so the merge reads from files alone;
    // otherwise everything stays in memory.
    if (!runs_.empty())
        spillChunk();
    else
        sortChunk();
    file_.fileEnd_ = startEnd_;
    uint32_t headerOffset = file_.allocAtEnd(2);
    Output out(file_, def_.keyLength, padByte(def_.keyType), def_.unique, headerOffset + kHeaderSize);
    try {
        bool ok = true;
        if (!runs_.empty()) {
            ok = mergeRuns(out);
        } else {
            uint8_t rec[kMaxKeyLength + 4 + 16];
            uint64_t done = 0;
            for (const Item &it : items_) {
                unpack(it, rec);
                out.add(rec);
                if (++done % kPollEvery == 0 && !poll(done, added_)) {
                    ok = false;
                    break;
                }
            }
        }
        items_ = {};
        tails_ = {};
        if (!ok) {
            abandon();
            return nullptr;
        }
        TagHeader h;
        // The root offset is known only after the last page, so the header is written last, into
        // the space reserved before the pages.
        h.root = out.finish();
        h.keyLength = def_.keyLength;
        h.options = static_cast<uint8_t>(kOptCompact | kOptCompound | (def_.unique ? kOptUnique : 0) |
                                         (def_.forExpr.empty() ? 0 : kOptFor));
        h.descending = def_.descending;
        h.keyExpr = def_.keyExpr;
        h.forExpr = def_.forExpr;
        uint8_t hb[kHeaderSize];
        formatHeader(h, hb);
        file_.file_->writeAt(hb, kHeaderSize, headerOffset);
        // Set before the tag is registered, so that space taken at the end of the file from then
        // on lies behind the new pages.
        file_.fileEnd_ = out.end();
        CdxTag *tag = file_.registerTag(def_.name, headerOffset, def_.keyType);
        tag->hdr_ = h;
        tag->headerLoaded_ = true;
        file_.commit();
        return tag;
    } catch (...) {
        // A failure while cutting back is dropped so that the rethrow passes on the original
        // error.
        try {
            abandon();
        } catch (...) {
        }
        throw;
    }
}

} // namespace xbase
