// The FLORON header and species files.
#include <filesystem>

#include "core/files.h"
#include "core/names.h"
#include "core/prompt.h"
#include "core/remarks.h"
#include "export/driver/walk.h"
#include "export/fixed_layouts.h"
#include "xbase/runtime.h"

namespace exporting
{

namespace
{

// FLORON runs without a meter and cannot be cancelled.
struct NoMeter : core::Progress {
    void setTotal(long long) override {}
    void set(long long) override {}
    void setText(const std::string &) override {}
    // Matches the `cancel` flag in EXP_FLORON, which stays false.
    bool cancelled() override { return false; }
};

constexpr const char *kHeaderFile = "kop.txt";
constexpr const char *kSpeciesFile = "srt.txt";

} // namespace

bool EXP_FLORON(const std::string &cFolder)
{
    std::string folder = cFolder;
    // An empty folder stays empty, since a slash alone would point to the root.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    NoMeter meter;
    bool cancel = false;
    ExportRun run(meter, cancel);
    TextOut *header = run.outputs.text(folder + kHeaderFile);
    // The second file is requested only when the first was granted, so one test of `species`
    // covers both.
    TextOut *species = header ? run.outputs.text(folder + kSpeciesFile) : nullptr;
    if (!species) return false;
    SelectionWalk walk(run, {.progress = false, .openLog = true});
    walk.run([&](ReleveView &r) {
        // One line per species row, the relevé key and the number in five characters. A relevé
        // without species gets only its header line.
        for (const SpeciesRow &row : r.species())
            species->ansiLine(r.key + xbase::Str(double(row.species), 5, 0));
        // A field the header table lacks leaves blanks of its width.
        const std::string date = xbase::PadR(layoutText(r.field("DATE")), 8);
        header->line(r.key + xbase::RTrim(layoutText(r.field("AUTHOR"))) +
                     layoutText(r.field("AUTHOR2", 'C', 4)) + layoutText(r.field("AUTHOR3", 'C', 4)) + date +
                     xbase::PadR(layoutText(r.field("DATUM2", 'C', 8)), 8) +
                     layoutText(r.field("IVONHOK", 'C', 6)) + core::TRANSFORMREMARKS(r.remarks()));
    });
    // Both files are committed in one call, after the walk has written everything.
    return run.outputs.commit();
}

bool Floron(EXPORT &)
{
    std::string folder = core::GETDIR();
    if (folder.empty()) return false;
    if (folder.back() != '/') folder += '/';
    // Both questions come before any writing, so refusing either one leaves the two existing files
    // as they were.
    for (const char *name : {kHeaderFile, kSpeciesFile})
        if (std::filesystem::exists(folder + name) && !core::overwriteAgreed(folder + name)) return false;
    // Set from inside the wait box; it stays false unless the export succeeds, and then the
    // closing message is not shown.
    bool written = false;
    core::MSGRUN("Export to FLORON files...", {}, [&] { written = EXP_FLORON(folder); });
    if (written)
        core::prompt().info("Klaar!\r\nDe bestanden KOP.TXT en SRT.TXT zijn te vinden in " +
                            xbase::Upper(folder));
    return written;
}

} // namespace exporting
