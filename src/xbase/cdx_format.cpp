// Byte codecs of the .cdx layout described in cdx_format.h: tag headers, interior pages,
// compressed leaf pages and sortable number keys. Every value read is checked before use.
#include "xbase/cdx_format.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "xbase/error.h"

namespace xbase::cdx
{

namespace
{

// Zero still gets one bit, so no field of a leaf entry is ever zero bits wide. For example 5 needs
// 3 bits and 1000 needs 10.
int bitsFor(uint32_t v)
{
    return v == 0 ? 1 : std::bit_width(v);
}

struct LeafWidths {
    int recBits, dupBits, trailBits, bytes;
};

// The duplicate and trailing counts get the bits the key length needs; the record number
// gets what is left of the smallest whole number of bytes that holds the page's greatest
// record number (at most 32 bits, which is what readers take from the entry's first bytes).
LeafWidths leafWidths(uint16_t keyLength, uint32_t maxRecno)
{
    // For a key length of 10 each count takes 4 bits. A greatest record number of 1000 takes 10,
    // so 18 bits round up to 3 bytes, and the record number gets the remaining 16 bits. Record
    // numbers up to 65535 then fit without a wider entry.
    int countBits = bitsFor(keyLength);
    int total = bitsFor(maxRecno) + 2 * countBits;
    int bytes = (total + 7) / 8;
    int recBits = std::min(32, bytes * 8 - 2 * countBits);
    return {recBits, countBits, countBits, bytes};
}

// A key made only of pad bytes gives len, so nothing of it is stored.
size_t trailCount(const uint8_t *k, uint16_t len, uint8_t pad)
{
    size_t t = 0;
    while (t < len && k[len - 1 - t] == pad)
        ++t;
    return t;
}

// In a little-endian word the lowest differing byte is the first one in memory, so the zero bits
// below the first difference, divided by 8, give its index: 16 zero bits mean two equal bytes. The
// caller's limit keeps the count out of the keys' padding.
size_t dupCount(const uint8_t *a, const uint8_t *b, size_t limit)
{
    // Eight bytes at a time: leafBytes runs over every key of a leaf at each insert.
    size_t d = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; d + 8 <= limit; d += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + d, 8);
            std::memcpy(&y, b + d, 8);
            if (x != y) return d + static_cast<size_t>(std::countr_zero(x ^ y)) / 8;
        }
    }
    while (d < limit && a[d] == b[d])
        ++d;
    return d;
}

// Exactly n bytes, in at most two fixed-size moves for the few bytes a leaf key keeps: a
// call to memcpy for each key was a good part of encoding a page.
void copyFew(uint8_t *d, const uint8_t *s, size_t n)
{
    // The two moves overlap when n is not 16. For n = 11 they cover bytes 0 to 7 and 3 to 10, so
    // nothing outside the n bytes is read or written.
    if (n >= 8 && n <= 16) {
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
    } else if (n < 4) {
        for (size_t i = 0; i < n; ++i)
            d[i] = s[i];
    } else {
        std::memcpy(d, s, n);
    }
}

[[noreturn]] void bad(const std::string &file, uint64_t offset, const std::string &what)
{
    throwCorrupt(file, static_cast<int64_t>(offset), what);
}

} // namespace

// b must hold kHeaderSize bytes; offset serves only to place errors in the file.
TagHeader parseHeader(const uint8_t *b, const std::string &file, uint64_t offset)
{
    TagHeader h;
    h.root = le32(b + kHdrRoot);
    h.freeList = le32(b + kHdrFree);
    // Both forms of an empty free list become 0, the value CdxFile keeps for "none".
    if (h.freeList == kNoPage) h.freeList = 0;
    h.version = le32(b + kHdrVersion);
    h.keyLength = le16(b + kHdrKeyLength);
    h.options = b[kHdrOptions];
    h.unfinished = b[kHdrUnfinished] != 0;
    h.descending = le16(b + kHdrDescending) != 0;
    if (h.keyLength == 0 || h.keyLength > kMaxKeyLength)
        bad(file, offset + kHdrKeyLength,
            "index key length " + std::to_string(h.keyLength) + " out of range");
    const size_t pool = kHeaderSize - kHdrPool;
    // Positions count from the start of the pool, not of the header. In the earlier layout a key
    // text of 5 bytes and a FOR text of 3 have 8 in the FOR position, which is corrected to 5.
    size_t keyPos = le16(b + kHdrKeyExprPos), keyLen = le16(b + kHdrKeyExprLength);
    size_t forPos = le16(b + kHdrForPos), forLen = le16(b + kHdrForLength);
    // Our earlier layout: the pool's total length where the FOR position belongs.
    if (keyPos == 0 && forLen > 0 && forPos == keyLen + forLen) forPos = keyLen;
    if (keyLen + forLen > pool || keyPos + keyLen > pool || forPos + forLen > pool)
        bad(file, offset + kHdrForLength, "index expression lengths exceed the expression pool");
    // The stored lengths include the closing zero that formatHeader adds, so the text ends at the
    // first zero byte, or at the full length if there is none.
    auto text = [&](size_t from, size_t len) {
        const char *p = reinterpret_cast<const char *>(b + kHdrPool + from);
        return std::string(p, strnlen(p, len));
    };
    h.keyExpr = text(keyPos, keyLen);
    h.forExpr = text(forPos, forLen);
    return h;
}

