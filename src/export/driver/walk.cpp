// The selection walk of the export writers and the species look-ups they share.
#include "export/driver/walk.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/remarks.h"
#include "database/opendb.h"
#include "export/driver/species_blocks.h"
#include "species/flora.h"
#include "species/species_releve.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace exporting
{

namespace
{

constexpr auto kLoopEvery = std::chrono::milliseconds(20);
// Exclusive upper bound of the species numbers looked up here, and the distance between two
// layers' slots in slots_.
constexpr long kNumbers = 100000L;
// Layers 0 to 9 plus the pseudo layer 10 make eleven runs of slots; the largest index is 10 *
// 100000 + 99999 = 1099999, one below this size.
constexpr long kSlots = kNumbers * 11;
// A database's species table is read in natural order when its selected relevés are many
// against its rows: from one selected relevé in about 1,000 species rows on, two sweeps over
// the table cost less than a seek and an index walk per relevé.
constexpr size_t kRowsPerSelected = 1024;
// Rows of one natural-order block: about 16 MB.
constexpr size_t kBlockRows = size_t(1) << 20;

// A negative width is clamped to 0 before the cast, which would otherwise turn it into a huge
// string length.
xbase::Value blankOf(char type, int width, int decimals)
{
    if (type == 'N' || type == 'F') return xbase::Value::number(0, width, decimals);
    return xbase::Value::character(std::string(size_t(std::max(width, 0)), ' '));
}

std::string selText(const xbase::WorkArea &sel, const char *field)
{
    return sel.fieldIndex(field) >= 0 ? sel.get(field).str() : std::string();
}

} // namespace

// The flag is returned on every call, so a cancel set elsewhere through the shared reference is
// seen at once; only the poll of the meter is held to the interval. Nothing here resets the flag,
// so a cancelled run stays cancelled.
bool ExportRun::cancelled()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - lastLoop_ >= kLoopEvery) {
        lastLoop_ = now;
        if (progress.cancelled()) lCancel = true;
    }
    return lCancel;
}

xbase::Value ReleveView::field(const std::string &name, char type, int width, int decimals) const
{
    const std::string upper = xbase::Upper(xbase::RTrim(name));
    // A stored header field is tried first, so a table with a real field of a pseudo field's name
    // gives its own value.
    if (const int at = hab_ ? hab_->fieldIndex(upper) : -1; at >= 0) return hab_->fieldValue(at);
    if (upper == "_YEAR_" || upper == "_MONTH_" || upper == "_DAY_") {
        std::string date = hab_ && hab_->fieldIndex("DATE") >= 0 ? hab_->get("DATE").str() : std::string();
        // Padding to eight characters keeps the substr calls below within the string when DATE is
        // empty or missing; the parts are then blanks. With "20240517" the year is "2024", the
        // month "05" and the day "17".
        date = xbase::PadR(date, 8);
        if (upper == "_YEAR_") return xbase::Value::character(date.substr(0, 4));
        return xbase::Value::character(date.substr(upper == "_MONTH_" ? 4 : 6, 2));
    }
    if (upper == "NR_OF_SPEC") return xbase::Value::number(double(species::NR_OF_SPEC(key)), 3, 0);
    return blankOf(type, width, decimals);
}

std::string ReleveView::remarks() const
{
    return core::GETREMARKS();
}

