// Table engine speed over generated data: full scans of a 10,000,000-row species table and
// a 300,000-row, 40-field header table against plain read() of the same files (alone, and
// with the same field work written by hand), exclusive
// and shared appends, and the resident memory a scan needs. The tables are generated once
// into $PLOTDESK_BENCH_DIR (default ${TMPDIR:-/tmp}/plotdesk-bench-<uid>) and reused.
#include "bench_species.h"
#include "bench_util.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "xbase/dbf_field.h"
#include "xbase/dbf_table.h"

using namespace xbase;

namespace
{

using bench::benchDir;
using bench::peakRssKb;
using bench::resetPeakRss;

using bench::kSpeciesRows;
// Also the count an existing header table must have to be reused, so changing it makes table()
// build the file again.
constexpr uint32_t kHeaderRows = 300'000;

double maxRssMb()
{
    return static_cast<double>(peakRssKb()) / 1024.0;
}
const DbStruct &kSpecies = bench::speciesStruct();

// Four named fields, then 36 generated ones: the types rotate C, N with decimals, N without, L,
// nine of each.
DbStruct headerStruct()
{
    DbStruct s = {
        {"RELEVE_NR", 'N', 6, 0}, {"DATE", 'D', 8, 0}, {"AUTHOR", 'C', 20, 0}, {"SURF_AREA", 'N', 8, 2}};
    // Starts at 4, the fields already present, so i is both the field's position and its name
    // suffix: CHAR4, NUM5, INT6, FLAG7, CHAR8.
    for (int i = static_cast<int>(s.size()); i < 40; ++i) {
        switch (i % 4) {
        case 0:
            // Widths vary from field to field: CHAR4 is 14 wide, CHAR28 is 38, and CHAR32 drops
            // back to 12.
            s.push_back({"CHAR" + std::to_string(i), 'C', 10 + i % 30, 0});
            break;
        case 1:
            s.push_back({"NUM" + std::to_string(i), 'N', 8, 2});
            break;
        case 2:
            s.push_back({"INT" + std::to_string(i), 'N', 5, 0});
            break;
        default:
            s.push_back({"FLAG" + std::to_string(i), 'L', 1, 0});
            break;
        }
    }
    return s;
}

// Writes by position into the current record, so the caller appends first and the four puts must
// follow the field order of speciesStruct(). The values depend on i alone, which makes every
// generation identical.
void fillSpecies(DbfTable &t, uint32_t i)
{
    // Codes are blank-padded to two characters; the modulus 9 below must match the number of
    // entries.
    static const char *covers[] = {"r ", "+ ", "1 ", "2m", "2a", "2b", "3 ", "4 ", "5 "};
    // Thirty rows in a row share a number: i = 0 to 29 give 1, i = 30 gives 2.
    t.put(0, Value::number(1 + i / 30));
    // Scatters the numbers over 1 to 40000: i = 1 gives 7920, i = 6 gives 47514 % 40000 + 1 =
    // 7515. For large i the unsigned product wraps, which is well defined and still lands in that
    // range.
    t.put(1, Value::number(1 + (i * 7919u) % 40000));
    t.put(2, Value::character(covers[i % 9]));
    t.put(3, Value::number(i % 7));
}

// Chooses the value by field type rather than by name, so fields added to headerStruct() are
// filled without a change here.
void fillHeader(DbfTable &t, uint32_t i)
{
    for (int f = 0; f < t.fieldCount(); ++f) {
        const FieldInfo &fi = t.field(f);
        switch (fi.type) {
        case 'N':
            // Field 0 numbers the records from 1. Elsewhere the value stays at or below 9999,
            // which fits the 5-wide integers; dividing by 7 gives the decimal fields a real
            // fraction, at most 1428.43.
            t.put(f, Value::number(f == 0 ? 1 + i : (i * 31 + f) % 10000 / (fi.decimals ? 7.0 : 1.0)));
            break;
        case 'D':
            t.put(f, Value::date(Date{2440000 + static_cast<int32_t>(i % 20000)}));
            break;
        case 'L':
            t.put(f, Value::logical((i + f) % 2 == 0));
            break;
        default:
            // The longest text is "text 1038" (999 + 39), nine characters, so it fits the
            // narrowest character field.
            t.put(f, Value::character("text " + std::to_string(i % 1000 + f)));
            break;
        }
    }
}

// Generates the table once; an existing table with the right count is reused.
std::string table(const char *name, const DbStruct &s, uint32_t rows, void (*fill)(DbfTable &, uint32_t))
{
    const std::string path = benchDir() + name;
    if (std::filesystem::exists(path)) {
        try {
            // The row count is the one thing compared: after changing a structure or a fill
            // function, delete the old file by hand. A wrong count or an engine Error falls
            // through to the rebuild.
            if (DbfTable::open(path, {.shared = true, .readOnly = true})->recCount() == rows) return path;
        } catch (const Error &) {
            // regenerate below
        }
    }
    DbfTable::create(path, s);
    // Opened exclusively, so the millions of appends need no record locks.
    auto t = DbfTable::open(path, {.shared = false});
    for (uint32_t i = 0; i < rows; ++i) {
        t->appendBlank();
        fill(*t, i);
    }
    t->close();
    return path;
}

const std::string &speciesPath()
{
    // The static builds or checks the table on the first call, so a run filtered to other
    // benchmarks doesn't pay for it.
    static const std::string p = table("bench_species.dbf", kSpecies, kSpeciesRows, fillSpecies);
    return p;
}
const std::string &headerPath()
{
    static const std::string p = table("bench_header.dbf", headerStruct(), kHeaderRows, fillHeader);
    return p;
}

// The baseline: the whole file through read() in 64 KB blocks.
double plainReadSeconds(const std::string &path)
{
    const auto start = std::chrono::steady_clock::now();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buf(64 * 1024);
    uint64_t sum = 0;
    // Takes one byte per block, enough to use the data while the time stays that of the copying.
    // The n > 0 test ends the loop at end of file or on an error and keeps buf[n - 1] valid.
    for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;)
        sum += static_cast<unsigned char>(buf[n - 1]);
    ::close(fd);
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// How the scan reads every field of every record: through the cursor (go/raw, number,
// get as a Value) or through scan() with a visitor (raw bytes, numbers).
enum class Access { Raw, Typed, Values, ScanRaw, ScanTyped };

uint64_t scan(DbfTable &t, Access access)
{
    // The checksum gives each field read a visible result; the caller passes it to DoNotOptimize
    // so the work can't be dropped.
    uint64_t sum = 0;
    const int n = t.fieldCount();
    // Types are looked up once, outside the record loop, so the timing isn't charged for a field()
    // call per value.
    std::vector<char> types;
    for (int f = 0; f < n; ++f)
        types.push_back(t.field(f).type);
    if (access == Access::ScanRaw) {
        t.scan([&](const RecordView &r) {
            sum += r.deleted();
            for (int f = 0; f < n; ++f)
                sum += static_cast<unsigned char>(r.raw(f).back());
        });
        return sum;
    }
    if (access == Access::ScanTyped) {
        t.scan([&](const RecordView &r) {
            sum += r.deleted();
            for (int f = 0; f < n; ++f) {
                if (types[f] == 'N')
                    sum += static_cast<uint64_t>(r.number(f));
                else
                    sum += static_cast<unsigned char>(r.raw(f)[0]);
            }
        });
        return sum;
    }
    // The cursor forms step by record number until go() lands on the phantom record past the end.
    for (t.go(1); !t.phantom(); t.go(t.recNo() + 1)) {
        sum += t.deleted();
        for (int f = 0; f < n; ++f) {
            switch (access) {
            case Access::Raw:
                sum += static_cast<unsigned char>(t.raw(f).back());
                break;
            case Access::Typed:
                if (types[f] == 'N')
                    sum += static_cast<uint64_t>(t.number(f));
                else
                    sum += static_cast<unsigned char>(t.raw(f)[0]);
                break;
            case Access::Values: {
                Value v = t.get(f);
                // Numbers add their value, strings their length, and dates and logicals 1.
                sum += v.isNumber() ? static_cast<uint64_t>(v.num()) : v.isString() ? v.str().size() : 1;
                break;
            }
            default:
                break;
            }
        }
    }
    return sum;
}

// The hand-written reader the engine is held against: read() of whole records in 64 KB
// blocks, then the same field work as the scan at offsets computed once.
double handReadSeconds(const std::string &path, const DbfTable &t, Access access)
{
    const auto start = std::chrono::steady_clock::now();
    const size_t reclen = t.recordLength();
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    std::vector<bool> numeric;
    for (int f = 0; f < t.fieldCount(); ++f) {
        // Offsets count from the start of the record, whose byte 0 is the deletion mark tested
        // below.
        spans.push_back({t.field(f).offset, static_cast<uint32_t>(t.field(f).width)});
        numeric.push_back(t.field(f).type == 'N');
    }
    // Values has no hand-written counterpart, so it is held against the typed work: numbers
    // parsed, first byte of other fields.
    const bool typed = access == Access::Typed || access == Access::Values || access == Access::ScanTyped;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Holds whole records, so none straddles two blocks: a 20-byte record gives 3276 records,
    // 65520 bytes. The 8 extra bytes are left out of the read size and give the number parser room
    // behind the last field.
    std::vector<char> buf((64 * 1024 / reclen) * reclen + 8);
    uint64_t sum = 0, left = t.recCount();
    ::lseek(fd, t.headerLength(), SEEK_SET);
    // Capping the request at left * reclen keeps bytes after the last record from being taken for
    // data.
    for (ssize_t n;
         left && (n = ::read(fd, buf.data(), std::min<uint64_t>(left * reclen, buf.size() - 8))) > 0;) {
        const size_t records = static_cast<size_t>(n) / reclen;
        for (size_t r = 0; r < records; ++r) {
            const char *p = buf.data() + r * reclen;
            sum += p[0] == '*';
            for (size_t f = 0; f < spans.size(); ++f) {
                const char *q = p + spans[f].first;
                if (typed && numeric[f])
                    sum += static_cast<uint64_t>(dbf::parseNumberPadded(q, spans[f].second));
                else
                    sum += static_cast<unsigned char>(typed ? q[0] : q[spans[f].second - 1]);
            }
        }
        left -= records;
    }
    ::close(fd);
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void runScan(benchmark::State &state, const std::string &path, Access access)
{
    auto t = DbfTable::open(path, {.shared = true, .readOnly = true});
    plainReadSeconds(path); // warm the cache
    // The best of three runs damps outside disturbance; 1e9 is just a start value that a measured
    // time will undercut.
    double plain = 1e9, hand = 1e9;
    for (int i = 0; i < 3; ++i) {
        plain = std::min(plain, plainReadSeconds(path));
        hand = std::min(hand, handReadSeconds(path, *t, access));
    }
    double scanned = 0;
    for (auto _ : state) {
        // Timed by hand as well, because the ratios below need the scan's seconds inside this
        // function.
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(scan(*t, access));
        scanned += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perIteration = scanned / static_cast<double>(state.iterations());
    state.counters["rows"] = t->recCount();
    state.counters["plain_read_ms"] = plain * 1000;
    state.counters["hand_read_ms"] = hand * 1000;
    // Example: 0.5 s per scan against a 0.25 s plain read gives 2.
    state.counters["x_plain_read"] = perIteration / plain;
    state.counters["x_hand_read"] = perIteration / hand;
    state.counters["max_rss_MB"] = maxRssMb();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}

void BM_ScanSpecies(benchmark::State &state)
{
    // The argument is cast straight to Access, so reordering the enumerators changes what each
    // benchmark number means.
    runScan(state, speciesPath(), static_cast<Access>(state.range(0)));
}
void BM_ScanHeader(benchmark::State &state)
{
    runScan(state, headerPath(), static_cast<Access>(state.range(0)));
}
// Argument: 0 cursor raw, 1 cursor typed, 2 cursor values, 3 scan raw, 4 scan typed.
BENCHMARK(BM_ScanSpecies)->ArgName("access")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanHeader)->ArgName("access")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Appends of species rows with their four fields, without index upkeep.
void BM_Append(benchmark::State &state)
{
    const bool shared = state.range(0) != 0;
    // Shared mode commits and unlocks after each row, so it gets a tenth of the rows.
    const uint32_t rows = shared ? 100'000 : 1'000'000;
    const std::string path = benchDir() + "bench_append.dbf";
    for (auto _ : state) {
        // Creating and opening the table stay outside the timing; each iteration starts from a new
        // one.
        state.PauseTiming();
        DbfTable::create(path, kSpecies);
        auto t = DbfTable::open(path, {.shared = shared});
        state.ResumeTiming();
        for (uint32_t i = 0; i < rows; ++i) {
            t->appendBlank(); // shared: append lock, new record locked
            fillSpecies(*t, i);
            if (shared) {
                // Commit comes before the unlock so that the row is written out before other users
                // can lock it.
                t->commit();
                t->unlockAll();
            }
        }
        // Closing is timed too, so work left until then counts towards the append rate.
        t->close();
    }
    // kIsRate divides the total by the elapsed time: 100,000 rows in 0.5 s show as 200,000 per
    // second.
    state.counters["rows_per_s"] = benchmark::Counter(
        static_cast<double>(rows) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["max_rss_MB"] = maxRssMb();
    std::filesystem::remove(path);
}
BENCHMARK(BM_Append)->ArgName("shared")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
