// Shapefiles through shapelib: the bytes of one point, of a set without points and of a
// one-ring polygon against the format's layout; the attribute table's code page, numbers in
// xBase form and a number too wide left empty; the reader's refusals of damaged files; and
// independent readers (ogrinfo, pyshp) reading the same points and attributes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "bounded_child.h"
#include "platform/scratch.h"
#include "platform/shapefile.h"
#include "support/shape_bytes.h"
#include "tool_output.h"

using namespace platform;

namespace
{

using test_support::bigInt32;
using test_support::littleDouble;
using test_support::littleInt32;

// Builds the 100-byte header that .shp and .shx share: 4 bytes of file code, 20 unused, 4 of
// length, 4 of version, 4 of type, 32 of box and 32 for the Z and M ranges, zero here. The length
// counts 16-bit words and includes the header itself, so a file with nothing behind it passes 50.
// Code and length are big-endian, the rest little-endian.
std::string header(uint32_t words, int type, ShapeBox b)
{
    return bigInt32(9994) + std::string(20, '\0') + bigInt32(words) + littleInt32(1000) +
           littleInt32(uint32_t(type)) + littleDouble(b.xmin) + littleDouble(b.ymin) + littleDouble(b.xmax) +
           littleDouble(b.ymax) + std::string(32, '\0');
}

// Reads in binary so that the comparison is byte for byte. A file that cannot be opened gives an
// empty string, which then fails the caller's comparison instead of throwing.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Looks at one fixed path, not at PATH, so a machine without the outside reader leaves out that
// check instead of failing it.
bool haveTool(const char *path)
{
    return std::filesystem::exists(path);
}

TEST(ShapeWriter, OnePointAndNoPointGiveTheLayoutsBytes)
{
    ScratchDir dir;
    {
        auto w = ShapeWriter::create(dir / "one", ShapeType::Point);
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->point(155000, 463000));
        EXPECT_EQ(w->count(), 1);
        ASSERT_TRUE(w->close());
    }
    // One point makes a box without extent: the minimum and the maximum are the point itself.
    const ShapeBox at{155000, 463000, 155000, 463000};
    // The record is 8 bytes of header and 20 of content (type 4, x 8, y 8), hence a content length
    // of 10 words. The file is 100 + 8 + 20 = 128 bytes, or 64 words.
    EXPECT_EQ(slurp(dir / "one.shp"), header(64, 1, at) + bigInt32(1) + bigInt32(10) + littleInt32(1) +
                                          littleDouble(155000) + littleDouble(463000));
    // An index entry is 8 bytes, offset and content length, so the index is 108 bytes or 54 words.
    // The offset is in words too: 50 is byte 100, where the first record starts behind the header.
    EXPECT_EQ(slurp(dir / "one.shx"), header(54, 1, at) + bigInt32(50) + bigInt32(10));

    {
        auto w = ShapeWriter::create(dir / "none", ShapeType::Point);
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->close());
    }
    // Without points there is no extent to derive, so the writer puts in a fixed box, x from 0 to
    // 280000 and y from 190000 to 620000. Both files are then a bare header of 50 words.
    EXPECT_EQ(slurp(dir / "none.shp"), header(50, 1, {0, 190000, 280000, 620000}));
    EXPECT_EQ(slurp(dir / "none.shx"), header(50, 1, {0, 190000, 280000, 620000}));
}

TEST(ShapeWriter, APolygonKeepsItsRingInTheGivenOrder)
{
    ScratchDir dir;
    // The ring is closed, its fifth point repeating the first, and runs clockwise with y upwards,
    // as the format wants an outer ring. The byte comparison below fails if the writer reverses it
    // or starts it at another corner.
    const std::vector<ShapePoint> ring = {{4.9, 51.9}, {4.9, 52.1}, {5.1, 52.1}, {5.1, 51.9}, {4.9, 51.9}};
    {
        auto w = ShapeWriter::create(dir / "cell", ShapeType::Polygon);
        ASSERT_TRUE(w);
        EXPECT_FALSE(w->point(1, 2)) << "a polygon file takes no points";
        ASSERT_TRUE(w->polygon(ring));
        ASSERT_TRUE(w->close());
    }
    const ShapeBox box{4.9, 51.9, 5.1, 52.1};
    const std::string content = test_support::polygonContent(box.xmin, box.ymin, box.xmax, box.ymax, ring);
    // 48 bytes stand before the points: type 4, box 32, ring count 4, point count 4 and the ring's
    // start 4. Five points of 16 bytes make 128 bytes in all, so 64 words.
    const uint32_t words = uint32_t(content.size() / 2);
    EXPECT_EQ(words, (48u + 16u * 5u) / 2u);
    EXPECT_EQ(slurp(dir / "cell.shp"),
              header(50 + 4 + words, 5, box) + bigInt32(1) + bigInt32(words) + content);
    EXPECT_EQ(slurp(dir / "cell.shx"), header(54, 5, box) + bigInt32(50) + bigInt32(words));

    const ShapeBoxes read = readShapeBoxes(dir / "cell.shp");
    EXPECT_EQ(read.error, "");
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0].type, 5);
    EXPECT_DOUBLE_EQ(read.records[0].box->xmax, 5.1);
}

