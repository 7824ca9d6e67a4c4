// The common walk of the export writers over the selection: "sel" in the order of its tag
// "all_fields" (relevé number, folder, database), each source database opened read-only
// only when the entry's database changes, and per relevé its header fields, pseudo fields,
// remarks, species rows and the cover scale. Progress, the message loop and the cancel
// flag run once per relevé; problems go to the message log, which the walk opens and closes.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cover.h"
#include "core/global_ports.h"
#include "export/driver/output_set.h"
#include "export/driver/species_blocks.h"
#include "xbase/value.h"

namespace core
{
class Progress;
}
namespace xbase
{
class WorkArea;
}
namespace species
{
class FLORA;
}

namespace exporting
{

// What a writer gets from its caller: oProgress and oSay (one meter), the cancel flag the
// Cancel button sets, and the files of the run.
class ExportRun
{
  public:
    ExportRun(core::Progress &progress, bool &lCancel) : progress(progress), lCancel(lCancel) {}
    core::Progress &progress;
    bool &lCancel;
    OutputSet outputs;
    // Set while one run calls several writers: their files are then committed together by
    // the caller, so a later writer's cancel replaces none of them.
    bool holdCommit = false;
    // Lets the message loop run (at most every 20 ms) and reports the cancel flag.
    bool cancelled();
    // A writer's files are complete: commits them unless the caller holds the commit.
    bool commitOutputs() { return holdCommit || outputs.commit(); }

  private:
    std::chrono::steady_clock::time_point lastLoop_{};
};

// One species row of the relevé.
struct SpeciesRow {
    int species = 0;                  // SPECIES_NR as stored
    int layer = 0;                    // LAYER (0 when the table has none)
    std::string coverCode;            // COVER_CODE as stored
    std::vector<xbase::Value> fields; // every field of the row, in table order, when asked for
};

// The relevé the walk stands on.
class ReleveView
{
  public:
    long nr = 0;
    std::string key; // Str(RELEVE_NR, 6, 0)
    core::DbfEntryPtr database;
    core::TCOVER cover;      // set to COVERSCALE
    bool coverKnown = false; // COVERSCALE is among the loaded scales
    std::string coverScale;  // COVERSCALE as stored

    // A header field or pseudo field by name, keeping its width and decimals. A name the
    // table lacks gives blanks of `width` (type C) or 0.
    xbase::Value field(const std::string &name, char type = 'C', int width = 0, int decimals = 0) const;
    // The full remarks (OEM).
    std::string remarks() const;
    // The species rows in species-number, then layer order.
    const std::vector<SpeciesRow> &species() const;

  private:
    friend class SelectionWalk;
    xbase::WorkArea *hab_ = nullptr;
    xbase::WorkArea *abu_ = nullptr;
    SpeciesBlocks *blocks_ = nullptr;
    bool withFields_ = false;
    // One view serves the whole walk, so the rows' storage and the cover scale's set-up are
    // kept from one relevé to the next.
    mutable bool loaded_ = false;
    mutable std::vector<SpeciesRow> rows_;
    mutable std::vector<uint32_t> recnos_;
};

class SelectionWalk
{
  public:
    struct Options {
        bool progress = true; // false: plain order without the meter (and no cancel)
        bool openLog = true;
        bool speciesFields = false; // SpeciesRow::fields filled (every field of each row)
        // false: the writer never reads the provenance table, so the header table's moves need
        // not drag it along (a seek per relevé).
        bool provenance = true;
    };
    SelectionWalk(ExportRun &run, Options options) : run_(run), options_(options) {}
    explicit SelectionWalk(ExportRun &run) : SelectionWalk(run, Options{}) {}
    ~SelectionWalk();

    // Walks the selection once; false when the cancel flag stopped it.
    bool run(const std::function<void(ReleveView &)> &visit);
    // The number of times a source database was opened (one per change of database).
    int opens() const { return opens_; }
    // Sequential sweeps over species tables instead of per-relevé index walks (see
    // SpeciesBlocks); 0 when every database was read through its index.
    int sweeps() const { return sweeps_; }

  private:
    ExportRun &run_;
    Options options_;
    int opens_ = 0;
    int sweeps_ = 0;
    // The selected relevé numbers of each database (by the walk's database key) whose
    // relevés the walk visits in one run, so its species table can be read in natural order.
    std::map<std::string, std::vector<long>> runs_;
    std::unique_ptr<SpeciesBlocks> blocks_;
    std::vector<uint32_t> headerRecords_; // with blocks_: firstRecords of the header table
    void planRuns(xbase::WorkArea &sel);
    // Puts the header table on relevé `nr` (key: its index key); false when it has none.
    bool findHeader(xbase::WorkArea &hab, long nr, const std::string &key);
    std::string openKey_;
    bool openOk_ = false;
    core::DbfEntryPtr entry_;
    bool enter(const std::string &dbKey);
    void leave();
};

// The species of the current list as the writers ask for them, looked up once per walk.
class SpeciesLookup
{
  public:
    struct Info {
        bool found = false;
        int accepted = 0;       // VALID_NR, or the number itself
        std::string letterCode; // LETTERCODE as stored
        std::string oldLetCode; // OLDLETCODE as stored ("" when the list has none)
        std::string shortName;  // SHORTNAME right-trimmed
    };
    explicit SpeciesLookup(species::FLORA *flora);
    // The species by number (layer 0 row first in an old-code list).
    const Info &byNumber(int nr);
    // The row of number and layer (old-code lists); not found when the list has no such row.
    const Info &byNumberLayer(int nr, int layer);
    // byNumber(nr)'s accepted number, or nr itself when the list has no such species: kept
    // apart from the infos, as a walk asks it for every species row.
    int acceptedOf(int nr);
    bool hasOldCodes() const { return oldCodes_; }
    bool layers() const { return layers_; }
    // Look-ups answered through the list's index so far; once they are many against the
    // list's rows, the rest of the list is read in one pass in natural order instead.
    long indexSeeks() const { return seeks_; }
    bool listRead() const { return listRead_; }

  private:
    species::FLORA *flora_;
    bool oldCodes_ = false;
    bool layers_ = true;
    long seeks_ = 0;
    // Every species of the list in the folder readPath_ is in the slots: an empty slot is a
    // number that list lacks.
    bool listRead_ = false;
    std::string readPath_;
    // Species numbers have five digits: one slot per layer (10 for "any layer") and number
    // points into infos_, so a look-up costs an index, not a search. The slots of one layer
    // lie together: a walk asking by number touches a small part of the table.
    std::vector<int32_t> slots_;
    std::deque<Info> infos_;        // references stay valid as it grows
    std::vector<int32_t> accepted_; // by number; kUnknown until asked
    Info none_;
    // `layer` 10 seeks the number alone.
    const Info &lookUp(int nr, int layer);
    int32_t store(long slot, Info info);
    // Fills every empty slot from one natural-order pass over the list: a slot takes the row
    // its index seek would find (the first in tag order).
    void readList(xbase::WorkArea &list);
};

} // namespace exporting
