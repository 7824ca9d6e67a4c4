// The phylogeny table and the node statistics of relevés: phylogen.csv and cover.csv for the
// selection (mode 26), and the mean phylogenetic distance stored in the header table.
#include "export/phylogen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <unordered_map>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/cover.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/beside_copy.h"
#include "database/db_common.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "database/rebuild.h"
#include "export/driver/walk.h"
#include "platform/paths.h"
#include "species/flora.h"
#include "xbase/dbf_table.h"
#include "xbase/runtime.h"
#include "xbase/workspace.h"

namespace exporting
{

namespace
{

// The rows of phylogen.dbf by species, in the order of its species tag (number, then record),
// and the number of distinct nodes (the pool).
struct Phylogeny {
    // Keyed by SPECIES_NR. Each vector keeps the record order of the file, because GETDATA takes
    // its first element as the path of the species.
    std::unordered_map<int, std::vector<std::string>> nodes;
    // Counts right-trimmed node texts of records not marked deleted; a text shared by several
    // species counts once.
    size_t pool = 0;
};

// The one loaded table, shared by the functions below. An empty optional means that no phylogeny
// is open; OPENPHYLOGENDB fills it and CLOSEPHYLOGENDB empties it.
std::optional<Phylogeny> &phylogeny()
{
    static std::optional<Phylogeny> table;
    return table;
}

// Null stands both for no open table and for a species without rows, and callers skip the species
// either way. The pointer reaches into the shared table, so it must not be used after
// CLOSEPHYLOGENDB.
const std::vector<std::string> *nodesOf(int species)
{
    const auto &table = phylogeny();
    if (!table) return nullptr;
    const auto found = table->nodes.find(species);
    return found == table->nodes.end() ? nullptr : &found->second;
}

// A division by zero gives 0, and rounding never takes a root below 0.
double quotient(double a, double b)
{
    return b == 0 ? 0 : a / b;
}
double root(double v)
{
    // The sum-of-squares formulas can end a hair below zero when all values are equal; the test
    // turns that into 0 instead of NaN.
    return v > 0 ? std::sqrt(v) : 0;
}

std::string trimmedStr(double v, int width, int decimals)
{
    return xbase::AllTrim(xbase::Str(v, width, decimals));
}

// The two lines of one relevé: species with their combined covers, in the order met.
struct Species {
    int number = 0;
    double cover = 0;
};

// Expects each species once in `list`, since its size is written as the species total. Example:
// species A with nodes r and ra, B with r and rb give the counts r=2, ra=1, rb=1 with found=2. The
// shared r is also the longest shared node, so all three stay: average 4/3 = 1.33, deviation
// 0.577, two ones.
void writeReleve(long nr, const std::vector<Species> &list, TextOut &phylo, TextOut &covers)
{
    const double pool = double(phylogeny() ? phylogeny()->pool : 0);
    // Indexed directly by class; slot 0 stays unused because TRANSCOVER starts at 1.
    std::array<long, 10> classes{};
    long found = 0;
    // Node counts in the order the nodes first appear.
    std::vector<std::pair<std::string, long>> counts;
    // Maps a node text to its index in `counts`. The map alone would lose the order of first
    // appearance, on which the tie rule and the last cells of the line depend.
    std::unordered_map<std::string, size_t> at;
    for (const Species &s : list) {
        ++classes[size_t(TRANSCOVER(s.cover))];
        const auto *nodes = nodesOf(s.number);
        if (!nodes) continue;
        ++found;
        for (const std::string &node : *nodes) {
            // The current size is the index the new entry is about to get; for a node already met,
            // try_emplace leaves the old index alone.
            auto [it, added] = at.try_emplace(node, counts.size());
            if (added) counts.emplace_back(node, 0);
            ++counts[it->second].second;
        }
    }
    // The nodes every found species shares go, but for the longest of them, which keeps its
    // place (the first in list order on a tie).
    std::optional<size_t> longest;
    // A count equal to `found` marks a shared node. With one found species every node counted once
    // is shared, so just its longest text is left. The strict comparison makes the earlier node
    // win a tie.
    for (size_t i = 0; i < counts.size(); ++i)
        if (counts[i].second == found && (!longest || counts[i].first.size() > counts[*longest].first.size()))
            longest = i;
    std::vector<long> kept;
    for (size_t i = 0; i < counts.size(); ++i)
        if (counts[i].second != found || (longest && i == *longest)) kept.push_back(counts[i].second);
    const double n = double(kept.size());
    double s = 0, q = 0;
    long ones = 0;
    for (long c : kept) {
        s += double(c);
        q += double(c) * double(c);
        if (c == 1) ++ones;
    }
    // Both deviations come from the sum s and the sum of squares q. The pool figures treat the
    // nodes absent from the relevé as zeros: with s=4, q=6 and a pool of 10 the average is 0.40
    // and the deviation is the root of (6-1.6)/9, 0.699. With a single kept node the divisor n-1
    // is 0 and quotient gives 0.
    std::string line = std::to_string(nr) + ";" + std::to_string(list.size()) + ";" + std::to_string(found) + ";" +
                       std::to_string(kept.size()) + ";" + std::to_string(long(pool)) + ";" +
                       trimmedStr(quotient(s, n), 7, 2) + ";" + trimmedStr(quotient(s, pool), 7, 2) + ";" +
                       trimmedStr(root(quotient(q - quotient(s * s, n), n - 1)), 7, 3) + ";" +
                       trimmedStr(root(quotient(q - quotient(s * s, pool), pool - 1)), 7, 3) + ";" +
                       std::to_string(ones) + ";";
    // The line ends in a varying number of cells, one for each kept node met more than once; the
    // title line has no names for them.
    for (long c : kept)
        if (c > 1) line += std::to_string(c) + ";";
    phylo.ansiLine(line);
    std::string classLine = std::to_string(nr) + ";";
    for (size_t c = 1; c <= 9; ++c)
        classLine += std::to_string(classes[c]) + ";";
    covers.ansiLine(classLine);
}

// The mean and deviation of the pairwise distances of a relevé's paths.
struct MeanDistance {
    long nr = 0;
    double mean = 0, deviation = 0;
};

// Walks the species table in relevé order: one figure per relevé with two or more paths.
std::vector<MeanDistance> meanDistances(xbase::WorkArea &abu)
{
    // Filled in ascending relevé number, which the binary search in storeDistances needs.
    std::vector<MeanDistance> out;
    abu.clearScope();
    // This order puts the rows of a relevé next to each other, so a change of number marks the end
    // of a group.
    abu.setOrder("releve_nr");
    const int releveField = abu.fieldIndex("RELEVE_NR"), speciesField = abu.fieldIndex("SPECIES_NR");
    std::vector<int> numbers;
    std::vector<double> distances;
    // No relevé read yet; the first call of close() then does nothing.
    long current = -1;
    // Turns the collected species into one figure. A species in several layers has several rows,
    // so duplicates are removed first; otherwise it would be paired with itself. Relevés with
    // fewer than two paths add nothing.
    const auto close = [&] {
        if (current < 0) return;
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        if (numbers.size() < 2) return;
        const std::vector<std::string> paths = GETDATA(numbers);
        // Tested again because GETDATA leaves out species that are not on the phylogeny.
        if (paths.size() < 2) return;
        distances.clear();
        double sum = 0;
        // Each unordered pair once: n paths give n(n-1)/2 distances, so 4 paths give 6.
        for (size_t i = 0; i < paths.size(); ++i)
            for (size_t j = i + 1; j < paths.size(); ++j) {
                distances.push_back(DISTANCE(paths[i], paths[j]));
                sum += distances.back();
            }
        const double mean = sum / double(distances.size());
        out.push_back({current, mean, STDEV(distances, mean)});
    };
    for (abu.goTop(); !abu.eof(); abu.skip()) {
        const long nr = long(abu.fieldValue(releveField).num());
        if (nr != current) {
            close();
            current = nr;
            numbers.clear();
        }
        numbers.push_back(int(abu.fieldValue(speciesField).num()));
    }
    // The last group has no change of number after it and must be closed here.
    close();
    return out;
}

// The figures into the copy of the header table; a figure too wide for its field leaves the
// field as it was.
void storeDistances(xbase::DbfTable &hab, const std::vector<MeanDistance> &figures)
{
    const int releveField = hab.fieldIndex("RELEVE_NR"), distField = hab.fieldIndex("PHYLO_DIST"),
              stdvField = hab.fieldIndex("PHYLO_STDV");
    for (uint32_t r = 1; r <= hab.recCount(); ++r) {
        hab.go(r);
        const long nr = long(hab.number(releveField));
        const auto at = std::lower_bound(figures.begin(), figures.end(), nr,
                                         [](const MeanDistance &m, long n) { return m.nr < n; });
        // A relevé without a figure keeps whatever its two fields held.
        if (at == figures.end() || at->nr != nr) continue;
        for (const auto &[field, value] : {std::pair{distField, at->mean}, std::pair{stdvField, at->deviation}}) {
            // Caught per field, so a mean that is refused stops neither the deviation nor the
            // records after it.
            try {
                hab.put(field, xbase::Value::number(value, 6, 2));
            } catch (const xbase::Error &) {
                core::ERRORS *log = core::OERRORS();
                if (log) log->Write(nr, "Error writing variable " + hab.field(field).name);
            }
        }
    }
    hab.commit();
}

constexpr const char *kPhylogenFile = "phylogen.csv";
constexpr const char *kCoverFile = "cover.csv";

} // namespace

// The bounds are inclusive: 4 gives class 4, 4.5 gives 5, 68 gives 8 and anything above gives 9.
// Zero falls in class 1, and summed counts of individuals above 100 end in class 9.
int TRANSCOVER(double nPercent)
{
    static constexpr double kUpper[] = {1, 2, 3, 4, 8, 18, 38, 68};
    for (int c = 0; c < 8; ++c)
        if (nPercent <= kUpper[c]) return c + 1;
    return 9;
}

// Compares character by character, not node by node. ABCD and ABXYZ share two characters, so the
// result is 2 + 3 + 1 = 6; equal paths give 1.
double DISTANCE(const std::string &cPath1, const std::string &cPath2)
{
    size_t common = 0;
    while (common < cPath1.size() && common < cPath2.size() && cPath1[common] == cPath2[common])
        ++common;
    return double(cPath1.size() - common) + double(cPath2.size() - common) + 1;
}

double STDEV(const std::vector<double> &aValues, double nMean)
{
    const double n = double(aValues.size());
    if (aValues.size() < 2) return 0;
    double s = 0, q = 0;
    for (double v : aValues) {
        s += v - nMean;
        q += (v - nMean) * (v - nMean);
    }
    // The term with s takes out what a rounded mean leaves behind; with an exact mean s is 0.
    // Values 2, 4, 6 around 4 give 8/2 = 4 and so 2.
    return root((q - s * s / n) / (n - 1));
}

bool OPENPHYLOGENDB()
{
    // Dropped before anything can fail, so a false result also means that no older table is still
    // in use.
    CLOSEPHYLOGENDB();
    const core::ACCESS *access = core::OACCESS();
    if (!access || access->cPopUpDir.empty()) return false;
    const auto path = platform::findFile(access->cPopUpDir, "phylogen.dbf");
    // A missing file returns without a message; only a file that is found but cannot be read
    // brings the alert below.
    if (!path) return false;
    // Built locally and moved into the shared table at the end, so a read that breaks off leaves
    // no partial phylogeny.
    Phylogeny table;
    const auto failed = core::MYHANDLER([&] {
        auto dbf = xbase::DbfTable::open(*path, {true, true});
        const int speciesField = dbf->fieldIndex("SPECIES_NR"), nodeField = dbf->fieldIndex("PHYLOGEN");
        if (speciesField < 0 || nodeField < 0)
            throw xbase::Error(xbase::ErrorKind::NotFound, "SPECIES_NR or PHYLOGEN missing", *path);
        std::unordered_map<std::string, bool> distinct;
        for (uint32_t r = 1; r <= dbf->recCount(); ++r) {
            dbf->go(r);
            if (dbf->deleted()) continue;
            // Without trimming, the padding of the field would count in the text lengths that
            // writeReleve and DISTANCE use.
            std::string node = xbase::RTrim(dbf->raw(nodeField));
            // Has to come before the move below, which takes the text out of `node`.
            distinct.try_emplace(node, true);
            table.nodes[int(dbf->number(speciesField))].push_back(std::move(node));
        }
        table.pool = distinct.size();
        dbf->close();
    });
    if (failed) {
        core::prompt().alert("Unable to open " + *path + " (" + failed->what() + ")");
        return false;
    }
    phylogeny() = std::move(table);
    return true;
}

void CLOSEPHYLOGENDB()
{
    phylogeny().reset();
}

// Keeps the order of the input but may return fewer paths than numbers, without telling which were
// left out.
std::vector<std::string> GETDATA(const std::vector<int> &aSpeciesNrs)
{
    std::vector<std::string> paths;
    for (int nr : aSpeciesNrs)
        if (const auto *nodes = nodesOf(nr); nodes && !nodes->empty()) paths.push_back(nodes->front());
    return paths;
}

bool EXP_PHYLOGEN(ExportRun &run, const std::string &cFolder)
{
    if (!OPENPHYLOGENDB()) return false;
    std::string folder = cFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    TextOut *phylo = run.outputs.text(folder + kPhylogenFile);
    // Asked for only when the first file was made, so the one test below covers both.
    TextOut *covers = phylo ? run.outputs.text(folder + kCoverFile) : nullptr;
    if (!covers) {
        CLOSEPHYLOGENDB();
        return false;
    }
    phylo->ansiLine("releve_nr;tot_species_rel;tot_species_phyl;tot_nodes_releve;tot_nodes_pool;average;"
                    "average_pool;stddev;stddev_pool;#_one");
    SpeciesLookup lookup(species::flora());
    std::vector<Species> list;
    SelectionWalk walk(run, {.progress = true, .openLog = true, .speciesFields = false, .provenance = false});
    const bool complete = walk.run([&](ReleveView &r) {
        if (r.species().empty()) return;
        list.clear();
        for (const SpeciesRow &row : r.species()) {
            // Different rows can lead to the same accepted number, for instance by layer or by
            // name; they are merged so that writeReleve sees each species once.
            const int nr = lookup.acceptedOf(row.species);
            const double cover = r.cover.Code2Num(row.coverCode);
            auto same = std::find_if(list.begin(), list.end(), [nr](const Species &s) { return s.number == nr; });
            if (same == list.end()) {
                list.push_back({nr, cover});
            } else if (r.cover.lNumb) {
                same->cover += cover; // counts of individuals add
            } else {
                // The second cover fills its share of what the first left open: 50 and 20 give 50
                // + 50 * 0.2 = 60. Percentages combined this way do not pass 100.
                same->cover += (100 - same->cover) * cover * 0.01;
            }
        }
        writeReleve(r.nr, list, *phylo, *covers);
    });
    // Released before the result is looked at, so a cancelled run lets go of the table too.
    CLOSEPHYLOGENDB();
    if (!complete) {
        run.outputs.abandon();
        return false;
    }
    return run.commitOutputs();
}

bool MEANPHYLOGENETICDISTANCE()
{
    core::GLOBAL *global = core::OGLOBAL();
    // Works on exactly one selected database, since the fields go into its own header table.
    if (!global || global->aDbfSels.size() != 1) return false;
    const core::DbfEntryPtr entry = global->aDbfSels.front();
    xbase::WorkArea *hab = core::workspace().find(database::kHabAlias);
    if (!hab) return false;
    xbase::DbStruct structure = hab->table().dbStruct();
    bool extend = false;
    for (const char *name : {"PHYLO_DIST", "PHYLO_STDV"})
        if (hab->fieldIndex(name) < 0) {
            structure.push_back({name, 'N', 6, 2});
            extend = true;
        }
    if (extend && !database::EXTENDDBASE(entry, structure, 1)) return false;
    // The header table may have been rebuilt and reopened.
    hab = core::workspace().find(database::kHabAlias);
    if (!hab || hab->fieldIndex("PHYLO_DIST") < 0 || hab->fieldIndex("PHYLO_STDV") < 0) return false;
    // Opened while the database is still in its normal state, so a missing phylogeny returns
    // without closing anything.
    if (!OPENPHYLOGENDB()) return false;
    database::closeHeaderBrowse();
    database::CLOSEDATABASE(true);
    if (!database::_OPENDATABASE(entry, true)) {
        CLOSEPHYLOGENDB();
        core::prompt().stop("Unable to lock the database");
        database::reopenShared(entry);
        return false;
    }
    std::vector<database::BesideCopy> copies;
    // Tells a full run from the early return below, which raises no error when an area is missing.
    bool complete = false;
    core::ERRORS *log = core::OERRORS();
    if (log) log->Open();
    const auto failed = core::MYHANDLER([&] {
        xbase::WorkArea *habArea = core::workspace().find(database::kHabAlias);
        xbase::WorkArea *abuArea = core::workspace().find(database::kAbuAlias);
        if (!habArea || !abuArea) return;
        const std::vector<MeanDistance> figures = meanDistances(*abuArea);
        // Written out before the file is copied, so pending changes are in the copy.
        habArea->commit();
        copies.push_back(database::copyBeside(habArea->table().path(), !habArea->table().shared(), "phylo"));
        storeDistances(*copies.front().built, figures);
        // Deleted records go, as in every rewrite.
        copies.front().built->pack();
        complete = true;
    });
    CLOSEPHYLOGENDB();
    if (failed) core::prompt().alert(std::string("Error calculating the phylogenetic distance (") + failed->what() + ")");
    // Called in every outcome; the flag says whether the copies replace the table or not. The
    // shared reopening has to wait until this is done.
    const bool swapped = database::swapCopiesIn(copies, !failed && complete);
    if (log) log->Close();
    database::reopenShared(entry);
    return swapped;
}

bool Phylogen(EXPORT &)
{
    std::string folder = core::GETDIR();
    if (folder.empty()) return false;
    if (folder.back() != '/') folder += '/';
    // Both questions come before the meter starts, and one refusal ends the export with nothing
    // written.
    for (const char *name : {kPhylogenFile, kCoverFile})
        if (std::filesystem::exists(folder + name) && !core::overwriteAgreed(folder + name)) return false;
    return runUnderMeter("Export to spreadsheet files...",
                         [&folder](ExportRun &run) { return EXP_PHYLOGEN(run, folder); });
}

bool runUnderMeter(const std::string &text, const std::function<bool(ExportRun &)> &writer)
{
    // Stays false unless the writer ran and reported success.
    bool written = false;
    core::prompt().meter(text, text, [&](core::Progress &meter) {
        bool cancel = false;
        ExportRun run(meter, cancel);
        written = writer(run);
    });
    return written;
}

} // namespace exporting
