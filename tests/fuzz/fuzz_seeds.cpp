// Writes the seed inputs of the table-engine harnesses: small tables with FoxPro and dBASE
// memo files, index files of one and several tags, and line files, each in the harness's
// input layout. Usage: fuzz_seeds <folder>; makes <folder>/{dbf,cdx,sdf}.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_util.h"
#include "xbase/cdx_build.h"
#include "xbase/cdx_file.h"
#include "xbase/cdx_format.h"
#include "xbase/dbf_table.h"

using namespace xbase;
namespace fs = std::filesystem;

namespace
{

// Builds each seed from real engine output where possible and by hand where a format needs it.
// Tables and indexes are first made as scratch files; tables are then read back with slurp and
// packed by dbfSeed behind a flag byte and length, while indexes are copied as they are. The dBASE
// variants patch a finished FoxPro table, and the Visual FoxPro table is laid out byte by byte
// with le16 and le32. main creates the folders before the three builders write into them.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Stores the low byte first, so 512 becomes 00 02. The string must already reach past at + 1, as
// nothing here grows it.
void le16(std::string &s, size_t at, uint16_t v)
{
    s[at] = static_cast<char>(v);
    s[at + 1] = static_cast<char>(v >> 8);
}
void le32(std::string &s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (8 * i));
}

// A dbf harness input: flags, table length, table, memo file.
void dbfSeed(const fs::path &dir, const std::string &name, uint8_t flags, const std::string &table,
             const std::string &memo)
{
    // Byte 0 holds the flags and bytes 1 to 4 the table length, which tells the harness where the
    // table stops and the memo file starts.
    std::string in(5, '\0');
    in[0] = static_cast<char>(flags);
    le32(in, 1, static_cast<uint32_t>(table.size()));
    fuzz::writeFile((dir / name).string(), in + table + memo);
}

// Four records with every writable type; memos when withMemo.
void makeTable(const std::string &path, bool withMemo)
{
    DbStruct st = {{"NAME", 'C', 10, 0},
                   {"NR", 'N', 6, 0},
                   {"COVER", 'N', 7, 2},
                   {"WHEN", 'D', 8, 0},
                   {"OK", 'L', 1, 0}};
    // The memo field must stay last: dbfSeeds overwrites the final ten bytes of each record as its
    // memo pointer.
    if (withMemo) st.push_back({"NOTES", 'M', 10, 0});
    DbfTable::create(path, st);
    auto t = DbfTable::open(path, {.shared = false});
    for (int i = 1; i <= 4; ++i) {
        t->appendBlank();
        t->put("NAME", Value::character("row " + std::to_string(i)));
        t->put("NR", Value::number(i * 11));
        t->put("COVER", Value::number(i * 1.25));
        t->put("WHEN", Value::date(Date{2451545 + i}));
        t->put("OK", Value::logical(i % 2));
        // The memo lengths differ by row, 30 to 120 characters, so a mixed-up pointer shows as the
        // wrong text.
        if (withMemo) t->put("NOTES", Value::memo(std::string(30 * i, static_cast<char>('a' + i))));
        if (i == 3) t->setDeleted(true);
    }
    // Closed here because the callers read the file back from disk straight away.
    t->close();
}

