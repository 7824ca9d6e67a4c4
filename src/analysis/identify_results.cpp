// The result files of the identification programs, read back into the result table and the
// header columns: ASSOCIA's "typall.out" (15 lines per relevé, 16-character fields) and
// SynDiaT's "pwexport.sdr" (a header of column ranges, then a block per relevé). Both are
// outside input: every position is checked against the line, and a block that cannot be
// read is logged and skipped instead of being stored as something else.
#include "analysis/identify.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/textfile.h"
#include "database/catalogue.h"
#include "database/dbcommands.h"
#include "database/rebuild.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace analysis
{

namespace fs = std::filesystem;

namespace
{

// Characters `first` (1-based) to `first` + count - 1 of a line, as far as the line goes.
std::string slice(const std::string &line, size_t first, size_t count)
{
    // The start is tested first because substr throws when it lies beyond the end of the string; a
    // count that runs over the end is cut by substr itself. On "abcdef", start 5 and count 4 give
    // "ef", start 7 gives "".
    if (first == 0 || first > line.size()) return "";
    return line.substr(first - 1, count);
}

// Accepts blanks around the text, one leading sign, then digits and points with at least one
// digit. "-.5" and "12." pass; "", "-", "." and "1e3" do not.
bool isNumberText(const std::string &text)
{
    const std::string t = xbase::AllTrim(text);
    if (t.empty()) return false;
    size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    bool digit = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9')
            digit = true;
        else if (t[i] != '.')
            return false;
    }
    return digit;
}

double oneDecimal(const std::string &text, double low, double high)
{
    // Rounding is done on ten times the value: 12.34 becomes 123.4, then 123, then 12.3. The
    // callers' limits of -99 and 999 keep the result within the five characters with one decimal
    // that it is stored in.
    const double v = std::round(xbase::Val(xbase::AllTrim(text)).value * 10.0) / 10.0;
    return std::clamp(v, low, high);
}

std::string column(const char *prefix, int nn)
{
    // Two digits with a leading zero: column("Associa_", 3) gives "Associa_03". With the
    // eight-character prefixes used here that makes ten characters, the longest name a DBF field
    // can have.
    return prefix + xbase::StrZero(nn, 2);
}

void eraseIn(const std::string &folder, const char *name)
{
    // A file that is not found is no error, and the error code overload of remove keeps a failed
    // deletion from throwing in the middle of the clean-up.
    if (const auto f = platform::findFile(folder, name)) {
        std::error_code ec;
        fs::remove(*f, ec);
    }
}

void logLine(long long releve, const std::string &message)
{
    if (core::ERRORS *log = core::OERRORS()) {
        // The log is opened at the first message, so a run without trouble does not open it from
        // here. Without a log object the message is dropped.
        if (!log->lOpen) log->Open();
        log->Write(releve, message);
    }
}

// The header table in relevé order while results are stored, and in its own order after.
class HabByReleve
{
  public:
    // The current order is remembered in the initialiser list, before setOrder changes it. A table
    // without an order named releve_nr stays in the order it has.
    explicit HabByReleve(xbase::WorkArea &hab) : hab_(hab), order_(hab.order())
    {
        if (hab.orderPosition("releve_nr") > 0) hab.setOrder("releve_nr");
    }
    // Runs on early returns too. The guard holds a reference, so the work area has to outlive it:
    // ReadAssResults lets it end with the storing block, before reopenAfterColumns runs.
    ~HabByReleve() { hab_.setOrder(order_); }
    // The key is the number right-aligned in six characters, so relevé 42 is sought as four blanks
    // and "42".
    bool seek(long releve) { return hab_.seek(xbase::Value::character(xbase::Str(double(releve), 6))); }

  private:
    xbase::WorkArea &hab_;
    size_t order_;
};

// Deletes the result rows of a relevé; the number deleted.
long deleteRows(xbase::WorkArea &results, long releve)
{
    long n = 0;
    const std::string key = xbase::Str(double(releve), 6);
    // The seek lands on the first row of the relevé and the loop stops at the first row with
    // another number. This works only while the rows of a relevé stand together, that is, with the
    // table in relevé order.
    if (!results.seek(xbase::Value::character(key))) return 0;
    while (!results.eof() && long(results.get("RELEVE_NR").num()) == releve) {
        // Rows already marked as deleted are stepped over without being counted, so the result
        // holds only the rows this call deleted.
        if (!results.deleted()) {
            results.deleteRecord();
            ++n;
        }
        results.skip(1);
    }
    return n;
}

} // namespace