void formatHeader(const TagHeader &h, uint8_t *b)
{
    // Each text is counted with a closing zero, which the memset below supplies. The size is
    // checked before b is touched, so a refused header leaves the buffer as it was.
    size_t keyLen = h.keyExpr.size() + 1, forLen = h.forExpr.size() + 1;
    if (keyLen + forLen > kHeaderSize - kHdrPool)
        throw Error(ErrorKind::Argument, "index key and FOR expressions are too long");
    std::memset(b, 0, kHeaderSize);
    putLe32(b + kHdrRoot, h.root);
    putLe32(b + kHdrFree, h.freeList);
    putLe32(b + kHdrVersion, h.version);
    putLe16(b + kHdrKeyLength, h.keyLength);
    b[kHdrOptions] = h.options;
    b[kHdrSignature] = 1;
    b[kHdrUnfinished] = h.unfinished ? 1 : 0;
    putLe16(b + kHdrDescending, h.descending ? 1 : 0);
    // The FOR text follows the key text directly. Its length is at least 1, so this position never
    // equals the sum of both lengths and parseHeader cannot take it for the earlier layout.
    putLe16(b + kHdrForPos, static_cast<uint16_t>(keyLen));
    putLe16(b + kHdrForLength, static_cast<uint16_t>(forLen));
    putLe16(b + kHdrKeyExprPos, 0);
    putLe16(b + kHdrKeyExprLength, static_cast<uint16_t>(keyLen));
    std::memcpy(b + kHdrPool, h.keyExpr.data(), h.keyExpr.size());
    std::memcpy(b + kHdrPool + keyLen, h.forExpr.data(), h.forExpr.size());
}

// Entry i and those after it move up; i may equal the count, to append. The caller picks i so that
// the keys stay sorted, and k must not point into this node's own keys, which the insertion may
// move.
void Node::insert(size_t i, const uint8_t *k, uint32_t recno, uint32_t child)
{
    keys.insert(keys.begin() + i * keyLength, k, k + keyLength);
    recnos.insert(recnos.begin() + i, recno);
    if (!leaf) children.insert(children.begin() + i, child);
}

void Node::erase(size_t i)
{
    keys.erase(keys.begin() + i * keyLength, keys.begin() + (i + 1) * keyLength);
    recnos.erase(recnos.begin() + i);
    if (!leaf) children.erase(children.begin() + i);
}

// The entries are appended after those other already has, so other must be of the same key length
// and kind (leaf or interior). Sibling links and attributes are left for the caller to set.
void Node::moveTail(size_t from, Node &other)
{
    other.keys.insert(other.keys.end(), keys.begin() + from * keyLength, keys.end());
    other.recnos.insert(other.recnos.end(), recnos.begin() + from, recnos.end());
    keys.resize(from * keyLength);
    recnos.resize(from);
    if (!leaf) {
        other.children.insert(other.children.end(), children.begin() + from, children.end());
        children.resize(from);
    }
}

