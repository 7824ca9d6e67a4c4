// Saved-array file: byte layout, round trips, truncated and corrupt files, refused values,
// and replacement that never leaves a torn or half-written file behind.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "bounded_child.h"
#include "core/arrayfile.h"
#include "platform/scratch.h"

using xbase::Value;
namespace fs = std::filesystem;

namespace
{

// Gives each test an empty scratch folder, with pwdesk.set as the usual file name. Tests write
// through core and read the raw bytes back, or write raw bytes and restore them through core.
class ArrayFile : public ::testing::Test
{
  protected:
    std::string path(const std::string &name = "pwdesk.set") const { return dir / name; }
    std::string bytesOf(const std::string &name = "pwdesk.set") const { return dir.read(name); }
    // Lists everything in the folder, so a temporary file left behind by a save shows up as an
    // extra name. The directory order is unspecified; the tests compare only folders expected to
    // hold a single entry.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir.path()))
            names.push_back(e.path().filename());
        return names;
    }

    ScratchDir dir;
};

Value str(const std::string &s)
{
    return Value::character(s);
}
Value num(double d)
{
    return Value::number(d);
}
Value arr(xbase::Array items)
{
    return Value::array(std::move(items));
}

// Structural equality of restored values (nil, strings, numbers, logicals, arrays).
::testing::AssertionResult same(const Value &a, const Value &b)
{
    // The types must agree before any accessor is used, since the cases below read both values as
    // the type of the first.
    if (a.type() != b.type())
        return ::testing::AssertionFailure()
               << "type " << xbase::typeLetter(a.type()) << " vs " << xbase::typeLetter(b.type());
    switch (a.type()) {
    case xbase::Type::Character:
        if (a.str() != b.str()) return ::testing::AssertionFailure() << a.str() << " vs " << b.str();
        break;
    case xbase::Type::Numeric:
        // Compares the bits of the doubles, not their numeric value, so a restored number must be
        // exact to the last bit and 0 would differ from -0.
        if (std::memcmp(&a.numShape().value, &b.numShape().value, sizeof(double)) != 0)
            return ::testing::AssertionFailure() << a.num() << " vs " << b.num();
        break;
    case xbase::Type::Logical:
        if (a.logical() != b.logical()) return ::testing::AssertionFailure() << "logical differs";
        break;
    case xbase::Type::Array:
        if (a.arr().size() != b.arr().size()) return ::testing::AssertionFailure() << "array length differs";
        for (size_t i = 0; i < a.arr().size(); ++i) {
            auto r = same(a.arr()[i], b.arr()[i]);
            // Each level adds its own position while returning, so a deep difference lists the
            // innermost element first. Positions count from 1.
            if (!r) return r << " at element " << i + 1;
        }
        break;
    // For the remaining types, such as nil, matching types are enough.
    default:
        break;
    }
    return ::testing::AssertionSuccess();
}

// Builds depth arrays one inside the other. Depth 1 is a single empty array, so the loop wraps it
// depth - 1 times: depth 3 gives {{{}}}.
Value nested(int depth)
{
    Value v = arr({});
    for (int i = 1; i < depth; ++i)
        v = arr({v});
    return v;
}

} // namespace

