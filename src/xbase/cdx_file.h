// A compound index file (.cdx): its tags, the page cache they share, page allocation with the
// free list, and sharing between processes.
//
// Sharing: several processes may have one index file open. A writer takes the index file's
// lock (the file lock of lock scheme 2 on the .cdx: 1,000,000,000 bytes from offset
// 1,000,000,001), marks the file unfinished (markUnfinished) before the table layer writes its
// table data, changes pages in memory and writes them at commit(), which the table layer calls
// after writing its table data, so that a committed index is never older than its table.
// The mark (a byte of the file header) stays set while the writer holds the lock; readers go on
// reading the committed state meanwhile, except where the writer commits right after its
// table write (markUnfinished(true)): its version is made odd with the mark. A commit makes
// the header's version number odd (unless the mark did), writes the pages (new pages at the
// end of the file before the pages that point to them), then the header with the next even
// number and the mark cleared. An open (or a reader's refresh, or a writer taking the lock)
// that finds the mark while no writer holds the lock knows that a writer stopped part-way: the
// file disagrees with its table and is refused as corrupt, for a rebuild. After a failed write
// (of its pages, or of the table it serves: abandon()) the file writes nothing more, so the
// mark stays and the next open rebuilds it. Readers compare the version number with the one
// their cached pages belong to, drop the cache when it moved, and repeat an operation that
// read pages while a commit was under way. Positioning (seek, first, last, find), key counts
// and key numbers always look at the version; a cursor step (next, prev) only when it must read
// a page, so a walk goes on over the state of its last positioning at memory speed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "xbase/cdx_format.h"
#include "xbase/cdx_page_cache.h"
#include "xbase/cdx_tag.h"
#include "xbase/error.h"
#include "xbase/file.h"
#include "xbase/lock_set.h"

namespace xbase
{

class CdxTagBuilder;

struct CdxBuildOptions {
    // Called now and then with the keys handled so far and the expected total (0 if unknown).
    std::function<void(uint64_t done, uint64_t total)> progress;
    // Polled as often; true stops the build and leaves the file without the tag.
    std::function<bool()> cancelled;
    uint64_t expectedKeys = 0;
    // Keys beyond this much memory are sorted in runs written to tempDir and merged.
    size_t memoryBudget = size_t{64} << 20;
    // Folder for the sorted runs; empty: the private temporary folder
    // ${TMPDIR:-/tmp}/plotdesk-<uid>/.
    std::string tempDir;
};

class CdxFile
{
  public:
    // The file lock of lock scheme 2, as the tables use it.
    static constexpr uint64_t kFileLockOffset = LockLayout::kFileStart;
    static constexpr uint64_t kFileLockLength = LockLayout::kFileLength;

    // Opens an existing index file. An unreadable file is Error(CorruptFile) (the caller then
    // rebuilds it); a missing one Error(NotFound).
    static std::unique_ptr<CdxFile> open(const std::string &path, bool shared, bool readOnly = false);
    // Creates (or truncates) an index file with no tags.
    static std::unique_ptr<CdxFile> create(const std::string &path, bool shared = false);
    // Commits what is pending (errors are swallowed here: call commit() to see them).
    ~CdxFile();
    CdxFile(const CdxFile &) = delete;
    CdxFile &operator=(const CdxFile &) = delete;

    const std::string &path() const { return path_; }
    bool shared() const { return shared_; }

    // Tags in the order they were added (position 0 is the first).
    size_t tagCount();
    CdxTag &tag(size_t position);
    CdxTag *findTag(std::string_view name); // case-insensitive; nullptr when absent
    std::vector<std::string> tagNames();

    // Starts building a new tag from a stream of keys; the tag exists only once the builder's
    // finish() succeeds. Needs the lock in shared mode (taken here).
    std::unique_ptr<CdxTagBuilder> buildTag(const CdxTagDef &def, CdxBuildOptions options = {});
    // Adds an empty tag.
    CdxTag &addTag(const CdxTagDef &def);
    void deleteTag(std::string_view name);