void dbfSeeds(const fs::path &dir)
{
    const std::string fpt = fuzz::scratchPath("s.dbf");
    makeTable(fpt, true);
    const std::string table = slurp(fpt), memo = slurp(fuzz::scratchPath("s.fpt"));
    dbfSeed(dir, "foxpro_fpt", 1, table, memo);
    // The flags add up to 13: an .fpt memo, shared and read-only.
    dbfSeed(dir, "foxpro_fpt_shared_ro", 1 | 4 | 8, table, memo);

    const std::string plain = fuzz::scratchPath("p.dbf");
    makeTable(plain, false);
    dbfSeed(dir, "dbase3_plain", 4, slurp(plain), "");

    // dBASE III and IV: the same records pointing at block n of a hand-made .dbt.
    const uint32_t headerLen = 32 + 6 * 32 + 1, recordLen = 1 + 10 + 6 + 7 + 8 + 1 + 10;
    // The offsets above follow makeTable's field list with the memo: a header of 225 bytes and
    // records of 43. Changing a field there means changing these sums too.
    for (bool four : {false, true}) {
        std::string t = table;
        t[0] = static_cast<char>(four ? 0x8B : 0x83);
        std::string memo(512, '\0');
        le32(memo, 0, 6);
        if (four) le16(memo, 20, 512);
        for (uint32_t r = 1; r <= 4; ++r) {
            char ptr[11];
            std::snprintf(ptr, sizeof ptr, "%10u", r);
            // The pointer is right-aligned decimal text. For record 1 it starts at 225 + 43 - 10 =
            // 258, and for record 2 at 301.
            t.replace(headerLen + (r - 1) * recordLen + recordLen - 10, 10, ptr);
            std::string text(40 * r, static_cast<char>('p' + r));
            // The dBASE IV form puts a marker and a length before the text; the dBASE III form has
            // no length and ends the text with two 0x1A bytes.
            std::string block =
                four ? std::string("\xFF\xFF\x08\x00", 4) + std::string(4, '\0') + text : text + "\x1A\x1A";
            // The length includes the 8 bytes before the text, so the 40 characters of record 1
            // are stored as 48.
            if (four) le32(block, 4, static_cast<uint32_t>(text.size() + 8));
            // Padding to 512 puts block r at byte r * 512, right where pointer r leads. The
            // longest text, 160 characters, fits with room to spare.
            block.resize(512, '\0');
            memo += block;
        }
        dbfSeed(dir, four ? "dbase4_dbt" : "dbase3_dbt", 2, t, memo);
    }

    // Visual FoxPro: binary fields the engine only reads (I, Y, T, B and a 4-byte memo pointer).
    std::string v(32, '\0');
    const char types[] = {'C', 'I', 'Y', 'T', 'B', 'M'};
    const uint8_t widths[] = {5, 4, 8, 8, 8, 4};
    // Field data starts at 1, after the deletion mark. The widths then give offsets 1, 6, 10, 18,
    // 26 and 34 and a record length of 38, and the record writes below use these numbers directly.
    uint32_t offset = 1;
    for (int i = 0; i < 6; ++i) {
        std::string d(32, '\0');
        d[0] = static_cast<char>('A' + i);
        d[11] = types[i];
        le32(d, 12, offset);
        d[16] = static_cast<char>(widths[i]);
        d[17] = types[i] == 'B' ? 2 : 0;
        offset += widths[i];
        v += d;
    }
    v += '\r';
    // Visual FoxPro reserves 263 bytes after the field list, which brings the header to 488 bytes.
    v += std::string(263, '\0');
    v[0] = 0x30;
    v[1] = 124;
    v[2] = 1;
    v[3] = 1;
    le32(v, 4, 2);
    // Must come after the last header byte is added and before the first record, since the current
    // size is taken as the header length.
    le16(v, 8, static_cast<uint16_t>(v.size()));
    le16(v, 10, static_cast<uint16_t>(offset));
    for (uint32_t r = 1; r <= 2; ++r) {
        std::string rec(offset, '\0');
        rec[0] = ' ';
        rec.replace(1, 5, "vfp  ");
        le32(rec, 6, 100 * r);
        // Currency is an integer scaled by 10,000, so record 1 holds 1.2345; the upper four bytes
        // stay zero.
        le32(rec, 10, 12345 * r);
        le32(rec, 18, 2459000 + r);
        // Record 1 points at memo block 8, while 0 in record 2 means it has no memo.
        rec[34] = static_cast<char>(r == 1 ? 8 : 0);
        v += rec;
    }
    std::string vmemo(512, '\0');
    // Numbers in an .fpt are big-endian, so the low byte comes last. With blocks of 64 bytes the
    // 512-byte header fills blocks 0 to 7, the one memo is block 8 and the next free block is 9.
    vmemo[3] = 9;
    vmemo[7] = 64;
    std::string block(64, '\0');
    // The block starts with type 1 for text and the length 5, each in four bytes, and the text
    // follows at byte 8.
    block[3] = 1;
    block[7] = 5;
    block.replace(8, 5, "hello");
    dbfSeed(dir, "vfp_fpt", 1, v, vmemo + block);
}

