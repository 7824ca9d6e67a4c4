// Spreadsheet output and the message log over generated data: WRITE2EXCEL of a table export
// (rows of ten cells, as text and with numbers), and lines written into the message log by a
// batch operation without a window.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/office.h"
#include "core/prompt.h"

namespace
{

// A scratch folder for the run, removed afterwards.
struct Scratch {
    std::string path;
    Scratch()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "plotdesk-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        path = tmpl + "/";
    }
    ~Scratch() { std::filesystem::remove_all(path); }
};

// Rows of a header export: a relevé number, a date, codes with leading zeros, a cover, text.
std::string tableText(long rows)
{
    std::string text;
    for (long r = 1; r <= rows; ++r) {
        const std::string n = std::to_string(r);
        text += n + "\t12/05/2003\t00" + std::to_string(r % 97) + "\t" + std::to_string(r % 100) + ".5\t" +
                "Caricetum nigrae " + n + "\tde Vries\t" + std::to_string(r % 360) + "\t0.25\tNL\tplot " + n +
                "\r\n";
    }
    return text;
}

void BM_Write2Excel(benchmark::State &state)
{
    core::ScopedPrompt quiet;
    Scratch dir;
    const std::string text = tableText(state.range(0));
    const bool asText = state.range(1) != 0;
    for (auto _ : state) {
        if (!core::WRITE2EXCEL(dir.path + "table.xls", text, asText)) state.SkipWithError("not written");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 10);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.counters["xlsx_bytes"] = static_cast<double>(std::filesystem::file_size(dir.path + "table.xlsx"));
}
BENCHMARK(BM_Write2Excel)->Args({100000, 1})->Args({100000, 0})->Unit(benchmark::kMillisecond);

void BM_MessageLogWrite(benchmark::State &state)
{
    core::ScopedPrompt quiet;
    Scratch dir;
    const char *oldTmp = std::getenv("TMPDIR");
    const std::string saved = oldTmp ? oldTmp : "";
    setenv("TMPDIR", dir.path.c_str(), 1);
    core::resetWorkspace();
    {
        core::ERRORS log;
        for (auto _ : state) {
            state.PauseTiming();
            log.Open();
            state.ResumeTiming();
            for (long i = 1; i <= state.range(0); ++i)
                log.Write(i, "Cover code unknown in layer 2 of this releve");
            log.Close();
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    core::resetWorkspace();
    if (oldTmp)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}
BENCHMARK(BM_MessageLogWrite)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
