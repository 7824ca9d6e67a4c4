// The ESPRESSO/TAB/TABWIN input file.
#include "export/espresso.h"

#include <algorithm>

#include "core/errors.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/prompt.h"
#include "export/driver/walk.h"
#include "export/species_matrix.h"
#include "platform/codepage.h"
#include "species/flora.h"
#include "xbase/runtime.h"

namespace exporting
{

namespace
{

// Both parts in ANSI, as the file takes them.
struct Cell {
    // Both members are converted before they enter the matrix, so the writing pass converts only
    // the row codes. The cover stays whole here, because the width to cut it to is known only
    // after the last relevé.
    std::string cover; // the restored cover code
    std::string param; // the parameter value as text, cut and padded to its width
};

// The relevé-number block: positions 1 to n as digits in cells of `cell` characters.
std::vector<std::string> numberBlock(long n, int cell)
{
    // Builds one line of the block by taking character `at` of every position padded to `width`;
    // `at` must stay below `width`. A missing digit becomes one `blank` at the right of its cell,
    // or a cell full of them when `fillCell` is set.
    const auto digits = [&](int width, int at, char blank, bool fillCell) {
        std::string out;
        for (long r = 1; r <= n; ++r) {
            const char c = xbase::PadR(std::to_string(r), width)[size_t(at)];
            if (c != ' ')
                out += xbase::PadL(std::string(1, c), cell);
            else if (fillCell)
                out += std::string(size_t(cell), blank);
            else
                out += xbase::PadL(std::string(1, blank), cell);
        }
        return out;
    };
    const std::string blank = "!         !", upper = "Aufnahme- !", middle = "Nummer    !",
                      lower = "!_________!";
    if (n > 999)
        return {blank + digits(4, 0, ' ', false), upper + digits(4, 1, ' ', false),
                middle + digits(4, 2, ' ', false), lower + digits(4, 3, '_', false)};
    if (n > 99)
        return {blank, upper + digits(3, 0, ' ', false), middle + digits(3, 1, ' ', false),
                lower + digits(3, 2, '_', true)};
    // Up to 99 relevés two digit lines are enough, so the last line is a plain rule of n * cell
    // underscores behind an eleven-character head.
    return {blank, upper + digits(4, 0, ' ', false), middle + digits(4, 1, ' ', false),
            "__________!" + std::string(size_t(n * cell), '_')};
}

// The letter code of a row in its nine characters, first letter capital.
std::string rowCode(const std::string &code, bool layers)
{
    const std::string c = xbase::PadR(code, 8);
    return core::STRCAPFIRST(layers ? c.substr(0, 4) + "." + c.substr(4, 4)
                                    : c.substr(0, 5) + " " + c.substr(5, 3));
}

} // namespace

bool ESPRESSO_FITS(long nKeys)
{
    // The limit itself still passes. EXP_ESPRESSO does not repeat this test, so it has to come
    // before the export.
    if (nKeys <= kEspressoMax) return true;
    core::prompt().stop("Sorry, the maximum number of releves you can export for ESPRESSO/TAB/TABWIN is " +
                        std::to_string(kEspressoMax));
    return false;
}

// Works in two passes: the walk fills a sparse matrix, then the file is written from it. The
// heading needs the row count, the column count and the widest cover code, none of which is known
// before the walk ends.
bool EXP_ESPRESSO(ExportRun &run, EspressoInfo &aInfo)
{
    // Field positions count from 1, so 0 stands for no parameter; without one x is 0 and a cell
    // holds the cover alone.
    const int p = aInfo.e3Parameter ? aInfo.e3Parameter->first : 0;
    const int x = aInfo.e3Parameter ? std::max(0, aInfo.e3Parameter->second) : 0;
    // The widest cover code over the scales of the relevés written, found while collecting:
    // the cells keep their codes whole until the file is written.
    int w = 1;

    auto *flora = dynamic_cast<species::FLORA *>(core::OFLORA());
    SpeciesLookup lookup(flora);
    const bool layers = lookup.layers();
    SpeciesMatrix<Cell> matrix;
    std::vector<std::string> codes; // CODE of each row
    std::vector<int> counts;        // species rows of each relevé written
    core::ERRORS *log = core::OERRORS();
    run.progress.setText("Collecting data...");
    SelectionWalk walk(run, {.progress = true, .openLog = true, .speciesFields = p > 0});
    const bool complete = walk.run([&](ReleveView &r) {
        // Leaving before addColumn keeps a skipped relevé out of the columns and out of `counts`,
        // which must stay in step.
        if (!scaleKnown(r)) return;
        w = std::max(w, r.cover.nMaxWidth);
        // The column is added before the species loop, so a relevé without species still takes its
        // place, with count 00.
        matrix.addColumn();
        const auto &rows = r.species();
        for (const SpeciesRow &row : rows) {
            const int accepted = lookup.acceptedOf(row.species);
            const size_t at = matrix.row(matrixKey(accepted, row.layer, layers));
            // An index equal to the size of `codes` means a new row, so `codes` grows along with
            // the matrix and codes[i] belongs to row i.
            if (at == codes.size()) {
                const auto &info = lookup.byNumber(accepted);
                codes.push_back(!info.found ? std::string()
                                : layers    ? xbase::PadR(info.letterCode, 7) + xbase::Str(row.layer, 1, 0)
                                            : xbase::PadR(info.letterCode, 8));
            }
            Cell c{r.cover.RestCode(row.coverCode), {}};
            if (p > 0) {
                const xbase::Value v =
                    size_t(p) <= row.fields.size() ? row.fields[size_t(p - 1)] : xbase::Value();
                c.param = platform::OemToAnsi(xbase::PadR(xbase::cValToChar(v), x));
            }
            matrix.set(at, std::move(c));
        }
        counts.push_back(int(rows.size()));
        if (rows.size() > 99 && log)
            log->Write(r.key, "More than 99 species (" + std::to_string(rows.size()) +
                                  "), the count in the table heading shows 99");
    });
    if (!complete) return abandonRun(run);
    // The target is opened only now, so a walk that was broken off has not touched it.
    TextOut *out = targetFile(run, aInfo.e1Folder, aInfo.e2File);
    if (!out) return false;
    const int cell = w + x;
    const long n = long(matrix.columnCount());
    // The 7 covers the two count lines, the ruled line and the four lines of numberBlock that
    // precede the species rows.
    out->ansiLine(" " + std::to_string(7 + matrix.rowCount()));
    out->ansiLine(" " + std::to_string(n));
    out->ansiLine(std::to_string(cell) + "," + std::to_string(x));
    out->ansiLine(std::to_string(w - 1) + ",1," + std::to_string(x));
    std::string first = "Datenzahl !", second = "!         !";
    for (int count : counts) {
        // Tens go to the first line and units to the second: 7 gives "07", and 123 is held at "99"
        // so that two digits suffice.
        const std::string two = xbase::StrZero(std::min(count, 99), 2);
        first += xbase::PadL(two.substr(0, 1), cell);
        second += xbase::PadL(two.substr(1, 1), cell);
    }
    out->ansiLine(first);
    out->ansiLine(second);
    out->ansiLine("!         !");
    for (const auto &line : numberBlock(n, cell))
        out->ansiLine(line);

    run.progress.setText("Writing data...");
    run.progress.setTotal(static_cast<long long>(matrix.rowCount()));
    const auto rows = matrix.byRow();
    // A row starts as every cell empty; the cells a row has are put in their places.
    const std::string empty = xbase::PadL(".", w) + std::string(size_t(x), ' ');
    // Every empty cell is w + x characters, the same as `cell`, which makes col * cell the start
    // of a column.
    const std::string emptyRow = xbase::Replicate(empty, n);
    std::string cells;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (run.cancelled()) return abandonRun(run);
        cells = emptyRow;
        for (const auto &[col, c] : rows[i]) {
            // Cuts the code to w and drops trailing blanks, so that a blank code turns into the
            // "." of an empty cell.
            const std::string cover = xbase::RTrim(xbase::Left(xbase::PadR(c.cover, w), w));
            // The text must be exactly `cell` long, or replace would shift the later columns. With
            // w = 2 and x = 3, cover "+" and parameter "12 " give " +12 ", and column 3 starts at
            // character 15.
            const std::string text = xbase::PadL(cover.empty() ? "." : cover, w) + c.param;
            cells.replace(size_t(col) * size_t(cell), size_t(cell), text);
        }
        out->raw(platform::OemToAnsi(rowCode(codes[i], layers)) + " !");
        out->ansiLine(cells);
        run.progress.set(static_cast<long long>(i + 1));
    }
    // The sequence numbers follow the table once more, one to a line; they are column positions,
    // not the relevé numbers of the database.
    for (long r = 1; r <= n; ++r)
        out->ansiLine(" " + xbase::PadR(std::to_string(r), 4));
    return run.commitOutputs();
}

} // namespace exporting
