// Writes the shared benchmark database (gen_bench_db.h) once:
//   gen_bench_db [--releves N] [--per-releve N] [--species N] [--seed N] [--folder DIR]
// Defaults: 999,999 relevés, 30 species rows each, 20,000 species, seed 1, the folder
// bench::benchDir() + "bigdb/". About 2 GB at the defaults; a stamp skips a made folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "gen_bench_db.h"

int main(int argc, char **argv)
{
    bench::BigDbOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", arg.c_str());
            return 2;
        }
        const char *value = argv[++i];
        char *end = nullptr;
        const long n = std::strtol(value, &end, 10);
        const bool number = end && *end == '\0' && n >= 0;
        if (arg == "--folder") {
            o.folder = value;
            continue;
        }
        if (!number) {
            std::fprintf(stderr, "%s: not a number: %s\n", arg.c_str(), value);
            return 2;
        }
        if (arg == "--releves" && n <= 999999) o.releves = n;
        else if (arg == "--per-releve") o.perReleve = int(n);
        else if (arg == "--species" && n >= 10 && n <= 89999) o.species = int(n);
        else if (arg == "--seed") o.seed = unsigned(n);
        else {
            std::fprintf(stderr, "unknown option or value out of range: %s %s\n", arg.c_str(), value);
            return 2;
        }
    }
    try {
        std::printf("%s\n", bench::generateBigDb(o, true).c_str());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "gen_bench_db: %s\n", e.what());
        return 1;
    }
    return 0;
}