// Gives no block when fewer than 15 lines came in or when characters 7 to 14 of the first line are
// not a number. A block with a number but no codes is valid and comes back without entries; the
// caller then still removes the relevé's old results.
std::optional<AssociaBlock> parseTypallBlock(const std::vector<std::string> &lines, int maxAlt)
{
    if (lines.size() < 15) return std::nullopt;
    const std::string number = slice(lines[0], 7, 8);
    if (!isNumberText(number)) return std::nullopt;
    AssociaBlock block;
    block.releve = long(xbase::Val(xbase::AllTrim(number)).value);
    for (int k = 0; k < maxAlt; ++k) {
        // Alternative 0 has its code in characters 2 to 10 and its value in 11 to 16; alternative
        // 1 starts at 2 + 16 = 18, with the code in 18 to 26 and the value in 27 to 32.
        const size_t at = 2 + size_t(k) * 16; // the first character of every line is not read
        AssociaEntry entry;
        entry.code = xbase::AllTrim(slice(lines[7], at, 9));
        // The first blank code ends the list. A line too short for alternative k also gives a
        // blank here, so maxAlt may be larger than the number of alternatives in the file.
        if (entry.code.empty()) break;
        entry.value[0] = oneDecimal(slice(lines[7], at + 9, 6), -99, 999);
        // The other three values stand below the first one, in the same columns of the next three
        // lines (indexes 8 to 10).
        for (int v = 1; v < 4; ++v)
            entry.value[v] = oneDecimal(slice(lines[7 + v], at + 9, 6), -99, 999);
        block.entries.push_back(std::move(entry));
    }
    return block;
}

// Takes one header line of the form KEY=first-last. "VAL=12-15" sets val to 12 and 15; "COD=3" has
// no dash, so first and last are both 3. Lines without "=" or with another key change nothing.
void readSdrHeader(const std::string &line, SdrColumns &columns)
{
    const std::string key = platform::asciiUpper(line.substr(0, std::min<size_t>(3, line.size())));
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    const std::string range = xbase::AllTrim(line.substr(eq + 1));
    const size_t dash = range.find('-');
    const int first = int(xbase::Val(range.substr(0, dash)).value);
    const int last = dash == std::string::npos ? first : int(xbase::Val(range.substr(dash + 1)).value);
    // A refused range leaves the column as it was, and sdrRow takes a first position of 0 as "no
    // such column". The upper limit keeps the width computed there, last - first + 1, within
    // bounds.
    if (first < 1 || last < first || last > 100000) return;
    if (key == "COD")
        columns.code = first;
    else if (key == "VAL")
        columns.val[0] = first, columns.val[1] = last;
    else if (key == "SAT")
        columns.sat[0] = first, columns.sat[1] = last;
    else if (key == "SIM")
        columns.sim[0] = first, columns.sim[1] = last;
    else if (key == "NAM")
        columns.nam[0] = first, columns.nam[1] = last;
}

// Reads characters 2 to 9, after the bracket that opens a block. The result 0 means "no number",
// so a relevé numbered 0 is treated as unreadable; ReadSynResults also uses this test to find
// where the header ends.
long sdrNumber(const std::string &line)
{
    const std::string text = slice(line, 2, 8);
    return isNumberText(text) ? long(xbase::Val(xbase::AllTrim(text)).value) : 0;
}

