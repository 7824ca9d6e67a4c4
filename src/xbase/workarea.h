// A work area: one open table under an alias with its order list (the tags of the index files
// added to it), the record pointer in natural or tag order with scopes and a filter, relations
// that move child areas along, and key upkeep that keeps every open tag current as records
// are appended, replaced, deleted and recalled. Areas live in a Workspace (workspace.h).
//
// The record pointer follows xBase rules: deleted records (unless the workspace shows them) and
// records the filter refuses are skipped by every move except goTo; a skip past the last
// record leaves the area on the blank phantom record with eof() true; a skip before the first
// leaves it on the first record with bof() true; with no record to show both are true.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/cdx_format.h"
#include "xbase/dbf_table.h"
#include "xbase/expr.h"

namespace xbase
{

class CdxFile;
class CdxTag;
struct CdxTagDef;
class Workspace;

// One tag to build: the tag name, the key expression and an optional FOR condition.
struct IndexDef {
    std::string tag;
    std::string key;
    std::string forCondition; // empty: every record
    bool unique = false;
    bool descending = false;
};

struct IndexBuildOptions {
    // Called every `step` records with the record number reached and the record count.
    std::function<void(uint32_t recno, uint32_t total)> progress;
    // Polled at the same moments (and while the keys are sorted); true abandons the build.
    std::function<bool()> cancelled;
    uint32_t step = 0; // 0: the square root of the record count, at least 1
};

class WorkArea final : public RecordSource
{
  public:
    ~WorkArea() override;
    WorkArea(const WorkArea &) = delete;
    WorkArea &operator=(const WorkArea &) = delete;

    const std::string &alias() const { return alias_; } // upper case
    Workspace &workspace() const { return ws_; }
    // The table itself, for its structure and raw reads. Changes go through the area, so
    // the tags follow them.
    const DbfTable &table() const { return *table_; }
    // For a natural-order sweep (DbfTable::scan) beside the area's own moves; the area's
    // record pointer must be placed again (goTop, seek, goTo) before it is used.
    DbfTable &table() { return *table_; }
    // Read-ahead of the table for a read-only walk (DbfTable::setReadAhead).
    void setReadAhead(bool on) { table_->setReadAhead(on); }
    // A read-only walk of every record in record order straight over the table's read blocks
    // (DbfTable::scan), for a pass that needs neither order nor filter; the area then stands
    // where it stood.
    template <class Visit> void scanRecords(Visit &&visit)
    {
        const uint32_t at = recNo();
        goTo(at); // writes what is pending first
        table_->scan(std::forward<Visit>(visit));
        goTo(at);
    }

    // What expressions compiled against the area see: its fields, and other areas by alias.
    int fieldIndex(std::string_view name) const override;
    Value fieldValue(int index) const override;
    bool deleted() const override;
    uint32_t recNo() const override;
    const RecordSource *alias(std::string_view name) const override;
    Value get(std::string_view field) const; // Error(NotFound) for an unknown field

    // Order list. Index files are opened only when asked (never with the table); their tags
    // go to the end of the list, positions counting from 1 over every file added.
    void addIndex(const std::string &path);
    void closeIndexes(); // commits, closes the index files and returns to natural order
    size_t orderCount() const { return orders_.size(); }
    std::string orderName(size_t position) const;         // "" when there is no such order
    size_t orderPosition(std::string_view tagName) const; // case-insensitive; 0 when none
    size_t order() const { return order_; }               // 0: natural order
    void setOrder(size_t position);                       // Error(NotFound) past the list
    void setOrder(std::string_view tagName);              // Error(NotFound) for an unknown tag
    CdxTag *controllingTag() const;

    // Builds a tag over the whole table into the index file at `indexPath` (created when
    // missing, added to the order list when not in it; a tag of the same name is replaced)
    // and makes it the controlling order at the top. Key type and length come from the key's
    // value on the first record: character keys at their length, numbers and dates as
    // 8-byte sortable keys. An exclusive open replaces a tag by writing the whole file anew
    // beside it and renaming it into place, so the old tag is there until the new one is.
    // False when cancelled: the file is then without the new tag (with the old one, in an
    // exclusive open).
    bool createTag(const std::string &indexPath, const IndexDef &def, const IndexBuildOptions &options = {});

