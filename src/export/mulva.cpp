// The MULVA input file.
#include "export/espresso.h"

#include <algorithm>
#include <array>

#include "core/cover.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/layer_values.h"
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

// Writes a relevé-by-species matrix with one character per cell, preceded by its counts, title,
// code list and format, and followed by the species names. EXP_MULVA collects the cells in one
// walk, and CHECK_COVER_MULVA then decides between scale codes and ordinal classes. That choice
// governs both the code line and the cells, so the two must stay in step. Matrix rows keep one
// order throughout: the position of a character in a record is the number of its species in the
// closing list.
constexpr size_t kPerLine = 72;

// A cell in both forms: the scale's code and the percentage.
struct MulvaCell {
    char code;
    double perc;
};
// The largest number that fits the five columns for the label at the start of each record.
constexpr long kMaxLabel = 99999;

// The problem that keeps a scale from giving one-character cells, "" when there is none.
std::string scaleProblem(const std::optional<std::string> &scale)
{
    // An empty optional stands for a selection with mixed scales, so there is no single scale to
    // examine.
    if (!scale) return "Different cover scales have been used";
    core::TCOVER probe;
    if (!probe.Set(*scale)) return "Cover scale (" + *scale + ") NOT found";
    const std::vector<std::string> codes = scaleCodes(*scale);
    // The percentage and number scales have codes of up to three and five characters.
    if (probe.lPerc || probe.lNumb ||
        std::any_of(codes.begin(), codes.end(), [](const std::string &c) { return c.size() > 1; }))
        return "Maximum width of cover codes is greater then 1";
    if (codes.size() > 9) return "The cover scale consist of more then 9 items";
    return {};
}

// Dot first, then the codes, then the value of each as its index in five columns. Codes r, + and 1
// give ".r+1" padded to ten characters, followed by 0, 1, 2 and 3. The scale is read only in the
// non-ordinal case, where scaleProblem has already established that there is one.
std::string codeLine(bool ordinal, const std::optional<std::string> &scale)
{
    std::string head = ".123456789";
    if (!ordinal) {
        head = ".";
        for (const auto &c : scaleCodes(*scale))
            head += c;
    }
    std::string line = xbase::PadR(head, std::max<int64_t>(10, int64_t(head.size())));
    for (size_t i = 0; i < head.size(); ++i)
        line += xbase::Str(double(i), 5, 0);
    return line;
}

// Must match the way records are wrapped below: 100 rows give "(I5,72A1/5X,28A1)", a second line
// that skips five columns and holds the remaining 28 cells.
std::string formatLine(size_t rows)
{
    std::string line = "(I5," + std::to_string(std::min(rows, kPerLine)) + "A1";
    for (size_t at = kPerLine; at < rows; at += kPerLine)
        line += "/5X," + std::to_string(std::min(rows - at, kPerLine)) + "A1";
    return line + ")";
}

} // namespace

bool CHECK_COVER_MULVA(const std::optional<std::string> &scale)
{
    const std::string problem = scaleProblem(scale);
    if (problem.empty()) return false;
    core::prompt().alert(problem + "\r\nCover values will be transformed to ordinal values (1 - 9)");
    if (core::GLOBAL *g = core::OGLOBAL()) g->Perc2Ord();
    return true;
}