SyndiatRow sdrRow(const std::string &line, const SdrColumns &columns, bool torbalin)
{
    const auto range = [&](const int r[2]) {
        // Both ends of a range belong to it: 12-15 is four characters from position 12. A column
        // that the header did not name gives an empty text.
        return r[0] ? slice(line, size_t(r[0]), size_t(r[1] - r[0] + 1)) : "";
    };
    SyndiatRow row;
    // Only trailing blanks are cut, and the width is fixed at 7 because just the first position of
    // the COD range is kept.
    row.code = columns.code ? xbase::RTrim(slice(line, size_t(columns.code), 7)) : "";
    if (torbalin) {
        row.code = platform::asciiUpper(row.code);
        // The hyphen is dropped and a G put behind the letter: "12-R3" becomes "12RG3" and "12-D3"
        // becomes "12DG3". The first occurrence of each pair is changed. Upper-casing comes first,
        // so "-r" is found as well.
        for (const char *from : {"-R", "-D"}) {
            const size_t at = row.code.find(from);
            if (at != std::string::npos) row.code.replace(at, 2, std::string(1, from[1]) + "G");
        }
    }
    const int *ranges[3] = {columns.val, columns.sat, columns.sim};
    // The three indices keep the order val, sat, sim, which becomes INDEX_1 to INDEX_3 in
    // Write2Syndiat. Rounding to whole numbers and the limits -999 and 9999 make them fit the four
    // characters they are stored in.
    for (int i = 0; i < 3; ++i)
        row.index[i] =
            std::clamp(std::round(xbase::Val(xbase::AllTrim(range(ranges[i]))).value), -999.0, 9999.0);
    row.name = xbase::AllTrim(range(columns.nam));
    return row;
}

// Returns true when the columns are there, whether they were added now or before, and false unless
// exactly one database is open. EXTENDDBF rebuilds the table, so pointers to the header area must
// be fetched after this call, as both readers do.
bool IDENTIFY::addHeaderColumns(int count)
{
    xbase::WorkArea *hab = core::workspace().find("hab");
    core::GLOBAL *global = core::OGLOBAL();
    if (!hab || !global || global->aDbfSels.size() != 1) return false;
    xbase::DbStruct structure = hab->table().dbStruct();
    const auto has = [&](const std::string &name) {
        // Names are compared in upper case, since the wanted names are in mixed case while new
        // fields are added in upper case.
        return std::any_of(structure.begin(), structure.end(), [&](const xbase::FieldDef &f) {
            return platform::asciiUpper(f.name) == platform::asciiUpper(name);
        });
    };
    bool added = false;
    const auto want = [&](const std::string &name, char type, int width, int decimals) {
        if (has(name)) return;
        structure.push_back({platform::asciiUpper(name), type, width, decimals});
        added = true;
    };
    // With a count of 2, ASSOCIA needs up to six fields (three for each number) and SynDiaT two.
    // Fields that exist already are left alone, whatever their type or width.
    for (int nn = 1; nn <= count; ++nn)
        if (nProg == 1) {
            want(column("Associa_", nn), 'C', 7, 0);
            want(column("incompl_", nn), 'N', 5, 1);
            want(column("weirdne_", nn), 'N', 5, 1);
        } else {
            want(column("Syndiat_", nn), 'C', 8, 0);
        }
    // With nothing missing the table is not rebuilt, and columnsAdded_ stays unset, so no
    // reopening follows.
    if (!added) return true;
    const core::DbfEntryPtr entry = global->aDbfSels.front();
    database::RESETFORM(entry);
    if (!database::EXTENDDBF(nullptr, {}, structure, entry)) return false;
    columnsAdded_ = true;
    return true;
}

// Works on the current header record, so the relevé must have been found first. The first prefix
// names the text column, the others the number columns beside it.
void IDENTIFY::clearColumns(xbase::WorkArea &hab, const std::vector<std::string> &prefixes)
{
    for (int nn = 1; nn <= 20; ++nn) {
        const int code = hab.fieldIndex(column(prefixes[0].c_str(), nn));
        // Numbering stops at the first missing code column, not at nStore. Columns left from an
        // earlier run that stored more alternatives are therefore emptied too, instead of keeping
        // outdated codes.
        if (code < 0) break;
        hab.replace(code, xbase::Value::character(""));
        for (size_t p = 1; p < prefixes.size(); ++p)
            if (const int f = hab.fieldIndex(column(prefixes[p].c_str(), nn)); f >= 0)
                hab.replace(f, xbase::Value::number(0));
    }
}

