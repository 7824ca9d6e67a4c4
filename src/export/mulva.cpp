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

constexpr size_t kPerLine = 72;
constexpr long kMaxLabel = 99999;

// The problem that keeps a scale from giving one-character cells, "" when there is none.
std::string scaleProblem(const std::optional<std::string> &scale)
{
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

std::string formatLine(size_t rows)
{
    std::string line = "(I5," + std::to_string(std::min(rows, kPerLine)) + "A1";
    for (size_t at = kPerLine; at < rows; at += kPerLine)
        line += "/5X," + std::to_string(std::min(rows - at, kPerLine)) + "A1";
    return line + ")";
}

} // namespace

MulvaCover CHECK_COVER_MULVA(ExportRun &run)
{
    MulvaCover result;
    bool first = true;
    run.progress.setText("Checking cover scales...");
    SelectionWalk walk(run, {.progress = true, .openLog = false});
    // The walk goes on to its end once the scales differ; nothing after that changes the outcome.
    result.cancelled = !walk.run([&](ReleveView &r) {
        if (first) {
            result.scale = xbase::RTrim(r.coverScale);
            first = false;
        } else if (result.scale && *result.scale != xbase::RTrim(r.coverScale)) {
            result.scale.reset();
        }
    });
    if (result.cancelled) return result;
    const std::string problem = scaleProblem(result.scale);
    if (problem.empty()) return result;
    core::prompt().alert(problem + "\r\nCover values will be transformed to ordinal values (1 - 9)");
    if (core::GLOBAL *g = core::OGLOBAL()) g->Perc2Ord();
    result.ordinal = true;
    return result;
}

bool EXP_MULVA(ExportRun &run, MulvaInfo &aInfo)
{
    if (aInfo.e4Numbering == 2 && selectionKeys() > kMaxLabel) {
        core::prompt().stop("MULVA numbers releves in five digits: at most " + std::to_string(kMaxLabel) +
                            " releves can be numbered sequentially");
        return false;
    }
    const MulvaCover check = CHECK_COVER_MULVA(run);
    if (check.cancelled) return false;
    const std::array<double, 10> bounds = core::OGLOBAL() ? core::OGLOBAL()->aPerc2Ord : core::kPerc2OrdStart;

    auto *flora = dynamic_cast<species::FLORA *>(core::OFLORA());
    SpeciesLookup lookup(flora);
    const bool layers = lookup.layers();
    SpeciesMatrix<char> matrix;
    std::vector<std::string> labels;
    run.progress.setText("Collecting data...");
    SelectionWalk walk(run);
    const bool complete = walk.run([&](ReleveView &r) {
        if (r.species().empty() || !scaleKnown(r)) return;
        matrix.addColumn();
        labels.push_back(aInfo.e4Numbering == 1 ? xbase::Right(r.key, 4)
                                                : std::to_string(matrix.columnCount()));
        for (const SpeciesRow &row : r.species()) {
            const int accepted = lookup.acceptedOf(row.species);
            const std::string key = matrixKey(accepted, row.layer, layers);
            char c = '0';
            if (check.ordinal)
                c = char('0' + int(core::TRANSPERC(r.cover.Code2Num(row.coverCode), 2, bounds)));
            else
                c = xbase::PadR(r.cover.Code2Code(row.coverCode), 1)[0];
            matrix.set(matrix.row(key), c);
        }
    });
    if (!complete) return abandonRun(run);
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
    out->line(codeLine(check.ordinal, check.scale));
    out->ansiLine(formatLine(rows));
    // The cells are codes of the scale (OEM): each character is turned once.
    std::array<char, 256> ansi{};
    for (int c = 0; c < 256; ++c)
        ansi[size_t(c)] = platform::OemToAnsi(std::string(1, char(c)))[0];
    const std::string dots(rows, '.');
    std::string cells;
    for (size_t col = 0; col < matrix.columnCount(); ++col) {
        cells = dots;
        for (const auto &[row, c] : matrix.column(col))
            cells[size_t(row)] = c == ' ' ? '.' : ansi[uint8_t(c)];
        std::string record = xbase::PadL(labels[col], 5);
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
