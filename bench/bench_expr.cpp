// Speed of compiled expressions over an in-memory record layout: the composite index key
// of the species table, a FOR condition and a query-like condition. Target for the key:
// at least 3 million evaluations per second on one core. And the compile of 4 MB of
// 'a'+'a'+..., whose constant folding must take time in proportion to the text.
#include <benchmark/benchmark.h>

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "xbase/expr.h"
#include "xbase/runtime.h"

using namespace xbase;

namespace
{

// Records of the species table's key fields: RELEVE_NR N6, SPECIES_NR N5, LAYER N1.
class SpeciesRows : public RecordSource
{
  public:
    explicit SpeciesRows(size_t count)
    {
        rows_.reserve(count);
        for (size_t i = 0; i < count; ++i)
            rows_.push_back({static_cast<double>(1 + i / 20), static_cast<double>(1 + (i * 7919) % 40000),
                             static_cast<double>(i % 10)});
    }

    int fieldIndex(std::string_view name) const override
    {
        for (size_t i = 0; i < kNames.size(); ++i) {
            std::string_view n = kNames[i];
            if (n.size() != name.size()) continue;
            bool same = true;
            for (size_t j = 0; j < n.size() && same; ++j)
                same = std::toupper(static_cast<unsigned char>(name[j])) == n[j];
            if (same) return static_cast<int>(i);
        }
        return -1;
    }
    Value fieldValue(int index) const override
    {
        return Value::number(rows_[current_][static_cast<size_t>(index)], kWidths[static_cast<size_t>(index)],
                             0);
    }
    bool deleted() const override { return current_ % 50 == 0; }
    uint32_t recNo() const override { return static_cast<uint32_t>(current_ + 1); }

    void next() { current_ = current_ + 1 == rows_.size() ? 0 : current_ + 1; }

  private:
    static constexpr std::array<std::string_view, 3> kNames{"RELEVE_NR", "SPECIES_NR", "LAYER"};
    static constexpr std::array<int, 3> kWidths{6, 5, 1};
    std::vector<std::array<double, 3>> rows_;
    size_t current_ = 0;
};

void run(benchmark::State &state, std::string_view text, bool logical)
{
    SpeciesRows rows(100000);
    Expression e = Expression::compile(text, &rows);
    for (auto _ : state) {
        rows.next();
        if (logical) {
            benchmark::DoNotOptimize(e.evalLogical(&rows));
        } else {
            Value v = e.eval(&rows);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SpeciesKey(benchmark::State &state)
{
    run(state, "str(releve_nr, 6) + str(species_nr, 5) + str(layer, 1, 0)", false);
}
BENCHMARK(BM_SpeciesKey);

// The same key built in C++ from the same record: the floor the compiled form is held to.
void BM_SpeciesKeyDirect(benchmark::State &state)
{
    SpeciesRows rows(100000);
    for (auto _ : state) {
        rows.next();
        std::string key;
        for (int i = 0; i < 3; ++i) {
            Value v = rows.fieldValue(i);
            appendStr(key, v.numShape().value, v.numShape().width, 0);
        }
        benchmark::DoNotOptimize(key);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpeciesKeyDirect);

void BM_ForNotDeleted(benchmark::State &state)
{
    run(state, "! Deleted()", true);
}
BENCHMARK(BM_ForNotDeleted);

void BM_RangeCondition(benchmark::State &state)
{
    run(state, "(releve_nr>=100.and. releve_nr<=4000.and..not.(layer = 0 .or. species_nr > 30000))", true);
}
BENCHMARK(BM_RangeCondition);

void BM_FoldJoinedConstants(benchmark::State &state)
{
    std::string text = "'a'";
    for (int64_t i = 1; i < state.range(0); ++i)
        text += "+'a'";
    for (auto _ : state)
        benchmark::DoNotOptimize(Expression::compile(text).eval(nullptr));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_FoldJoinedConstants)->Arg(1 << 18)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

} // namespace