// n may be reused from an earlier page, as its arrays are resized. After an error it holds a
// partly decoded page and must not be used.
void decodeNode(const uint8_t *p, uint16_t keyLength, uint8_t pad, Node &n, const std::string &file,
                uint64_t offset)
{
    uint16_t attr = le16(p);
    size_t count = le16(p + 2);
    if (attr > (kAttrRoot | kAttrLeaf)) bad(file, offset, "index page has unknown attributes");
    n.leaf = attr & kAttrLeaf;
    n.root = attr & kAttrRoot;
    n.left = le32(p + 4);
    n.right = le32(p + 8);
    n.keyLength = keyLength;
    n.keys.resize(count * keyLength);
    n.recnos.resize(count);
    n.children.clear();
    if (!n.leaf) {
        // An interior page without entries has no child to descend to, so it is refused, while an
        // empty leaf is accepted.
        if (count == 0 || count > interiorCapacity(keyLength))
            bad(file, offset + 2, "interior index page key count " + std::to_string(count) + " out of range");
        n.children.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t *e = p + 12 + i * (keyLength + 8u);
            std::memcpy(n.keys.data() + i * keyLength, e, keyLength);
            // Record and child numbers in interior entries are big-endian, unlike the page's
            // attributes, count and sibling links.
            n.recnos[i] = be32(e + keyLength);
            n.children[i] = be32(e + keyLength + 4);
        }
    } else {
        LeafReader r(p, keyLength, pad, file, offset);
        uint8_t *out = n.keys.data();
        // Each key is rebuilt from the one decoded just before it in the same array. The first has
        // no predecessor, and next() refuses a duplicate count there before it would read prev.
        for (size_t i = 0; i < count; ++i)
            n.recnos[i] = r.next(out + i * keyLength, i ? out + (i - 1) * keyLength : nullptr);
        // Leaf keys were already checked for order one by one in next(); the loop below is for
        // interior pages. Equal neighbouring keys are allowed in both.
        return;
    }
    for (size_t i = 1; i < count; ++i)
        if (std::memcmp(n.key(i - 1), n.key(i), keyLength) > 0)
            bad(file, offset, "index page keys out of order");
}

// The entry widths are checked once here so that next() can shift and mask without checking them
// again. The page bytes are read as next() is called, so they must stay in place while the reader
// is used.
LeafReader::LeafReader(const uint8_t *p, uint16_t keyLength, uint8_t pad, const std::string &file,
                       uint64_t offset)
    : page_(p), keyLength_(keyLength), pad_(pad), file_(file), offset_(offset), count_(le16(p + 2)),
      keyEnd_(kPageSize)
{
    recMask_ = le32(p + 14);
    recBits_ = p[20];
    dupBits_ = p[21];
    const int trailBits = p[22];
    bytes_ = p[23];
    dupMask_ = p[18];
    trailMask_ = p[19];
    // Each mask must be exactly the one its width implies, such as 0xFFFF for 16 bits. The shift
    // is done in 64 bits because a record number may be 32 bits wide.
    auto maskOk = [](uint64_t mask, int bits) { return mask == ((uint64_t{1} << bits) - 1); };
    // The limits on the widths come before the mask tests, so no shift is made by an unchecked
    // width. A page without entries passes whatever its widths are.
    if (count_ > 0 &&
        (bytes_ < 1 || bytes_ > 8 || recBits_ < 1 || recBits_ > 32 || dupBits_ > 8 || trailBits > 8 ||
         recBits_ + dupBits_ + trailBits > bytes_ * 8 || !maskOk(recMask_, recBits_) ||
         !maskOk(dupMask_, dupBits_) || !maskOk(trailMask_, trailBits)))
        bad(file, offset + 14, "leaf index page has inconsistent entry widths");
    // Entries grow upward from here while key bytes grow down from the end of the page; this bound
    // is where the two may meet.
    entriesEnd_ = kLeafDataStart + count_ * static_cast<size_t>(bytes_);
    if (count_ > 0 && entriesEnd_ > kPageSize)
        bad(file, offset + 2, "leaf index page key count " + std::to_string(count_) + " out of range");
    // A shift by 64 bits would be undefined, so entries of 8 bytes get their full mask separately.
    entryMask_ = bytes_ >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * bytes_)) - 1;
}

