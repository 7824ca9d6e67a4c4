// What the matrix writers share besides the table itself.
#include "export/species_matrix.h"

#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/global.h"
#include "core/globals.h"
#include "export/driver/walk.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace exporting
{

// Small helpers for exports that set species out in a matrix, built on fixed-width keys: number 12
// in layer 3 gives "   123", and "   12" without layers.
std::string matrixKey(int number, int layer, bool layers)
{
    return layers ? xbase::Str(number, 5, 0) + xbase::Str(layer, 1, 0) : xbase::Str(number, 5, 0);
}

// The caller's folder string is itself replaced by its normalised form. The result can be null, so
// test it before writing.
TextOut *targetFile(ExportRun &run, std::string &folder, const std::string &file)
{
    folder = core::PROPERDIR(folder);
    return run.outputs.text(folder + xbase::RTrim(file));
}

bool abandonRun(ExportRun &run)
{
    run.outputs.abandon();
    return false;
}

long selectionKeys()
{
    xbase::WorkArea *sel = core::workspace().find("sel");
    return sel ? long(sel->keyCount()) : 0;
}

// An unknown scale is logged under the relevé's key, and the false result lets the caller decide
// what to do with the relevé.
bool scaleKnown(const ReleveView &r)
{
    if (r.coverKnown) return true;
    if (core::ERRORS *log = core::OERRORS()) log->Write(r.key, "Wrong coverscale, " + r.coverScale);
    return false;
}

// Only the first row matching the scale name counts; its codes start at the fourth element and
// blank ones are dropped.
std::vector<std::string> scaleCodes(const std::string &scale)
{
    std::vector<std::string> codes;
    const core::GLOBAL *g = core::OGLOBAL();
    if (!g || g->aHelpLst.empty()) return codes;
    const std::string wanted = xbase::RTrim(scale);
    for (const auto &row : g->aHelpLst.front()) {
        if (row.empty() || !row[0].isString() || xbase::RTrim(row[0].str()) != wanted) continue;
        for (size_t i = 3; i < row.size(); ++i)
            if (row[i].isString() && !xbase::RTrim(row[i].str()).empty())
                codes.push_back(xbase::RTrim(row[i].str()));
        break;
    }
    return codes;
}

} // namespace exporting