const std::vector<SpeciesRow> &ReleveView::species() const
{
    if (loaded_) return rows_;
    // Set before the rows are read, so a relevé without species rows is not looked up again on a
    // second call. The walk clears it for each relevé, which also means the returned reference
    // shows other rows once the walk has moved on.
    loaded_ = true;
    if (blocks_ && blocks_->rowsOf(nr, rows_, recnos_)) {
        if (withFields_ && abu_) {
            const int count = abu_->table().fieldCount();
            for (size_t i = 0; i < rows_.size(); ++i) {
                // The block rows do not carry the whole record, so each one is visited by its
                // record number, and only when the writer asked for all fields.
                abu_->goTo(recnos_[i]);
                rows_[i].fields.reserve(size_t(count));
                for (int f = 0; f < count; ++f)
                    rows_[i].fields.push_back(abu_->fieldValue(f));
            }
        }
        return rows_;
    }
    // Reached when there are no blocks or they cannot serve this number. rows_ may still hold the
    // previous relevé's rows, so it is emptied before the index is tried.
    rows_.clear();
    if (!abu_ || !abu_->seek(xbase::Value::character(key))) return rows_;
    const int nField = abu_->fieldIndex("SPECIES_NR");
    const int lField = abu_->fieldIndex("LAYER");
    const int cField = abu_->fieldIndex("COVER_CODE");
    const int rField = abu_->fieldIndex("RELEVE_NR");
    const xbase::DbfTable &table = abu_->table();
    const int count = table.fieldCount();
    // Numeric fields are read without building a value: this runs once per species row.
    const auto number = [&](int field) {
        const char type = table.field(field).type;
        return type == 'N' || type == 'F' ? table.number(field) : abu_->fieldValue(field).num();
    };
    // The seek stands on the relevé's first row and the index keeps its rows together, so the loop
    // ends at the first row of another number.
    for (; !abu_->eof() && long(number(rField)) == nr; abu_->skip(1)) {
        SpeciesRow row;
        row.species = int(number(nField));
        row.layer = lField >= 0 ? int(number(lField)) : 0;
        if (cField >= 0) row.coverCode = abu_->fieldValue(cField).str();
        if (withFields_) {
            row.fields.reserve(size_t(count));
            for (int i = 0; i < count; ++i)
                row.fields.push_back(abu_->fieldValue(i));
        }
        rows_.push_back(std::move(row));
    }
    return rows_;
}

// Closes the database still open when a visit throws out of run(); after a normal run leave()
// finds nothing left to do.
SelectionWalk::~SelectionWalk()
{
    leave();
}

void SelectionWalk::leave()
{
    // The sweeps are added up before the blocks go, and the blocks go before the database is
    // closed because they hold a reference to its species table.
    if (blocks_) sweeps_ += blocks_->sweeps();
    blocks_.reset();
    headerRecords_ = {};
    if (openOk_) database::CLOSEDATABASE(true);
    openOk_ = false;
    openKey_.clear();
}

bool SelectionWalk::enter(const std::string &dbKey)
{
    // A failed open is remembered as well: further entries of the same database return false here
    // without another attempt or log line. A key built by run() is at least 100 characters long,
    // so it never equals the empty key of a walk with nothing open.
    if (dbKey == openKey_) return openOk_;
    // Must come before openKey_ is set, since leave() clears it.
    leave();
    openKey_ = dbKey;
    ++opens_;
    core::GLOBAL *global = core::OGLOBAL();
    entry_ = global ? global->DbfInfo() : nullptr;
    // The open reports its own failure; the log line says what the export lost.
    openOk_ = entry_ && database::_OPENDATABASE(entry_, false, true);
    // An export is a snapshot read of read-only opens: its walk may serve records from
    // blocks read ahead instead of asking the file for each species row.
    if (openOk_)
        for (const char *alias : {"hab", "abu"})
            if (xbase::WorkArea *area = core::workspace().find(alias)) area->setReadAhead(true);
    // This open is the walk's own and is closed when it leaves.
    if (core::AdminPort *admin = core::OADMIN(); admin && openOk_ && !options_.provenance)
        if (xbase::WorkArea *hab = core::workspace().find("hab"))
            if (xbase::WorkArea *provenance = core::workspace().find(admin->provenanceAlias()))
                hab->dropRelationsTo(*provenance);
    xbase::WorkArea *abu = openOk_ ? core::workspace().find("abu") : nullptr;
    // Blocks need a planned run and enough selected relevés: 50 of them allow a species table of
    // up to 50 * 1024 = 51200 records, and a larger one is read through its index. A filtered area
    // is left out because the blocks work on the table itself and would pass over the area's
    // filter.
    if (const auto run = runs_.find(dbKey); abu && !abu->filtered() && run != runs_.end() &&
                                            run->second.size() * kRowsPerSelected >= abu->recCount()) {
        blocks_ = std::make_unique<SpeciesBlocks>(abu->table(), run->second,
                                                  core::workspace().deletedHidden(), kBlockRows);
        if (!blocks_->usable()) blocks_.reset();
        // The header records are gathered only alongside blocks; otherwise headerRecords_ stays
        // empty and findHeader() seeks each relevé.
        xbase::WorkArea *hab = core::workspace().find("hab");
        if (blocks_ && hab && !hab->filtered())
            headerRecords_ = firstRecords(hab->table(), run->second, core::workspace().deletedHidden());
    }
    if (!openOk_)
        if (core::ERRORS *log = core::OERRORS())
            log->Write("", "Database " + xbase::RTrim(dbKey.substr(0, 100)) +
                               " could not be opened: its selected releves are not exported");
    return openOk_;
}