bool IDENTIFY::openResultsForStore(const std::string &failure)
{
    std::error_code ec;
    if (!platform::findFile(fs::path(cAssFile).parent_path().string(),
                            fs::path(cAssFile).filename().string() + ".dbf"))
        CreateAssDbf();
    if (!Open(true)) {
        core::prompt().alert(failure);
        return false;
    }
    return true;
}

void IDENTIFY::finishStore(const std::string &cleaning, bool reopen)
{
    lIsOpen = true;
    core::MSGRUN(cleaning, {}, [this] { Close(); });
    if (reopen) Open();
}

void IDENTIFY::reopenAfterColumns()
{
    // EXTENDDBF opened the rebuilt table in a new browse; the run's own reopening of the
    // database follows, so only the stored form had to go.
    if (columnsAdded_) database::REOPENDATABASE();
    // The flag is cleared so that in a run over several databases the next one is reopened here
    // only if it gained columns itself.
    columnsAdded_ = false;
}

void IDENTIFY::ReadAssResults(core::Progress &progress, int method, int maxAlt, bool &lCancel)
{
    const std::string file = platform::resolveFile(cWriteDir, "typall.out");
    bool keepFile = lSave;
    const int h = core::_FOPEN(file);
    if (h < 0) {
        core::prompt().alert("Unable to open the Associa output file\n(" + cWriteDir + "typall.out)");
        // Setting lCancel also ends the loop over several databases in ExecAssocia, not just the
        // reading of this file.
        lCancel = true;
        return;
    }
    if (method != 3) {
        core::prompt().info("Only the combined ranking (method 3) is stored; nothing was stored for method " +
                            std::to_string(method));
    } else {
        if (nStore > 0 && !addHeaderColumns(nStore)) {
            core::prompt().alert("Unable to extend the database with new columns");
            // Without the columns the run goes on: nStore = 0 suppresses the header fields, while
            // the rows of the result table are still written.
            nStore = 0;
        }
        if (!openResultsForStore("Unable to import ASSOCIA results")) {
            core::_FCLOSE(h);
            return;
        }
        xbase::Workspace &ws = core::workspace();
        // Looked up only now, because addHeaderColumns may have rebuilt the header table and
        // openResultsForStore has just opened the results.
        xbase::WorkArea *results = ws.find("associa");
        xbase::WorkArea *hab = ws.find("hab");
        if (results && hab && results->lockFile() && hab->lockFile()) {
            progress.setText("Importing ASSOCIA output...");
            progress.setTotal(core::FLINECOUNT(h) / 15);
            HabByReleve byReleve(*hab);
            const int fNr = results->fieldIndex("RELEVE_NR"), fCode = results->fieldIndex("SYNTAXON"),
                      fIndex = results->fieldIndex("INDEX"), fValue = results->fieldIndex("VALUE");
            std::vector<std::string> lines(15);
            long long done = 0;
            while (!core::FEOF(h)) {
                size_t got = 0;
                for (; got < 15 && !core::FEOF(h); ++got)
                    lines[got] = core::FREADLINE(h);
                progress.set(++done);
                // The parser must see the true number of lines. With 33 lines in the file the
                // third block gets 3, is refused as incomplete and logged; the vector then goes
                // back to 15, since the reading loop writes by index.
                lines.resize(got);
                const auto block = parseTypallBlock(lines, maxAlt);
                lines.resize(15);
                if (!block) {
                    logLine(0, got < 15 ? "Incomplete block at the end of typall.out, skipped"
                                        : "No releve number in block " + std::to_string(done) +
                                              " of typall.out, skipped");
                    // The 15 lines have been consumed all the same, so the next block starts at
                    // its proper line.
                    continue;
                }
                // A relevé that is not in the header table is passed over before anything is
                // deleted.
                if (!byReleve.seek(block->releve)) continue;
                // Old columns and rows go before new ones are written; otherwise a relevé that now
                // has fewer alternatives would keep some of its earlier ones. A block that could
                // not be read never gets here, so its earlier results stay.
                clearColumns(*hab, {"Associa_", "incompl_", "weirdne_"});
                nDeleted += deleteRows(*results, block->releve);
                for (size_t e = 0; e < block->entries.size(); ++e) {
                    const AssociaEntry &entry = block->entries[e];
                    // Each alternative becomes four rows, one per value, told apart by INDEX 1 to
                    // 4: three alternatives give twelve rows. The code is read nine characters
                    // wide but stored with seven.
                    for (int i = 0; i < 4; ++i) {
                        results->appendBlank(false);
                        results->replace(fNr, xbase::Value::number(double(block->releve), 6));
                        results->replace(fCode, xbase::Value::character(entry.code.substr(0, 7)));
                        results->replace(fIndex, xbase::Value::number(i + 1, 1));
                        results->replace(fValue, xbase::Value::number(entry.value[i], 5, 1));
                    }
                    const int nn = int(e) + 1;
                    // The result table takes all alternatives of the block, the header record just
                    // the first nStore. With nStore = 2 and five alternatives, twenty rows are
                    // written but two sets of columns.
                    if (nn > nStore) continue;
                    if (const int f = hab->fieldIndex(column("Associa_", nn)); f >= 0)
                        hab->replace(f, xbase::Value::character(entry.code.substr(0, 7)));
                    if (const int f = hab->fieldIndex(column("incompl_", nn)); f >= 0)
                        hab->replace(f, xbase::Value::number(entry.value[2], 5, 1));
                    if (const int f = hab->fieldIndex(column("weirdne_", nn)); f >= 0)
                        hab->replace(f, xbase::Value::number(entry.value[3], 5, 1));
                }
            }
            core::_FCLOSE(h);
            hab->unlock();
            progress.setText("Wait...");
            finishStore("Cleaning up Associa.dbf...", false);
        } else {
            core::_FCLOSE(h);
            keepFile = true;
            if (results) results->unlock();
            if (hab) hab->unlock();
            Close();
            core::prompt().alert("The results were not stored: the database or its result table is in use "
                                 "by another user.\nThe result file is kept: " +
                                 file);
        }
    }
    core::_FCLOSE(h);
    if (!keepFile)
        for (const char *name : {"class.out", "typall.out", "type1.out"})
            eraseIn(cWriteDir, name);
    for (const char *name : {"lt.bat", "test.out", "dummy.txt"})
        eraseIn(cWriteDir, name);
    reopenAfterColumns();
}

