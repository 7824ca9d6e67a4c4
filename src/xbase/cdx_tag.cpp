// The B-tree of one tag: search, cursor movement in tag order, key counts, and upkeep with
// page splits, merges and freed pages. Pages come from the file's cache (cdx_file.cpp), so
// every change stays in memory until the file is committed.
#include "xbase/cdx_tag.h"

#include <algorithm>
#include <cstring>

#include "xbase/cdx_file.h"
#include "xbase/error.h"

namespace xbase
{

using namespace cdx;

namespace
{

// Bounds every descent: a 512-byte page holds at least two entries, so a real tree over four
// billion keys is far shallower; a deeper path means the pages point in a cycle.
constexpr size_t kMaxDepth = 40;

// Orders entries by key bytes, then by record number, so entries with equal keys still have one
// exact place in the tree. The result is negative, zero or positive as (k, r) lies below, at or
// above (key, recno): the same key with records 5 and 9 gives -1.
int compareEntry(const uint8_t *k, uint32_t r, const uint8_t *key, uint32_t recno, size_t len)
{
    int c = std::memcmp(k, key, len);
    if (c != 0) return c;
    return r < recno ? -1 : (r > recno ? 1 : 0);
}

// Moves entry i of one node to position `at` of another on the same level.
void moveEntry(Node &from, size_t i, Node &to, size_t at)
{
    // The insert must come before the erase, because from.key(i) points into the buffer that
    // erase() shifts. Leaf entries have no child, so they pass 0.
    to.insert(at, from.key(i), from.recnos[i], from.leaf ? 0 : from.children[i]);
    from.erase(i);
}

} // namespace

// Reads nothing from the file: the header is fetched on first use by loadHeader(). The key type is
// needed here because it decides the pad byte used to expand keys.
CdxTag::CdxTag(CdxFile &file, std::string name, uint32_t headerOffset, KeyType type)
    : file_(file), name_(std::move(name)), headerOffset_(headerOffset), type_(type)
{
}

void CdxTag::loadHeader()
{
    // Tested before the loaded flag, so a dropped tag throws even when its header is still in
    // memory.
    if (dead_) throw Error(ErrorKind::NotFound, "tag " + name_ + " no longer exists", file_.path());
    if (headerLoaded_) return;
    uint8_t buf[kHeaderSize];
    file_.readPage(headerOffset_, buf, kHeaderSize);
    hdr_ = parseHeader(buf, file_.path(), headerOffset_);
    headerLoaded_ = true;
}

TagHeader &CdxTag::header()
{
    loadHeader();
    return hdr_;
}

std::string CdxTag::keyExpr()
{
    // The lambda returns its own copy of the text, so the caller holds no reference into hdr_ once
    // reading() is done.
    return file_.reading([&] { return header().keyExpr; });
}
std::string CdxTag::forExpr()
{
    return file_.reading([&] { return header().forExpr; });
}
uint16_t CdxTag::keyLength()
{
    return file_.reading([&] { return header().keyLength; });
}
bool CdxTag::unique()
{
    return file_.reading([&] { return header().unique(); });
}
bool CdxTag::descending()
{
    return file_.reading([&] { return header().descending; });
}

void CdxTag::setKeyType(KeyType t)
{
    if (t == type_) return;
    type_ = t;
    file_.dropCache(); // cached leaves were expanded with the other pad byte
}

// Every page access passes the key length and pad byte, because a page cannot be decoded without
// them. That makes header() load first if it has not been read yet.
const Node &CdxTag::node(uint32_t page)
{
    return file_.node(page, header().keyLength, pad());
}
Node &CdxTag::mutableNode(uint32_t page)
{
    return file_.mutableNode(page, header().keyLength, pad());
}
// Used where just the head of a page changes, meaning its sibling links or root mark, while its
// entries stay as they are.
Node &CdxTag::headNode(uint32_t page)
{
    return file_.headNode(page, header().keyLength, pad());
}

// With `exact` the key is filled up to the tag's key length, as stored entries are. Without it the
// bytes stay as given, so seek() can compare them as a prefix. For a 5-byte character tag, "AB"
// becomes "AB" and three blanks, or stays "AB". A key longer than the tag's is refused, not cut.
std::string CdxTag::padKey(std::string_view key, bool exact)
{
    size_t len = header().keyLength;
    if (key.size() > len)
        throw Error(ErrorKind::Argument,
                    "key of " + std::to_string(key.size()) + " bytes for tag " + name_ + " of " +
                        std::to_string(len),
                    file_.path());
    std::string k(key);
    if (exact) k.resize(len, static_cast<char>(pad()));
    return k;
}

// ---- physical navigation ------------------------------------------------------------------

CdxTag::Pos CdxTag::lowerBound(const Probe &probe, std::vector<PathStep> *path, Hit *hit)
{
    // Finds the first entry for which `probe` is not negative. The probe must be negative for a
    // leading run of entries and not negative from there on, or the binary search means nothing.
    // The returned index may equal the leaf's entry count; callers then look at the next leaf
    // themselves.
    uint32_t page = header().root;
    file_.checkPage(page, headerOffset_);
    for (size_t depth = 0; depth < kMaxDepth; ++depth) {
        if (hit && !file_.cachedNode(page)) {
            // A random seek mostly meets a leaf it has not read: most of it need not be decoded.
            const uint8_t *bytes = file_.rawPage(page);
            const uint16_t attr = le16(bytes);
            if (attr == kAttrLeaf || attr == (kAttrLeaf | kAttrRoot)) return searchPacked(page, bytes, *hit);
        }
        const Node &n = node(page);
        size_t lo = 0, hi = n.count();
        // Entries before lo probe negative, entries from hi on do not. Looking for 20 in 10, 20,
        // 30: mid 1 gives hi = 1, mid 0 gives lo = 1, and the search ends on index 1.
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (probe(n.key(mid), n.recnos[mid]) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (n.leaf) {
            if (path) path->push_back({page, lo});
            if (hit) {
                // hit->key points into the decoded page and is null when the leaf has no entry at
                // or above the target.
                hit->count = n.count();
                hit->key = lo < n.count() ? n.key(lo) : nullptr;
                hit->recno = lo < n.count() ? n.recnos[lo] : 0;
            }
            return {page, lo};
        }
        // A target above every separator goes into the last child, so a new greatest key lands in
        // the rightmost leaf. The separators above it are raised afterwards by fixUp().
        size_t i = lo == n.count() ? n.count() - 1 : lo;
        // Records which child was taken; upkeep uses this index to find the page's separator in
        // its parent.
        if (path) path->push_back({page, i});
        file_.checkPage(n.children[i], page);
        page = n.children[i];
    }
    throwCorrupt(file_.path(), headerOffset_, "index tree of tag " + name_ + " is deeper than possible");
}

CdxTag::Pos CdxTag::searchPacked(uint32_t page, const uint8_t *bytes, Hit &hit)
{
    // Scans an undecoded leaf from its first entry, since each key is rebuilt from the one before.
    // Two buffers in scanKeys_ take turns as current and previous key, so hit.key stays valid
    // until the next packed search overwrites them.
    const uint16_t len = header().keyLength;
    LeafReader reader(bytes, len, pad(), file_.path(), page);
    scanKeys_.resize(2 * size_t{len});
    hit.key = nullptr;
    hit.recno = 0;
    hit.count = reader.count();
    const uint8_t *want = hit.want;
    const size_t n = hit.length;
    // Bytes of `want` the previous entry matches; that entry is below it. An entry sharing
    // more than that with the previous one is below it too, without a look at its bytes.
    size_t matched = 0;
    for (size_t i = 0; i < reader.count(); ++i) {
        uint8_t *k = scanKeys_.data() + (i & 1) * len;
        const uint32_t recno = reader.next(k, scanKeys_.data() + ((i + 1) & 1) * len);
        const size_t shared = reader.sharedBytes();
        // Looking for "ADAMS" after "ABLE", matched is 1. If the next entry shares 3 bytes with
        // "ABLE", it has the same "B" below "D" and is smaller too. Its key was still rebuilt by
        // next(), because the following entry needs it as its predecessor.
        if (i > 0 && shared > matched) continue;
        // Here shared is at most matched, so comparing can start at byte `shared`. Looking for
        // "ADAMS" after "ADA", matched is 3; "ADOBE" shares 2 bytes, and its "O" is above "A",
        // which ends the scan.
        size_t j = i > 0 ? shared : 0; // the bytes before j match `want` already
        while (j < n && k[j] == want[j])
            ++j;
        matched = j;
        // j == n means the entry begins with all the wanted bytes. An empty key therefore matches
        // the first entry.
        if (j == n || k[j] > want[j]) {
            hit.key = k;
            hit.recno = recno;
            return {page, i};
        }
    }
    return {page, reader.count()};
}

// Follows the first or the last child down to a leaf, giving the lowest or highest end of the tree
// in stored order, whatever the tag's direction. *levels counts the pages on the way, so a root
// that is a leaf gives 1.
uint32_t CdxTag::descendEdge(bool rightmost, size_t *levels)
{
    uint32_t page = header().root;
    file_.checkPage(page, headerOffset_);
    for (size_t depth = 0; depth < kMaxDepth; ++depth) {
        const Node &n = node(page);
        if (levels) *levels = depth + 1;
        if (n.leaf) return page;
        uint32_t child = rightmost ? n.children.back() : n.children.front();
        file_.checkPage(child, page);
        page = child;
    }
    throwCorrupt(file_.path(), headerOffset_, "index tree of tag " + name_ + " is deeper than possible");
}

size_t CdxTag::depth()
{
    return file_.reading([&] {
        size_t levels = 0;
        descendEdge(false, &levels);
        return levels;
    });
}

CdxTag::Pos CdxTag::physFirst()
{
    uint32_t leaf = descendEdge(false);
    // An empty tree has no first entry; the default Pos stands for "no position", which moveTo()
    // turns into an end state.
    return node(leaf).count() ? Pos{leaf, 0} : Pos{};
}

CdxTag::Pos CdxTag::physLast()
{
    uint32_t leaf = descendEdge(true);
    size_t n = node(leaf).count();
    return n ? Pos{leaf, n - 1} : Pos{};
}

const Node &CdxTag::sibling(uint32_t from, uint32_t to, bool rightward)
{
    file_.checkPage(to, from);
    const Node &f = node(from);
    const Node &s = node(to);
    // The direction is the caller's: a page whose left and right links name the same page
    // must not turn a step back into a step forward.
    bool linked = rightward ? f.right == to && s.left == from : f.left == to && s.right == from;
    // Entries rise strictly along the leaf level, which also rules out a walk in a cycle.
    const Node &lo = rightward ? f : s, &hi = rightward ? s : f;
    // The neighbour's own tests come first, so an empty page is rejected before its first or last
    // entry is read.
    if (!s.leaf || s.count() == 0 || !linked ||
        compareEntry(lo.key(lo.count() - 1), lo.recnos.back(), hi.key(0), hi.recnos[0], lo.keyLength) >= 0)
        throwCorrupt(file_.path(), to, "broken sibling link between index pages of tag " + name_);
    return s;
}

// Moves p to the next entry in stored order, crossing to the right neighbour at the end of a leaf.
// At the end of the tree p is left unchanged and the result is false.
bool CdxTag::stepForward(Pos &p)
{
    const Node &n = node(p.leaf);
    if (p.idx + 1 < n.count()) {
        ++p.idx;
        return true;
    }
    if (n.right == kNoPage) return false;
    sibling(p.leaf, n.right, true);
    // Index 0 exists, because sibling() has rejected an empty neighbour.
    p = {n.right, 0};
    return true;
}

bool CdxTag::stepBack(Pos &p)
{
    const Node &n = node(p.leaf);
    // An index equal to the entry count is accepted as one past the end: in a leaf of 4 entries, 4
    // steps back to 3. Index 0 goes to the last entry of the left neighbour.
    if (p.idx > 0 && p.idx <= n.count()) {
        --p.idx;
        return true;
    }
    if (n.left == kNoPage) return false;
    const Node &s = sibling(p.leaf, n.left, false);
    p = {n.left, s.count() - 1};
    return true;
}

// ---- cursor ---------------------------------------------------------------------------------

template <class F> auto CdxTag::moving(F &&op, bool recheck) -> decltype(op())
{
    // The cursor is saved once and put back at the start of each run of `op`. Should the operation
    // be run again, it then starts from the original place; otherwise a repeated next() would move
    // two entries.
    const State state = state_;
    const Pos pos = pos_;
    const uint64_t stamp = posStamp_;
    const std::string key = curKey_;
    const uint32_t recno = curRecno_;
    return file_.reading(
        [&] {
            state_ = state;
            pos_ = pos;
            posStamp_ = stamp;
            curKey_ = key;
            curRecno_ = recno;
            return op();
        },
        recheck);
}

void CdxTag::setOn(const Pos &p)
{
    const Node &n = node(p.leaf);
    setOn(p, n.key(p.idx), n.recnos[p.idx]);
}

void CdxTag::setOn(const Pos &p, const uint8_t *key, uint32_t recno)
{
    state_ = State::On;
    pos_ = p;
    // pos_ can be trusted as it stands just while the file's stamp keeps this value. After that
    // the entry is searched again by its key and record number, which is why both are copied out
    // of the page here.
    posStamp_ = file_.stamp_;
    curKey_.assign(reinterpret_cast<const char *>(key), header().keyLength);
    curRecno_ = recno;
}

void CdxTag::setOff(State s)
{
    state_ = s;
    pos_ = {};
    curKey_.clear();
    curRecno_ = 0;
}

// Puts the cursor on p, or in the state `ifNone` when p is no position, and tells whether it is on
// an entry.
bool CdxTag::moveTo(Pos p, State ifNone)
{
    if (!p.valid()) {
        setOff(ifNone);
        return false;
    }
    setOn(p);
    return true;
}

// Searches the saved key and record number again from the root. True means p is that very entry.
// False means it is gone, and p is the entry that follows it in stored order, or no position if
// none does. With 20 removed from 10, 20, 30, p ends on 30.
bool CdxTag::relocate(Pos &p)
{
    const uint8_t *k = reinterpret_cast<const uint8_t *>(curKey_.data());
    uint32_t r = curRecno_;
    size_t len = curKey_.size();
    // A saved key of another length cannot be compared with the tag's entries, so there is no
    // place to return to.
    if (len != header().keyLength) {
        p = {};
        return false;
    }
    p = lowerBound([&](const uint8_t *key, uint32_t recno) { return compareEntry(key, recno, k, r, len); });
    const Node &n = node(p.leaf);
    if (p.idx >= n.count()) {
        // The search ended behind this leaf's last entry. Starting from that last entry, one step
        // forward crosses to the leaf where the successor must be.
        Pos q = {p.leaf, n.count() ? n.count() - 1 : 0};
        if (n.count() == 0 || !stepForward(q)) {
            p = {};
            return false;
        }
        p = q;
    }
    const Node &m = node(p.leaf);
    return compareEntry(m.key(p.idx), m.recnos[p.idx], k, r, len) == 0;
}

CdxTag::Pos CdxTag::currentPos()
{
    // With an unchanged stamp the tree is not searched. Otherwise an entry that has vanished gives
    // no position, even though relocate() found its successor.
    if (posStamp_ == file_.stamp_) return pos_;
    Pos p;
    if (!relocate(p)) return {};
    return p;
}

bool CdxTag::first()
{
    // In a descending tag the first entry is the highest one stored. An empty tag leaves the
    // cursor at Eof here and at Bof in last().
    return moving([&] { return moveTo(header().descending ? physLast() : physFirst(), State::Eof); });
}

bool CdxTag::last()
{
    return moving([&] { return moveTo(header().descending ? physFirst() : physLast(), State::Bof); });
}

bool CdxTag::next()
{
    return step(true);
}
bool CdxTag::prev()
{
    return step(false);
}

bool CdxTag::step(bool ahead)
{
    const State end = ahead ? State::Eof : State::Bof;
    return moving(
        [&] {
            // Ascending pages are walked forwards for next() unless the tag is descending.
            bool forward = ahead != header().descending;
            // Stepping inwards from an end state lands on the entry at that end: next() from Bof
            // behaves like first(), prev() from Eof like last().
            if (state_ == (ahead ? State::Bof : State::Eof))
                return moveTo(forward ? physFirst() : physLast(), end);
            // Already at the end being walked towards: the state stays and nothing is found.
            if (state_ != State::On) return false;
            Pos p = pos_;
            bool exact = posStamp_ == file_.stamp_ || relocate(p);
            bool ok;
            // With 20 gone from 10, 20, 30, relocate() gives 30. A forward step must take 30
            // itself, since stepping on would skip it. A backward step from 30 reaches 10 as
            // usual. If nothing followed the vanished entry, the last stored entry is the one
            // before it.
            if (!exact && forward)
                ok = p.valid(); // the entry that followed the vanished one
            else if (!exact && !p.valid())
                ok = (p = physLast()).valid();
            else
                ok = forward ? stepForward(p) : stepBack(p);
            return moveTo(ok ? p : Pos{}, end);
        },
        false);
}

bool CdxTag::seek(std::string_view key, bool soft)
{
    return moving([&] {
        // The key stays unpadded, so an entry matches when it begins with the given bytes. The
        // result tells whether one does. If none does, a soft seek leaves the cursor on the next
        // entry in tag order and a hard one at Eof.
        std::string prefix = padKey(key, false);
        const uint8_t *want = reinterpret_cast<const uint8_t *>(prefix.data());
        size_t n = prefix.size();
        auto matches = [&](const Pos &p) {
            return p.valid() && std::memcmp(node(p.leaf).key(p.idx), want, n) == 0;
        };
        Pos p;
        if (!header().descending) {
            Hit hit;
            hit.want = want;
            hit.length = n;
            p = lowerBound([&](const uint8_t *k, uint32_t) { return std::memcmp(k, want, n); }, nullptr,
                           &hit);
            // The answer lies in the leaf reached, and key and record number come from `hit`. The
            // cursor is set from them directly, so a leaf searched in packed form need not be
            // decoded.
            if (p.idx < hit.count) {
                const bool found = std::memcmp(hit.key, want, n) == 0;
                if (found || soft)
                    setOn(p, hit.key, hit.recno);
                else
                    setOff(State::Eof);
                return found;
            }
            // No entry of this leaf is at or above the key, so the first entry of the next leaf is
            // the candidate, if there is one.
            const Node &leaf = node(p.leaf);
            if (p.idx >= leaf.count()) {
                Pos q = {p.leaf, leaf.count() ? leaf.count() - 1 : 0};
                p = leaf.count() && stepForward(q) ? q : Pos{};
            }
        } else {
            // The last entry (ascending) not above the key comes first in descending order.
            Pos after =
                lowerBound([&](const uint8_t *k, uint32_t) { return std::memcmp(k, want, n) <= 0 ? -1 : 1; });
            // The probe treats matching entries as below the target, so `after` is the first entry
            // past all matches. For A1, A2, B1 and key "A" it is B1, and one step back gives A2,
            // the first match in descending order.
            const Node &leaf = node(after.leaf);
            if (after.idx >= leaf.count()) {
                p = leaf.count() ? Pos{after.leaf, leaf.count() - 1} : Pos{};
            } else {
                p = after;
                if (!stepBack(p)) p = {};
            }
        }
        if (matches(p)) return moveTo(p, State::Eof);
        if (soft)
            moveTo(p, State::Eof);
        else
            setOff(State::Eof);
        return false;
    });
}

bool CdxTag::find(std::string_view key, uint32_t recno)
{
    return moving([&] {
        std::string k = padKey(key, true);
        // relocate() takes its target from the cursor fields, so they are loaded with the wanted
        // entry first. If it is not there, setOff() clears them again.
        curKey_ = k;
        curRecno_ = recno;
        Pos p;
        if (relocate(p)) return moveTo(p, State::Eof);
        setOff(State::Eof);
        return false;
    });
}

void CdxTag::countLeaves()
{
    // The walk over the leaves is repeated only when the file's stamp has changed since the last
    // count.
    if (countStamp_ == file_.stamp_) return;
    leafStarts_.clear();
    leafChain_.clear();
    uint64_t total = 0;
    uint32_t page = descendEdge(false);
    uint32_t prevPage = kNoPage;
    uint64_t limit = file_.fileEnd_ / kPageSize;
    while (page != kNoPage) {
        // A chain with more leaves than the file has pages must visit some page twice.
        if (leafStarts_.size() > limit)
            throwCorrupt(file_.path(), page, "leaf pages of tag " + name_ + " link in a cycle");
        file_.checkPage(page, prevPage == kNoPage ? headerOffset_ : prevPage);
        size_t count;
        uint32_t right;
        // A cached page is preferred because it may hold changes not yet written. For the others,
        // the 12-byte head is enough: it has the entry count and the right link.
        auto it = file_.cache_.find(page);
        if (it != file_.cache_.end()) {
            count = it->second.node.count();
            right = it->second.node.right;
            if (!it->second.node.leaf) throwCorrupt(file_.path(), page, "interior page linked among leaves");
        } else {
            uint8_t head[12];
            file_.readPage(page, head, sizeof head);
            if (!(le16(head) & kAttrLeaf))
                throwCorrupt(file_.path(), page, "interior page linked among leaves");
            count = le16(head + 2);
            right = le32(head + 8);
        }
        // Each leaf is noted with the number of keys before it. leafStarts_ is sorted by page
        // offset below for keyNo(); leafChain_ stays in key order for goToKeyNo(). Empty leaves
        // are left out of the chain, as no key number falls in them.
        leafStarts_.push_back({page, total});
        if (count) leafChain_.push_back({total, page});
        total += count;
        prevPage = page;
        page = right;
    }
    std::sort(leafStarts_.begin(), leafStarts_.end());
    count_ = total;
    // Set last, so a walk ended by an exception does not pass for a finished count.
    countStamp_ = file_.stamp_;
}

uint64_t CdxTag::keyCount()
{
    return file_.reading([&] {
        countLeaves();
        return count_;
    });
}

uint64_t CdxTag::keyNo()
{
    return file_.reading([&]() -> uint64_t {
        // Key numbers start at 1 in tag order; 0 means the cursor is on no entry or its entry has
        // vanished.
        if (state_ != State::On) return 0;
        Pos p = currentPos();
        if (!p.valid()) return 0;
        countLeaves();
        auto it =
            std::lower_bound(leafStarts_.begin(), leafStarts_.end(), std::make_pair(p.leaf, uint64_t{0}));
        if (it == leafStarts_.end() || it->first != p.leaf) return 0;
        // With 30 keys before the leaf and index 4, the ascending number is 35. In a descending
        // tag of 100 keys that is 100 - 35 + 1 = 66.
        uint64_t ascending = it->second + p.idx + 1;
        return header().descending ? count_ - ascending + 1 : ascending;
    });
}

bool CdxTag::goToKeyNo(uint64_t n)
{
    return moving([&] {
        countLeaves();
        if (n == 0 || n > count_) {
            setOff(State::Eof);
            return false;
        }
        const uint64_t ascending = header().descending ? count_ - n : n - 1; // keys before it
        // The greatest page offset in the search pair makes this the first leaf that starts after
        // the wanted key; the one before it holds the key. For leaf starts 0, 30, 60 and 34 keys
        // before it, the search gives 60, the step back 30, and the index is 4.
        auto it = std::upper_bound(leafChain_.begin(), leafChain_.end(),
                                   std::make_pair(ascending, ~uint32_t{0}));
        if (it == leafChain_.begin()) throwCorrupt(file_.path(), -1, "leaf counts of tag " + name_);
        --it;
        const Pos p{it->second, size_t(ascending - it->first)};
        if (p.idx >= node(p.leaf).count()) throwCorrupt(file_.path(), p.leaf, "leaf counts of tag " + name_);
        return moveTo(p, State::Eof);
    });
}

// ---- upkeep ---------------------------------------------------------------------------------

bool CdxTag::overflows(const Node &n)
{
    // A leaf is measured in bytes, because its keys compress differently; an interior page by
    // entries, because they are all the same size. A 10-byte key allows 500 / 18 = 27 of them.
    return n.leaf ? leafBytes(n, pad()) > kLeafDataSize : n.count() > interiorCapacity(n.keyLength);
}

// A leaf counts as underfull below 122 of its 488 bytes. For interior pages with 10-byte keys the
// limit is 27 / 4 = 6 entries; with 240-byte keys the quarter is 0 and the minimum of 2 applies.
bool CdxTag::underfull(const Node &n)
{
    // An interior page of a single entry is underfull whatever its key length: it adds a
    // level without a branch.
    return n.leaf ? leafBytes(n, pad()) < kLeafDataSize / 4
                  : n.count() < std::max<size_t>(2, interiorCapacity(n.keyLength) / 4);
}

// Returns false and changes no entry when the entry is already there. In a unique tag the key
// alone decides, so a second record with the same key is not added.
bool CdxTag::insert(std::string_view key, uint32_t recno)
{
    file_.beforeWrite();
    std::string k = padKey(key, true);
    const uint8_t *kp = reinterpret_cast<const uint8_t *>(k.data());
    size_t len = k.size();
    bool uniq = header().unique();
    std::vector<PathStep> path;
    Pos p = uniq
                ? lowerBound([&](const uint8_t *e, uint32_t) { return std::memcmp(e, kp, len); }, &path)
                : lowerBound([&](const uint8_t *e, uint32_t r) { return compareEntry(e, r, kp, recno, len); },
                             &path);
    const Node &leaf = node(p.leaf);
    Pos q = p;
    bool atEnd = p.idx >= leaf.count();
    // Past the end of this leaf, an equal entry could still be the first of the next one. Only q
    // moves there to look; p stays the place of insertion, which `path` leads to.
    if (atEnd && leaf.count()) {
        q.idx = leaf.count() - 1;
        atEnd = !stepForward(q);
    }
    if (!atEnd) {
        const Node &n = node(q.leaf);
        bool same = uniq ? std::memcmp(n.key(q.idx), kp, len) == 0
                         : compareEntry(n.key(q.idx), n.recnos[q.idx], kp, recno, len) == 0;
        if (same) return false;
    }
    mutableNode(p.leaf).insert(p.idx, kp, recno);
    fixUp(path, path.size() - 1);
    file_.markTouched();
    return true;
}

// Copies the child's last key and record number into its parent's entry. If a leaf ending in 20
// receives 25, the entry becomes 25. Needs a level above 0 and a child that is not empty. False
// means the parent was right already and, not being fetched for change, stays untouched.
bool CdxTag::setSeparator(std::vector<PathStep> &path, size_t level)
{
    const Node &child = node(path[level].page);
    const Node &parent = node(path[level - 1].page);
    size_t i = path[level - 1].idx, last = child.count() - 1;
    if (compareEntry(parent.key(i), parent.recnos[i], child.key(last), child.recnos[last], child.keyLength) ==
        0)
        return false;
    Node &p = mutableNode(path[level - 1].page);
    p.setKey(i, child.key(last));
    p.recnos[i] = child.recnos[last];
    return true;
}

// Works upwards from a changed page. A split or a shift alters the parent, which may overflow or
// need a new separator in turn; the climb ends at the first level that leaves its parent
// unchanged, or at the root.
void CdxTag::fixUp(std::vector<PathStep> &path, size_t level)
{
    for (size_t lv = level;; --lv) {
        bool changed;
        if (overflows(node(path[lv].page))) {
            if (lv > 0 && shiftToSibling(path, lv))
                setSeparator(path, lv);
            else
                splitNode(path, lv);
            changed = true;
        } else {
            changed = lv > 0 && setSeparator(path, lv);
        }
        if (lv == 0 || !changed) break;
    }
}

bool CdxTag::shiftToSibling(std::vector<PathStep> &path, size_t level)
{
    // A page that holds only two or three entries (long keys) cannot split into two halves of
    // two: a half of one adds a level of pages without adding a branch, and splitting again
    // at once keeps raising the root. Such a page hands entries to a neighbour on its level
    // that has room, and splits only when neither has.
    const uint32_t page = path[level].page;
    if (node(page).count() > 3) return false;
    for (bool toLeft : {true, false}) {
        const Node &here = node(page);
        const uint32_t sibPage = toLeft ? here.left : here.right;
        if (sibPage == kNoPage) continue;
        file_.checkPage(sibPage, page);
        // The entries are moved between copies, so an attempt that does not fit leaves both pages
        // as they were.
        Node n = here;
        Node s = node(sibPage);
        // The link must lead to the neighbour in key order on the same level.
        const Node &lo = toLeft ? s : n, &hi = toLeft ? n : s;
        if (s.leaf != n.leaf || s.count() == 0 ||
            compareEntry(lo.key(lo.count() - 1), lo.recnos.back(), hi.key(0), hi.recnos[0], n.keyLength) >= 0)
            continue;
        // A left neighbour's last entry changes: its separators are found by the path to it.
        std::vector<PathStep> sibPath;
        // The left neighbour may hang under another parent, so its path is searched from the root.
        // This has to happen while its old last entry is still in place, since that is what the
        // search looks for.
        if (toLeft) {
            const uint8_t *k = s.key(s.count() - 1);
            const uint32_t r = s.recnos.back();
            const size_t len = n.keyLength;
            lowerBound([&](const uint8_t *e, uint32_t er) { return compareEntry(e, er, k, r, len); }, &sibPath);
            if (sibPath.size() != path.size() || sibPath[level].page != sibPage) continue;
        }
        while (overflows(n) && n.count() > 1) {
            if (toLeft)
                moveEntry(n, 0, s, s.count());
            else
                moveEntry(n, n.count() - 1, s, 0);
        }
        // The neighbour has no room, or one entry alone is too large: the other side is tried, and
        // if that fails too the caller splits the page.
        if (overflows(n) || overflows(s)) continue;
        mutableNode(page) = std::move(n);
        mutableNode(sibPage) = std::move(s);
        if (toLeft) {
            // Raises the left neighbour's separators as far up as they change. A right neighbour
            // needs none of this: it gains entries at its front, and the page's own lower last
            // entry is handled by fixUp().
            for (size_t lv = level; lv > 0 && setSeparator(sibPath, lv); --lv) {
            }
        }
        return true;
    }
    return false;
}

void CdxTag::splitNode(std::vector<PathStep> &path, size_t level)
{
    uint32_t leftPage = path[level].page;
    uint32_t rightPage = file_.allocPage();
    Node &l = mutableNode(leftPage);
    Node &r = file_.newNode(rightPage, l.keyLength, pad());
    r.leaf = l.leaf;
    // The left page keeps the smaller half: 5 entries become 2 and 3. The upper half goes to the
    // new page on the right.
    l.moveTail(l.count() / 2, r);
    // A leaf's halves differ in how well they compress; move entries across until both fit.
    while (overflows(l) && l.count() > 1)
        moveEntry(l, l.count() - 1, r, 0);
    while (overflows(r) && r.count() > 1)
        moveEntry(r, 0, l, l.count());
    if (overflows(l) || overflows(r))
        throw Error(ErrorKind::Argument, "index keys of tag " + name_ + " do not fit a page", file_.path());
    // The new page goes between the left page and its old right neighbour. l.right is overwritten
    // last, because the two lines before still need its old value.
    r.right = l.right;
    r.left = leftPage;
    if (l.right != kNoPage) headNode(l.right).left = rightPage;
    l.right = rightPage;
    auto lastKey = [](const Node &n) { return n.key(n.count() - 1); };
    if (level == 0) {
        // Splitting the root adds a level: the old root page stays as the left half, and a new
        // page above it holds one entry for each half. The header must then name the new root.
        uint32_t rootPage = file_.allocPage();
        Node &root = file_.newNode(rootPage, l.keyLength, pad());
        root.leaf = false;
        root.root = true;
        l.root = false;
        root.insert(0, lastKey(l), l.recnos.back(), leftPage);
        root.insert(1, lastKey(r), r.recnos.back(), rightPage);
        header().root = rootPage;
        headerDirty_ = true;
        return;
    }
    Node &parent = mutableNode(path[level - 1].page);
    size_t i = path[level - 1].idx;
    // The parent's entry is lowered to the left half's last key and a second one follows for the
    // right half. A page ending in 40, split after 20, turns entry 40 into 20 and 40. The parent
    // may overflow from this; fixUp() looks at it next.
    parent.setKey(i, lastKey(l));
    parent.recnos[i] = l.recnos.back();
    parent.insert(i + 1, lastKey(r), r.recnos.back(), rightPage);
}

bool CdxTag::remove(std::string_view key, uint32_t recno)
{
    file_.beforeWrite();
    std::string k = padKey(key, true);
    const uint8_t *kp = reinterpret_cast<const uint8_t *>(k.data());
    size_t len = k.size();
    std::vector<PathStep> path;
    Pos p =
        lowerBound([&](const uint8_t *e, uint32_t r) { return compareEntry(e, r, kp, recno, len); }, &path);
    const Node &leaf = node(p.leaf);
    // The key and the record number must both match; otherwise no entry is removed.
    if (p.idx >= leaf.count() || compareEntry(leaf.key(p.idx), leaf.recnos[p.idx], kp, recno, len) != 0)
        return false;
    mutableNode(p.leaf).erase(p.idx);
    // A leaf another engine packed more tightly than we do may need more room without the key.
    if (overflows(node(p.leaf))) {
        fixUp(path, path.size() - 1);
        file_.markTouched();
        return true;
    }
    // Climbs while a level has altered its parent, which may now be empty, underfull or in need of
    // a new separator itself.
    for (size_t lv = path.size() - 1;; --lv) {
        bool parentChanged = shrinkNode(path, lv);
        if (lv == 0 || !parentChanged) break;
    }
    file_.markTouched();
    return true;
}

void CdxTag::unlinkSiblings(const Node &n)
{
    uint32_t left = n.left, right = n.right;
    if (left != kNoPage) headNode(left).right = right;
    if (right != kNoPage) headNode(right).left = left;
}

// Tidies a page after a removal and tells whether its parent changed, which decides if remove()
// goes on upwards.
bool CdxTag::shrinkNode(std::vector<PathStep> &path, size_t level)
{
    uint32_t page = path[level].page;
    if (level == 0) {
        // The root: an interior root left with one child hands the root over to it.
        for (size_t guard = 0; guard < kMaxDepth; ++guard) {
            const Node &root = node(page);
            if (root.leaf || root.count() > 1) break;
            // With no child left, the root becomes an empty leaf on the same page, so the tag
            // keeps a root and the header need not change.
            if (root.count() == 0) {
                Node &empty = mutableNode(page);
                empty.leaf = true;
                empty.children.clear();
                break;
            }
            // The child's offset is read before the old root is freed. The loop goes on because
            // that child may itself be an interior page with a single entry.
            uint32_t child = root.children[0];
            headNode(child).root = true;
            file_.freePage(page);
            header().root = child;
            headerDirty_ = true;
            page = child;
        }
        return false;
    }
    uint32_t parentPage = path[level - 1].page;
    size_t i = path[level - 1].idx;
    const Node &n = node(page);
    if (n.count() == 0) {
        // The neighbours are joined while the page's links can still be read; after that it is
        // freed and its entry leaves the parent.
        unlinkSiblings(n);
        file_.freePage(page);
        mutableNode(parentPage).erase(i);
        return true;
    }
    const Node &parent = node(parentPage);
    if (underfull(n) && parent.count() > 1) {
        // Merge with the right neighbour under the same parent, else with the left one.
        size_t li = i + 1 < parent.count() ? i : i - 1;
        {
            // The last child pairs with its left neighbour, any other with its right one: for 3
            // children and i = 2, pages 1 and 2 are merged.
            uint32_t lp = parent.children[li], rp = parent.children[li + 1];
            file_.checkPage(lp, parentPage);
            file_.checkPage(rp, parentPage);
            const Node &ln = node(lp), &rn = node(rp);
            if (ln.leaf != rn.leaf) throwCorrupt(file_.path(), parentPage, "index tree levels are mixed");
            // Merging is tried on copies. If the result does not fit one page, nothing has changed
            // and the page just gets its separator corrected.
            Node merged = ln;
            Node tail = rn;
            tail.moveTail(0, merged);
            if (!overflows(merged)) {
                uint32_t farRight = rn.right;
                Node &target = mutableNode(lp);
                merged.left = target.left;
                merged.right = farRight;
                merged.root = false;
                target = std::move(merged);
                if (farRight != kNoPage) headNode(farRight).left = lp;
                file_.freePage(rp);
                Node &p = mutableNode(parentPage);
                // The upper of the two parent entries bounds both pages' keys, so it is kept and
                // pointed at the merged page, and the lower one is dropped.
                p.children[li + 1] = lp;
                p.erase(li);
                return true;
            }
        }
    }
    return setSeparator(path, level);
}

void CdxTag::collectPages(std::vector<uint32_t> &out)
{
    // Walks the tree with its own stack of pages and depths. The tag's header is not a node page
    // and is not collected.
    std::vector<std::pair<uint32_t, size_t>> todo{{header().root, 0}};
    file_.checkPage(header().root, headerOffset_);
    uint64_t limit = file_.fileEnd_ / kPageSize;
    while (!todo.empty()) {
        auto [page, depth] = todo.back();
        todo.pop_back();
        // Both limits stop a walk through child links that form a cycle: the depth, and the number
        // of pages the file can hold.
        if (depth > kMaxDepth || out.size() > limit)
            throwCorrupt(file_.path(), page, "index tree of tag " + name_ + " is deeper than possible");
        out.push_back(page);
        if (file_.isLeafPage(page)) continue; // leaves need not be decoded (or cached)
        const Node &n = node(page);
        for (uint32_t c : n.children) {
            file_.checkPage(c, page);
            todo.push_back({c, depth + 1});
        }
    }
    // The caller gets the offsets in rising order, with a page reached twice listed once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

} // namespace xbase