TEST(AttributeWriter, AnsiTableWithNumbersInXbaseFormAndTooWideOnesLeftEmpty)
{
    ScratchDir dir;
    {
        auto t = AttributeWriter::create(
            dir / "attr.dbf", {{"RELEVE_NR", 'N', 6, 0}, {"NAME", 'C', 8, 0}, {"COVER", 'N', 6, 2}});
        ASSERT_TRUE(t);
        // Field names are found regardless of case, and an unknown name gives -1, not an error.
        EXPECT_EQ(t->fieldIndex("name"), 1);
        EXPECT_EQ(t->fieldIndex("gone"), -1);
        ASSERT_TRUE(t->append());
        EXPECT_TRUE(t->number(0, 42));
        // The text is longer than the field's 8 bytes. It is cut to "Caf\xe9 and" and still counts
        // as written, unlike a number that does not fit.
        EXPECT_TRUE(t->text(1, "Caf\xe9 and more"));
        // 2.675 has no exact binary form and is stored slightly below, so plain printf rounding
        // would give 2.67. The table must hold 2.68, the rounding of the decimal number as one
        // reads it.
        EXPECT_TRUE(t->number(2, 2.675));
        ASSERT_TRUE(t->append());
        // The refused number leaves the row in place with the field blank, so the row count below
        // is still 2.
        EXPECT_FALSE(t->number(0, 1234567)) << "seven digits do not fit N 6";
        EXPECT_EQ(t->rows(), 2);
        ASSERT_TRUE(t->close());
    }
    const std::string bytes = slurp(dir / "attr.dbf");
    ASSERT_GT(bytes.size(), 32u);
    EXPECT_EQ(uint8_t(bytes[29]), 0x57) << "code page byte of Windows-1252";
    const size_t first = 32 * 4 + 1; // header, three fields, terminator
    // A row is 21 bytes: the deletion flag, a space for a live row, then the fields of 6, 8 and 6
    // without separators. Numbers stand to the right and text to the left.
    EXPECT_EQ(bytes.substr(first, 1 + 6 + 8 + 6), std::string(" ") + "    42" + "Caf\xe9 and" + "  2.68");
    // Nothing was stored in the second row, so it must be all spaces; bytes left over from the
    // first row would show here.
    EXPECT_EQ(bytes.substr(first + 21, 1 + 6 + 8 + 6), std::string(21, ' '));

    // The byte checks above have already run by now; the skip drops just the reading by another
    // program.
    if (!haveTool("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
    const std::string read =
        toolOutput("/usr/bin/python3 -c \"import dbfread; "
                   "[print(r['RELEVE_NR'], r['NAME'], r['COVER']) for r in dbfread.DBF('" +
                   dir / "attr.dbf" + "')]\"");
    // dbfread decodes the name by the table's code page byte and prints it as UTF-8. Blank numbers
    // come back as None and blank text as an empty string, hence the two spaces in the second
    // line.
    EXPECT_EQ(read, "42 Caf\xc3\xa9 and 2.68\nNone  None\n");
}

TEST(ShapeReader, DamagedFilesAreRefusedWithAReason)
{
    ScratchDir dir;
    {
        auto w = ShapeWriter::create(dir / "good", ShapeType::Point);
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->point(1, 2));
        ASSERT_TRUE(w->point(3, 4));
        ASSERT_TRUE(w->close());
    }
    const std::string good = slurp(dir / "good.shp");
    const std::string shx = slurp(dir / "good.shx");
    // The undamaged file has to read well first; otherwise the refusals below could have another
    // cause than the damage.
    const ShapeBoxes read = readShapeBoxes(dir / "good.shp");
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.records[1].number, 2);
    EXPECT_DOUBLE_EQ(read.records[1].box->ymin, 4);

    // Overwrites as many bytes as it is given, so the file keeps its length and a case differs
    // from the good file in that one value.
    const auto patched = [&](size_t at, const std::string &bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        std::string shp;
        std::string shx;   // "" none
        std::string error; // its start
    };
    // Offsets 0 and 28 are the file code and the version. The first record starts at 100, its type
    // follows the 8-byte record header at 108, and its x stands at 112. "cut" keeps 138 of the 156
    // bytes, so the second record has 10 of its 28. Offset 36 in the index is the box's xmin.
    const std::vector<Case> cases = {
        {"short", good.substr(0, 60), shx, "short header"},
        {"code", patched(0, bigInt32(1)), shx, "not a shapefile (file code)"},
        {"version", patched(28, littleInt32(999)), shx, "unknown version"},
        {"type7", patched(100 + 8, littleInt32(7)), shx, "record 1: shape type 7 in a file of type 1"},
        {"nan", patched(100 + 12, littleDouble(nan)), shx, "record 1: box is not a number"},
        // shapelib takes the file's box from the index header.
        {"nanbox", good, std::string(shx).replace(36, 8, littleDouble(nan)), "file box is not a number"},
        {"cut", good.substr(0, 100 + 28 + 10), shx, "bad file length"},
        {"noshx", good, "", "Unable to open"},
    };
    for (const Case &c : cases) {
        const std::string base = dir / c.name;
        dir.write(std::string(c.name) + ".shp", c.shp);
        if (!c.shx.empty()) dir.write(std::string(c.name) + ".shx", c.shx);
        const ShapeBoxes r = readShapeBoxes(base + ".shp");
        // Compares just the start, so the reader may add details behind the reason.
        EXPECT_EQ(r.error.substr(0, c.error.size()), c.error) << c.name << ": " << r.error;
        // No partial result: in "cut" the first record is whole, yet it must not be handed out
        // either.
        EXPECT_TRUE(r.records.empty()) << c.name;
    }
}