    // The writer's lock on the index file: false when another holds it after waiting up to
    // waitMs. Key changes in shared mode take it themselves and keep it until commit().
    bool lock(int waitMs = 0);
    bool locked() const { return locked_; }
    // Writes every changed page, bumps the version number and releases the lock; with durable
    // the data also reaches the disk.
    void commit(bool durable = false);

    // Marks the file as holding an unfinished change before the caller's first table write of
    // a change (takes the lock in shared mode); commit() clears the mark. A no-op while the
    // mark is set. Error(Io) when the file was abandoned before its mark reached the disk: the
    // table must then not be written either. With commitFollows (the caller writes its table
    // data and commits at once) a shared file makes its version odd in the same write, so
    // readers wait through that short commit instead of paying a write more per change.
    void markUnfinished(bool commitFollows = false);
    // After a failed write of the table this file serves: nothing more is written to the file
    // (commit() and the destructor included) and the lock is released; the mark stays, so the
    // next open finds the file stale. Pages in memory still serve this open.
    void abandon();
    bool abandoned() const { return failed_; }
    // Called before changed pages are written ahead of commit() (a large batch), so that the
    // table writes its records and count first: no index page names a record the table's
    // header does not count yet.
    void setBeforeEarlyWrite(std::function<void()> hook) { beforeEarlyWrite_ = std::move(hook); }

  private:
    friend class CdxTag;
    friend class CdxTagBuilder;

    struct Cached {
        cdx::Node node;
        uint8_t pad = ' ';
        bool dirty = false;
        // Changed only in its first 12 bytes (attributes, count, sibling links): written by
        // patching those bytes, never re-packed. A page another engine packed more tightly
        // than we do would not fit again.
        bool headOnly = false;
    };

    CdxFile(std::unique_ptr<File> file, bool shared, bool readOnly);
    void ensureTags();
    void writeInitial();

    // Page cache.
    const cdx::Node &node(uint32_t page, uint16_t keyLength, uint8_t pad);
    cdx::Node &mutableNode(uint32_t page, uint16_t keyLength, uint8_t pad);
    // For changes to the attributes or sibling links only (see Cached::headOnly).
    cdx::Node &headNode(uint32_t page, uint16_t keyLength, uint8_t pad);
    cdx::Node &newNode(uint32_t page, uint16_t keyLength, uint8_t pad);
    bool isLeafPage(uint32_t page);
    // The decoded page when it is cached, else nullptr (nothing is read).
    const cdx::Node *cachedNode(uint32_t page);
    // A page's bytes as read from the file, for a search that need not decode all of it; the
    // last page read so is kept, so that a walk on from there decodes it without a read.
    const uint8_t *rawPage(uint32_t page);
    void forgetRaw(uint32_t page)
    {
        if (page == rawPage_) rawPage_ = cdx::kNoPage;
    }
    void checkPage(uint32_t page, uint64_t refOffset);
    void readPage(uint32_t page, uint8_t *buf, size_t n = cdx::kPageSize);
    void trimCache();
    void dropCache();
    uint32_t allocPage();
    void freePage(uint32_t page);
    uint32_t allocAtEnd(uint32_t pages);

    // Sharing.
    static constexpr int kReadRetries = 4000; // with pauseBeforeRetry: about two seconds
    static void pauseBeforeRetry();
    void refresh(uint32_t version);
    void beforeWrite();
    uint32_t readVersion();
    bool writerActive();
    template <class F> auto reading(F &&op, bool recheck = true) -> decltype(op());
    void writePending(bool finalVersion);
    void startWriting();
    void releaseLock();
    bool leftUnfinished();
    void checkNotLeftUnfinished();
    void markTouched();

    CdxTag *registerTag(const std::string &name, uint32_t headerOffset, KeyType type);
    void checkName(const std::string &name);