    // Navigation.
    void goTop();
    void goBottom();
    void goTo(uint32_t recno); // any record, hidden or not; 0 or past the end: the phantom
    void skip(int64_t n = 1);
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool found() const { return found_; }
    // Records in the table (another process's committed appends included).
    uint32_t recCount();
    // Position of the current record in the controlling tag within its scope (0 when the
    // record has no key there or the area is at the end), and the keys within the scope;
    // in natural order the record number and the record count.
    uint64_t keyNo();
    uint64_t keyCount();
    // Goes to the record of the n-th key (from 1) of the controlling tag within its scope,
    // the inverse of keyNo: the record becomes current whether the filter or the deleted flag
    // hides it, as with goTo. In natural order record n. False, on the phantom with eof(),
    // when n is 0 or past keyCount().
    bool goToKeyNo(uint64_t n);

    // Seeks in the controlling order the first visible record whose key starts with `key`:
    // a string (possibly shorter than the key), or a number or date for such tags. Not
    // found: the phantom, or with soft the next visible record in key order. Error(Argument)
    // in natural order or for a key of the wrong type.
    bool seek(const Value &key, bool soft = false);

    // Scopes on the controlling tag, as key prefixes like seek keys; each tag keeps its own.
    void setScopeTop(const Value &key);
    void setScopeBottom(const Value &key);
    void setScope(const Value &key) { setScopeTop(key), setScopeBottom(key); }
    void clearScope();
    // The scopes of every order by position, as key bytes: what a pass that reads every
    // record lifts and puts back. Positions past the order list are ignored.
    struct Scope {
        std::optional<std::string> top, bottom;
    };
    std::vector<Scope> scopes() const
    {
        std::vector<Scope> out;
        for (const Order &o : orders_)
            out.push_back({o.scopeTop, o.scopeBottom});
        return out;
    }
    void setScopes(const std::vector<Scope> &scopes)
    {
        for (size_t i = 0; i < orders_.size() && i < scopes.size(); ++i)
            orders_[i].scopeTop = scopes[i].top, orders_[i].scopeBottom = scopes[i].bottom;
        cursorOn_ = false;
    }

    // Filter: records it refuses are hidden. Text is compiled against this area
    // (Error(Expression)); a null predicate or empty text clears it. The pointer does not move.
    void setFilter(std::string_view text);
    void setFilter(std::function<bool(const WorkArea &)> predicate);
    void clearFilter();
    const std::string &filterText() const { return filterText_; }
    // Whether a filter (text or predicate) hides records.
    bool filtered() const { return bool(filterFn_) || !filterText_.empty(); }

    // Relation: whenever this area moves, `child` seeks the value of `keyExpr` (compiled
    // against this area) in its controlling order, or goes to that record number in natural
    // order; no match, or this area at its end, puts the child at its end.
    void setRelation(WorkArea &child, std::string_view keyExpr);
    void clearRelations();
    void dropRelationsTo(const WorkArea &child);
    // While held, moving this area leaves the related areas where they are, for a pass that
    // reads this area alone; released, they follow it again at once.
    void holdRelations(bool hold);

    // Changes. In a shared open the record must be locked (Error(LockConflict)).
    uint32_t appendBlank(bool releaseOthers = true);
    void replace(int index, const Value &value);
    void replace(std::string_view field, const Value &value);
    void replaceRaw(int index, std::string_view bytes); // bytes of a C field as they are
    void deleteRecord();
    void recall();
    // Exclusive only: the table is rewritten and every tag of the open index files rebuilt;
    // the area then stands at the top.
    void pack();
    void zap();
    // Writes the table, then the index files, and leaves no index file older than its table.
    void commit();

    // Locks as NETLOCK uses them: one try each, false on a conflict (an exclusive open always
    // succeeds). tryAppend appends a blank record under the append lock and locks it; with
    // index files in a shared open the record reaches the table at its commit (or when the
    // area leaves it), and other appenders wait on the append lock until then.
    bool lockRecord(bool releaseOthers = true); // the current record
    bool lockRecord(uint32_t recno, bool releaseOthers);
    bool lockFile();
    bool tryAppend(bool releaseOthers = true);
    void unlock(); // commits pending changes and releases every lock
    void unlockRecord(uint32_t recno);

