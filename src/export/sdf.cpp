// The SDF files.
#include "export/sdf.h"

#include "core/dbfaccess.h"
#include "core/files.h"
#include "core/names.h"
#include "core/prompt.h"
#include "export/driver/walk.h"
#include "export/header.h"
#include "species/flora.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace exporting
{

namespace
{

// Also the index of the remarks field itself. Indexes 0 to 34 are basic fields and 36 onward extra
// ones; 35 is left out of the header lines and of the structure file because remarks have their
// own file.
constexpr size_t kBasicHeaderFields = 35; // the fields before the remarks field
constexpr size_t kFirstExtraHeader = 36;
// The four columns before it (number, species, cover code, layer) are written one by one in
// EXP_SDF; the rest are matched by name.
constexpr size_t kFirstExtraSpecies = 4;
constexpr int kPackedCodeWidth = 5;

bool numbersScale(const std::string &scale)
{
    const std::string s = xbase::RTrim(scale);
    return s == "98" || s == "99";
}

// A value right-aligned in `width` (numbers with their decimals); a longer text is cut.
std::string cell(const xbase::Value &v, const xbase::FieldDef &f)
{
    return xbase::PadL(fixedText(v, f.width, f.decimals), f.width);
}

// The width is passed separately because the cover code column can be wider than its definition.
// RELEVE_NR, N, 6, 0 becomes name in 11, type in 2, width in 5 and decimals in 2 characters.
std::string structureLine(const xbase::FieldDef &f, int width)
{
    return xbase::PadR(f.name, 11) + xbase::PadR(std::string(1, f.type), 2) + xbase::PadR(std::to_string(width), 5) +
           xbase::PadR(std::to_string(f.decimals), 2);
}

} // namespace

// Walks the selection twice: first to settle the width of the code column, then to write header,
// species and remarks lines side by side. The structure file follows last, and the four are
// committed together.
bool EXP_SDF(ExportRun &run, SdfInfo &aInfo, const xbase::DbStruct &aCumHabFlds, const xbase::DbStruct &aCumAbuFlds)
{
    const std::string folder = core::PROPERDIR(aInfo.e1Folder);
    TextOut *hab = run.outputs.text(folder + xbase::RTrim(aInfo.e2Header));
    TextOut *abu = hab ? run.outputs.text(folder + xbase::RTrim(aInfo.e3Species)) : nullptr;
    TextOut *rem = abu ? run.outputs.text(folder + xbase::RTrim(aInfo.e4Remarks)) : nullptr;
    // Each file is asked for only when the one before it was made, so a null here covers a failure
    // of any of the three.
    if (!rem) {
        run.outputs.abandon();
        return false;
    }
    // The packed codes of the numbers scales have no text of two characters: once any
    // exported relevé uses such a scale, the code column takes the shown number in 5.
    bool packed = false;
    {
        // Must finish before the first species line is written, since a fixed-width file cannot
        // change its column halfway. Progress and log are left to the second walk.
        SelectionWalk scan(run, {.progress = false, .openLog = false, .speciesFields = false, .provenance = false});
        scan.run([&](ReleveView &r) { packed = packed || numbersScale(r.coverScale); });
    }
    run.progress.setText("Writing data...");
    species::FLORA *flora = species::flora();
    // A copy, so widening it leaves the caller's structure alone; the structure file takes its
    // width from here as well.
    xbase::FieldDef codeField = aCumAbuFlds.size() > 2 ? aCumAbuFlds[2] : xbase::FieldDef{"COVER_CODE", 'C', 2, 0};
    if (packed) codeField.width = kPackedCodeWidth;
    SelectionWalk walk(run, {.progress = true, .openLog = true, .speciesFields = true, .provenance = false});
    const bool complete = walk.run([&](ReleveView &r) {
        std::string line;
        for (size_t i = 0; i < kBasicHeaderFields && i < aCumHabFlds.size(); ++i)
            line += cell(r.field(aCumHabFlds[i].name, aCumHabFlds[i].type, aCumHabFlds[i].width,
                                 aCumHabFlds[i].decimals),
                         aCumHabFlds[i]);
        const xbase::WorkArea *habArea = core::workspace().find("hab");
        for (size_t i = kFirstExtraHeader; i < aCumHabFlds.size(); ++i) {
            const xbase::FieldDef &f = aCumHabFlds[i];
            // A field the open header table lacks is filled with blanks of its full width;
            // otherwise the columns after it would shift.
            line += habArea && habArea->fieldIndex(f.name) >= 0 ? cell(r.field(f.name, f.type, f.width, f.decimals), f)
                                                                : std::string(size_t(f.width), ' ');
        }
        hab->raw(line + "\r\n");

        // Laid out like the first header column, so the key looks the same in both files.
        const std::string number = cell(xbase::Value::number(double(r.nr), 6), aCumHabFlds.empty()
                                                                                 ? xbase::FieldDef{"RELEVE_NR", 'N', 6, 0}
                                                                                 : aCumHabFlds[0]);
        const std::vector<SpeciesRow> &rows = r.species();
        const xbase::WorkArea *abuArea = core::workspace().find("abu");
        const xbase::DbStruct own = abuArea ? abuArea->table().dbStruct() : xbase::DbStruct{};
        for (const SpeciesRow &row : rows) {
            std::string s = number;
            // Without a flora the stored species number is written unchanged.
            s += xbase::Str(flora ? flora->ValidNr(row.species) : row.species, 5);
            // Chosen per relevé: in a packed run, relevés with other scales keep their own code,
            // padded to the same 5 characters.
            const std::string code =
                numbersScale(r.coverScale) ? r.cover.Code2Code(row.coverCode) : row.coverCode;
            s += packed ? xbase::PadR(code, kPackedCodeWidth) : xbase::PadR(code, codeField.width);
            if (aCumAbuFlds.size() > 3) s += cell(xbase::Value::number(row.layer, 1), aCumAbuFlds[3]);
            for (size_t i = kFirstExtraSpecies; i < aCumAbuFlds.size(); ++i) {
                const xbase::FieldDef &f = aCumAbuFlds[i];
                // Stays blank when the species table has no field of this name. The values of a
                // row are matched by position to the table's own structure.
                std::string text(size_t(f.width), ' ');
                for (size_t k = 0; k < own.size() && k < row.fields.size(); ++k)
                    if (own[k].name == f.name) text = cell(row.fields[k], f);
                s += text;
            }
            // An unknown cover scale gives 0.00 rather than a gap, so the line keeps its length.
            s += xbase::Str(r.coverKnown ? r.cover.Code2Num(row.coverCode) : 0, 6, 2);
            abu->raw(s + "\r\n");
        }
        const std::string remarks = core::TRANSFORMREMARKS(r.remarks());
        // A relevé without remarks still gets an empty line, so the lines keep step with those of
        // the header file.
        rem->raw((remarks.empty() ? std::string() : xbase::Str(double(r.nr), 6) + remarks) + "\r\n");
    });
    if (!complete) {
        run.outputs.abandon();
        return false;
    }
    TextOut *str = run.outputs.text(folder + xbase::RTrim(aInfo.e5Structure));
    if (!str) {
        run.outputs.abandon();
        return false;
    }
    str->raw("Information on header data\r\n\r\n");
    for (size_t i = 0; i < aCumHabFlds.size(); ++i) {
        if (i == kBasicHeaderFields) continue;
        str->raw(structureLine(aCumHabFlds[i], aCumHabFlds[i].width) + (i == 0 ? "<= key field" : "") + "\r\n");
    }
    str->raw("\r\n\r\nInformation on species data\r\n\r\n");
    for (size_t i = 0; i < aCumAbuFlds.size(); ++i)
        str->raw(structureLine(aCumAbuFlds[i], i == 2 ? codeField.width : aCumAbuFlds[i].width) +
                 (i == 0 ? "<= key field" : "") + "\r\n");
    // The percentage is added by EXP_SDF and is in no structure, so its line is written by hand
    // and must agree with the 6 and 2 used above.
    str->raw("COVER_PERC N 6    2\r\n\r\n\r\nInformation on remarks\r\n\r\n");
    str->raw("RELEVE_NR  N 6    0 <= key field\r\n");
    str->raw("REMARKS    C 2000 0  (2000 is max. length)");
    return run.commitOutputs();
}

} // namespace exporting
