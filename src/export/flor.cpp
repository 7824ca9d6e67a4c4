// The FLOR input table: one record per species row of the selected relevés, with the grid
// square, author and date of the relevé and the cover as stored, as a percentage and rounded.
#include <cmath>
#include <filesystem>

#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "export/driver/walk.h"
#include "export/fixed_layouts.h"
#include "export/phylogen.h"
#include "xbase/dbf_table.h"
#include "xbase/runtime.h"

namespace exporting
{

namespace
{

// Built once and shared. EXP_FLOR fills the fields by name, so a renamed field must be changed
// there too.
const xbase::DbStruct &florStructure()
{
    static const xbase::DbStruct fields = {
        {"RELEVE_NR", 'N', 6, 0}, {"KM_HOK_X", 'N', 6, 0},   {"KM_HOK_Y", 'N', 6, 0},  {"AUTHOR", 'C', 4, 0},
        {"YEAR", 'C', 4, 0},      {"MONTH", 'C', 2, 0},      {"DAY", 'C', 2, 0},       {"IPI", 'C', 3, 0},
        {"SPECIES_NR", 'N', 5, 0}, {"COVER_CODE", 'C', 2, 0}, {"COVER_DEC", 'N', 6, 2}, {"COVER_INT", 'N', 3, 0},
    };
    return fields;
}

// A number that does not fit its field stays empty; the log names it.
void putNumber(xbase::DbfTable &table, const char *field, double value, long releve)
{
    const xbase::FieldInfo &info = table.field(table.fieldIndex(field));
    try {
        table.put(field, xbase::Value::number(value, info.width, info.decimals));
    } catch (const xbase::Error &) {
        if (core::ERRORS *log = core::OERRORS())
            log->Write(releve, std::string("Error writing variable ") + field + " (" +
                                   xbase::AllTrim(xbase::Str(value, 20, info.decimals)) + ")");
    }
}

} // namespace

// Builds the table under the name that `reserve` hands out and commits it at the end. Every early
// return abandons the outputs first, so a failed or cancelled run does not deliver a half-filled
// table.
bool EXP_FLOR(ExportRun &run, const std::string &cFile)
{
    std::string path = cFile;
    const std::string name = std::filesystem::path(path).filename().string();
    // Only the last part of the path is searched, so a dot in a folder name is left alone:
    // "/a.b/flor.txt" loses four characters and becomes "/a.b/flor.dbf".
    if (const size_t dot = name.rfind('.'); dot != std::string::npos)
        path.resize(path.size() - (name.size() - dot));
    const std::string temp = run.outputs.reserve(path + ".dbf");
    std::unique_ptr<xbase::DbfTable> table;
    // The table is declared outside the handler because it has to outlive it. An error while
    // creating or opening comes back in `refused`.
    const auto refused = core::MYHANDLER([&] {
        xbase::DbfTable::create(temp, florStructure());
        table = xbase::DbfTable::open(temp, {false, false});
    });
    if (refused || !table) {
        core::prompt().stop("Unable to open file '" + path + ".dbf'!");
        run.outputs.abandon();
        return false;
    }
    // Stays false when an error breaks off the walk, so the test below covers errors and
    // cancelling alike.
    bool complete = false;
    const auto failed = core::MYHANDLER([&] {
        SelectionWalk walk(run, {.progress = true, .openLog = true, .speciesFields = false, .provenance = false});
        complete = walk.run([&](ReleveView &r) {
            // Records exist per species row, so a relevé without species leaves no trace in the
            // table.
            if (r.species().empty()) return;
            const std::string date = xbase::PadR(layoutText(r.field("DATE")), 8);
            // The factor 1000 turns 123.456 into 123456, which just fills the six digits. From
            // 1000 on the product needs seven, and putNumber leaves the field empty and logs it.
            const double x = r.field("KM_HOK_X", 'N').num() * 1000, y = r.field("KM_HOK_Y", 'N').num() * 1000;
            const std::string author = xbase::PadR(r.field("AUTHOR", 'C', 4).str(), 4);
            const std::string ipi = xbase::PadR(r.field("IPI", 'C', 3).str(), 3);
            for (const SpeciesRow &row : r.species()) {
                table->appendBlank();
                table->put("RELEVE_NR", xbase::Value::number(double(r.nr), 6));
                putNumber(*table, "KM_HOK_X", x, r.nr);
                putNumber(*table, "KM_HOK_Y", y, r.nr);
                table->put("AUTHOR", xbase::Value::character(author));
                table->put("YEAR", xbase::Value::character(date.substr(0, 4)));
                table->put("MONTH", xbase::Value::character(date.substr(4, 2)));
                table->put("DAY", xbase::Value::character(date.substr(6, 2)));
                table->put("IPI", xbase::Value::character(ipi));
                // The number is written as the relevé has it, without replacing it by the accepted
                // species.
                table->put("SPECIES_NR", xbase::Value::number(double(row.species), 5));
                table->putRaw(table->fieldIndex("COVER_CODE"), row.coverCode);
                // Both cover fields come from this one percentage: 12.4 gives 12.40 in COVER_DEC
                // and 12 in COVER_INT.
                const double cover = r.cover.Code2Num(row.coverCode);
                putNumber(*table, "COVER_DEC", cover, r.nr);
                putNumber(*table, "COVER_INT", xbase::roundDecimal(cover, 0), r.nr);
            }
        });
        // Closing inside the handler means that an error raised by the close is reported too, and
        // that the file is closed before it is committed.
        table->close();
    });
    if (failed || !complete) {
        if (failed) core::prompt().alert(std::string("Error writing the FLOR input file (") + failed->what() + ")");
        // The table is released before the outputs are abandoned, so that it no longer holds the
        // file open. Cancelling gets here without an alert.
        table.reset();
        run.outputs.abandon();
        return false;
    }
    return run.commitOutputs();
}

bool Flor(EXPORT &)
{
    const core::GLOBAL *global = core::OGLOBAL();
    const std::string file = core::prompt().saveFile("Save as FLOR input file", "dBase III+ file (*.dbf)|*.dbf|",
                                                     global ? global->cExportDir : std::string());
    // An empty name means that no file was chosen, and nothing is started.
    if (file.empty()) return false;
    return runUnderMeter("Export to FLOR input file...", [&file](ExportRun &run) { return EXP_FLOR(run, file); });
}

} // namespace exporting