    // Fixed-width text. Export walks the current order and filter from the top; import
    // appends one record per line and keys them. Both return the count of records.
    uint64_t copyToSdf(const std::string &path);
    uint64_t appendFromSdf(const std::string &path);

    // Commits and closes the table and its index files; the workspace calls it.
    void close();

  private:
    friend class Workspace;

    struct Order {
        CdxFile *file = nullptr;
        CdxTag *tag = nullptr;
        Expression key;
        Expression cond; // invalid when the tag has no FOR condition
        cdx::KeyType type = cdx::KeyType::Character;
        uint16_t keyLength = 0;
        bool descending = false;
        std::optional<std::string> scopeTop, scopeBottom;
        // Set when the key or FOR expression cannot be compiled or evaluated here: the tag
        // then cannot be selected or kept up to date, while the file's other tags serve.
        std::exception_ptr unusable;
    };
    struct Relation {
        WorkArea *child;
        Expression key;
    };

    WorkArea(Workspace &ws, std::string alias, std::unique_ptr<DbfTable> table);

    // Order list and keys (workarea_index.cpp).
    Order makeOrder(CdxFile &file, CdxTag &tag);
    void makeOrderKeys(Order &o);
    void reloadOrders();
    Order &controlling();
    std::string keyBytes(const Order &o, const Value &v, const char *what) const;
    std::string currentKey(const Order &o);
    std::optional<std::string> currentEntry(const Order &o);
    // Throws why a tag is unusable; before any change, for every tag of the order list.
    static void requireUsable(const Order &o);
    void requireUsableOrders() const;
    CdxTag *buildTag(CdxFile &file, const CdxTagDef &def, const Expression &key, const Expression &cond,
                     const IndexBuildOptions *options);
    // carried[i], when set, is the tag whose keys defs[i] takes as they are (see carryTag).
    bool buildFileBeside(const std::string &path, const std::vector<CdxTagDef> &defs,
                         const IndexBuildOptions *options, const std::vector<CdxTag *> &carried = {});
    static void carryTag(CdxFile &to, const CdxTagDef &def, CdxTag &from);
    CdxTag *rebuildTagBeside(CdxFile &file, const CdxTagDef &def, const IndexBuildOptions &options);
    void adopt(std::unique_ptr<CdxFile> file);
    void rebuildIndexes(bool zapped);

    // Key upkeep (workarea.cpp).
    void beginChange();
    void flushPending();
    void markIndexes(bool commitFollows = false);
    void lockIndexes();
    void commitIndexes();
    void abandonIndexes();

    // Moves (workarea_nav.cpp).
    bool visible() const;
    void toPhantom();
    bool naturalForward(uint32_t from);
    bool naturalBackward(uint32_t from);
    bool stepForward();
    bool stepBack();
    bool syncCursor(Order &o);
    bool tagFirst(Order &o);
    bool tagLast(Order &o);
    bool walk(Order &o, bool forward, bool ok, const std::string *prefix = nullptr);
    bool withinTop(const Order &o, std::string_view key) const;
    bool withinBottom(const Order &o, std::string_view key) const;
    void followParent(const Value &key, bool parentAtEnd);
    void syncChildren();

    Workspace &ws_;
    std::string alias_;
    std::unique_ptr<DbfTable> table_;
    std::vector<std::unique_ptr<CdxFile>> indexes_;
    std::vector<Order> orders_;
    size_t order_ = 0;

    bool eof_ = false;
    bool bof_ = false;
    bool found_ = false;
    bool cursorOn_ = false; // the controlling tag's cursor stands on the current record's entry

    std::string filterText_;
    Expression filterExpr_;
    std::function<bool(const WorkArea &)> filterFn_;
    std::vector<Relation> relations_;
    bool relationsHeld_ = false;

    // The record being changed: its entries in every tag before the change (nullopt: none),
    // compared with its entries after the change when the record is left or committed.
    bool pending_ = false;
    std::vector<std::optional<std::string>> oldEntries_;
};

} // namespace xbase
