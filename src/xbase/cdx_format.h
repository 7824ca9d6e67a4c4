// The on-disk layout of FoxPro compound index files (.cdx): the tag header, interior and
// compressed leaf pages, and the sortable encoding of numeric and date keys. Everything here
// is pure byte work; the B-tree logic lives in cdx_tag.cpp and the file in cdx_file.cpp.
//
// A .cdx file is a sequence of 512-byte pages. Offsets 0-1023 hold the header of the tag
// directory, itself a compact index whose 10-byte keys are the tag names and whose record
// numbers are the file offsets of each tag's own 1024-byte header. Every tag is then a
// complete compact index: header, interior pages, leaf pages.
//
// Tag header (1024 bytes; integers little-endian unless said otherwise):
//     0-3    offset of the root page
//     4-7    offset of the first free page, 0 or 0xFFFFFFFF when none (used in the file
//            header at offset 0 only; tags keep 0)
//     8-11   version number: bumped on every committed change (file header only). Readers in
//            other processes compare it to drop their cached pages. Odd while a commit is
//            writing pages, even once it is complete.
//    12-13   key length in bytes (1..240)
//    14      options: 0x01 unique, 0x08 has a FOR clause, 0x20 compact, 0x40 compound,
//            0x80 set on the tag directory's header
//    15      signature (1)
//    16-23   reserved, zero
//    24      unfinished-change mark (file header only; other engines leave this byte alone and
//            read it as reserved): 1 from before a writer's first table write of a change until
//            the index pages of that change are written, 0 otherwise. Found set with no writer
//            holding the index file's lock, the file disagrees with its table: it is stale.
//    25-501  reserved, zero
//   502-503  1 = descending, 0 = ascending
//   504-505  position of the FOR expression in the pool (= the key expression's length + 1)
//   506-507  length of the FOR expression, its NUL included
//   508-509  position of the key expression in the pool (0)
//   510-511  length of the key expression, its NUL included
//   512-1023 expression pool: key expression text, NUL, FOR expression text, NUL
//            Files written by earlier versions of this program hold the pool's total length
//            (key + FOR) at 504 instead; with the FOR text right after the key's, both read
//            the same. Readers that take 504 as the FOR position find no FOR text in them.
//
// Every node page starts with (little-endian):
//     0-1    attributes: 0 interior, 1 root, 2 leaf (sums: 3 = a root that is a leaf)
//     2-3    number of keys
//     4-7    offset of the left sibling on the same level, 0xFFFFFFFF when none
//     8-11   offset of the right sibling, 0xFFFFFFFF when none
// Interior page, from offset 12, `count` entries of keyLength + 8 bytes: the full key, the
// record number (big-endian) and the child page offset (big-endian). Each entry carries the
// greatest (key, record number) of its child's subtree, so a search descends into the first
// entry not less than what it looks for.
// Leaf page:
//    12-13   free bytes left in the area 24-511
//    14-17   record-number mask
//    18      duplicate-count mask
//    19      trailing-count mask
//    20      bits of the record number
//    21      bits of the duplicate count
//    22      bits of the trailing count
//    23      bytes per entry (record number, duplicate count and trailing count packed)
//    24-     `count` entries, each a little-endian integer of that many bytes holding the
//            record number in its low bits, then the duplicate count, then the trailing
//            count. Key bytes are stored from the end of the page backwards, the first
//            entry's bytes last: a key keeps only the bytes between its duplicate prefix
//            (shared with the previous key on the page) and its trailing pad bytes (blanks
//            for character keys, zero bytes for numeric and date keys). The shared prefix never
//            reaches into the previous key's trailing pad: some readers rebuild those pad bytes
//            as zeros whatever the key type.
// Free pages (our own convention; the published descriptions leave it open): the first four
// bytes hold the offset of the next free page (0 at the end of the list), the rest is zero.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/dbf_format.h"

namespace xbase::cdx
{

constexpr uint32_t kPageSize = 512;
constexpr uint32_t kHeaderSize = 1024;
constexpr uint32_t kNoPage = 0xFFFFFFFFu;
constexpr uint16_t kMaxKeyLength = 240;
constexpr uint16_t kTagNameLength = 10;
constexpr uint32_t kLeafDataStart = 24;
constexpr uint32_t kLeafDataSize = kPageSize - kLeafDataStart; // 488
constexpr uint32_t kInteriorDataSize = kPageSize - 12;         // 500

// Header field offsets.
constexpr uint32_t kHdrRoot = 0;
constexpr uint32_t kHdrFree = 4;
constexpr uint32_t kHdrVersion = 8;
constexpr uint32_t kHdrKeyLength = 12;
constexpr uint32_t kHdrOptions = 14;
constexpr uint32_t kHdrSignature = 15;
constexpr uint32_t kHdrUnfinished = 24;
constexpr uint32_t kHdrDescending = 502;
constexpr uint32_t kHdrForPos = 504;
constexpr uint32_t kHdrForLength = 506;
constexpr uint32_t kHdrKeyExprPos = 508;
constexpr uint32_t kHdrKeyExprLength = 510;
constexpr uint32_t kHdrPool = 512;

constexpr uint8_t kOptUnique = 0x01;
constexpr uint8_t kOptFor = 0x08;
constexpr uint8_t kOptCompact = 0x20;
constexpr uint8_t kOptCompound = 0x40;
constexpr uint8_t kOptDirectory = 0x80;

constexpr uint16_t kAttrRoot = 1;
constexpr uint16_t kAttrLeaf = 2;

// How key bytes are padded: character keys with blanks, numeric and date keys (the 8-byte
// sortable doubles below) with zero bytes. The file does not record it: the caller knows it
// from the key expression's type.
enum class KeyType { Character, Numeric, Date };
inline uint8_t padByte(KeyType t)
{
    return t == KeyType::Character ? ' ' : 0;
}

struct TagHeader {
    uint32_t root = 0;
    uint32_t freeList = 0;
    uint32_t version = 0;
    uint16_t keyLength = 0;
    uint8_t options = 0;
    bool descending = false;
    bool unfinished = false; // the file header's unfinished-change mark
    std::string keyExpr;
    std::string forExpr;

