// The SYNTAX 5 and SYN-TAX 2000 input files.
#include "export/syntax.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/files.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/layer_values.h"
#include "core/prompt.h"
#include "export/driver/walk.h"
#include "export/syntax_matrix.h"
#include "species/flora.h"
#include "xbase/runtime.h"

namespace exporting
{

// Writes the covers of the selected relevés as SYNTAX 5 or SYN-TAX 2000 input. collectCovers fills
// the matrix and, in step with its columns, the list of relevé numbers. EXP_SYNTAX then writes the
// matrix one relevé at a time through syntaxValue, the species codes in row order and the relevé
// numbers in column order, so that the labels line up with the data. The targets are committed
// together at the end.
int syntaxValue(double v, int nValues)
{
    switch (nValues) {
    case 2: {
        const std::array<double, 10> bounds =
            core::OGLOBAL() ? core::OGLOBAL()->aPerc2Ord : core::kPerc2OrdStart;
        return int(core::TRANSPERC(v, 2, bounds));
    }
    case 3:
        return v > 0 ? 1 : 0;
    default:
        // A present species must not vanish by rounding: 0.3 rounds to 0 and is written as 1,
        // while a cover of 0 stays 0.
        return v > 0 ? std::max(1, int(xbase::Round(v, 0).value)) : 0;
    }
}

// The numbers are appended to `releves`, so the caller passes an empty list to have them match the
// columns.
std::optional<CoverMatrix> collectCovers(ExportRun &run, std::vector<long> &releves)
{
    CoverMatrix matrix;
    auto *flora = dynamic_cast<species::FLORA *>(core::OFLORA());
    const bool layers = !flora || flora->lIsLayer();
    run.progress.setText("Collecting data...");
    SelectionWalk walk(run);
    const bool complete = walk.run([&](ReleveView &r) {
        // Leaving before addColumn keeps the columns and the relevé numbers equally long.
        if (!scaleKnown(r)) return;
        matrix.addColumn();
        releves.push_back(r.nr);
        for (const SpeciesRow &row : r.species()) {
            // A key that occurs twice in one relevé keeps its last cover.
            matrix.set(matrix.row(matrixKey(row.species, row.layer, layers)),
                       std::min(99.0, r.cover.Code2Num(row.coverCode)));
        }
    });
    if (!complete) {
        abandonRun(run);
        return std::nullopt;
    }
    return matrix;
}

// The first five characters of a key are the species number, the sixth is the layer. Both forms of
// the code are 8 wide, 7 + 1 with a layer, as the label files need items of equal width.
std::string speciesCode(const std::string &key, SpeciesLookup &lookup)
{
    const int nr = int(xbase::Val(key.substr(0, 5)).value);
    const auto &info = lookup.byNumber(nr);
    if (!info.found) return xbase::PadC(xbase::AllTrim(key.substr(0, 5)), 8);
    return lookup.layers() ? xbase::PadR(info.letterCode, 7) + key.substr(5, 1)
                           : xbase::PadR(info.letterCode, 8);
}

namespace
{

// Items of 8 characters, `perLine` to a line; a line end after the last one as well, so a
// last full line is followed by an empty one.
void labelFile(TextOut &out, const std::vector<std::string> &items, size_t perLine)
{
    std::string line;
    for (size_t i = 0; i < items.size(); ++i) {
        line += items[i];
        if ((i + 1) % perLine == 0) {
            out.line(line);
            line.clear();
        }
    }
    // An empty list therefore gives one empty line.
    out.line(line);
}

} // namespace

bool EXP_SYNTAX(ExportRun &run, SyntaxInfo &aInfo)
{
    aInfo.e1Folder = core::PROPERDIR(aInfo.e1Folder);
    std::vector<long> releves;
    std::optional<CoverMatrix> collected = collectCovers(run, releves);
    if (!collected) return false;
    const CoverMatrix &matrix = *collected;
    const bool y2000 = aInfo.e7Format == 2;
    TextOut *out = run.outputs.text(aInfo.e1Folder + xbase::RTrim(aInfo.e2Matrix));
    if (!out) return false;
    run.progress.setText("Writing table...");
    run.progress.setTotal(static_cast<long long>(matrix.columnCount()));
    if (y2000) {
        out->ansiLine("Export from Plotwise created on " + xbase::DToC(xbase::Today()));
        // Relevés come first, then species, because each relevé is written as a row of the file.
        out->ansiLine(std::to_string(matrix.columnCount()) + " " + std::to_string(matrix.rowCount()));
    }
    // Every value written is a whole number 0 ... 99: its three characters are made once, and
    // a column starts as all zeros with its few cells put in.
    std::array<std::array<char, 3>, 100> texts{};
    for (int v = 0; v < 100; ++v) {
        // Right-aligned in three places: 7 becomes two blanks and "7".
        const std::string t = xbase::Str(double(v), 3, 0);
        std::copy(t.begin(), t.end(), texts[size_t(v)].begin());
    }
    const size_t rows = matrix.rowCount();
    std::string zeros;
    for (size_t i = 0; i < rows; ++i)
        zeros.append(texts[0].data(), 3);
    std::string column;
    for (size_t col = 0; col < matrix.columnCount(); ++col) {
        column = zeros;
        for (const auto &[row, v] : matrix.column(col)) {
            // The clamp also keeps the index inside the hundred prepared texts.
            const int value = std::clamp(syntaxValue(v, aInfo.e6Values), 0, 99);
            // Each value takes three characters, so row 4 starts at offset 12.
            std::copy(texts[size_t(value)].begin(), texts[size_t(value)].end(), column.begin() + row * 3);
        }
        // 26 values make a line of 78 characters. With 30 species a relevé takes two lines, one of
        // 26 values and one of 4, as substr stops at the end of the column.
        for (size_t at = 0; at < rows; at += 26)
            out->ansiLine(std::string_view(column).substr(at * 3, 26 * 3));
        // Without species the loop above writes nothing; this keeps one line per relevé.
        if (rows == 0) out->ansiLine("");
        run.progress.set(static_cast<long long>(col + 1));
    }

    run.progress.setText("Writing species codes...");
    TextOut *species = run.outputs.text(aInfo.e1Folder + xbase::RTrim(aInfo.e3Species));
    if (!species) return false;
    SpeciesLookup lookup(dynamic_cast<species::FLORA *>(core::OFLORA()));
    std::vector<std::string> codes;
    for (size_t i = 0; i < matrix.rowCount(); ++i)
        codes.push_back(speciesCode(matrix.key(i), lookup));
    if (y2000) species->ansiLine(std::to_string(codes.size()));
    labelFile(*species, codes, y2000 ? 1 : 10);

    run.progress.setText("Writing releve numbers...");
    TextOut *numbers = run.outputs.text(aInfo.e1Folder + xbase::RTrim(aInfo.e4Releves));
    if (!numbers) return false;
    std::vector<std::string> labels;
    for (long nr : releves)
        labels.push_back(xbase::PadR(xbase::Str(double(nr), 6, 0), 8));
    if (y2000) numbers->ansiLine(std::to_string(labels.size()));
    labelFile(*numbers, labels, y2000 ? 1 : 10);

    if (!y2000) {
        TextOut *info = run.outputs.text(aInfo.e1Folder + xbase::RTrim(aInfo.e5Info));
        if (!info) return false;
        static constexpr std::array<const char *, 3> kValues = {"Percentages", "Ordinal",
                                                                "Boolean (Absence/Presence)"};
        // The file has the matrix turned: its columns are the species, which are rows in memory,
        // hence rowCount() here and columnCount() for the relevés.
        info->ansiLine("Numbers of columns : " + xbase::PadR(std::to_string(matrix.rowCount()), 5) +
                       "(Species)");
        info->ansiLine("Numbers of rows    : " + xbase::PadR(std::to_string(matrix.columnCount()), 5) +
                       "(Releves)");
        info->ansiLine("");
        // An option outside 1 to 3 is pulled to the nearest end before it picks a name.
        info->ansiLine(std::string("Cover values: ") + kValues[size_t(std::clamp(aInfo.e6Values, 1, 3) - 1)]);
    }
    return run.commitOutputs();
}

} // namespace exporting