void cdxSeeds(const fs::path &dir)
{
    // Keys are added in record order, not key order: the first tag gets name1, name2, name3,
    // name0, name1, name2, so the builder meets unsorted and repeated keys.
    auto build = [](CdxFile &f, const CdxTagDef &def, uint32_t n, auto key) {
        auto b = f.buildTag(def);
        for (uint32_t r = 1; r <= n; ++r)
            b->add(key(r), r);
        b->finish();
    };
    const std::string one = fuzz::scratchPath("one.cdx");
    {
        // The inner scope destroys the file object before the copy below reads the file.
        auto f = CdxFile::create(one);
        build(*f, {"NAME", "name", "", 8}, 6, [](uint32_t r) { return "name" + std::to_string(r % 4); });
    }
    fs::copy_file(one, dir / "one_leaf", fs::copy_options::overwrite_existing);

    const std::string many = fuzz::scratchPath("many.cdx");
    {
        auto f = CdxFile::create(many);
        build(*f, {"RELEVE_NR", "str(releve_nr, 6)", "! Deleted()", 12}, 700, [](uint32_t r) {
            char k[16];
            // The parts are 6, 5 and 1 wide, which fills the key length of 12. Record 45 gives 2,
            // 15 and 1, each right-aligned.
            std::snprintf(k, sizeof k, "%6u%5u%u", r / 20, r % 20 * 3, r % 2);
            return std::string(k);
        });
        build(*f, {"COVER", "cover", "", 8, KeyType::Numeric, false, true}, 300, [](uint32_t r) {
            // The values run from -39.5 to 110, so the encoded keys cover both signs and zero.
            auto k = cdx::encodeNumber(r * 0.5 - 40);
            return std::string(k.begin(), k.end());
        });
        build(*f, {"SPECIES", "upper(species)", "", 20, KeyType::Character, true}, 120,
              [](uint32_t r) { return "SP" + std::to_string(r % 50); });
    }
    fs::copy_file(many, dir / "three_tags", fs::copy_options::overwrite_existing);

    const std::string empty = fuzz::scratchPath("empty.cdx");
    {
        auto f = CdxFile::create(empty);
        // The tag is added without any keys, which gives the walks an empty tree.
        f->addTag({"EMPTY", "code", "", 4});
    }
    fs::copy_file(empty, dir / "empty_tag", fs::copy_options::overwrite_existing);
}

void sdfSeeds(const fs::path &dir)
{
    // The first byte picks the table structure. The explicit length of 1 keeps the zero byte,
    // which would otherwise end the string at once.
    fuzz::writeFile((dir / "plain").string(), std::string("\x00", 1) + "abc      7 1.2519991231T\r\n"
                                                                       "defghi12345 3.00        F\r\n"
                                                                       "short\n"
                                                                       "last line without end");
    fuzz::writeFile((dir / "wide").string(),
                    std::string("\x01", 1) + std::string(300, 'w') + "       1.2345678901\r\n\x1A ignored");
    fuzz::writeFile((dir / "tiny").string(), std::string("\x02", 1) + "x720240229Y0.123456789012345678T\n");
    // 0x83 is 131, and 131 % 4 picks structure 3, while its top bit opens the table shared. The
    // digit runs are longer than the number fields.
    fuzz::writeFile((dir / "numbers").string(),
                    std::string("\x83", 1) + "-1234567890123456789 1.5\r\n  99999999999999999999-9.9\r\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    const fs::path root = argv[1];
    // Existing folders are accepted and seeds of the same name are overwritten, so the program can
    // be run again on the same folder.
    for (const char *sub : {"dbf", "cdx", "sdf"})
        fs::create_directories(root / sub);
    dbfSeeds(root / "dbf");
    cdxSeeds(root / "cdx");
    sdfSeeds(root / "sdf");
    return 0;
}