TEST(ShapeWriter, AFullDiskIsReportedAtClose)
{
    ScratchDir dir;
    // In a child with a small file size limit: the buffered records cannot all be written.
    const auto limited = [] {
        // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // the write fail with an error, as on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{};
        // Reads the present limits first, so that the hard limit stays as it is and just the soft
        // one is lowered.
        getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
    };
    // The callback's result tells the cases apart: 2 when the file could not be created, 1 when
    // close claimed success, 0 when it reported the failure. A thousand points need 28100 bytes,
    // far over the 4096 allowed.
    const int shapes = bounded_child::run(
        [&] {
            auto w = ShapeWriter::create(dir / "full", ShapeType::Point);
            if (!w) return 2;
            // The results of the single calls are ignored on purpose: a buffered write may fail
            // late, and close has to answer for all of them.
            for (int i = 0; i < 1000; ++i)
                w->point(i, i);
            return w->close() ? 1 : 0;
        },
        10, limited);
    EXPECT_EQ(shapes, 0) << "close reports the failed write";
    const int table = bounded_child::run(
        [&] {
            // The same for the table: a row takes 101 bytes, so a thousand rows pass the limit
            // many times over.
            auto t = AttributeWriter::create(dir / "full.dbf", {{"NAME", 'C', 100, 0}});
            if (!t) return 2;
            for (int i = 0; i < 1000; ++i) {
                t->append();
                t->text(0, "a long enough name");
            }
            return t->close() ? 1 : 0;
        },
        10, limited);
    EXPECT_EQ(table, 0) << "close reports the failed write";
}

TEST(ShapeWriter, OgrinfoAndPyshpReadThePointsAndAttributes)
{
    ScratchDir dir;
    {
        // Both files carry the base name "pts", by which readers pair them. Row n belongs to shape
        // n, so the loop adds one of each per turn.
        auto w = ShapeWriter::create(dir / "pts", ShapeType::Point);
        auto t = AttributeWriter::create(dir / "pts.dbf", {{"RELEVE_NR", 'N', 6, 0}, {"PLACE", 'C', 10, 0}});
        ASSERT_TRUE(w && t);
        for (int i = 1; i <= 3; ++i) {
            ASSERT_TRUE(t->append());
            t->number(0, i);
            // The name goes in as Windows-1252, one byte for the u-umlaut, and the readers below
            // must give it back as the two bytes of UTF-8.
            t->text(1, i == 2 ? "M\xfcnster" : "Place");
            ASSERT_TRUE(w->point(5 + i / 10.0, 52));
        }
        ASSERT_TRUE(w->close());
        ASSERT_TRUE(t->close());
    }
    if (haveTool("/usr/bin/ogrinfo")) {
        // ogrinfo is told no encoding, so it has to find it in the files; pyshp below gets it as
        // an argument.
        const std::string info = toolOutput("/usr/bin/ogrinfo -al -q '" + dir / "pts.shp" + "'");
        EXPECT_NE(info.find("PLACE (String) = M\xc3\xbcnster"), std::string::npos) << info;
        EXPECT_NE(info.find("POINT (5.3 52.0)"), std::string::npos) << info;
    }
    if (haveTool("/usr/bin/python3")) {
        const std::string read =
            toolOutput("/usr/bin/python3 -c \"import shapefile; r = shapefile.Reader('" + dir / "pts" +
                       "', encoding='cp1252'); "
                       "[print(s.record[0], s.record[1], s.shape.points[0]) "
                       "for s in r.iterShapeRecords()]\"");
        EXPECT_EQ(read, "1 Place [5.1, 52.0]\n2 M\xc3\xbcnster [5.2, 52.0]\n3 Place [5.3, 52.0]\n");
    }
}

} // namespace
