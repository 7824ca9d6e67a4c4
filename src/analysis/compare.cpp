// TCOMPARE over the work areas: the header tables are read once for their numbers, dates and
// scales, the species tables once in record order, and the keyed search does the rest. The
// result table is an ordinary exclusive table in the private temporary folder.
#include "analysis/compare.h"

#include "core/cover.h"
#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/popup.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/atomic_file.h"
#include "species/flora.h"
#include "xbase/dbf_table.h"
#include "xbase/error.h"
#include "xbase/relations_held.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

namespace analysis
{

namespace
{

// Its two functions do nothing. It stands in until setCompareWindows installs something else, so
// compareWindows() has an object to return from the start.
CompareWindows defaultWindows;
CompareWindows *installedWindows = &defaultWindows;

// OpenIndex, writeRows, Store, Rows and Close find the result table by this alias, so one result
// table exists at a time: opening a new one first closes the area that holds the name.
constexpr const char *kIndexAlias = "index";
// Descending on the S text of the best slot; "Not compared" gives blanks and so goes last.
constexpr const char *kIndexKey = "STRTRAN(SUBSTR(INDEX1, 9, 4), \"ared\", \"    \")";

// One header record as the comparison needs it, a few bytes for each of a million.
struct Header {
    int32_t releve = 0;
    std::array<char, 4> year{};
    std::array<char, 2> scale{};
    // The arrays carry no terminator, and a four-digit year fills its array completely, so the
    // lengths alone say how much of each is text.
    uint8_t yearLength = 0, scaleLength = 0;
    std::string_view yearText() const { return {year.data(), yearLength}; }
    std::string_view scaleText() const { return {scale.data(), scaleLength}; }
};

// A date comes out as YYYYMMDD, which lets headerOf take the year from its front. A field the
// table lacks (index below 0) and a value of another type both give empty text.
std::string textField(const xbase::WorkArea &area, int index)
{
    if (index < 0) return {};
    const xbase::Value v = area.fieldValue(index);
    if (v.isString()) return v.str();
    if (v.isDate()) return xbase::DToS(v.dateValue());
    return {};
}

// A missing field and a value that is not a number both give 0; decimals are cut off, not rounded.
long numberField(const xbase::WorkArea &area, int index)
{
    if (index < 0) return 0;
    const xbase::Value v = area.fieldValue(index);
    return v.isNumber() ? long(v.num()) : 0;
}

// The date 20240517 gives the year "2024", and an empty date gives a length of 0. The scale is cut
// to the two characters the record has room for.
Header headerOf(const xbase::WorkArea &hab, int fRel, int fDate, int fScale)
{
    Header h;
    h.releve = int32_t(numberField(hab, fRel));
    const std::string date = textField(hab, fDate), scale = textField(hab, fScale);
    h.yearLength = uint8_t(std::min<size_t>(4, date.size()));
    std::copy_n(date.begin(), h.yearLength, h.year.begin());
    h.scaleLength = uint8_t(std::min<size_t>(2, scale.size()));
    std::copy_n(scale.begin(), h.scaleLength, h.scale.begin());
    return h;
}

// The header browse's relevés: the controlling order within its scope and filter.
std::vector<Header> browseHeaders(xbase::WorkArea &hab)
{
    const int fRel = hab.fieldIndex("RELEVE_NR"), fDate = hab.fieldIndex("DATE"),
              fScale = hab.fieldIndex("COVERSCALE");
    const xbase::RelationsHeld held(hab);
    std::vector<Header> out;
    // The order of this walk becomes the order of the places in the ReleveSet. The walk leaves the
    // area at its end; Calculate puts the record back.
    for (hab.goTop(); !hab.eof(); hab.skip())
        out.push_back(headerOf(hab, fRel, fDate, fScale));
    return out;
}

// Every visible header record in record order; the work area's order and place stay.
std::vector<Header> recordHeaders(xbase::WorkArea &hab)
{
    const int fRel = hab.fieldIndex("RELEVE_NR"), fDate = hab.fieldIndex("DATE"),
              fScale = hab.fieldIndex("COVERSCALE");
    const bool hideDeleted = hab.workspace().deletedHidden();
    const xbase::RelationsHeld held(hab);
    std::vector<Header> out;
    const uint32_t n = hab.recCount();
    // Going by record number takes in records that a scope or the controlling order would leave
    // out, so deleted ones have to be tested for here.
    for (uint32_t r = 1; r <= n; ++r) {
        hab.goTo(r);
        if (hideDeleted && hab.deleted()) continue;
        out.push_back(headerOf(hab, fRel, fDate, fScale));
    }
    return out;
}

// Opens the error log at the first message if it is not open yet, and does nothing when no log is
// installed.
void logUnknownScale(long releve, const std::string &scale)
{
    core::ERRORS *log = core::OERRORS();
    if (!log) return;
    if (!log->lOpen) log->Open();
    log->Write(xbase::Str(double(releve), 6), "Cover scale '" + scale + "' is not loaded: not compared");
}

// The species rows of one relevé through the species table's first tag (relevé first).
std::vector<SpeciesRow> rowsOf(xbase::WorkArea &abu, long releve);

// Header records and their species rows as the comparison's relevés: one pass over the
// species table in record order, straight over the table's read blocks. A relevé's rows
// normally lie together; a relevé whose rows come in more than one run is read again through
// the tag at the end.
ReleveSet releveData(const std::vector<Header> &headers, xbase::WorkArea &abu, int nMethod, bool lLayers)
{
    // The places in this set are the indexes of `headers`. The scan below collects one run of rows
    // at a time in `covers`: begin sets the scale, the rows are added, and flush hands the run
    // over through make.
    ReleveSet out;
    // Room for every row: the item array never grows by copying.
    out.resize(headers.size(), abu.recCount());
    // Relevé numbers to places; the first of equal numbers wins.
    std::vector<std::pair<int32_t, uint32_t>> positions;
    positions.reserve(headers.size());
    for (uint32_t i = 0; i < headers.size(); ++i) {
        out.setReleve(i, headers[i].releve, headers[i].yearText());
        positions.emplace_back(headers[i].releve, i);
    }
    // Pairs sort by number, then by place. Headers numbered 12, 7, 12 become (7,1), (12,0),
    // (12,2), and the search for (12,0) finds place 0. Place 2 keeps its number and year but
    // receives no species rows.
    std::sort(positions.begin(), positions.end());
    auto placeOf = [&](long releve) -> std::optional<uint32_t> {
        const auto at = std::lower_bound(positions.begin(), positions.end(),
                                         std::pair<int32_t, uint32_t>(int32_t(releve), 0));
        // The comparison uses the number before it was narrowed to 32 bits, so one that does not
        // fit cannot be taken for another relevé.
        if (at == positions.end() || at->first != releve) return std::nullopt;
        return at->second;
    };
    core::TCOVER cover;
    bool known = false;
    std::vector<KeyedCover> covers;
    // Without a loaded scale the classes would be those of the previous relevé.
    auto begin = [&](uint32_t p) { known = cover.Set(headers[p].scaleText()) || nMethod != 1; };
    // Must run while `cover` and `known` still belong to place p. The collected covers are emptied
    // either way, so nothing passes on to the next relevé.
    auto make = [&](uint32_t p) {
        if (known) {
            out.setCovers(p, covers, cover.lNumb, nMethod);
        } else {
            out.setUnusable(p);
            logUnknownScale(out.releve(p), std::string(headers[p].scaleText()));
        }
        covers.clear();
    };

    const int fRel = abu.fieldIndex("RELEVE_NR"), fSpec = abu.fieldIndex("SPECIES_NR"),
              fLayer = abu.fieldIndex("LAYER"), fCode = abu.fieldIndex("COVER_CODE");
    const bool hideDeleted = abu.workspace().deletedHidden();
    // Places met again in a later run of rows. They are read once more after the scan, because the
    // scan holds only one run at a time.
    std::vector<uint32_t> split;
    // The place of the run being read; empty while the rows belong to a relevé that is not among
    // the headers, and such rows are skipped.
    std::optional<uint32_t> current;
    // Ends a run. With rows for relevés 5, 5, 9, 5 the first run of 5 is stored; the last run
    // finds species already there, so its covers are dropped and the place goes to `split` for a
    // full reading.
    auto flush = [&] {
        if (!current) return;
        if (out.hasSpecies(*current))
            split.push_back(*current);
        else
            make(*current);
        covers.clear();
        current.reset();
    };
    const xbase::DbfTable &table = std::as_const(abu).table();
    // Only a numeric field without decimals can be read digit by digit; a missing field does not
    // count as plain.
    const auto plainNumber = [&](int f) {
        return f >= 0 && (table.field(f).type == 'N' || table.field(f).type == 'F') &&
               table.field(f).decimals == 0;
    };
    const bool plain[] = {plainNumber(fRel), plainNumber(fSpec), plainNumber(fLayer)};
    // Three numbers a row, thirty million rows: whole numbers are read straight from their
    // digits, and anything else (blanks, a sign, a point) through the table's parser.
    auto number = [&](const xbase::RecordView &v, int f, bool isPlain) {
        if (f < 0) return 0L;
        if (isPlain) {
            const std::string_view s = v.raw(f);
            size_t i = 0;
            while (i < s.size() && s[i] == ' ')
                ++i;
            const size_t first = i;
            long n = 0;
            for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
                n = n * 10 + (s[i] - '0');
            // "  1234" skips two blanks and gives 1234. The digits must reach the end of the field
            // and there must be at least one, so a blank field or "12 " goes to the parser. At
            // most nine digits are taken, which fits even a 32-bit long.
            if (i == s.size() && i > first && i - first < 10) return n;
        }
        return long(v.number(f));
    };
    // A cover code's value under a scale depends on the two bytes alone: each scale's values
    // are looked up once per code.
    std::map<std::string, std::vector<double>, std::less<>> memos;
    // Points into the map. A std::map does not move its elements when others are added, so the
    // pointer stays good as further scales come in.
    std::vector<double> *memo = nullptr;
    auto coverOf = [&](std::string_view code) {
        if (code.size() > 2 || !memo) return cover.Code2Num(code);
        // The length goes above the two code bytes, so a one-byte code cannot share a slot with a
        // two-byte one. "02" gives 2 * 65536 + 48 * 256 + 50 = 143410. The largest key is 196607,
        // one below the table's size.
        size_t key = code.size() << 16;
        for (size_t i = 0; i < code.size(); ++i)
            key |= size_t(uint8_t(code[i])) << (8 * (1 - i));
        double &v = (*memo)[key];
        // NaN marks a code not looked up yet, since 0 may be a real value.
        if (std::isnan(v)) v = cover.Code2Num(code);
        return v;
    };
    // No run yet: the first row with a number of 0 or more differs from -1 and so opens one.
    long runReleve = -1;
    abu.scanRecords([&](const xbase::RecordView &v) {
        if (hideDeleted && v.deleted()) return;
        const long releve = number(v, fRel, plain[0]);
        if (releve != runReleve) {
            // The old run has to be finished before begin changes the scale, because make still
            // uses the cover settings of the relevé just read.
            flush();
            runReleve = releve;
            current = placeOf(releve);
            if (current) {
                begin(*current);
                // The table is filled with NaN only when the scale is met for the first time:
                // 196,608 doubles, about 1.5 MB a scale. Later relevés of that scale use the
                // values already found.
                auto [at, added] = memos.try_emplace(cover.cScale);
                if (added) at->second.assign(size_t(3) << 16, std::numeric_limits<double>::quiet_NaN());
                memo = &at->second;
            }
        }
        // The row's cover at once, under its relevé's scale: no row is kept.
        if (current && known)
            covers.emplace_back(
                itemKey(number(v, fSpec, plain[1]), int(number(v, fLayer, plain[2])), lLayers),
                coverOf(fCode < 0 ? std::string_view() : v.raw(fCode)));
    });
    // The last run has no change of number after it to end it.
    flush();
    // A relevé in three runs is entered twice, at its second and third; it needs reading only
    // once.
    std::sort(split.begin(), split.end());
    split.erase(std::unique(split.begin(), split.end()), split.end());
    // Here all rows of the relevé come together through the tag, whatever their record order. The
    // scale must be set again, as `cover` still holds the one used last.
    for (uint32_t p : split) {
        begin(p);
        for (const SpeciesRow &row : rowsOf(abu, out.releve(p)))
            covers.emplace_back(itemKey(row.species, row.layer, lLayers), cover.Code2Num(row.code));
        make(p);
    }
    return out;
}

// The species rows of one relevé through the species table's first tag (relevé first).
std::vector<SpeciesRow> rowsOf(xbase::WorkArea &abu, long releve)
{
    std::vector<SpeciesRow> out;
    const int fRel = abu.fieldIndex("RELEVE_NR"), fSpec = abu.fieldIndex("SPECIES_NR"),
              fLayer = abu.fieldIndex("LAYER"), fCode = abu.fieldIndex("COVER_CODE");
    // The record, order and scopes are noted because the search changes all of them, and callers
    // may be in the middle of using the area.
    const uint32_t at = abu.recNo();
    const size_t order = abu.order();
    const auto scopes = abu.scopes();
    // A scope left on the area could hide the rows looked for.
    abu.clearScope();
    if (abu.orderCount() > 0) {
        abu.setOrder(size_t(1));
        // The key is the number right-aligned in six characters: relevé 12 is sought as four
        // blanks and "12". The loop tests the number before taking a row, so a relevé without rows
        // gives an empty list.
        abu.seek(xbase::Value::character(xbase::Str(double(releve), 6)), true);
        for (; !abu.eof() && numberField(abu, fRel) == releve; abu.skip())
            out.push_back({numberField(abu, fSpec), int(numberField(abu, fLayer)), textField(abu, fCode)});
    }
    abu.setOrder(order);
    abu.setScopes(scopes);
    // The record comes last, so that restoring the order and scopes cannot leave the area on
    // another one.
    abu.goTo(at);
    return out;
}

// Tells two cases apart: an empty list means there are no species to compare (no table, no current
// header or no rows), while no value at all means there are species but method 1 lacks their
// scale.
std::optional<std::vector<Item>> itemsOfCurrent(const char *habAlias, const char *abuAlias,
                                                core::TCOVER &cover, int nMethod, bool lLayers)
{
    xbase::WorkArea *hab = core::workspace().find(habAlias);
    xbase::WorkArea *abu = core::workspace().find(abuAlias);
    if (!hab || !abu || hab->eof()) return std::vector<Item>{};
    const long releve = long(hab->get("RELEVE_NR").num());
    const bool known = cover.Set(textField(*hab, hab->fieldIndex("COVERSCALE")).substr(0, 2));
    const std::vector<SpeciesRow> rows = rowsOf(*abu, releve);
    // Tested before the scale, so a relevé without rows gives an empty list even when its scale is
    // not loaded.
    if (rows.empty()) return std::vector<Item>{};
    if (!known && nMethod == 1) return std::nullopt;
    return speciesItems(rows, cover, nMethod, lLayers);
}

// The second database's tables carry the usual aliases with an underscore in front, the provenance
// table included.
void closeTarget()
{
    xbase::Workspace &ws = core::workspace();
    for (const char *alias : {"_hab", "_abu", "_rem"})
        ws.close(alias);
    ws.close("_" + core::provenanceNames().cAlias);
}

// Gives the folder's canonical path for the caller to compare, so two spellings such as "data/x"
// and "data/y/../x" come out equal. If the path cannot be resolved it is returned as it was given.
std::string sameFolder(const std::string &a)
{
    std::error_code ec;
    const auto p = std::filesystem::weakly_canonical(a, ec);
    return ec ? a : p.string();
}

} // namespace

void CompareWindows::compareDialog(TCOMPARE &, const std::string &) {}
void CompareWindows::compareReleves(const ReleveLines &, const ReleveLines &) {}

CompareWindows &compareWindows()
{
    return *installedWindows;
}

// Null brings the do-nothing windows back. Only the pointer is kept, so the object must live as
// long as it is installed.
void setCompareWindows(CompareWindows *windows)
{
    installedWindows = windows ? windows : &defaultWindows;
}

std::optional<std::vector<Item>> GETSPECIESDATA(core::TCOVER &cover, int nMethod, bool lLayers)
{
    return itemsOfCurrent("hab", "abu", cover, nMethod, lLayers);
}

// Reads the second database's areas, which are present only while a different database is open
// beside the first; without them the list is empty.
std::optional<std::vector<Item>> _GETSPECIESDATA(core::TCOVER &cover, int nMethod, bool lLayers)
{
    return itemsOfCurrent("_hab", "_abu", cover, nMethod, lLayers);
}

TCOMPARE::TCOMPARE(core::DbfEntryPtr target) : aDbase(std::move(target))
{
    cFile = core::GLOBAL::TempFolder() + "index";
    // Blank slots have a blank S text and so sort behind any slot with a figure in it.
    aIndex.fill(std::string(13, ' '));
    // Noted so that Close can put both browses back even if nothing was calculated.
    if (const xbase::WorkArea *hab = core::workspace().find("hab")) nRecHab = hab->recNo();
    if (const xbase::WorkArea *abu = core::workspace().find("abu")) nRecAbu = abu->recNo();
}

// Close does its work only once, so an explicit call before this one does no harm.
TCOMPARE::~TCOMPARE()
{
    Close();
}

// The first selected database is the source; with none selected the name is empty.
std::string TCOMPARE::sourceName() const
{
    const core::GLOBAL *g = core::OGLOBAL();
    return g && !g->aDbfSels.empty() && g->aDbfSels.front() ? g->aDbfSels.front()->name : std::string();
}

std::string TCOMPARE::targetName() const
{
    return aDbase ? aDbase->name : std::string();
}

bool TCOMPARE::OpenIndex()
{
    const std::string file = cFile + ".dbf";
    try {
        // An area left from an earlier comparison would still hold the file that is about to be
        // created anew.
        core::workspace().close(kIndexAlias);
        std::error_code ec;
        // An index file from an earlier run would not match the new table. The error code is
        // ignored because the file is often not there.
        std::filesystem::remove(cFile + ".cdx", ec);
        xbase::DbfTable::create(file, {{"RELEVE", 'C', 6, 0},
                                       {"INDEX1", 'C', 14, 0},
                                       {"INDEX2", 'C', 14, 0},
                                       {"INDEX3", 'C', 14, 0},
                                       {"INDEX4", 'C', 14, 0}});
        xbase::WorkArea &index = core::workspace().open(file, kIndexAlias, {false, false});
        index.createTag(cFile + ".cdx", {"index", kIndexKey, "", false, true});
        index.setOrder("index");
        return true;
    } catch (const xbase::Error &) {
        core::workspace().close(kIndexAlias);
        core::prompt().alert("Unable to open " + file);
        return false;
    }
}

bool TCOMPARE::Dialog()
{
    // Calculate refuses to run without the result table, so that is made before the window opens.
    // OpenIndex has already told the user about a failure.
    if (!OpenIndex()) return false;
    compareWindows().compareDialog(*this,
                                   "Compare database '" + sourceName() + "' with '" + targetName() + "'");
    return true;
}

void TCOMPARE::Index(long releve, const std::vector<Item> &x, const std::vector<Item> &y)
{
    // The new result overwrites the slot at index 4, which Store does not write. Sorting then
    // moves it up if it beats one of the first four; otherwise it stays behind them and is
    // overwritten next time.
    aIndex[4] = slotText(releve, similarity(x, y));
    // Characters 9-13 hold the S text; blank slots sort last.
    std::stable_sort(aIndex.begin(), aIndex.end(), [](const std::string &a, const std::string &b) {
        // The S texts are compared as characters, which orders them properly because they have a
        // fixed width. With equal texts the stable sort keeps the result found earlier in front.
        return a.substr(8, 5) > b.substr(8, 5);
    });
}

// Writes into the record the result table stands on and adds none; at the end of the table it does
// nothing.
void TCOMPARE::Store()
{
    xbase::WorkArea *index = core::workspace().find(kIndexAlias);
    if (!index || index->eof()) return;
    for (int k = 0; k < 4; ++k)
        index->replace("INDEX" + std::to_string(k + 1), xbase::Value::character(aIndex[size_t(k)]));
}

void TCOMPARE::writeRows(const std::vector<MatchRow> &rows)
{
    xbase::WorkArea &index = core::workspace().area(kIndexAlias);
    // The tag is built once over all rows rather than kept up to date row by row.
    index.closeIndexes();
    std::error_code ec;
    std::filesystem::remove(cFile + ".cdx", ec);
    index.zap();
    const int fReleve = index.fieldIndex("RELEVE");
    std::array<int, 4> fIndex{};
    for (int k = 0; k < 4; ++k)
        fIndex[size_t(k)] = index.fieldIndex("INDEX" + std::to_string(k + 1));
    // The descending tag returns rows of equal key last-written first: written backwards,
    // such rows keep the browse's order.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const ResultRow row = textOf(*it);
        index.appendBlank();
        index.replace(fReleve, xbase::Value::character(row.releve));
        for (size_t k = 0; k < 4; ++k)
            index.replace(fIndex[k], xbase::Value::character(row.slot[k]));
    }
    index.commit();
    // Also runs for an empty list of rows, so the table has its tag and order after each call.
    index.createTag(cFile + ".cdx", {"index", kIndexKey, "", false, true});
    index.setOrder("index");
    index.goTop();
}

