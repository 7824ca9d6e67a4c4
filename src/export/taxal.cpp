// The TAXAL input file.
#include <algorithm>

#include "core/files.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "export/driver/walk.h"
#include "export/syntax.h"
#include "export/syntax_matrix.h"
#include "species/flora.h"
#include "xbase/runtime.h"

namespace exporting
{

// Writes a cover matrix as text with one line per species and one value per relevé. The relevés
// and covers are collected first, and the target is opened only if that succeeds. A title, the
// counts and the relevé labels come before the matrix, closed by "@". Each species line ends in a
// label and a letter set by the value option, and the file is committed last.
bool EXP_TAXAL(ExportRun &run, TaxalInfo &aInfo)
{
    std::vector<long> releves;
    const std::optional<CoverMatrix> collected = collectCovers(run, releves);
    if (!collected) return false;
    const CoverMatrix &matrix = *collected;
    TextOut *out = targetFile(run, aInfo.e1Folder, aInfo.e2File);
    if (!out) return false;
    out->line(xbase::RTrim(aInfo.e5Title));
    out->ansiLine(std::to_string(releves.size()) + " releves and " + std::to_string(matrix.rowCount()) +
                  " species");
    out->ansiLine("*");
    // The number is zero-filled to six digits, so relevé 123 becomes "R_000123".
    for (long nr : releves)
        out->ansiLine("R_" + xbase::StrZero(double(nr), 6));
    out->ansiLine("@");

    auto *flora = dynamic_cast<species::FLORA *>(core::OFLORA());
    SpeciesLookup lookup(flora);
    static constexpr std::array<const char *, 3> kLetters = {"i", "o", "b"};
    const std::string letter = kLetters[size_t(std::clamp(aInfo.e3Values, 1, 3) - 1)];
    run.progress.setText("Writing to file...");
    run.progress.setTotal(static_cast<long long>(matrix.rowCount()));
    const auto rows = matrix.byRow();
    // The relevés without the species are runs of "0," taken from one row of them.
    const std::string zeros = xbase::Replicate("0,", int64_t(matrix.columnCount()));
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string line;
        size_t next = 0;
        // Only present species are stored, in ascending column order, and next is the first column
        // not yet written. With 5 columns and covers in 1 and 3, one "0," goes before each value
        // and one after the last. Each zero takes two characters, hence the factor 2.
        for (const auto &[col, v] : rows[i]) {
            line.append(zeros, 0, (size_t(col) - next) * 2);
            line += std::to_string(syntaxValue(v, aInfo.e3Values)) + ",";
            next = size_t(col) + 1;
        }
        line.append(zeros, 0, (matrix.columnCount() - next) * 2);
        const std::string &key = matrix.key(i);
        // The first five characters of the key are the species number and the sixth is the layer
        // digit.
        const auto &info = lookup.byNumber(int(xbase::Val(key.substr(0, 5)).value));
        // The label used for a species that the lookup does not find.
        std::string label = "*" + key.substr(0, 5) + "*";
        if (info.found && aInfo.e4Labels == 2) {
            label = info.shortName;
            if (lookup.layers() && flora) label += flora->aExt[size_t(std::clamp(key[5] - '0', 0, 9))];
        } else if (info.found) {
            label = xbase::RTrim(speciesCode(key, lookup));
        }
        line += label + "," + letter;
        // The last species line also carries the closing "@".
        if (i + 1 == rows.size()) line += ",@";
        out->line(line);
        run.progress.set(static_cast<long long>(i + 1));
    }
    return run.commitOutputs();
}

} // namespace exporting
