// The XML interchange reader over the shared benchmark database (gen_bench_db.h): relevés
// 1 ... n of the standard XML file written from it by Export, "Standard XML file" with its
// defaults (bench_xml's output $PLOTDESK_BENCH_DIR/xml_out/pwexport.xml, or the file named by
// $PLOTDESK_XML_FILE; the benchmarks stop with a message while there is none), imported into
// a new empty database bound to the same species list and dictionary, without updates.
//   target: within 3x of appending the same records (header, species, remarks rows) to an
//   empty database with its tags open, through the work areas under file locks (the first
//   benchmark of each size, same run)
//   memory: peak resident memory above the opened database (import_MB) under 256 MB, equal
//   within 10 % at 10,000 and 100,000 relevés
//   check: the new database holds n relevés, else the program stops.
// The dictionary and species list are copies in the benchmark folder, so the shared
// database's own are never changed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_util.h"
#include "core/errors.h"
#include "gen_bench_db.h"
#include "import/xml_parser.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace
{

namespace fs = std::filesystem;

// The import dialog accepted as it opens; no species to map.
struct Accept : importing::XmlImportWindows {
    bool importXml(importing::ImportXmlForm &form) override { return form.validate(form); }
    void replaceSpecies(importing::SpeciesMapping &) override {}
};

struct Importing {
    bench::BigDbOptions options;
    std::string base = bench::benchDir() + "xml_import/";
    std::unique_ptr<core::ScopedPrompt> prompt;
    std::unique_ptr<bench::BigDbProgram> program;
    core::ERRORS errors;
    Accept windows;
    int made = 0;

    Importing()
    {
        bench::generateBigDb(options);
        const std::string big = bench::bigDbFolder(options);
        fs::remove_all(base);
        fs::create_directories(base + "data");
        fs::copy(big + "popup", base + "popup", fs::copy_options::recursive);
        fs::copy(big + "flora", base + "flora", fs::copy_options::recursive);
        prompt = std::make_unique<core::ScopedPrompt>();
        program = std::make_unique<bench::BigDbProgram>(base);
        program->global->GetTempDir();
        core::installErrors(&errors);
        program->flora.Scan();
        if (!program->flora.Set(bench::kBigDbList)) throw std::runtime_error("the species list does not open");
        importing::installXmlImportWindows(&windows);
    }

    // A new empty database, open as the only one.
    core::DbfEntryPtr target(const std::string &kind)
    {
        database::CLOSEDATABASE();
        database::CreateForm form;
        form.name = kind + std::to_string(++made);
        form.min = 1;
        form.max = 999'999;
        form.headerExtended = true;
        form.flora = bench::kBigDbList;
        if (!database::createDatabase(form)) throw std::runtime_error("the create routine refused " + form.name);
        auto entry = std::make_shared<core::DbfEntry>();
        entry->name = form.name;
        entry->path = program->access->cLocPwDir + xbase::Lower(form.name) + "/";
        entry->flora = bench::kBigDbList;
        if (!database::_OPENDATABASE(entry)) throw std::runtime_error("the new database does not open");
        program->global->aDbfSels = {entry};
        return entry;
    }

    // The exported file cut to its first `count` relevés (the lookup tables and the template
    // as they are).
    std::string file(long count)
    {
        const char *named = std::getenv("PLOTDESK_XML_FILE");
        const std::string whole = named ? named : bench::benchDir() + "xml_out/pwexport.xml";
        if (!fs::exists(whole)) return {};
        const std::string cut = base + "in_" + std::to_string(count) + ".xml";
        std::ifstream in(whole, std::ios::binary);
        std::ofstream out(cut, std::ios::binary);
        long plots = 0;
        bool skipping = false;
        for (std::string line; std::getline(in, line);) {
            const size_t text = line.find_first_not_of('\t');
            const std::string_view start = text == std::string::npos ? "" : std::string_view(line).substr(text);
            if (start.starts_with("<Plot database=") && ++plots > count) skipping = true;
            if (start.starts_with("</Plots>")) skipping = false;
            if (!skipping) out << line << '\n';
        }
        return plots >= count ? cut : std::string();
    }
};

Importing *importing_ = nullptr;
Importing &env()
{
    if (!importing_) importing_ = new Importing;
    return *importing_;
}

double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The yardstick: relevés 1 ... n of the shared database appended record by record, field by
// field, to the new database's tables with their tags open, under file locks.
void BM_AppendRecords(benchmark::State &state)
{
    Importing &e = env();
    const long count = long(state.range(0));
    const std::string source = bench::bigDbFolder(e.options) + "data/bigdb/";
    for (auto _ : state) {
        e.target("Append");
        xbase::Workspace &ws = core::workspace();
        const auto t0 = std::chrono::steady_clock::now();
        for (const auto &[table, alias] : {std::pair{database::kHeaderTable, "hab"},
                                          std::pair{database::kSpeciesTable, "abu"},
                                          std::pair{database::kRemarksTable, "rem"}}) {
            xbase::WorkArea &area = ws.area(alias);
            if (!core::NETLOCK(area, core::kLockFile)) throw std::runtime_error("no lock");
            auto from = xbase::DbfTable::open(source + table, {true, true});
            std::vector<int> to;
            for (int i = 0; i < from->fieldCount(); ++i)
                to.push_back(area.fieldIndex(from->field(i).name));
            // The shared database holds its relevés in number order.
            for (uint32_t r = 1; r <= from->recCount(); ++r) {
                from->go(r);
                if (from->get(0).num() > double(count)) break;
                area.appendBlank(false);
                for (int i = 0; i < from->fieldCount(); ++i)
                    if (to[size_t(i)] >= 0) area.replace(to[size_t(i)], from->get(i));
            }
            area.unlock();
        }
        state.SetIterationTime(seconds(t0));
    }
    state.counters["releves"] = double(core::workspace().area("hab").recCount());
    database::CLOSEDATABASE();
}

// The file of relevés 1 ... n imported into a new empty database.
void BM_XmlImport(benchmark::State &state)
{
    Importing &e = env();
    const long count = long(state.range(0));
    const std::string path = e.file(count);
    if (path.empty()) {
        state.SkipWithError("no exported file: run bench_xml first, or set PLOTDESK_XML_FILE");
        return;
    }
    for (auto _ : state) {
        e.target("Import");
        bench::resetPeakRss();
        const long baseline = bench::peakRssKb();
        e.prompt->scripted.paths = {path};
        e.prompt->scripted.answers = {true, true, true, true};
        const auto t0 = std::chrono::steady_clock::now();
        importing::IMP_XML();
        state.SetIterationTime(seconds(t0));
        state.counters["import_MB"] = double(bench::peakRssKb() - baseline) / 1024.0;
    }
    const uint32_t releves = core::workspace().area("hab").recCount();
    if (releves != uint32_t(count)) {
        std::fprintf(stderr, "%u relevés imported, not %ld\n", releves, count);
        std::abort();
    }
    state.counters["species_rows"] = double(core::workspace().area("abu").recCount());
    state.counters["log_lines"] = double(e.errors.lineCount());
    state.counters["file_MB"] = double(fs::file_size(path)) / 1e6;
    database::CLOSEDATABASE();
}

} // namespace

BENCHMARK(BM_AppendRecords)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XmlImport)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AppendRecords)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XmlImport)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