    bool unique() const { return options & kOptUnique; }
};

// Parses 1024 header bytes read from `file` at `offset`; throws CorruptFile on lengths that
// cannot be (key length, pool lengths, missing terminators).
TagHeader parseHeader(const uint8_t *bytes, const std::string &file, uint64_t offset);
// Fills 1024 bytes; throws Argument when the expressions do not fit the pool.
void formatHeader(const TagHeader &h, uint8_t *bytes);

// A decoded node page: full keys (padded to keyLength) side by side.
struct Node {
    bool leaf = true;
    bool root = false;
    uint32_t left = kNoPage;
    uint32_t right = kNoPage;
    uint16_t keyLength = 0;
    std::vector<uint8_t> keys;      // count * keyLength
    std::vector<uint32_t> recnos;   // count
    std::vector<uint32_t> children; // count (interior only)

    size_t count() const { return recnos.size(); }
    const uint8_t *key(size_t i) const { return keys.data() + i * keyLength; }
    std::string_view keyView(size_t i) const { return {reinterpret_cast<const char *>(key(i)), keyLength}; }
    void insert(size_t i, const uint8_t *k, uint32_t recno, uint32_t child = 0);
    void erase(size_t i);
    void setKey(size_t i, const uint8_t *k) { std::copy(k, k + keyLength, keys.begin() + i * keyLength); }
    // Moves entries [from, count) to the end of `other` (which must be empty or of the same kind).
    void moveTail(size_t from, Node &other);
};

// Decodes a page read at `offset`; every count, width and length is checked against the page.
void decodeNode(const uint8_t *page, uint16_t keyLength, uint8_t pad, Node &out, const std::string &file,
                uint64_t offset);
// Reads a leaf page's entries in order without decoding the page as a whole, so a search
// can stop at the entry it looks for. The page's widths and masks are checked on
// construction, each entry's counts as it is read, as decodeNode checks them.
class LeafReader
{
  public:
    LeafReader(const uint8_t *page, uint16_t keyLength, uint8_t pad, const std::string &file,
               uint64_t offset);
    size_t count() const { return count_; }
    // Rebuilds entry i (the next one; entries are read in order) in `key`, keyLength bytes,
    // from `prev`, the previous entry's key (ignored for the first), and returns its record
    // number. Throws CorruptFile on counts that cannot be and keys out of order.
    uint32_t next(uint8_t *key, const uint8_t *prev);
    // Bytes the entry just read takes from the previous one (at most what the two share).
    size_t sharedBytes() const { return dup_; }

  private:
    const uint8_t *page_;
    uint16_t keyLength_;
    uint8_t pad_;
    const std::string &file_;
    uint64_t offset_;
    size_t count_;
    size_t i_ = 0;
    size_t dup_ = 0;
    size_t keyEnd_;
    size_t entriesEnd_;
    uint64_t entryMask_;
    uint32_t recMask_;
    int recBits_, dupBits_, bytes_;
    uint8_t dupMask_, trailMask_;
};

// Bytes a leaf of these entries needs in its 488-byte data area (entries + stored key bytes).
size_t leafBytes(const Node &n, uint8_t pad);
// Encodes a node; throws Argument when a leaf does not fit (leafBytes > kLeafDataSize), which
// the callers rule out by splitting first.
void encodeNode(const Node &n, uint8_t pad, uint8_t *page);
// The first 12 bytes of a node page alone: attributes, count and sibling links.
void encodeHead(const Node &n, uint8_t *head);
// Packs keys, in order, into one leaf at a time as the bulk build writes them, keeping the
// page's byte count as it goes instead of re-encoding.
class LeafFiller
{
  public:
    LeafFiller(uint16_t keyLength, uint8_t pad);
    // Adds the entry when it still fits the page; false (nothing added) when it does not.
    bool tryAdd(const uint8_t *key, uint32_t recno);
    Node &node() { return node_; }
    void clear();

  private:
    Node node_;
    uint8_t pad_;
    size_t stored_ = 0;
    uint32_t maxRecno_ = 0;
    size_t prevTrail_ = 0;
};

// Interior entries per page for a key length.
inline size_t interiorCapacity(uint16_t keyLength)
{
    return kInteriorDataSize / (keyLength + 8u);
}

// Sortable 8-byte encoding of a double: big-endian IEEE bits with the sign bit set for
// positive numbers and every bit inverted for negative ones, so bytes compare like numbers.
std::array<uint8_t, 8> encodeNumber(double v);
double decodeNumber(const uint8_t *bytes);
// A date key is its Julian day number encoded as a number (0 for an empty date).
inline std::array<uint8_t, 8> encodeDate(int32_t julian)
{
    return encodeNumber(static_cast<double>(julian));
}

// Little/big-endian helpers for the page codecs: the table layer's.
using dbf::be32;
using dbf::le16;
using dbf::le32;
using dbf::putBe32;
using dbf::putLe16;
using dbf::putLe32;

} // namespace xbase::cdx
