// Fuzzes opening an index file and walking every tag: first/next, last/prev, seeks, finds,
// key counts and key numbers; then the same file as the order list of a work area over a fixed
// table with the fields the seed tags name, whose walks may take no more steps than the table
// has records. Input: the index file's bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "xbase/cdx_file.h"
#include "xbase/error.h"
#include "xbase/workspace.h"

using namespace xbase;

namespace
{

constexpr int kTableRecords = 40;

// A walk longer than the file can hold entries has gone round in a cycle.
void checkSteps(const CdxTag &tag, const char *walk, uint64_t steps, uint64_t limit)
{
    if (steps <= limit) return;
    std::fprintf(stderr, "tag %s: %s walk passed %llu steps, more than the file holds entries\n",
                 tag.name().c_str(), walk, static_cast<unsigned long long>(limit));
    std::abort();
}

void useTag(CdxTag &tag, uint64_t limit)
{
    tag.keyExpr();
    tag.forExpr();
    tag.unique();
    tag.descending();
    const uint16_t len = tag.keyLength();
    std::vector<std::pair<std::string, uint32_t>> seen;
    uint64_t steps = 0;
    for (bool ok = tag.first(); ok; ok = tag.next()) {
        checkSteps(tag, "first/next", ++steps, limit);
        if (seen.size() < 4 || steps % 97 == 0) seen.push_back({tag.key(), tag.recno()});
    }
    steps = 0;
    for (bool ok = tag.last(); ok; ok = tag.prev())
        checkSteps(tag, "last/prev", ++steps, limit);
    tag.keyCount();
    seen.push_back({std::string(len, '\xFF'), 1});
    seen.push_back({std::string(), 0});
    for (const auto &[key, recno] : seen) {
        for (bool soft : {false, true}) {
            tag.seek(key, soft);
            tag.keyNo();
            tag.next();
            tag.prev();
        }
        if (!key.empty() && key.size() <= len) {
            tag.seek(key.substr(0, key.size() / 2));
            tag.find(key, recno);
            tag.keyNo();
        }
    }
}

// A table with the fields the seed tags' keys name, made once per process.
const std::string &tablePath()
{
    static const std::string path = [] {
        const std::string p = fuzz::scratchPath("walk.dbf");
        DbfTable::create(p, {{"NAME", 'C', 8, 0},
                             {"RELEVE_NR", 'N', 6, 0},
                             {"COVER", 'N', 7, 2},
                             {"SPECIES", 'C', 20, 0},
                             {"CODE", 'C', 4, 0}});
        Workspace ws;
        WorkArea &a = ws.open(p, "w", {false, false});
        for (int r = 1; r <= kTableRecords; ++r) {
            a.appendBlank();
            a.replace("NAME", Value::character("name" + std::to_string(r % 4)));
            a.replace("RELEVE_NR", Value::number(r * 3 % 17));
            a.replace("COVER", Value::number(r * 0.5 - 10));
            a.replace("SPECIES", Value::character("sp" + std::to_string(r % 9)));
            if (r % 5 == 0) a.deleteRecord();
        }
        a.commit();
        return p;
    }();
    return path;
}

// A walk of a work area that takes more steps than the table has records never ends.
void checkAreaSteps(const WorkArea &a, const char *walk, uint64_t steps)
{
    if (steps <= kTableRecords + 1u) return;
    std::fprintf(stderr, "order %zu: %s walk passed %llu steps over %d records\n", a.order(), walk,
                 static_cast<unsigned long long>(steps), kTableRecords);
    std::abort();
}

void walkArea(const std::string &index)
{
    Workspace ws;
    WorkArea &a = ws.open(tablePath(), "w", {true, true});
    try {
        a.addIndex(index);
    } catch (const Error &e) {
        fuzz::note(e);
        return;
    }
    for (size_t order = 1; order <= a.orderCount(); ++order) {
        try {
            a.setOrder(order);
            uint64_t steps = 0;
            for (a.goTop(); !a.eof(); a.skip())
                checkAreaSteps(a, "top/skip", ++steps);
            steps = 0;
            for (a.goBottom(); !a.eof() && !a.bof(); a.skip(-1))
                checkAreaSteps(a, "bottom/skip back", ++steps);
            a.keyCount();
        } catch (const Error &e) {
            fuzz::note(e);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = fuzz::scratchPath("t.cdx");
    fuzz::writeFile(path, {reinterpret_cast<const char *>(data), size});
    const uint64_t limit = (size / cdx::kPageSize + 1) * cdx::kLeafDataSize;
    try {
        // Bit 1 of the header's version number (any value is valid there) picks a shared open,
        // whose reads go through the version checks.
        const bool shared = size > cdx::kHdrVersion && (data[cdx::kHdrVersion] & 2);
        auto file = CdxFile::open(path, shared, true);
        file->tagNames();
        for (size_t i = 0; i < file->tagCount(); ++i) {
            CdxTag &tag = file->tag(i);
            for (KeyType type : {KeyType::Character, KeyType::Numeric}) {
                try {
                    tag.setKeyType(type);
                    useTag(tag, limit);
                } catch (const Error &e) {
                    fuzz::note(e);
                    // A damaged tag spoils itself only; go on with the next.
                }
            }
        }
        file->findTag("name");
    } catch (const Error &e) {
        fuzz::note(e);
        // Refusing the file is the right outcome; anything else escapes and is reported.
    }
    walkArea(path);
    return 0;
}
