// The compound index file: opening and creating, the tag directory, the page cache with
// allocation and the free list, commits, and the version protocol that lets several
// processes share the file (described in cdx_file.h).
#include "xbase/cdx_file.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "xbase/cdx_build.h"

namespace xbase
{

using namespace cdx;

namespace
{

constexpr size_t kMaxCached = 16384; // decoded pages kept (about 16-24 MB for short keys)
// Pages evicted at a time, once the cache comes within that of kMaxCached.
constexpr size_t kEvictBatch = kMaxCached / 64;
constexpr size_t kMaxDirty = 8192;  // changed pages held back before they are written early
constexpr size_t kWriteChunk = 256; // pages per write when flushing a run of neighbours

std::string upper(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string trimName(std::string_view key)
{
    size_t n = key.size();
    while (n > 0 && (key[n - 1] == ' ' || key[n - 1] == '\0'))
        --n;
    return std::string(key.substr(0, n));
}

} // namespace

CdxFile::CdxFile(std::unique_ptr<File> file, bool shared, bool readOnly)
    : file_(std::move(file)), path_(file_->path()), shared_(shared), readOnly_(readOnly)
{
    dir_.reset(new CdxTag(*this, "", 0, KeyType::Character));
}

CdxFile::~CdxFile()
{
    try {
        commit();
    } catch (...) {
        // Closing must not throw; a caller that cares about the outcome commits first.
    }
}

std::unique_ptr<CdxFile> CdxFile::open(const std::string &path, bool shared, bool readOnly)
{
    auto f = FileSystem::current().open(path, readOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite);
    std::unique_ptr<CdxFile> c(new CdxFile(std::move(f), shared, readOnly));
    c->refresh(c->readVersion());
    c->tagCount(); // reads and checks the tag directory
    return c;
}

std::unique_ptr<CdxFile> CdxFile::create(const std::string &path, bool shared)
{
    auto f = FileSystem::current().open(path, OpenMode::Create);
    std::unique_ptr<CdxFile> c(new CdxFile(std::move(f), shared, false));
    c->writeInitial();
    return c;
}

void CdxFile::writeInitial()
{
    TagHeader &h = dir_->hdr_;
    h = TagHeader{};
    h.root = kHeaderSize;
    h.keyLength = kTagNameLength;
    h.options = kOptCompact | kOptCompound | kOptDirectory;
    dir_->headerLoaded_ = true;
    uint8_t buf[kHeaderSize + kPageSize];
    formatHeader(h, buf);
    Node root;
    root.root = true;
    root.keyLength = kTagNameLength;
    encodeNode(root, ' ', buf + kHeaderSize);
    file_->writeAt(buf, sizeof buf, 0);
    fileEnd_ = writtenEnd_ = sizeof buf;
    version_ = 0;
    freeList_ = 0;
    tagsLoaded_ = true;
}

// ---- version protocol ------------------------------------------------------------------------

uint32_t CdxFile::readVersion()
{
    // The unfinished-change mark comes with the version in the same read.
    uint8_t b[kHdrUnfinished + 1 - kHdrVersion];
    if (file_->readAt(b, sizeof b, kHdrVersion) != sizeof b)
        throwCorrupt(path_, 0, "index file is shorter than its header");
    markSeen_ = b[kHdrUnfinished - kHdrVersion] != 0;
    return le32(b);
}

void CdxFile::checkNotLeftUnfinished()
{
    if (markSeen_ && leftUnfinished())
        throwCorrupt(path_, kHdrUnfinished,
                     "index file holds a change its writer never finished: it disagrees with its table");
}

bool CdxFile::writerActive()
{
    if (!file_->lock(kFileLockOffset, kFileLockLength, false)) return true;
    file_->unlock(kFileLockOffset, kFileLockLength);
    return false;
}

void CdxFile::pauseBeforeRetry()
{
    std::this_thread::sleep_for(std::chrono::microseconds(500));
}

// True when the unfinished-change mark is set and no writer is at work: the writer that set it
// stopped part-way. The mark is read again under a shared hold of the lock, so a writer that
// just finished (or just started) is not taken for a dead one.
bool CdxFile::leftUnfinished()
{
    if (locked_) return true; // we hold the writer's lock: whoever set the mark is gone
    if (!file_->lock(kFileLockOffset, kFileLockLength, false)) return false;
    uint8_t mark = 0;
    bool set = false;
    try {
        set = file_->readAt(&mark, 1, kHdrUnfinished) == 1 && mark != 0;
    } catch (...) {
        file_->unlock(kFileLockOffset, kFileLockLength);
        throw;
    }
    file_->unlock(kFileLockOffset, kFileLockLength);
    return set;
}

void CdxFile::refresh(uint32_t version)
{
    cache_.clear();
    rawPage_ = kNoPage;
    dirtyPages_.clear();
    freedPages_.clear();
    fileEnd_ = writtenEnd_ = file_->size();
    if (fileEnd_ < kHeaderSize) throwCorrupt(path_, 0, "index file is shorter than its header");
    dir_->headerLoaded_ = false;
    dir_->loadHeader();
    if (dir_->hdr_.keyLength != kTagNameLength)
        throwCorrupt(path_, kHdrKeyLength,
                     "tag directory key length is not " + std::to_string(kTagNameLength));
    // A writer at work has it set too; its committed state is still what the version says.
    markSeen_ = dir_->hdr_.unfinished;
    checkNotLeftUnfinished();
    freeList_ = dir_->hdr_.freeList;
    for (auto &t : tags_)
        t->headerLoaded_ = false;
    tagsLoaded_ = false;
    version_ = version;
    stale_ = false;
    ++stamp_;
}

bool CdxFile::lock(int waitMs)
{
    if (readOnly_) throw Error(ErrorKind::Argument, "index file is open read-only", path_);
    if (!shared_ || locked_ || failed_) return true;
    auto start = std::chrono::steady_clock::now();
    while (!file_->lock(kFileLockOffset, kFileLockLength, true)) {
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(waitMs)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    locked_ = true;
    writing_ = false;
    try {
        uint32_t v = readVersion();
        // A writer that died after its mark leaves the version as it was: the mark is looked
        // at whatever the version, or our commit would clear it over a stale file.
        if (v != version_ || stale_)
            refresh(v);
        else
            checkNotLeftUnfinished();
    } catch (...) {
        file_->unlock(kFileLockOffset, kFileLockLength);
        locked_ = false;
        throw;
    }
    return true;
}

void CdxFile::beforeWrite()
{
    if (readOnly_) throw Error(ErrorKind::Argument, "index file is open read-only", path_);
    if (failed_) return; // pages change in memory only, for this open
    if (shared_ && !locked_ && !lock(0))
        throw Error(ErrorKind::LockConflict, "index file is locked by another user", path_);
    trimCache();
}

void CdxFile::markTouched()
{
    ++stamp_;
}

void CdxFile::releaseLock()
{
    if (!locked_) return;
    locked_ = false;
    file_->unlock(kFileLockOffset, kFileLockLength);
}

void CdxFile::commit(bool durable)
{
    if (readOnly_) return;
    if (!failed_) {
        writePending(true);
        if (durable) {
            try {
                file_->sync();
            } catch (...) {
                abandon();
                throw;
            }
        }
    }
    releaseLock();
}

void CdxFile::abandon()
{
    failed_ = true;
    try {
        releaseLock();
    } catch (...) {
        // Closing the file drops the lock all the same.
    }
}

void CdxFile::markUnfinished(bool commitFollows)
{
    if (readOnly_) throw Error(ErrorKind::Argument, "index file is open read-only", path_);
    if (failed_) {
        if (markOnDisk_) return;
        throw Error(ErrorKind::Io, "index file could not be marked for a change after a failed write", path_);
    }
    if (markOnDisk_ && (locked_ || !shared_)) return;
    beforeWrite();
    if (markOnDisk_) return;
    try {
        if (shared_ && commitFollows) {
            // The mark goes with the odd version in one write: readers wait from here to
            // the commit, which follows at once.
            startWriting();
        } else {
            const uint8_t mark = 1;
            file_->writeAt(&mark, 1, kHdrUnfinished);
        }
    } catch (...) {
        abandon();
        throw;
    }
    markOnDisk_ = true;
}

// Odd while pages are being written, so readers know not to trust what they read; the
// unfinished-change mark goes with it when the change was not marked before.
void CdxFile::startWriting()
{
    version_ += (version_ & 1) ? 2 : 1;
    writing_ = true;
    if (markOnDisk_) {
        uint8_t b[4];
        putLe32(b, version_);
        file_->writeAt(b, 4, kHdrVersion);
        return;
    }
    TagHeader h = dir_->header();
    h.version = version_;
    h.unfinished = true;
    uint8_t hb[kHeaderSize];
    formatHeader(h, hb);
    file_->writeAt(hb + kHdrVersion, kHdrUnfinished + 1 - kHdrVersion, kHdrVersion);
    markOnDisk_ = true;
}

void CdxFile::writePending(bool finalVersion)
{
    if (failed_) return;
    bool headers = dir_->headerDirty_;
    for (auto &t : tags_)
        headers = headers || t->headerDirty_;
    if (dirtyPages_.empty() && freedPages_.empty() && !headers && !writing_) {
        if (!markOnDisk_ || !finalVersion) return;
        // A change that moved no key: no page to write, the mark just goes.
        const uint8_t clear = 0;
        try {
            file_->writeAt(&clear, 1, kHdrUnfinished);
        } catch (...) {
            abandon();
            throw;
        }
        markOnDisk_ = false;
        return;
    }
    try {
        if (!finalVersion && beforeEarlyWrite_) beforeEarlyWrite_();
        if (!writing_) startWriting();
    // Swapped, not moved: both keep their room for the next commit.
    std::vector<uint32_t> &pages = writeList_;
    pages.swap(dirtyPages_);
    dirtyPages_.clear();
    for (auto &[page, next] : freedPages_)
        pages.push_back(page);
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    // Pages past what the file held first: the pages pointing to them are written after them,
    // so a full disk never leaves a pointer past the end of the file.
    std::stable_partition(pages.begin(), pages.end(), [&](uint32_t page) { return page >= writtenEnd_; });
    // What each page gets: its changed node, the free-list link of a freed page, or nothing.
    std::vector<uint32_t> heads; // pages changed in their first bytes only
    auto content = [&](uint32_t page, uint8_t *p) {
        auto it = cache_.find(page);
        // A page that still packs into a page is written whole, with its neighbours in one
        // write; one packed tighter than we pack has its first bytes patched.
        if (it != cache_.end() && it->second.dirty && it->second.headOnly && it->second.node.leaf &&
            leafBytes(it->second.node, it->second.pad) > kLeafDataSize) {
            heads.push_back(page);
            return false;
        }
        if (it != cache_.end() && it->second.dirty) {
            encodeNode(it->second.node, it->second.pad, p);
            return true;
        }
        auto f = freedPages_.find(page);
        if (f == freedPages_.end()) return false;
        std::memset(p, 0, kPageSize);
        putLe32(p, f->second);
        return true;
    };
    std::vector<uint8_t> &buf = writeBuf_;
    buf.clear();
    uint64_t runStart = 0;
    auto flush = [&] {
        if (!buf.empty()) file_->writeAt(buf.data(), buf.size(), runStart);
        buf.clear();
    };
    for (uint32_t page : pages) {
        if (!buf.empty() && (page != runStart + buf.size() || buf.size() >= kWriteChunk * kPageSize)) flush();
        if (buf.empty()) runStart = page;
        buf.resize(buf.size() + kPageSize);
        if (!content(page, buf.data() + buf.size() - kPageSize)) buf.resize(buf.size() - kPageSize);
    }
    flush();
    // Clean only once written: a page whose write failed is never taken for one on disk.
    for (uint32_t page : pages) {
        auto it = cache_.find(page);
        if (it == cache_.end() || std::find(heads.begin(), heads.end(), page) != heads.end()) continue;
        it->second.dirty = it->second.headOnly = false;
    }
    // After the pages they link to.
    for (uint32_t page : heads) {
        Cached &c = cache_.find(page)->second;
        uint8_t head[12];
        encodeHead(c.node, head);
        file_->writeAt(head, sizeof head, page);
        c.dirty = c.headOnly = false;
    }
    freedPages_.clear();
    uint8_t hb[kHeaderSize];
    for (auto &t : tags_) {
        if (!t->headerDirty_) continue;
        formatHeader(t->hdr_, hb);
        file_->writeAt(hb, kHeaderSize, t->headerOffset_);
        t->headerDirty_ = false;
    }
    writtenEnd_ = std::max(writtenEnd_, fileEnd_);
    if (!finalVersion) return;
    version_ += 1;
    TagHeader &h = dir_->header();
    h.freeList = freeList_;
    h.version = version_;
    h.unfinished = false;
    formatHeader(h, hb);
    // The directory's fields past the mark never change once the file is made.
    file_->writeAt(hb, kHdrUnfinished + 1, 0);
    dir_->headerDirty_ = false;
    writing_ = false;
    markOnDisk_ = false;
    } catch (...) {
        abandon(); // what reached the file is incomplete: the mark stays for the next open
        throw;
    }
}

// ---- page cache ------------------------------------------------------------------------------

void CdxFile::checkPage(uint32_t page, uint64_t refOffset)
{
    if (page % kPageSize != 0 || page < kHeaderSize || uint64_t{page} + kPageSize > fileEnd_)
        throwCorrupt(path_, static_cast<int64_t>(refOffset),
                     "index page pointer " + std::to_string(page) + " is outside the file");
}

void CdxFile::readPage(uint32_t page, uint8_t *buf, size_t n)
{
    ++diskReads_;
    if (file_->readAt(buf, n, page) != n) throwCorrupt(path_, page, "index file ends inside a page");
}

const Node &CdxFile::node(uint32_t page, uint16_t keyLength, uint8_t pad)
{
    auto it = cache_.find(page);
    if (it != cache_.end()) {
        if (it->second.node.keyLength != keyLength)
            throwCorrupt(path_, page, "index page belongs to two tags");
        return it->second.node;
    }
    uint8_t buf[kPageSize];
    const uint8_t *bytes = raw_;
    if (page != rawPage_) {
        readPage(page, buf);
        bytes = buf;
    }
    Cached &c = cache_.add(page);
    try {
        decodeNode(bytes, keyLength, pad, c.node, path_, page);
    } catch (...) {
        cache_.erase(page);
        throw;
    }
    c.pad = pad;
    c.dirty = c.headOnly = false;
    return c.node;
}

const Node *CdxFile::cachedNode(uint32_t page)
{
    auto it = cache_.find(page);
    return it != cache_.end() ? &it->second.node : nullptr;
}

const uint8_t *CdxFile::rawPage(uint32_t page)
{
    if (page != rawPage_) {
        rawPage_ = kNoPage;
        readPage(page, raw_);
        rawPage_ = page;
    }
    return raw_;
}

Node &CdxFile::mutableNode(uint32_t page, uint16_t keyLength, uint8_t pad)
{
    forgetRaw(page);
    node(page, keyLength, pad);
    Cached &c = cache_.find(page)->second;
    c.headOnly = false;
    if (!c.dirty) {
        c.dirty = true;
        dirtyPages_.push_back(page);
    }
    return c.node;
}

Node &CdxFile::headNode(uint32_t page, uint16_t keyLength, uint8_t pad)
{
    forgetRaw(page);
    node(page, keyLength, pad);
    Cached &c = cache_.find(page)->second;
    if (!c.dirty) {
        c.dirty = true;
        c.headOnly = true;
        dirtyPages_.push_back(page);
    }
    return c.node;
}

Node &CdxFile::newNode(uint32_t page, uint16_t keyLength, uint8_t pad)
{
    cache_.erase(page);
    forgetRaw(page);
    Cached &c = cache_.add(page);
    c.node.keyLength = keyLength;
    c.pad = pad;
    c.dirty = true;
    c.headOnly = false;
    dirtyPages_.push_back(page);
    return c.node;
}

bool CdxFile::isLeafPage(uint32_t page)
{
    auto it = cache_.find(page);
    if (it != cache_.end()) return it->second.node.leaf;
    uint8_t head[2];
    readPage(page, head, sizeof head);
    return le16(head) & kAttrLeaf;
}

void CdxFile::trimCache()
{
    if (dirtyPages_.size() > kMaxDirty) writePending(false);
    if (cache_.size() <= kMaxCached - kEvictBatch) return;
    // An unused leaf goes after one turn of the clock, an interior page after four: every
    // seek passes the same few interior pages but reads one leaf among very many.
    cache_.shrinkTo(kMaxCached - 2 * kEvictBatch, [](const Cached &c) -> unsigned {
        return c.dirty ? 0 : c.node.leaf ? 1 : 4;
    });
}

void CdxFile::dropCache()
{
    if (!dirtyPages_.empty() || !freedPages_.empty()) writePending(false);
    if (failed_) return; // changed pages live only here now
    cache_.clear();
    rawPage_ = kNoPage;
    ++stamp_;
}

uint32_t CdxFile::allocAtEnd(uint32_t pages)
{
    uint64_t start = (fileEnd_ + kPageSize - 1) / kPageSize * kPageSize;
    if (start + uint64_t{pages} * kPageSize > 0xFFFFFE00u)
        throw Error(ErrorKind::Io, "index file would exceed 4 GB", path_);
    fileEnd_ = start + uint64_t{pages} * kPageSize;
    return static_cast<uint32_t>(start);
}

uint32_t CdxFile::allocPage()
{
    if (freeList_ == 0) return allocAtEnd(1);
    uint32_t page = freeList_;
    checkPage(page, kHdrFree);
    if (cache_.count(page)) throwCorrupt(path_, page, "free index page is still in use");
    uint32_t next;
    auto it = freedPages_.find(page);
    if (it != freedPages_.end()) {
        next = it->second;
        freedPages_.erase(it);
    } else {
        uint8_t b[4];
        readPage(page, b, sizeof b);
        next = le32(b);
        if (next == kNoPage) next = 0;
        if (next != 0) checkPage(next, page);
    }
    freeList_ = next;
    return page;
}

void CdxFile::freePage(uint32_t page)
{
    cache_.erase(page);
    forgetRaw(page);
    freedPages_[page] = freeList_;
    freeList_ = page;
}

// ---- tags --------------------------------------------------------------------------------------

void CdxFile::ensureTags()
{
    if (tagsLoaded_) return;
    std::vector<std::unique_ptr<CdxTag>> found;
    uint64_t limit = fileEnd_ / kPageSize * kLeafDataSize;
    CdxTag::Pos p = dir_->physFirst();
    for (uint64_t n = 0; p.valid(); ++n) {
        if (n > limit) throwCorrupt(path_, 0, "tag directory does not end");
        const Node &leaf = dir_->node(p.leaf);
        std::string key(leaf.keyView(p.idx));
        uint32_t offset = leaf.recnos[p.idx];
        if (offset % kPageSize != 0 || offset < kHeaderSize || uint64_t{offset} + kHeaderSize > fileEnd_)
            throwCorrupt(path_, p.leaf, "tag " + trimName(key) + " points outside the file");
        auto old = std::find_if(tags_.begin(), tags_.end(),
                                [&](auto &t) { return t && t->headerOffset_ == offset; });
        std::unique_ptr<CdxTag> t;
        if (old != tags_.end()) {
            t = std::move(*old);
        } else {
            t.reset(new CdxTag(*this, "", offset, KeyType::Character));
        }
        t->name_ = trimName(key);
        t->dirKey_ = key;
        found.push_back(std::move(t));
        if (!dir_->stepForward(p)) break;
    }
    for (auto &t : tags_) {
        if (!t) continue;
        t->dead_ = true;
        retired_.push_back(std::move(t));
    }
    std::sort(found.begin(), found.end(),
              [](auto &a, auto &b) { return a->headerOffset_ < b->headerOffset_; });
    tags_ = std::move(found);
    tagsLoaded_ = true;
}

size_t CdxFile::tagCount()
{
    return reading([&] {
        ensureTags();
        return tags_.size();
    });
}

CdxTag &CdxFile::tag(size_t position)
{
    return *reading([&] {
        ensureTags();
        if (position >= tags_.size())
            throw Error(ErrorKind::NotFound, "no tag at position " + std::to_string(position + 1), path_);
        return tags_[position].get();
    });
}

CdxTag *CdxFile::findTag(std::string_view name)
{
    return reading([&]() -> CdxTag * {
        ensureTags();
        std::string want = upper(name);
        for (auto &t : tags_)
            if (upper(t->name_) == want) return t.get();
        return nullptr;
    });
}

std::vector<std::string> CdxFile::tagNames()
{
    return reading([&] {
        ensureTags();
        std::vector<std::string> names;
        for (auto &t : tags_)
            names.push_back(t->name_);
        return names;
    });
}

void CdxFile::checkName(const std::string &name)
{
    if (name.empty() || name.size() > kTagNameLength)
        throw Error(ErrorKind::Argument, "tag name \"" + name + "\" must have 1 to 10 characters", path_);
    if (findTag(name)) throw Error(ErrorKind::Argument, "tag " + upper(name) + " already exists", path_);
}

std::unique_ptr<CdxTagBuilder> CdxFile::buildTag(const CdxTagDef &def, CdxBuildOptions options)
{
    beforeWrite();
    checkName(def.name);
    if (def.keyLength == 0 || def.keyLength > kMaxKeyLength)
        throw Error(ErrorKind::Argument,
                    "index key length " + std::to_string(def.keyLength) + " out of range", path_);
    TagHeader probe;
    probe.keyExpr = def.keyExpr;
    probe.forExpr = def.forExpr;
    uint8_t hb[kHeaderSize];
    formatHeader(probe, hb); // refuses expressions too long for the header
    writePending(false);     // the build writes past every page allocated so far
    return std::unique_ptr<CdxTagBuilder>(new CdxTagBuilder(*this, def, std::move(options)));
}

CdxTag &CdxFile::addTag(const CdxTagDef &def)
{
    return *buildTag(def)->finish();
}

CdxTag *CdxFile::registerTag(const std::string &name, uint32_t headerOffset, KeyType type)
{
    std::string key = upper(name);
    key.resize(kTagNameLength, ' ');
    if (!dir_->insert(key, headerOffset)) throwCorrupt(path_, 0, "tag directory already lists this tag");
    std::unique_ptr<CdxTag> t(new CdxTag(*this, upper(name), headerOffset, type));
    t->dirKey_ = key;
    CdxTag *raw = t.get();
    tags_.push_back(std::move(t));
    std::sort(tags_.begin(), tags_.end(),
              [](auto &a, auto &b) { return a->headerOffset_ < b->headerOffset_; });
    markTouched();
    return raw;
}

void CdxFile::deleteTag(std::string_view name)
{
    beforeWrite();
    CdxTag *t = findTag(name);
    if (!t) throw Error(ErrorKind::NotFound, "no tag " + upper(name), path_);
    std::vector<uint32_t> pages;
    t->collectPages(pages);
    if (!dir_->remove(t->dirKey_, t->headerOffset_))
        throwCorrupt(path_, 0, "tag directory lost tag " + t->name_);
    for (uint32_t page : pages)
        freePage(page);
    freePage(t->headerOffset_);
    freePage(t->headerOffset_ + kPageSize);
    auto it = std::find_if(tags_.begin(), tags_.end(), [&](auto &p) { return p.get() == t; });
    t->dead_ = true;
    t->headerDirty_ = false;
    retired_.push_back(std::move(*it));
    tags_.erase(it);
    markTouched();
}

} // namespace xbase