bool TCOMPARE::Calculate(const std::function<void(long long, long long)> &meter)
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find("hab");
    xbase::WorkArea *abu = ws.find("abu");
    if (!hab || !abu || !ws.find(kIndexAlias)) return false;
    // A stop asked for during an earlier run must not end this one.
    lEnd = false;
    nRecHab = hab->recNo();
    nRecAbu = abu->recNo();
    // Old results go first: if the target fails to open, the table is empty rather than showing
    // figures from the run before.
    writeRows({});

    const core::GLOBAL *g = core::OGLOBAL();
    const std::string sourceFolder =
        g && !g->aDbfSels.empty() && g->aDbfSels.front() ? g->aDbfSels.front()->path : std::string();
    // Without a target, or with one in the source's own folder, the relevés are compared among
    // themselves and `targets` stays empty.
    lDifferent = aDbase && sameFolder(aDbase->path) != sameFolder(sourceFolder);
    // The target stays open between runs, so calculating again with another method does not open
    // it a second time.
    if (lDifferent && !targetOpen_) {
        std::string cError;
        if (!core::OPENSECOND(aDbase->path, true, true, cError)) {
            // Some of the target's tables may be open although the whole did not succeed.
            closeTarget();
            core::prompt().alert("Unable to open database " + targetName() + "\r\n" +
                                 (cError.empty() ? "The tables are not available" : cError));
            hab->goTo(nRecHab);
            return false;
        }
        targetOpen_ = true;
    }

    // The source follows the browse, with its order, scope and filter; the target below is taken
    // whole in record order, apart from hidden deleted records.
    const ReleveSet sources = releveData(browseHeaders(*hab), *abu, nMethod, lLayers);
    ReleveSet targets;
    if (lDifferent) targets = releveData(recordHeaders(ws.area("_hab")), ws.area("_abu"), nMethod, lLayers);
    // Reading moved both areas, so they go back before the long comparison starts.
    hab->goTo(nRecHab);
    abu->goTo(nRecAbu);

    CompareProgress progress;
    progress.step = meter;
    // `stop` reads lEnd afresh at each call, so setting it while the comparison runs can end it.
    progress.stop = [this] { return lEnd; };
    const CompareResult result = compareReleves(sources, targets, {lDifferent, lYear}, progress);
    nPairs = result.pairs;
    writeRows(result.rows);
    hab->goTo(nRecHab);
    abu->goTo(nRecAbu);
    // A last call with 0, 0 comes once the rows are stored and both areas are back in place.
    if (meter) meter(0, 0);
    return true;
}

