// Fuzzes opening a table and reading every record and field, memo texts included.
// Input: one flag byte (memo file kind in bits 0-1: none, .fpt, .dbt; bit 2 shared; bit 3
// read-only), the table's length as 4 little-endian bytes, the table bytes, then the memo
// file bytes.
#include <cstdint>
#include <string>

#include "fuzz_util.h"
#include "xbase/dbf_table.h"
#include "xbase/error.h"

using namespace xbase;

namespace
{

void readField(DbfTable &t, int i)
{
    try {
        t.get(i);
        t.raw(i);
        const char type = t.field(i).type;
        if (type == 'N' || type == 'F' || type == 'I' || type == 'Y' || type == 'B') t.number(i);
    } catch (const Error &e) {
        fuzz::note(e);
        // A bad memo pointer or block spoils this field only.
    }
}

void readAll(DbfTable &t)
{
    t.fieldIndex("NAME");
    t.dbStruct();
    const uint32_t count = t.recCount();
    for (uint32_t r = 1; r <= count + 1; ++r) {
        t.go(r);
        t.deleted();
        for (int i = 0; i < t.fieldCount(); ++i)
            readField(t, i);
    }
    // Jumps backwards take the other read path.
    for (uint32_t r = count; r >= 1 && r + 8 > count; --r) {
        t.go(r);
        for (int i = 0; i < t.fieldCount(); ++i)
            readField(t, i);
    }
    t.scan([&](const RecordView &v) {
        v.deleted();
        for (int i = 0; i < t.fieldCount(); ++i) {
            v.raw(i);
            const char type = t.field(i).type;
            if (type == 'N' || type == 'F') v.number(i);
        }
    });
    t.refreshRecCount();
    t.refresh();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    ++data;
    --size;
    const size_t dbfLen = fuzz::takeLength(data, size);
    static const std::string dbf = fuzz::scratchPath("t.dbf");
    static const std::string fpt = fuzz::scratchPath("t.fpt");
    static const std::string dbt = fuzz::scratchPath("t.dbt");
    fuzz::writeFile(dbf, {reinterpret_cast<const char *>(data), dbfLen});
    fuzz::removeFile(fpt);
    fuzz::removeFile(dbt);
    const std::string_view memo(reinterpret_cast<const char *>(data + dbfLen), size - dbfLen);
    if ((flags & 3) == 1) fuzz::writeFile(fpt, memo);
    if ((flags & 3) == 2) fuzz::writeFile(dbt, memo);
    try {
        auto t = DbfTable::open(dbf, {.shared = (flags & 4) != 0, .readOnly = (flags & 8) != 0});
        readAll(*t);
        t->close();
    } catch (const Error &e) {
        fuzz::note(e);
        // Refusing the file is the right outcome; anything else escapes and is reported.
    }
    return 0;
}