bool SelectionWalk::run(const std::function<void(ReleveView &)> &visit)
{
    xbase::WorkArea *sel = core::workspace().find("sel");
    // Without a selection there is nothing to walk, which counts as finished and not as cancelled.
    if (!sel) return true;
    core::ERRORS *log = core::OERRORS();
    if (log && options_.openLog) log->Open();
    const size_t oldOrder = sel->order();
    if (sel->orderPosition("all_fields") > 0) sel->setOrder("all_fields");
    if (options_.progress) run_.progress.setTotal(static_cast<long long>(sel->keyCount()));
    long long counter = 0;
    bool cancelled = false;
    // Has to run before the first enter(), which looks in runs_ to decide how the species table is
    // read.
    planRuns(*sel);
    ReleveView view;
    view.withFields_ = options_.speciesFields;
    // The entry's fields are read as stored, and its database key built only when they change:
    // this runs once per selected relevé.
    const xbase::DbfTable &entries = std::as_const(*sel).table();
    const int nrField = entries.fieldIndex("RELEVE_NR");
    const bool nrNumeric =
        nrField >= 0 && (entries.field(nrField).type == 'N' || entries.field(nrField).type == 'F');
    const int keyFields[] = {entries.fieldIndex("DATABASE"), entries.fieldIndex("FOLDER"),
                             entries.fieldIndex("AREA")};
    std::string keyParts[3];
    std::string dbKey;
    bool keyKnown = false;
    for (sel->goTop(); !sel->eof(); sel->skip(1)) {
        if (options_.progress) {
            run_.progress.set(++counter);
            if (run_.cancelled()) {
                cancelled = true;
                break;
            }
        }
        // False for the first entry, so the key is built even when all three of its fields are
        // empty and equal the initial keyParts.
        bool same = keyKnown;
        for (int i = 0; i < 3; ++i) {
            const std::string_view part = keyFields[i] >= 0 ? entries.raw(keyFields[i]) : std::string_view();
            if (part != keyParts[i]) keyParts[i] = part, same = false;
        }
        // Must be put together exactly as in planRuns(); with any difference enter() would not
        // find the run and would quietly fall back to the index. The padding gives DATABASE a
        // fixed 100 characters, which enter() cuts off again for its log line.
        if (!same) dbKey = xbase::PadR(keyParts[0], 100) + keyParts[1] + keyParts[2];
        keyKnown = true;
        if (!enter(dbKey)) continue;
        view.nr = long(nrNumeric ? entries.number(nrField) : sel->get("RELEVE_NR").num());
        // Right-aligned in six characters, the form the index seeks use: 42 becomes four blanks
        // and "42".
        view.key = xbase::Str(double(view.nr), 6, 0);
        view.database = entry_;
        view.hab_ = core::workspace().find("hab");
        view.abu_ = core::workspace().find("abu");
        view.blocks_ = blocks_.get();
        // Drops the previous relevé's species rows without freeing their storage; they are read
        // again only if the visitor asks.
        view.loaded_ = false;
        if (!view.hab_ || !findHeader(*view.hab_, view.nr, view.key)) {
            if (log)
                log->Write(view.key, "Releve not found in database " +
                                         xbase::RTrim(selText(*sel, "DATABASE")) + ", not exported");
            continue;
        }
        view.coverScale = view.hab_->fieldIndex("COVERSCALE") >= 0 ? view.hab_->get("COVERSCALE").str() : "";
        view.coverKnown = view.cover.Set(view.coverScale);
        visit(view);
    }
    // Reached after a cancel too, so the database is closed and the selection's order put back
    // either way. Leaving also brings the last database's sweeps into sweeps().
    leave();
    sel->setOrder(oldOrder);
    if (log && options_.openLog) log->Close();
    return !cancelled;
}

