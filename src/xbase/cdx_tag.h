// One tag of a compound index file: its definition, a cursor over its keys in tag order,
// seeks, and key upkeep (insert/remove with page splits and merges). Keys are bytes compared
// with memcmp; the caller evaluates key expressions and FOR conditions and hands over only
// the keys of records that pass.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/cdx_format.h"

namespace xbase
{

class CdxFile;

using cdx::KeyType;

// What a new tag is made of. The name is stored upper-case (at most 10 characters).
struct CdxTagDef {
    std::string name;
    std::string keyExpr;
    std::string forExpr; // empty: every record
    uint16_t keyLength = 0;
    KeyType keyType = KeyType::Character;
    bool unique = false;
    bool descending = false;
};

class CdxTag
{
  public:
    CdxTag(const CdxTag &) = delete;
    CdxTag &operator=(const CdxTag &) = delete;

    const std::string &name() const { return name_; }
    std::string keyExpr();
    std::string forExpr();
    uint16_t keyLength();
    bool unique();
    bool descending();
    KeyType keyType() const { return type_; }
    // The file does not say how keys are padded; the caller that compiled the key expression
    // tells (character keys by default).
    void setKeyType(KeyType t);

    // Cursor, in tag order (reversed for a descending tag). Each returns false, leaving the
    // cursor at end (or before the start for prev), when there is no such key. In a shared
    // file next() and prev() see other processes' commits once the cursor is positioned again
    // (or needs a page it has not read); see cdx_file.h.
    bool first();
    bool last();
    bool next();
    bool prev();
    // Seeks the first key (in tag order) whose first key.size() bytes equal `key`, which may be
    // shorter than the key length. Not found: positions on the key that follows in tag order
    // when soft, else at end.
    bool seek(std::string_view key, bool soft = false);
    // Positions on exactly this key and record number.
    bool find(std::string_view key, uint32_t recno);
    bool positioned() const { return state_ == State::On; }
    bool eof() const { return state_ == State::Eof; }
    bool bof() const { return state_ == State::Bof; }
    // The current key (padded to the key length) and record number; empty/0 when not positioned.
    const std::string &key() const { return curKey_; }
    uint32_t recno() const { return state_ == State::On ? curRecno_ : 0; }
    // 1-based position of the current key in tag order (0 when not positioned), and the
    // number of keys.
    uint64_t keyNo();
    uint64_t keyCount();
    // Levels from the root down to the leaves (1: the root is a leaf).
    size_t depth();
    // Positions on the n-th key in tag order (from 1), through the leaf counts keyNo uses;
    // false, at end, when n is 0 or past the last key.
    bool goToKeyNo(uint64_t n);

    // Adds a key; false when it is already there (for a unique tag: any entry with that key).
    // Keys shorter than the key length are padded. Takes the index file's lock in shared mode.
    bool insert(std::string_view key, uint32_t recno);
    // Removes the entry; false when it is not there.
    bool remove(std::string_view key, uint32_t recno);

  private:
    friend class CdxFile;
    friend class CdxTagBuilder;

    struct Pos {
        uint32_t leaf = cdx::kNoPage;
        size_t idx = 0;
        bool valid() const { return leaf != cdx::kNoPage; }
    };
    struct PathStep {
        uint32_t page;
        size_t idx;
    };
    enum class State { None, On, Eof, Bof };
    // Orders an entry against what a search looks for: < 0 when the entry comes before it.
    using Probe = std::function<int(const uint8_t *key, uint32_t recno)>;
    // A seek's search for the first entry whose first `length` bytes are not below `want`, and
    // the entry it stopped at in its leaf (key null past the leaf's last entry).
    struct Hit {
        const uint8_t *want = nullptr;
        size_t length = 0;
        const uint8_t *key = nullptr;
        uint32_t recno = 0;
        size_t count = 0; // entries in the leaf
    };

    CdxTag(CdxFile &file, std::string name, uint32_t headerOffset, KeyType type);

    void loadHeader();
    cdx::TagHeader &header();
    uint8_t pad() const { return cdx::padByte(type_); }
    const cdx::Node &node(uint32_t page);
    cdx::Node &mutableNode(uint32_t page);
    // A page whose attributes or sibling links alone change keeps its packed keys as they are.
    cdx::Node &headNode(uint32_t page);
    std::string padKey(std::string_view key, bool exact);

    // Physical (ascending) navigation.
    // With `hit` (whose want the probe orders by), a leaf that is not cached is searched in its
    // packed bytes as far as needed and left undecoded; the entry found is then in *hit.
    Pos lowerBound(const Probe &probe, std::vector<PathStep> *path = nullptr, Hit *hit = nullptr);
    Pos searchPacked(uint32_t page, const uint8_t *bytes, Hit &hit);
    Pos physFirst();
    Pos physLast();
    bool stepForward(Pos &p);
    bool stepBack(Pos &p);
    uint32_t descendEdge(bool rightmost, size_t *levels = nullptr);
    const cdx::Node &sibling(uint32_t from, uint32_t to, bool rightward);

    // Cursor plumbing. A cursor move runs through moving(), which puts the cursor back where
    // it was before each attempt, since a read torn by another process's commit is repeated.
    template <class F> auto moving(F &&op, bool recheck = true) -> decltype(op());
    void setOn(const Pos &p);
    void setOn(const Pos &p, const uint8_t *key, uint32_t recno);
    void setOff(State s);
    bool moveTo(Pos p, State ifNone);
    bool step(bool ahead);
    // Re-finds the current entry after the tree changed; false when it is gone (p is then
    // on the entry that followed it, or invalid).
    bool relocate(Pos &p);
    Pos currentPos();

    // Upkeep.
    void fixUp(std::vector<PathStep> &path, size_t level);
    void splitNode(std::vector<PathStep> &path, size_t level);
    bool shiftToSibling(std::vector<PathStep> &path, size_t level);
    bool shrinkNode(std::vector<PathStep> &path, size_t level);
    bool setSeparator(std::vector<PathStep> &path, size_t level);
    bool overflows(const cdx::Node &n);
    bool underfull(const cdx::Node &n);
    void unlinkSiblings(const cdx::Node &n);
    void collectPages(std::vector<uint32_t> &out);
    void countLeaves();

    CdxFile &file_;
    std::string name_;
    std::string dirKey_; // the name as the tag directory stores it
    uint32_t headerOffset_;
    KeyType type_;
    cdx::TagHeader hdr_;
    bool headerLoaded_ = false;
    bool headerDirty_ = false;
    bool dead_ = false;

    State state_ = State::None;
    Pos pos_;
    uint64_t posStamp_ = 0;
    std::string curKey_;
    uint32_t curRecno_ = 0;
    std::vector<uint8_t> scanKeys_; // searchPacked's two key buffers

    uint64_t countStamp_ = ~uint64_t{0};
    uint64_t count_ = 0;
    std::vector<std::pair<uint32_t, uint64_t>> leafStarts_; // leaf page, keys before it (sorted by page)
    std::vector<std::pair<uint64_t, uint32_t>> leafChain_;  // keys before it, leaf page (in key order)
};

} // namespace xbase