// Call it in page order and at most count_ times, as the position is not checked here. prev must
// hold the complete previous key, since the page stores only what differs from it.
uint32_t LeafReader::next(uint8_t *k, const uint8_t *prev)
{
    const size_t i = i_++;
    const uint8_t *e = page_ + kLeafDataStart + i * bytes_;
    uint64_t v = 0;
    // The whole word may take in bytes of later entries, which the mask removes. Near the end of
    // the page, or on a big-endian machine, the loop builds the same value byte by byte.
    if (std::endian::native == std::endian::little && e + 8 <= page_ + kPageSize) {
        std::memcpy(&v, e, 8);
        v &= entryMask_;
    } else {
        for (int b = bytes_ - 1; b >= 0; --b)
            v = (v << 8) | e[b];
    }
    // From the low bits up an entry holds record number, duplicate count and trailing count. With
    // widths 16, 4 and 4, the bytes E8 03 32 give record 1000, 2 duplicate and 3 trailing bytes; a
    // key of length 10 then has 5 bytes stored.
    const size_t dup = dup_ = (v >> recBits_) & dupMask_;
    const size_t trail = (v >> (recBits_ + dupBits_)) & trailMask_;
    if (dup + trail > keyLength_ || (i == 0 && dup > 0))
        bad(file_, offset_ + kLeafDataStart + i * bytes_, "leaf index entry has impossible counts");
    const size_t stored = keyLength_ - dup - trail;
    // keyEnd_ never drops below entriesEnd_, so this subtraction cannot wrap, as keyEnd_ - stored
    // could with a damaged count.
    if (keyEnd_ - entriesEnd_ < stored)
        bad(file_, offset_ + kLeafDataStart + i * bytes_, "leaf index keys overrun their page");
    keyEnd_ -= stored;
    if (dup) std::memmove(k, prev, dup);
    std::memcpy(k + dup, page_ + keyEnd_, stored);
    std::memset(k + dup + stored, pad_, trail);
    // The first dup bytes are the previous key's by construction.
    if (i > 0 && std::memcmp(prev + dup, k + dup, keyLength_ - dup) > 0)
        bad(file_, offset_, "index page keys out of order");
    return static_cast<uint32_t>(v & recMask_);
}

// Counts entries and key bytes but not the page's fixed head, so the result compares with
// kLeafDataSize. The counting must stay the same as in encodeNode and LeafFiller::tryAdd, or a
// page judged to fit would overflow when written.
size_t leafBytes(const Node &n, uint8_t pad)
{
    size_t stored = 0;
    uint32_t maxRec = 0;
    const uint16_t len = n.keyLength;
    size_t prevTrail = 0;
    for (size_t i = 0; i < n.count(); ++i) {
        size_t trail = trailCount(n.key(i), len, pad);
        // Duplicates stop before the padding of either key. With length 5 and blanks as padding,
        // "AB   " followed by "AB C " gives 1 trailing and 2 duplicate bytes, and the 2 bytes " C"
        // are stored although the first blank matches too.
        size_t dup = i == 0 ? 0 : dupCount(n.key(i - 1), n.key(i), len - std::max(trail, prevTrail));
        prevTrail = trail;
        stored += len - dup - trail;
        maxRec = std::max(maxRec, n.recnos[i]);
    }
    // The greatest record number sets the width of every entry. With key length 10, going from
    // 65535 to 65536 turns 3-byte entries into 4-byte ones, so a page of 100 keys grows by 100
    // bytes.
    return stored + n.count() * leafWidths(len, maxRec).bytes;
}

// Touches only the first 12 bytes, so it can also patch a page whose entries stay packed as they
// are; the node's count must then still match those entries.
void encodeHead(const Node &n, uint8_t *p)
{
    putLe16(p, static_cast<uint16_t>((n.leaf ? kAttrLeaf : 0) | (n.root ? kAttrRoot : 0)));
    putLe16(p + 2, static_cast<uint16_t>(n.count()));
    putLe32(p + 4, n.left);
    putLe32(p + 8, n.right);
}

