// String runtime functions: padding that truncates, substrings with xBase's start rules,
// searching, replacing, ASCII-only case, and the length guard on built strings.
#include <gtest/gtest.h>

#include <functional>

#include "xbase/error.h"
#include "xbase/expr.h"
#include "xbase/runtime.h"

using namespace xbase;

namespace
{

// Checks the string functions by direct calls, mostly as rows of a label, a deferred call and the
// expected text. Separate tests cover the functions that return positions, codes or logicals, the
// length limit on built strings, and searches whose cost would explode with a naive comparison.
// The last of these also goes through a compiled expression, so the `$` operator is held to the
// same demand as At, RAt and StrTran.
struct TextCase {
    const char *what;
    std::function<std::string()> call;
    // A std::string rather than a C string, because the Chr(0) row expects one NUL byte, which a C
    // string would show as empty.
    std::string expected;
};

TEST(RuntimeString, Table)
{
    // When cutting, PadL and PadC keep the leftmost characters just as PadR does. PadC puts the
    // odd blank on the right: "ab" in 5 leaves 3 blanks, 1 before and 2 after. StrTran goes on
    // behind each match, so "aaa" with "aa" replaced by "b" gives "ba"; with start 2 and count 2,
    // "aaaa" keeps its first and last letters. Chr takes the code modulo 256, so 322 gives 66 and
    // -1 gives 255. In "\xe9z" the escape ends at z, which is no hex digit.
    const TextCase cases[] = {
        {"Upper leaves non-ASCII bytes", [] { return Upper("abc \xe9z"); }, "ABC \xe9Z"},
        {"Lower", [] { return Lower("AbC\xc9"); }, "abc\xc9"},
        {"RTrim", [] { return RTrim("  a b  "); }, "  a b"},
        {"RTrim only blanks", [] { return RTrim("a\t "); }, "a\t"},
        {"LTrim", [] { return LTrim("  a b  "); }, "a b  "},
        {"AllTrim", [] { return AllTrim("  a b  "); }, "a b"},
        {"AllTrim of blanks", [] { return AllTrim("   "); }, ""},
        {"PadR pads", [] { return PadR("abc", 5); }, "abc  "},
        {"PadR cuts", [] { return PadR("abcdef", 3); }, "abc"},
        {"PadR fill", [] { return PadR("7", 4, '.'); }, "7..."},
        {"PadR zero", [] { return PadR("x", 0); }, ""},
        {"PadR negative", [] { return PadR("x", -3); }, ""},
        {"PadL pads", [] { return PadL("abc", 5, '*'); }, "**abc"},
        {"PadL cuts from the left part", [] { return PadL("abcdef", 3); }, "abc"},
        {"PadC odd", [] { return PadC("ab", 5); }, " ab  "},
        {"PadC even", [] { return PadC("abc", 7, '-'); }, "--abc--"},
        {"PadC cuts", [] { return PadC("abcdef", 4); }, "abcd"},
        {"Left", [] { return Left("abc", 2); }, "ab"},
        {"Left past end", [] { return Left("abc", 5); }, "abc"},
        {"Left negative", [] { return Left("abc", -1); }, ""},
        {"Right", [] { return Right("abcdef", 2); }, "ef"},
        {"Right past start", [] { return Right("ab", 9); }, "ab"},
        {"SubStr", [] { return SubStr("hello", 2, 3); }, "ell"},
        {"SubStr to the end", [] { return SubStr("hello", 3); }, "llo"},
        {"SubStr start 0 acts as 1", [] { return SubStr("hello", 0, 2); }, "he"},
        {"SubStr from the end", [] { return SubStr("hello", -2); }, "lo"},
        {"SubStr before the start", [] { return SubStr("hello", -9, 2); }, "he"},
        {"SubStr past the end", [] { return SubStr("hello", 9); }, ""},
        {"SubStr count 0", [] { return SubStr("hello", 2, 0); }, ""},
        {"SubStr count past end", [] { return SubStr("hello", 4, 10); }, "lo"},
        {"StrTran removes", [] { return StrTran("a.b.c", "."); }, "abc"},
        {"StrTran replaces", [] { return StrTran("a.b.c", ".", "--"); }, "a--b--c"},
        {"StrTran start and count", [] { return StrTran("aaaa", "a", "b", 2, 2); }, "abba"},
        {"StrTran empty search", [] { return StrTran("abc", "", "x"); }, "abc"},
        {"StrTran longer search", [] { return StrTran("ab", "abc", "x"); }, "ab"},
        {"StrTran overlapping", [] { return StrTran("aaa", "aa", "b"); }, "ba"},
        {"Replicate", [] { return Replicate("ab", 3); }, "ababab"},
        {"Replicate 0", [] { return Replicate("ab", 0); }, ""},
        {"Space", [] { return Space(3); }, "   "},
        {"Space negative", [] { return Space(-3); }, ""},
        {"Chr", [] { return Chr(65); }, "A"},
        {"Chr modulo 256", [] { return Chr(256 + 66); }, "B"},
        {"Chr negative", [] { return Chr(-1); }, "\xff"},
        {"Chr 0", [] { return Chr(0); }, std::string(1, '\0')},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.what;
}

TEST(RuntimeString, SearchAndCharacterTests)
{
    // Positions count from 1, and 0 means not found, which is also the answer for an empty search
    // text. RAt takes the last starting position even where matches overlap: "aa" in "aaa" is
    // found at 2.
    EXPECT_EQ(At("l", "hello"), 3);
    EXPECT_EQ(RAt("l", "hello"), 4);
    EXPECT_EQ(At("lo", "hello"), 4);
    EXPECT_EQ(At("z", "hello"), 0);
    EXPECT_EQ(At("", "hello"), 0);
    EXPECT_EQ(RAt("", "hello"), 0);
    EXPECT_EQ(At("hello!", "hello"), 0);
    EXPECT_EQ(RAt("aa", "aaa"), 2);
    EXPECT_EQ(RAt("hello!", "hello"), 0);
    EXPECT_EQ(RAt("he", "hello"), 1);

    EXPECT_EQ(Asc("A"), 65);
    // The byte must be read as unsigned; as a signed char it would give -23.
    EXPECT_EQ(Asc("\xe9"), 233);
    EXPECT_EQ(Asc(""), 0);
    // The character tests look at the first character alone, and an empty string fails them.
    EXPECT_TRUE(IsDigit("1a"));
    EXPECT_FALSE(IsDigit("a1"));
    EXPECT_FALSE(IsDigit(""));
    EXPECT_TRUE(IsAlpha("z9"));
    EXPECT_FALSE(IsAlpha("\xe9"));
    EXPECT_FALSE(IsAlpha("_"));
    EXPECT_TRUE(IsUpper("Ab"));
    EXPECT_FALSE(IsUpper("aB"));
    EXPECT_TRUE(IsLower("aB"));
    EXPECT_FALSE(IsLower("1"));
}

TEST(RuntimeString, BuiltStringsHaveALengthLimit)
{
    EXPECT_THROW(Space(2000000000), Error);
    // The result would take 2 * 10^12 bytes. The expected type is Error, so a std::bad_alloc from
    // trying to build it would fail the test.
    EXPECT_THROW(Replicate("ab", 1000000000000), Error);
    EXPECT_THROW(PadR("a", kMaxStringLength + 1), Error);
    EXPECT_THROW(PadL("a", kMaxStringLength + 1), Error);
    EXPECT_THROW(PadC("a", kMaxStringLength + 1), Error);
    // EXPECT_THROW cannot look into the exception, so the kind and the function name in the
    // message are checked in a handler.
    try {
        Replicate("x", kMaxStringLength + 1);
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), ErrorKind::Expression);
        EXPECT_NE(std::string(e.what()).find("REPLICATE"), std::string::npos);
    }
    // The limit itself is still allowed; the calls above go one past it.
    EXPECT_EQ(Space(kMaxStringLength).size(), static_cast<size_t>(kMaxStringLength));
}