    std::unique_ptr<File> file_;
    std::string path_;
    bool shared_;
    bool readOnly_;
    bool locked_ = false;
    bool writing_ = false;  // pages of this commit already reached the file (version made odd)
    uint32_t version_ = 0;  // version the cached state belongs to
    uint32_t freeList_ = 0; // first free page, 0 when none
    uint64_t fileEnd_ = 0;  // end of the allocated pages (may be past the file's size until commit)
    uint64_t stamp_ = 1;    // bumped on every change seen here, so cursors know to re-find themselves
    uint64_t diskReads_ = 0;
    cdx::PageCache<Cached> cache_{cdx::kPageSize};
    uint32_t rawPage_ = cdx::kNoPage; // the page raw_ holds, if any
    uint8_t raw_[cdx::kPageSize];
    std::vector<uint32_t> dirtyPages_;                  // pages made dirty since the last write (may repeat)
    std::unordered_map<uint32_t, uint32_t> freedPages_; // freed since the last commit: page -> next
    std::vector<uint32_t> writeList_;                   // scratch of writePending, kept for its room
    std::vector<uint8_t> writeBuf_;                     // scratch of writePending, kept for its room
    std::unique_ptr<CdxTag> dir_;
    std::vector<std::unique_ptr<CdxTag>> tags_;    // by header offset
    std::vector<std::unique_ptr<CdxTag>> retired_; // deleted tags, kept so old pointers fail cleanly
    bool tagsLoaded_ = false;
    bool stale_ = false; // cached pages may be torn: reload before the next use
    bool failed_ = false;     // a write failed: nothing more is written
    bool markOnDisk_ = false; // the unfinished-change mark of this change reached the file
    bool markSeen_ = false;   // the mark as last read with the version
    uint64_t writtenEnd_ = 0; // the end of the pages known to be in the file
    std::function<void()> beforeEarlyWrite_;
};

// Runs a read-only operation so that it sees one committed state of the file (see the top of
// this file). Without sharing, or under our own lock, nobody else writes: it just runs.
// A positioning operation first makes sure the cache belongs to the latest committed version;
// a step (recheck false) trusts the cache and checks the version only when it had to read a
// page, so a walk over cached pages costs no system call.
template <class F> auto CdxFile::reading(F &&op, bool recheck) -> decltype(op())
{
    using R = decltype(op());
    trimCache();
    if (!shared_ || locked_ || failed_) return op();
    // Runs op; true when what it read is known to belong to `version`.
    auto attempt = [&](uint32_t version, auto &result) {
        uint64_t reads = diskReads_;
        try {
            if constexpr (std::is_void_v<R>)
                op();
            else
                result.emplace(op());
            return diskReads_ == reads || readVersion() == version;
        } catch (const Error &e) {
            // Pages torn by a commit under way look corrupt; only a stable file is.
            if (e.kind() != ErrorKind::CorruptFile || readVersion() == version) throw;
            return false;
        }
    };
    std::conditional_t<std::is_void_v<R>, std::optional<bool>, std::optional<R>> result;
    auto done = [&]() -> R {
        if constexpr (!std::is_void_v<R>) return std::move(*result);
    };
    if (!recheck && !stale_) {
        if (attempt(version_, result)) return done();
        stale_ = true;
    }
    for (int tries = 0;; ++tries) {
        uint32_t v1 = readVersion();
        if (!(v1 & 1) || !writerActive()) {
            if (v1 != version_ || stale_)
                refresh(v1);
            else
                checkNotLeftUnfinished(); // a writer that died after marking, before its pages
            result.reset();
            if (attempt(v1, result)) return done();
            stale_ = true;
        }
        if (tries >= kReadRetries)
            throw Error(ErrorKind::LockConflict, "index file is being updated by another user", path_);
        pauseBeforeRetry();
    }
}

} // namespace xbase
