// Code-page conversion of table text, the conversion every displayed or exported field
// goes through, and look-ups in a settings file of realistic size.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/codepage.h"
#include "platform/profile_file.h"

namespace
{

void BM_OemToAnsiField(benchmark::State &state)
{
    std::string field(static_cast<size_t>(state.range(0)), '\0');
    for (size_t i = 0; i < field.size(); ++i)
        field[i] = static_cast<char>(32 + (i * 37) % 224);
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::OemToAnsi(field));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OemToAnsiField)->Arg(40)->Arg(1 << 20);

void BM_ProfileLookup(benchmark::State &state)
{
    std::string text;
    for (int s = 0; s < 30; ++s) {
        text += "[Section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 20; ++k)
            text += "Key" + std::to_string(k) + "=value " + std::to_string(k) + "\r\n";
    }
    platform::ProfileFile p;
    p.parse(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(p.getString("section29", "key19"));
}
BENCHMARK(BM_ProfileLookup);

} // namespace