void IDENTIFY::Write2Syndiat(long releve, const std::vector<SyndiatRow> &rows)
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find("hab");
    xbase::WorkArea *results = ws.find("associa");
    if (!hab || !results) return;
    HabByReleve byReleve(*hab);
    // A relevé missing from the header table is left out entirely: its rows are neither deleted
    // nor added.
    if (!byReleve.seek(releve)) return;
    clearColumns(*hab, {"Syndiat_"});
    // Codes are taken in the order of the file, until the rows or nStore run out; the rest have
    // been emptied by clearColumns.
    for (size_t i = 0; i < rows.size() && int(i) < nStore; ++i)
        if (const int f = hab->fieldIndex(column("Syndiat_", int(i) + 1)); f >= 0)
            hab->replace(f, xbase::Value::character(rows[i].code));
    // Has to come before the appending below, or the new rows would be deleted with the old.
    // nDeleted adds up over the relevés.
    nDeleted += deleteRows(*results, releve);
    for (const SyndiatRow &row : rows) {
        results->appendBlank(false);
        results->replace("RELEVE_NR", xbase::Value::number(double(releve), 6));
        results->replace("SYNTAXON", xbase::Value::character(row.code.substr(0, 7)));
        // One row per syntaxon with its indices side by side, unlike the four rows per alternative
        // that ReadAssResults writes.
        for (int i = 0; i < 3; ++i)
            results->replace("INDEX_" + std::to_string(i + 1), xbase::Value::number(row.index[i], 4));
        // Cut after the conversion, so that the 48 characters are counted as they are stored.
        results->replace("SYNTAXNAME", xbase::Value::character(platform::AnsiToOem(row.name).substr(0, 48)));
    }
}

