// Fuzzes Append From ... SDF: the first input byte picks a table structure, the rest is the
// line file. The appended records are read back field by field.
#include <cstdint>
#include <string>

#include "fuzz_util.h"
#include "xbase/dbf_table.h"
#include "xbase/error.h"
#include "xbase/sdf.h"

using namespace xbase;

namespace
{

const DbStruct kStructs[] = {
    {{"NAME", 'C', 6, 0}, {"NR", 'N', 5, 0}, {"COVER", 'N', 6, 2}, {"WHEN", 'D', 8, 0}, {"OK", 'L', 1, 0}},
    {{"TEXT", 'C', 300, 0}, {"NOTES", 'M', 10, 0}, {"VALUE", 'F', 20, 10}},
    {{"A", 'C', 1, 0}, {"B", 'N', 1, 0}, {"C", 'D', 8, 0}, {"D", 'N', 12, 4}, {"E", 'L', 1, 0}},
    {{"BIG", 'N', 20, 0}, {"SMALL", 'N', 3, 1}},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    const DbStruct &st = kStructs[data[0] % std::size(kStructs)];
    static const std::string dbf = fuzz::scratchPath("t.dbf");
    static const std::string txt = fuzz::scratchPath("t.txt");
    fuzz::writeFile(txt, {reinterpret_cast<const char *>(data + 1), size - 1});
    try {
        DbfTable::create(dbf, st);
        auto t = DbfTable::open(dbf, {.shared = (data[0] & 0x80) != 0});
        appendFromSdf(*t, txt);
        for (uint32_t r = 1; r <= t->recCount(); ++r) {
            t->go(r);
            for (int i = 0; i < t->fieldCount(); ++i)
                t->get(i);
            sdfLine(*t);
        }
        t->close();
    } catch (const Error &e) {
        fuzz::note(e);
        // Refusing the file is the right outcome; anything else escapes and is reported.
    }
    return 0;
}
