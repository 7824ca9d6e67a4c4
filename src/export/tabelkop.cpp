// The TABELKOP header file, and what the fixed layouts share.
#include "export/fixed_layouts.h"

#include "core/dbfaccess.h"
#include "core/prompt.h"
#include "export/driver/walk.h"
#include "export/species_matrix.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace exporting
{

// Writes one fixed-width header line per relevé, and holds the value conversions and the width
// check that serve such layouts. EXP_TABELKOP checks the running number before it opens the
// target, walks the selection, and commits only after a complete walk. Most fields come by name
// from the relevé; six come by position from the record the "hab" table stands on at that moment.
std::string layoutText(const xbase::Value &v)
{
    switch (v.type()) {
    case xbase::Type::Character:
        return v.str();
    case xbase::Type::Numeric:
        return xbase::Str(v.numShape());
    case xbase::Type::Date:
        return xbase::DToS(v.dateValue());
    default:
        return xbase::cValToChar(v);
    }
}

// A number stored as text is parsed; other types count as 0.
double layoutNumber(const xbase::Value &v)
{
    if (v.isNumber()) return v.num();
    if (v.type() == xbase::Type::Character) return xbase::Val(v.str()).value;
    return 0;
}

// With width 4 the limit becomes 10000, so 9999 relevés pass and 10000 bring the alert.
bool fitsColumn(long count, int width, const std::string &what)
{
    long limit = 1;
    for (int i = 0; i < width; ++i)
        limit *= 10;
    if (count < limit) return true;
    core::prompt().stop("The " + what + " has " + std::to_string(width) + " digits: at most " +
                        std::to_string(limit - 1) + " releves can be exported");
    return false;
}

// No value means the table is not open or lacks the field, which a caller can tell from a field
// that is merely empty.
std::optional<xbase::Value> headerField(std::string_view name)
{
    const xbase::WorkArea *hab = core::workspace().find("hab");
    const int at = hab ? hab->fieldIndex(xbase::Upper(name)) : -1;
    if (at < 0) return std::nullopt;
    return hab->fieldValue(at);
}

namespace
{

// A header field by its position in the relevé's table (from 1): "" beyond its fields.
xbase::Value fieldAt(int position)
{
    const xbase::WorkArea *hab = core::workspace().find("hab");
    if (!hab || position < 1 || position > hab->table().fieldCount()) return {};
    return hab->fieldValue(position - 1);
}

std::string text(const ReleveView &r, const char *name)
{
    return layoutText(r.field(name));
}

} // namespace

bool EXP_TABELKOP(ExportRun &run, TabelkopInfo &aInfo)
{
    // The whole selection is checked, an upper bound, since relevés may still be left out below.
    if (!fitsColumn(selectionKeys(), 4, "running number of TABELKOP")) return false;
    TextOut *out = targetFile(run, aInfo.e1Folder, aInfo.e2File);
    if (!out) return false;
    run.progress.setText("Writing header data...");
    long written = 0;
    SelectionWalk walk(run);
    const bool complete = walk.run([&](ReleveView &r) {
        const size_t count = r.species().size();
        // Skipped before the counter goes up, so the running numbers have no gaps.
        if (count == 0 && aInfo.e3ExcludeEmpty) return;
        const std::string area = xbase::Str(layoutNumber(r.field("SURF_AREA", 'N')), 6, 1);
        // The date comes as year, month, day without separators, so "19870512" gives "87". Padding
        // to 8 first keeps two blanks for an empty date, and the later columns in place.
        std::string line = xbase::Str(double(++written), 4, 0) + r.key + text(r, "REFERENCE") +
                           text(r, "TABLE_NR") + text(r, "NR_IN_TAB") +
                           xbase::SubStr(xbase::PadR(text(r, "DATE"), 8), 3, 2) + text(r, "COVERSCALE") +
                           text(r, "AUTHOR") + text(r, "SYNTAXON") + area +
                           xbase::Left(xbase::PadR(text(r, "EXPOSITION"), 3), 3) + text(r, "INCLINATIO") +
                           text(r, "ALTITUDE");
        for (int position = 16; position <= 21; ++position) {
            const xbase::Value v = fieldAt(position);
            // Each of the three forms is meant for a column of three characters: blanks when
            // empty, otherwise right-aligned.
            line += xbase::Empty(v) ? "   "
                    : v.isNumber()  ? xbase::Str(v.num(), 3, 0)
                                    : xbase::PadL(xbase::AllTrim(layoutText(v)), 3);
        }
        line += xbase::Str(double(count), 2, 0) + area;
        out->line(line);
    });
    if (!complete) return abandonRun(run);
    return run.commitOutputs();
}

} // namespace exporting