// Rules and queries come from outside files: a search for a long near-miss in a long text
// must not compare at every position (about 10^13 byte comparisons here), whichever
// function or operator searches.
TEST(RuntimeString, SearchesOfLongNearMissesFinish)
{
    const std::string text(6'000'000, 'a');
    // Differs from any stretch of the text in its last byte only, so comparing from the left
    // matches 2,000,000 bytes before failing, at each of 4,000,000 starting positions.
    const std::string tailMiss = std::string(2'000'000, 'a') + "b";
    // The mirror image: comparing from the right end fails only at the first byte. No time limit
    // is asserted, so a slow search shows as a test that does not finish.
    const std::string headMiss = "b" + std::string(2'000'000, 'a');
    EXPECT_EQ(At(tailMiss, text), 0);
    EXPECT_EQ(RAt(headMiss, text), 0);
    EXPECT_EQ(StrTran(text, tailMiss, "x"), text);
    // The text is now 6,000,001 bytes and the search 2,000,001, so the one match starts at
    // 6,000,001 - 2,000,001 + 1 = 4,000,001, the last possible position.
    EXPECT_EQ(At(tailMiss, text + "b"), 4'000'001);
    EXPECT_EQ(RAt(headMiss, "b" + text), 1);
    FunctionRegistry functions;
    registerRuntimeFunctions(functions);
    // The sum is formed before `$` is applied, so this asks whether the same near-miss as tailMiss
    // occurs in the same long text. No field is named, which is why null suffices both here and in
    // evalLogical().
    Expression contains =
        Expression::compile("Replicate('a', 2000000) + 'b' $ Replicate('a', 6000000)", nullptr, functions);
    EXPECT_FALSE(contains.evalLogical(nullptr));
}

} // namespace