bool SelectionWalk::findHeader(xbase::WorkArea &hab, long nr, const std::string &key)
{
    // headerRecords_ is indexed directly by relevé number. A number outside it, or an empty
    // vector, goes through the index.
    if (headerRecords_.empty() || nr < 0 || size_t(nr) >= headerRecords_.size())
        return hab.seek(xbase::Value::character(key));
    const uint32_t recno = headerRecords_[size_t(nr)];
    if (recno == 0) return false;
    hab.goTo(recno);
    return !hab.eof();
}

void SelectionWalk::planRuns(xbase::WorkArea &sel)
{
    runs_.clear();
    xbase::DbfTable &table = sel.table();
    const int nrField = table.fieldIndex("RELEVE_NR");
    // Returning with runs_ empty makes the walk read every database through its index.
    if (sel.filtered() || nrField < 0 ||
        (table.field(nrField).type != 'N' && table.field(nrField).type != 'F'))
        return;
    const int dbField = table.fieldIndex("DATABASE"), folderField = table.fieldIndex("FOLDER"),
              areaField = table.fieldIndex("AREA");
    const auto raw = [](const xbase::RecordView &rec, int field) {
        return field >= 0 ? rec.raw(field) : std::string_view();
    };
    const bool hideDeleted = core::workspace().deletedHidden();
    // The key fields of the record before: a run of one database's entries is looked up once.
    std::string lastDb, lastFolder, lastArea;
    // Points into runs_; inserting into a std::map does not move its other elements, so it stays
    // valid until the next change of database.
    std::vector<long> *numbers = nullptr;
    table.scan([&](const xbase::RecordView &rec) {
        if (hideDeleted && rec.deleted()) return;
        const std::string_view db = raw(rec, dbField), folder = raw(rec, folderField),
                               area = raw(rec, areaField);
        if (!numbers || db != lastDb || folder != lastFolder || area != lastArea) {
            lastDb = db, lastFolder = folder, lastArea = area;
            numbers = &runs_[xbase::PadR(lastDb, 100) + lastFolder + lastArea];
        }
        numbers->push_back(long(rec.number(nrField)));
    });
    // The walk goes by relevé number first: a database is visited in one run when no other
    // database has a relevé number within the range of its own.
    struct Span {
        long lo, hi;
        std::string key;
    };
    std::vector<Span> spans;
    for (auto &[key, list] : runs_) {
        // No list is empty, because one is created only just before a number is pushed into it;
        // both iterators can therefore be dereferenced.
        const auto [lo, hi] = std::minmax_element(list.begin(), list.end());
        spans.push_back({*lo, *hi, key});
    }
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.lo < b.lo; });
    // The highest number of all earlier spans, not just of the one before. With 1..100, 10..20 and
    // 50..60 the third clears the second but still lies within the first, and only reach shows it.
    long reach = std::numeric_limits<long>::min();
    for (size_t i = 0; i < spans.size(); ++i) {
        const bool before = i > 0 && reach >= spans[i].lo;
        // Spans are sorted by lo, so if the next one starts beyond this hi, all later ones do too.
        // Equal bounds count as overlap. An overlapping database is dropped because the walk could
        // leave and re-enter it, throwing its blocks away and counting its rows anew each time.
        const bool after = i + 1 < spans.size() && spans[i + 1].lo <= spans[i].hi;
        reach = std::max(reach, spans[i].hi);
        if (before || after) runs_.erase(spans[i].key);
    }
}

