// Speed of the runtime functions on the hot path of index keys and exports: Str of whole
// numbers and of numbers with decimals, the key str(releve_nr, 6) + str(species_nr, 5) +
// str(layer, 1, 0) built by the C++ API and through the registered STR function, and a
// numeric Transform picture.
#include <benchmark/benchmark.h>

#include <vector>

#include "xbase/expr.h"
#include "xbase/runtime.h"

using namespace xbase;

namespace
{

void BM_StrWhole(benchmark::State &state)
{
    double v = 0;
    for (auto _ : state) {
        std::string s = Str(v, 6);
        benchmark::DoNotOptimize(s);
        v = v < 999999 ? v + 7 : 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StrWhole);

void BM_StrDecimals(benchmark::State &state)
{
    double v = 0.005;
    for (auto _ : state) {
        std::string s = Str(v, 10, 2);
        benchmark::DoNotOptimize(s);
        v = v < 99999 ? v + 1.37 : 0.005;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StrDecimals);

void BM_KeyAppend(benchmark::State &state)
{
    std::string key;
    double releve = 1, species = 1;
    for (auto _ : state) {
        key.clear();
        appendStr(key, releve, 6);
        appendStr(key, species, 5);
        appendStr(key, 3, 1, 0);
        benchmark::DoNotOptimize(key);
        releve = releve < 999999 ? releve + 1 : 1;
        species = species < 99999 ? species + 3 : 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeyAppend);

// The same key as the expression engine builds it: three calls of the registered STR on
// field-shaped numbers, and the concatenation of their results.
void BM_KeyThroughRegistry(benchmark::State &state)
{
    const FunctionDef *str = FunctionRegistry::global().find("STR");
    EvalContext ctx(nullptr);
    std::vector<Value> a1{Value::number(1, 6, 0), Value::number(6)};
    std::vector<Value> a2{Value::number(1, 5, 0), Value::number(5)};
    std::vector<Value> a3{Value::number(3, 1, 0), Value::number(1), Value::number(0)};
    for (auto _ : state) {
        Value k = str->fn(a1, ctx);
        std::string key = k.str();
        key += str->fn(a2, ctx).str();
        key += str->fn(a3, ctx).str();
        benchmark::DoNotOptimize(key);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeyThroughRegistry);

void BM_TransformLabel(benchmark::State &state)
{
    double v = 0.5;
    for (auto _ : state) {
        std::string s = Transform(Value::number(v), "99,999,999.99");
        benchmark::DoNotOptimize(s);
        v = v < 1e6 ? v * 1.7 : 0.5;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransformLabel);

} // namespace
