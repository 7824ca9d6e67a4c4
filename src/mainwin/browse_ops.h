// The operations of the header browse's right-click menu on the open database: copying and
// pasting a header record, copying a whole relevé, and the write and lock helpers they share
// with the column paste, the grid code and the deletion of relevés. They work on the work
// areas "hab", "abu" and "rem" and reach the browse window through BrowseHost only, so they
// run headless.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "xbase/value.h"

namespace xbase
{
class WorkArea;
}

namespace mainwin
{

// What the operations need of the header browse they run for (BROWSE gives itself).
class BrowseHost
{
  public:
    virtual ~BrowseHost() = default;
    virtual std::vector<long> &marked() = 0; // aDeleted
    virtual void setDefOrder() = 0;
    virtual void setDefOrdFilt() = 0;
    // The tables moved or were reopened: show the header table again from its current record.
    virtual void resetView() = 0;
};

// File locks on several work areas taken as one: either all are held or none.
class LockSet
{
  public:
    // Takes the file lock of each alias in turn (NETLOCK, with its retry question); when one
    // is refused, the ones taken are released. held() tells which.
    explicit LockSet(const std::vector<std::string> &aliases);
    ~LockSet();
    LockSet(const LockSet &) = delete;
    LockSet &operator=(const LockSet &) = delete;
    bool held() const { return held_; }
    void release();

  private:
    std::vector<xbase::WorkArea *> taken_;
    bool held_ = false;
};

// Writes into the current record of "hab" under its file lock: `write` runs, the table is
// committed and unlocked, and the provenance table records the change. A refused lock shows
// "Unable to lock the database"; an error of the write shows `errorMessage`. False on either.
bool writeHeader(const std::function<void(xbase::WorkArea &hab)> &write, const std::string &errorMessage);

// RELEVE_NR of the current record of an area, 0 when it has none.
long releveOf(const xbase::WorkArea &area);
// Record numbers of the rows of relevé `releve` in the area's "releve_nr" order (in record
// order by a scan when the area lacks that tag). The area's scope is cleared; its order and
// position are kept.
std::vector<uint32_t> releveRecords(xbase::WorkArea &area, long releve);

// The provenance table records a change of the current relevé (when it is open).
void recordChange();

// CopyHeader: every field of the current header record; element 36 the full remarks.
xbase::Array CopyHeader();
// True when the buffer holds a copied record (the browse starts it as field-count NILs).
bool headerCopied(const xbase::Array &aRecord);
// PasteHeader: fields 2 to the last of the current relevé receive the copied values and the
// copied remarks are stored, under the file locks of "hab" and "rem" taken as one. False
// when nothing was copied or a lock was refused ("Unable to lock the database").
bool PasteHeader(const xbase::Array &aRecord);

// The highest relevé number of the open header table ("releve_nr" order when it is in the
// order list, else a scan); the table keeps its order and position. 0 when empty.
long highestReleve(xbase::WorkArea &hab);

// The range check before a new relevé number is handed out: the open database's allowed
// range must be set and its highest number not reached, else the messages (and for the
// manager or a private database the attributes dialog). The next number, or nothing.
std::optional<long> newReleveNumber();

// CopyReleve: after the range check and the confirmation, copies the current relevé (header,
// species rows and remarks pieces) to the next number, under the file locks of the three
// tables taken as one. The new number, or 0 when nothing was written.
long CopyReleve(BrowseHost &host);

// The frame's "Delete releves" and "Copy current releve" on the current browse.
void deleteReleves();
void copyCurrentReleve();

} // namespace mainwin