// Rows come in the result table's controlling order, best match first, and View2Rel counts its row
// numbers in that same order. The table's own record is put back afterwards.
std::vector<ResultRow> TCOMPARE::Rows() const
{
    std::vector<ResultRow> out;
    xbase::WorkArea *index = core::workspace().find(kIndexAlias);
    if (!index) return out;
    const uint32_t at = index->recNo();
    for (index->goTop(); !index->eof(); index->skip()) {
        ResultRow row;
        row.releve = index->get("RELEVE").str();
        for (int k = 0; k < 4; ++k)
            row.slot[size_t(k)] = index->get("INDEX" + std::to_string(k + 1)).str();
        out.push_back(std::move(row));
    }
    index->goTo(at);
    return out;
}

ReleveLines TCOMPARE::LoadReleve(long releve, bool target)
{
    // When a database is compared with itself there are no second areas, so the target relevé is
    // read from the first ones too.
    const char *habAlias = target && lDifferent ? "_hab" : "hab";
    const char *abuAlias = target && lDifferent ? "_abu" : "abu";
    ReleveLines out{xbase::Str(double(releve), 6), {}};
    xbase::WorkArea *hab = core::workspace().find(habAlias);
    xbase::WorkArea *abu = core::workspace().find(abuAlias);
    if (!hab || !abu) return out;
    // The relevé's scale, for the cover codes as they are shown.
    core::TCOVER cover;
    const int fRel = hab->fieldIndex("RELEVE_NR"), fScale = hab->fieldIndex("COVERSCALE");
    const uint32_t at = hab->recNo();
    const uint32_t n = hab->recCount();
    // Goes through the headers by record number, so the relevé is found whatever order or scope
    // the browse has; the first match ends the search.
    for (uint32_t r = 1; r <= n; ++r) {
        hab->goTo(r);
        if (numberField(*hab, fRel) == releve) {
            cover.Set(textField(*hab, fScale).substr(0, 2));
            break;
        }
    }
    hab->goTo(at);
    species::FLORA *flora = species::flora();
    for (const SpeciesRow &row : rowsOf(*abu, releve)) {
        const std::string number = std::to_string(row.species);
        std::string name = flora ? flora->GetSpeciesName(int(row.species)) : number;
        // A name equal to the number itself counts as not found, which is also the case without a
        // species list: species 123 is then shown as "123: code unknown".
        if (name == number) name = number + ": code unknown";
        out.lines.push_back(name + "\t" + std::string(platform::trimBlanks(cover.Code2Code(row.code))));
    }
    return out;
}