// p must hold kPageSize bytes. A leaf may be found too full only after part of it was written, so
// the buffer is not usable after an error.
void encodeNode(const Node &n, uint8_t pad, uint8_t *p)
{
    // Keys that do not fit would be written over the entries and before the page.
    auto overflow = [&] {
        throw Error(ErrorKind::Argument, "index page of " + std::to_string(n.count()) + " keys overflows");
    };
    if (!n.leaf && n.count() > interiorCapacity(n.keyLength)) overflow();
    std::memset(p, 0, kPageSize);
    encodeHead(n, p);
    const uint16_t len = n.keyLength;
    if (!n.leaf) {
        for (size_t i = 0; i < n.count(); ++i) {
            uint8_t *e = p + 12 + i * (len + 8u);
            std::memcpy(e, n.key(i), len);
            putBe32(e + len, n.recnos[i]);
            putBe32(e + len + 4, n.children[i]);
        }
        return;
    }
    uint32_t maxRec = 0;
    for (uint32_t r : n.recnos)
        maxRec = std::max(maxRec, r);
    // All entries share one width, so the greatest record number must be known before the first is
    // written.
    LeafWidths w = leafWidths(len, maxRec);
    const size_t entriesEnd = kLeafDataStart + n.count() * w.bytes;
    if (entriesEnd > kPageSize) overflow();
    size_t keyEnd = kPageSize;
    size_t prevTrail = 0;
    for (size_t i = 0; i < n.count(); ++i) {
        size_t trail = trailCount(n.key(i), len, pad);
        size_t dup = i == 0 ? 0 : dupCount(n.key(i - 1), n.key(i), len - std::max(trail, prevTrail));
        prevTrail = trail;
        size_t stored = len - dup - trail;
        if (keyEnd - entriesEnd < stored) overflow();
        keyEnd -= stored;
        copyFew(p + keyEnd, n.key(i) + dup, stored);
        // The mirror of LeafReader::next(): the field order and shifts here must change together
        // with those there.
        uint64_t v =
            n.recnos[i] | (uint64_t{dup} << w.recBits) | (uint64_t{trail} << (w.recBits + w.dupBits));
        uint8_t *e = p + kLeafDataStart + i * w.bytes;
        // v has no bits past its width, so a whole word stored here puts only zeros past the
        // entry: on the free middle of the page, or on entries written over next.
        if (std::endian::native == std::endian::little && e + sizeof v <= p + keyEnd) {
            std::memcpy(e, &v, sizeof v);
        } else {
            for (int b = 0; b < w.bytes; ++b)
                e[b] = static_cast<uint8_t>(v >> (8 * b));
        }
    }
    // The page records its free bytes, held at 0 should the content exceed kLeafDataSize.
    size_t used = (kPageSize - keyEnd) + n.count() * w.bytes;
    putLe16(p + 12, static_cast<uint16_t>(used <= kLeafDataSize ? kLeafDataSize - used : 0));
    // Shifted in 64 bits because a width of 32 would overflow a 32-bit one.
    putLe32(p + 14, static_cast<uint32_t>((uint64_t{1} << w.recBits) - 1));
    p[18] = static_cast<uint8_t>((1u << w.dupBits) - 1);
    p[19] = static_cast<uint8_t>((1u << w.trailBits) - 1);
    p[20] = static_cast<uint8_t>(w.recBits);
    p[21] = static_cast<uint8_t>(w.dupBits);
    p[22] = static_cast<uint8_t>(w.trailBits);
    p[23] = static_cast<uint8_t>(w.bytes);
}

LeafFiller::LeafFiller(uint16_t keyLength, uint8_t pad) : pad_(pad)
{
    node_.leaf = true;
    node_.keyLength = keyLength;
}

// Keys must arrive in index order, because each is packed against the last one added. Running
// totals spare measuring the whole leaf for each key. On false nothing has changed, so the caller
// can write out the node, clear the filler and offer the same key again.
bool LeafFiller::tryAdd(const uint8_t *k, uint32_t recno)
{
    const uint16_t len = node_.keyLength;
    size_t n = node_.count();
    size_t trail = trailCount(k, len, pad_);
    size_t dup = n == 0 ? 0 : dupCount(node_.key(n - 1), k, len - std::max(trail, prevTrail_));
    size_t stored = stored_ + (len - dup - trail);
    uint32_t maxRec = std::max(maxRecno_, recno);
    // The entries already present are counted again at the width the new record number may force,
    // so a large number can fill the page even with a short key.
    if (stored + (n + 1) * leafWidths(len, maxRec).bytes > kLeafDataSize) return false;
    node_.keys.insert(node_.keys.end(), k, k + len);
    node_.recnos.push_back(recno);
    stored_ = stored;
    maxRecno_ = maxRec;
    prevTrail_ = trail;
    return true;
}

// Key length and leaf flag stay, and the arrays keep their memory for the next page.
void LeafFiller::clear()
{
    node_.keys.clear();
    node_.recnos.clear();
    stored_ = 0;
    maxRecno_ = 0;
    prevTrail_ = 0;
}

std::array<uint8_t, 8> encodeNumber(double v)
{
    if (v == 0) v = 0; // -0.0 sorts with 0
    uint64_t bits = std::bit_cast<uint64_t>(v);
    bits = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
    std::array<uint8_t, 8> out;
    // The most significant byte goes first, since keys are compared with memcmp.
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    return out;
}

double decodeNumber(const uint8_t *b)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | b[i];
    // A set top bit marks a non-negative value, the reverse of the sign bit in a double. Every
    // value comes back bit for bit except -0.0, which was stored as 0.
    bits = (bits >> 63) ? bits & ~(uint64_t{1} << 63) : ~bits;
    return std::bit_cast<double>(bits);
}

} // namespace xbase::cdx