// Without a flora the defaults stay: no old codes, layers on, and every look-up gives a not-found
// Info.
SpeciesLookup::SpeciesLookup(species::FLORA *flora) : flora_(flora)
{
    if (flora_) {
        oldCodes_ = flora_->lOldCode();
        layers_ = flora_->lIsLayer();
    }
}

const SpeciesLookup::Info &SpeciesLookup::lookUp(int nr, int layer)
{
    if (nr < 0 || nr >= kNumbers) return none_;
    // Layer 2 and number 1234 give slot 201234; the number alone (layer 10) gives 1001234.
    const long cacheKey = long(layer) * kNumbers + nr;
    // Allocated at the first look-up, about 4.4 MB; -1 marks a slot not asked yet.
    if (slots_.empty()) slots_.assign(size_t(kSlots), -1);
    if (const int32_t at = slots_[size_t(cacheKey)]; at >= 0) return infos_[size_t(at)];
    const std::string seekKey = xbase::Str(nr, 5, 0) + (layer < 10 ? xbase::Str(layer, 1, 0) : "");
    Info info;
    xbase::WorkArea *list = flora_ ? flora_->area() : nullptr;
    if (list) {
        // The list's work area is used by others too, so its order and record are noted here and
        // put back after the seek.
        const size_t order = list->order();
        const uint32_t at = list->recNo();
        list->setOrder(size_t(1));
        if (list->seek(xbase::Value::character(seekKey))) {
            const auto text = [&](const char *f) {
                return list->fieldIndex(f) >= 0 ? list->get(f).str() : std::string();
            };
            info.found = true;
            info.accepted = list->fieldIndex("VALID_NR") >= 0 ? int(list->get("VALID_NR").num()) : 0;
            // A row without a valid number of its own counts as accepted under its own species
            // number.
            if (info.accepted <= 0) info.accepted = int(list->get("SPECIES_NR").num());
            info.letterCode = text("LETTERCODE");
            info.oldLetCode = text("OLDLETCODE");
            info.shortName = xbase::RTrim(text("SHORTNAME"));
        }
        list->setOrder(order);
        list->goTo(at);
    }
    // The size before the push is the index the new Info will get. A miss is stored as well, so a
    // number the list lacks is sought only once.
    slots_[size_t(cacheKey)] = int32_t(infos_.size());
    infos_.push_back(std::move(info));
    return infos_.back();
}

const SpeciesLookup::Info &SpeciesLookup::byNumber(int nr)
{
    return lookUp(nr, 10);
}

int SpeciesLookup::acceptedOf(int nr)
{
    constexpr int32_t kUnknown = std::numeric_limits<int32_t>::min();
    // Such a number has no slot and comes back unchanged.
    if (nr < 0 || nr >= kNumbers) return nr;
    if (accepted_.empty()) accepted_.assign(size_t(kNumbers), kUnknown);
    int32_t &at = accepted_[size_t(nr)];
    if (at == kUnknown) {
        const Info &info = byNumber(nr);
        at = info.found ? info.accepted : nr;
    }
    return at;
}

const SpeciesLookup::Info &SpeciesLookup::byNumberLayer(int nr, int layer)
{
    if (!oldCodes_) return byNumber(nr);
    // Layer 10 is refused here because lookUp() would take it as the number alone and return a row
    // of some other layer.
    if (layer < 0 || layer > 9) return none_;
    return lookUp(nr, layer);
}

} // namespace exporting