void TCOMPARE::View2Rel(int nRow, int nCol)
{
    const std::vector<ResultRow> rows = Rows();
    if (nRow < 0 || size_t(nRow) >= rows.size()) return;
    const ResultRow &row = rows[size_t(nRow)];
    // Column 0 is the relevé itself and columns 1 to 4 are the slots. The first six characters of
    // a slot hold the target's number.
    const std::string target =
        nCol >= 1 && nCol <= 4 ? row.slot[size_t(nCol - 1)].substr(0, 6) : std::string();
    // A column above 4 leaves `target` empty, so the second test already ends the condition and
    // the slot index in the third stays within range.
    if (nCol < 1 || platform::trimBlanks(target).empty() || row.slot[size_t(nCol - 1)] == kNotCompared) {
        core::prompt().info(kSelectTarget);
        return;
    }
    compareWindows().compareReleves(LoadReleve(long(xbase::Val(row.releve).value), false),
                                    LoadReleve(long(xbase::Val(target).value), true));
}

bool TCOMPARE::SaveTo(const std::string &path)
{
    std::string text;
    for (const ResultRow &row : Rows()) {
        text += row.releve + " -> ";
        // Each slot is padded to 14 characters plus a blank, so the columns line up: 6 + 4 + 4 *
        // 15 = 70 characters a line when the relevé number fills its field.
        for (const std::string &slot : row.slot)
            text += xbase::PadR(slot, 14) + " ";
        text += "\r\n";
    }
    try {
        // The text is complete before the file is touched. A failure is reported here and comes
        // back as false.
        platform::replaceFile(path, text);
        return true;
    } catch (const std::exception &) {
        core::prompt().alert("Unable to create " + path);
        return false;
    }
}