TEST_F(ArrayFile, WritesTheDocumentedBytes)
{
    const std::string zeros8(8, '\0');
    // Texts and arrays are a letter, a 16-bit length with the low byte first, and the contents;
    // 300 is 0x012C, stored as 2C 01. Numbers are N and the 8 bytes of the double, logicals L and
    // a digit, and a date or nil is a lone question mark. Explicit lengths keep the zero bytes in
    // the literals, and the first one is split because a C straight after \x00 would be read as
    // another hex digit.
    struct Case {
        const char *what;
        Value value;
        std::string bytes;
    } cases[] = {
        {"the 32-byte example", arr({str("ABC"), arr({num(0), num(0)}), Value::logical(true)}),
         std::string("A\x03\x00"
                     "C\x03\x00"
                     "ABC"
                     "A\x02\x00",
                     12) +
             "N" + zeros8 + "N" + zeros8 + "L1"},
        {"empty array", arr({}), std::string("A\0\0", 3)},
        {"empty string", str(""), std::string("C\0\0", 3)},
        {"memo", Value::memo("xy"), std::string("M\x02\0xy", 5)},
        {"bytes kept as they are", str(std::string("\0\x82\xff", 3)), std::string("C\x03\0\0\x82\xff", 6)},
        {"number 1.5", num(1.5), std::string("N\0\0\0\0\0\0\xf8\x3f", 9)},
        {"negative number", num(-2), std::string("N\0\0\0\0\0\0\0\xc0", 9)},
        {"false", Value::logical(false), "L0"},
        {"date", Value::date({2451545}), "?"},
        {"nil", Value(), "?"},
        {"length 300", str(std::string(300, 'x')), std::string("C\x2c\x01", 3) + std::string(300, 'x')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(core::CDASAVE(path(), c.value));
        EXPECT_EQ(bytesOf(), c.bytes);
    }
    // The file still holds the last row: 3 bytes of head and 300 of text.
    EXPECT_EQ(bytesOf().size(), 303u);
    // Saving a short value over the longer file must leave none of the old tail. The size is 12 +
    // 9 + 9 + 2 = 32: the opening bytes, two numbers and the logical.
    ASSERT_TRUE(core::CDASAVE(path(), cases[0].value));
    EXPECT_EQ(bytesOf().size(), 32u);
}

TEST_F(ArrayFile, RestoresWhatWasSaved)
{
    // Covers zero bytes at both ends of a text, an empty array inside another, a very large number
    // and a text of 32,767 bytes, the longest length that fits a signed 16-bit count.
    Value settings = arr({str("C:\\data\\"), num(3.25), num(-1e300), Value::logical(false),
                          arr({arr({str(std::string("\0a\0", 3))}), arr({})}), Value::memo("long text"),
                          str(std::string(32767, 'z'))});
    ASSERT_TRUE(core::CDASAVE(path(), settings));
    Value back = core::CDARESTORE(path());
    // Memo text comes back as a character string.
    settings.arr()[5] = str("long text");
    EXPECT_TRUE(same(back, settings));
}

TEST_F(ArrayFile, DatesAndBlocksComeBackEmptyAndArraysKeepTheirLength)
{
    // The date and the nil each still take a place in the array, so 7 stays the second element.
    ASSERT_TRUE(core::CDASAVE(path(), arr({Value::date({2451545}), num(7), Value()})));
    EXPECT_TRUE(same(core::CDARESTORE(path()), arr({Value(), num(7), Value()})));
}

TEST_F(ArrayFile, ReadsPartialAndOddFilesAsDocumented)
{
    // A file that ends early keeps what was read. With a count of 3 and a text that claims 3 bytes
    // but has 2, the result is AB followed by two nils. A number is all or nothing: 2 of its 8
    // bytes give nil. Bytes after the announced count are ignored, and a logical is true only for
    // the digit 1.
    struct Case {
        const char *what;
        std::string bytes;
        Value expected;
    } cases[] = {
        {"only ?", "?", Value()},
        {"unknown letter", "Z", Value()},
        {"empty file", "", Value()},
        {"stops at the count", std::string("A\x01\0L1L0C\x02\0zz", 10), arr({Value::logical(true)})},
        {"truncated array", std::string("A\x03\0C\x03\0AB", 8), arr({str("AB"), Value(), Value()})},
        {"truncated number", std::string("A\x02\0L1N\0\0", 8), arr({Value::logical(true), Value()})},
        {"count cut short", std::string("A\x01", 2), Value()},
        {"logical other than 1", "LY", Value::logical(false)},
        {"M reads as text", std::string("M\x01\0q", 4), str("q")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("pwdesk.set", c.bytes);
        EXPECT_TRUE(same(core::CDARESTORE(path()), c.expected));
    }
}

TEST_F(ArrayFile, CorruptFilesGiveAnEmptyValue)
{
    // Each three-byte head announces an array of one element, so the repeated heads nest one level
    // deeper than the limit.
    std::string deep;
    for (int i = 0; i < core::kSavedArrayMaxDepth + 1; ++i)
        deep += std::string("A\x01\0", 3);
    // Counts are read as signed: FF FF is -1, 00 80 is -32768 and FE FF is -2. Unlike a file that
    // is merely cut short, a negative count voids the whole result, even the L1 already read
    // before it in the second row.
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"negative array count", std::string("A\xff\xff", 3)},
        {"negative count inside", std::string("A\x02\0L1A\x00\x80", 8)},
        {"negative string length", std::string("A\x01\0C\xfe\xff", 6)},
        {"arrays nested without end", deep},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("pwdesk.set", c.bytes);
        EXPECT_TRUE(core::CDARESTORE(path()).isNil());
    }
    EXPECT_TRUE(core::CDARESTORE(path("missing.set")).isNil());
    // A FIFO or a folder under the name gives nothing, and at once: the open does not wait
    // for a writer that never comes.
    ASSERT_EQ(::mkfifo(path("pipe.sel").c_str(), 0600), 0);
    std::filesystem::create_directory(path("folder.sel"));
    // The lambda gives 0 for a nil result and 1 for anything else. It goes through bounded_child
    // because opening a FIFO for reading normally blocks until a writer appears.
    for (const char *name : {"pipe.sel", "folder.sel"})
        EXPECT_EQ(bounded_child::run([&] { return core::CDARESTORE(path(name)).isNil() ? 0 : 1; }, 10), 0)
            << name;
}

TEST_F(ArrayFile, NestingUpToTheLimitRoundTrips)
{
    ASSERT_TRUE(core::CDASAVE(path(), nested(core::kSavedArrayMaxDepth)));
    EXPECT_TRUE(same(core::CDARESTORE(path()), nested(core::kSavedArrayMaxDepth)));
}

