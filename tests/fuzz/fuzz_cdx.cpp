// Fuzzes opening an index file and walking every tag: first/next, last/prev, seeks, finds,
// key counts and key numbers. Input: the index file's bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "xbase/cdx_file.h"
#include "xbase/error.h"

using namespace xbase;

namespace
{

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
    return 0;
}