void IDENTIFY::ReadSynResults(core::Progress &progress, bool &lCancel)
{
    const std::string file = platform::resolveFile(cWriteDir, "pwexport.sdr");
    bool keepFile = lSave;
    const int h = core::_FOPEN(file);
    if (h < 0) {
        core::prompt().alert("Unable to open the SynDiaT output file\n(" + cWriteDir + "pwexport.sdr)");
        lCancel = true;
        return;
    }
    if (nStore > 0 && !addHeaderColumns(nStore)) {
        core::prompt().alert("Unable to extend the database with new columns");
        nStore = 0;
    }
    if (!openResultsForStore("Unable to import SynDiaT results")) {
        core::_FCLOSE(h);
        return;
    }
    xbase::Workspace &ws = core::workspace();
    // The work area is found as "associa" for SynDiaT too, although the table file itself is named
    // syndiat.
    xbase::WorkArea *results = ws.find("associa");
    xbase::WorkArea *hab = ws.find("hab");
    if (results && hab && results->lockFile() && hab->lockFile()) {
        progress.setText("Importing SynDiaT output...");
        const xbase::WorkArea *sel = ws.find("sel");
        progress.setTotal(sel ? static_cast<long long>(const_cast<xbase::WorkArea *>(sel)->keyCount()) : 0);
        const bool torbalin = platform::asciiUpper(cSystem) == "TORBALIN";
        SdrColumns columns;
        std::string line;
        bool inBlocks = false;
        while (!core::FEOF(h)) {
            line = core::FREADLINE(h);
            // The first line with a number in characters 2 to 9 ends the header. It stays in
            // `line` and is the first one the block loop handles. A file without such a line
            // stores nothing.
            if (sdrNumber(line) != 0) {
                inBlocks = true;
                break;
            }
            readSdrHeader(line, columns);
        }
        long current = 0;
        bool collecting = false;
        std::vector<SyndiatRow> rows;
        long long counted = 0;
        while (inBlocks) {
            if (!line.empty() && line[0] == '[') {
                progress.set(++counted);
                // A block has no end mark: its rows are complete only when the next "[" line
                // comes, so they are stored then, under the number still held in `current`.
                if (collecting && !rows.empty()) Write2Syndiat(current, rows);
                rows.clear();
                current = sdrNumber(line);
                // After an unreadable block line nothing is collected until the next "[", which
                // keeps the rows of that block from being added to another relevé.
                collecting = current != 0;
                if (!collecting)
                    logLine(0, "No releve number in '" + line + "' of pwexport.sdr, block skipped");
            } else if (collecting && !xbase::AllTrim(line).empty()) {
                rows.push_back(sdrRow(line, columns, torbalin));
            }
            // The end is tested after the line has been handled and before the next is read, so
            // the last line of the file is not lost.
            if (core::FEOF(h)) break;
            line = core::FREADLINE(h);
        }
        // No "[" follows the last block, so it is stored here.
        if (collecting) Write2Syndiat(current, rows);
        core::_FCLOSE(h);
        hab->unlock();
        progress.setText("Wait...");
        finishStore("Cleaning up Syndiat.dbf...", true);
    } else {
        keepFile = true;
        if (results) results->unlock();
        if (hab) hab->unlock();
        Close();
        core::prompt().alert("The results were not stored: the database or its result table is in use "
                             "by another user.\nThe result file is kept: " +
                             file);
    }
    core::_FCLOSE(h);
    if (!keepFile)
        for (const char *name : {"pwexport.sdr", "pwexport.err"})
            eraseIn(cWriteDir, name);
    eraseIn(cWriteDir, "lt.bat");
    // Comes last, after the locks are released and the result table has been dealt with, because
    // it reopens the database.
    reopenAfterColumns();
}

} // namespace analysis