TEST_F(ArrayFile, RefusedValuesLeaveTheOldFileIntact)
{
    Value self = arr({num(1)});
    // Copies of an array value share the same elements, so this makes a real cycle, and the copy
    // in the table below sees it too. Without a depth limit, saving it would never end.
    self.arr().push_back(self); // an array holding itself
    struct Case {
        const char *what;
        Value value;
    } cases[] = {
        {"string of 32,768", str(std::string(32768, 'x'))},
        {"array of 32,768", arr(xbase::Array(32768, num(0)))},
        {"long string deep inside", arr({arr({str(std::string(40000, 'x'))})})},
        {"nesting beyond the limit", nested(core::kSavedArrayMaxDepth + 1)},
        {"array that holds itself", self},
    };
    ASSERT_TRUE(core::CDASAVE(path(), str("old")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(core::CDASAVE(path(), c.value));
        // The old text must survive byte for byte, so a refusal may not touch the target, even
        // when the offending value lies deep inside.
        EXPECT_EQ(bytesOf(), std::string("C\x03\0old", 6));
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"pwdesk.set"});
    self.arr().clear(); // break the cycle
    // One element fewer than the refused array is accepted, which places the limit exactly at
    // 32,767.
    EXPECT_TRUE(core::CDASAVE(path(), arr(xbase::Array(32767, num(0)))));
}

TEST_F(ArrayFile, FailedWritesReportFalseAndKeepTheOldFile)
{
    // Missing folders are not created; the save just reports false.
    EXPECT_FALSE(core::CDASAVE(path("no/such/folder/pwdesk.set"), arr({})));

    // Written beside, then the rename over a folder of that name fails.
    fs::create_directory(path("folder.set"));
    EXPECT_FALSE(core::CDASAVE(path("folder.set"), str("new")));
    EXPECT_TRUE(fs::is_directory(path("folder.set")));
    // The copy written beside must be removed when the rename fails, or it would be listed here.
    EXPECT_EQ(entries(), std::vector<std::string>{"folder.set"});

    ASSERT_TRUE(core::CDASAVE(path(), str("old")));
    int readOnly = open(path().c_str(), O_RDONLY);
    // The handle cannot be written to, so the failed write has to come back as false.
    EXPECT_FALSE(core::AXSAVE(readOnly, str("new")));
    close(readOnly);
    EXPECT_EQ(bytesOf(), std::string("C\x03\0old", 6));
}

TEST_F(ArrayFile, ReplacementKeepsThePermissionsOfTheOldFile)
{
    ASSERT_TRUE(core::CDASAVE(path(), str("old")));
    // The replacement is a new file renamed over the old one, so without carrying the mode across
    // it would get default permissions.
    ASSERT_EQ(chmod(path().c_str(), 0640), 0);
    ASSERT_TRUE(core::CDASAVE(path(), str("new")));
    struct stat st;
    ASSERT_EQ(stat(path().c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), std::vector<std::string>{"pwdesk.set"});
}

TEST_F(ArrayFile, HandleLevelValuesFollowEachOther)
{
    int fd = open(path().c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(core::AXSAVE(fd, str("head")));
    ASSERT_TRUE(core::AXSAVE(fd, arr({num(2), Value::logical(true)})));
    // The refused text must add no bytes to the handle. The next line proves it: 7 for head (3 +
    // 4), then 3 for the array head, 9 for the number and 2 for the logical make 21.
    EXPECT_FALSE(core::AXSAVE(fd, str(std::string(32768, 'x'))));
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 7 + 3 + 9 + 2);

    lseek(fd, 0, SEEK_SET);
    EXPECT_TRUE(same(core::AXREST(fd), str("head")));
    // Reading stops exactly behind the value, which is what lets the next call find the array.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 7);
    EXPECT_TRUE(same(core::AXREST(fd), arr({num(2), Value::logical(true)})));
    EXPECT_TRUE(core::AXREST(fd).isNil()); // end of file
    close(fd);
}

TEST_F(ArrayFile, ArbitraryBytesReadWithoutHarm)
{
    // Files made of type letters and counts in random order: whatever they claim, reading
    // ends with a value or nil, and a value that came back saves again.
    std::mt19937 random(4711);
    // Six type letters and six count bytes. The lengths are given because the second part begins
    // with a zero byte. Two 7F bytes claim 32,639 elements, far more than the at most 47 bytes of
    // a file can supply.
    const std::string alphabet = std::string("ACMNL?", 6) + std::string("\0\x01\x02\x7f\x80\xff", 6);
    // The saved bytes are thrown away; only whether AXSAVE accepts the value matters.
    int sink = open("/dev/null", O_WRONLY);
    for (int i = 0; i < 1000; ++i) {
        std::string bytes(random() % 48, '\0');
        for (char &b : bytes)
            b = alphabet[random() % alphabet.size()];
        dir.write("pwdesk.set", bytes);
        Value v = core::CDARESTORE(path());
        if (!v.isNil()) {
            EXPECT_TRUE(core::AXSAVE(sink, v));
        }
    }
    close(sink);
}