bool TCOMPARE::Save()
{
    const std::string path = core::prompt().saveFile("Save index as...", "Text files (*.txt) |*.txt|", {});
    // An empty path means no file was chosen; that gives false without a message.
    return !path.empty() && SaveTo(path);
}

void TCOMPARE::Close()
{
    if (closed_) return;
    // Set before the work starts, so a second call returns at once.
    closed_ = true;
    xbase::Workspace &ws = core::workspace();
    if (targetOpen_) {
        closeTarget();
        targetOpen_ = false;
    }
    // The area is closed before its files are removed, as an open table would still be using them.
    ws.close(kIndexAlias);
    std::error_code ec;
    std::filesystem::remove(cFile + ".dbf", ec);
    std::filesystem::remove(cFile + ".cdx", ec);
    // The areas are looked up again because they may have been closed in the meantime. Record
    // numbers start at 1, so 0 means no place was noted.
    if (xbase::WorkArea *hab = ws.find("hab"); hab && nRecHab) hab->goTo(nRecHab);
    if (xbase::WorkArea *abu = ws.find("abu"); abu && nRecAbu) abu->goTo(nRecAbu);
}

// The comparison lives as long as its dialog. Dialog's result needs no handling, since a failure
// has already been shown.
void COMPARE(const core::DbfEntryPtr &target)
{
    TCOMPARE compare(target);
    compare.Dialog();
    compare.Close();
}

} // namespace analysis