bool EXP_MULVA(ExportRun &run, MulvaInfo &aInfo)
{
    if (aInfo.e4Numbering == 2 && selectionKeys() > kMaxLabel) {
        core::prompt().stop("MULVA numbers releves in five digits: at most " + std::to_string(kMaxLabel) +
                            " releves can be numbered sequentially");
        return false;
    }
    auto *flora = dynamic_cast<species::FLORA *>(core::OFLORA());
    SpeciesLookup lookup(flora);
    const bool layers = lookup.layers();
    // One walk finds the common scale and keeps both forms of each cell; whether the file
    // takes the codes or the ordinal classes is decided once every relevé was seen.
    std::optional<std::string> common;
    bool first = true;
    SpeciesMatrix<MulvaCell> matrix;
    std::vector<std::string> labels;
    run.progress.setText("Collecting data...");
    SelectionWalk walk(run);
    const bool complete = walk.run([&](ReleveView &r) {
        // The scale is compared before the species test, so a relevé that gets no column still
        // counts when deciding whether the scales agree.
        const std::string scale = xbase::RTrim(r.coverScale);
        if (first)
            common = scale;
        else if (common && *common != scale)
            common.reset();
        first = false;
        if (r.species().empty() || !scaleKnown(r)) return;
        // The column is added before its label is made, so sequential numbers start at 1 and
        // labels stay parallel to the columns.
        matrix.addColumn();
        labels.push_back(aInfo.e4Numbering == 1 ? xbase::Right(r.key, 4)
                                                : std::to_string(matrix.columnCount()));
        for (const SpeciesRow &row : r.species()) {
            const std::string key = matrixKey(lookup.acceptedOf(row.species), row.layer, layers);
            // Padding to one character makes the [0] valid even for an empty code, which is then
            // kept as a blank.
            matrix.set(matrix.row(key), {xbase::PadR(r.cover.Code2Code(row.coverCode), 1)[0],
                                         r.cover.Code2Num(row.coverCode)});
        }
    });
    if (!complete) return abandonRun(run);
    const bool ordinal = CHECK_COVER_MULVA(common);
    // Read after the check, so that bounds changed during its Perc2Ord call are the ones used for
    // the cells.
    const std::array<double, 10> bounds = core::OGLOBAL() ? core::OGLOBAL()->aPerc2Ord : core::kPerc2OrdStart;
    TextOut *out = targetFile(run, aInfo.e1Folder, aInfo.e2File);
    if (!out) return false;
    const size_t rows = matrix.rowCount();
    run.progress.setText("Writing to file...");
    run.progress.setTotal(static_cast<long long>(matrix.columnCount()));
    out->ansiLine("    1" + xbase::Str(double(matrix.columnCount()), 5, 0) + xbase::Str(double(rows), 5, 0));
    const std::string title = xbase::AllTrim(aInfo.e3Title).empty()
                                  ? "Selection: " + std::to_string(selectionKeys()) + " releves"
                                  : aInfo.e3Title;
    out->line("N" + title);
    out->ansiLine("");
    out->line(codeLine(ordinal, common));
    out->ansiLine(formatLine(rows));
    // The cells are codes of the scale (OEM): each character is turned once.
    std::array<char, 256> ansi{};
    for (int c = 0; c < 256; ++c)
        ansi[size_t(c)] = platform::OemToAnsi(std::string(1, char(c)))[0];
    const std::string dots(rows, '.');
    std::string cells;
    for (size_t col = 0; col < matrix.columnCount(); ++col) {
        cells = dots;
        for (const auto &[row, c] : matrix.column(col)) {
            // The ordinal class becomes a digit, so class 3 is written as '3'. The cast to uint8_t
            // keeps codes above 127 from becoming negative indexes where char is signed.
            const char code =
                ordinal ? char('0' + int(core::TRANSPERC(c.perc, 2, bounds))) : ansi[uint8_t(c.code)];
            // A blank scale code is written as a dot, like a species that does not occur. Ordinal
            // cells come from the percentage and do not need this.
            cells[size_t(row)] = c.code == ' ' && !ordinal ? '.' : code;
        }
        std::string record = xbase::PadL(labels[col], 5);
        // With 100 rows the first line holds the label and 72 cells, the second five blanks and 28
        // cells.
        for (size_t at = 0; at < rows; at += kPerLine) {
            if (at > 0) {
                out->ansiLine(record);
                record = "     ";
            }
            record.append(cells, at, kPerLine);
        }
        out->ansiLine(record);
        run.progress.set(static_cast<long long>(col + 1));
    }
    for (size_t i = 0; i < rows; ++i) {
        const std::string &key = matrix.key(i);
        const int nr = int(xbase::Val(key.substr(0, 5)).value);
        const auto &info = lookup.byNumber(nr);
        // The first five characters of a key are the species number, which also serves as the name
        // when the lookup finds nothing. The sixth is the layer digit, clamped to 0 to 9 before it
        // is used as an index.
        std::string name = key.substr(0, 5);
        if (info.found) {
            name = info.shortName;
            if (layers && flora) name += flora->aExt[size_t(std::clamp(key[5] - '0', 0, 9))];
        }
        out->line(xbase::Str(double(i + 1), 5, 0) + xbase::PadR(name, 45) + key.substr(0, 5));
    }
    return run.commitOutputs();
}

} // namespace exporting
