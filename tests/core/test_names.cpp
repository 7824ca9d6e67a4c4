// Name checks with their messages, the small text and value helpers, the sorted-list search.
#include <gtest/gtest.h>

#include "core/names.h"
#include "core/prompt.h"
#include "xbase/error.h"

using namespace core;
using xbase::Value;

// Database and species list names share one checker and file names have another. Both return the
// verdict and explain a refusal through the prompt, so each row checks the return value and the
// message together.
TEST(Names, DatabaseAndFileNameChecks)
{
    struct Case {
        const char *name;
        // 0 and 1 both go to VALIDDBFNAME, where the flag changes only the noun in the message; 2
        // goes to VALIDFILENAME.
        int check; // 0 database, 1 species list, 2 file
        bool ok;
        const char *message;
    };
    // The device name rows fix how reserved names are matched: "con" is refused in lower case, "
    // LPT1 " is refused and reported without its blanks, while "CONSOLE" and "COM0" pass because
    // the whole name has to match.
    const Case cases[] = {
        {"Heide 2024", 0, true, ""},
        {"  ", 0, false, "Empty database name"},
        {"", 1, false, "Empty species list name"},
        {"a.b", 0, false, "Illegal character in database name (.)"},
        {"x(1)", 1, false, "Illegal character in species list name (()"},
        {"what?", 0, false, "Illegal character in database name (?)"},
        {"c:data", 0, false, "Illegal character in database name (:)"},
        {"a<b", 0, false, "Illegal character in database name (<)"},
        {"say\"", 0, false, "Illegal character in database name (\")"},
        {"tab\there", 0, false, "Illegal character in database name (\t)"},
        {"con", 0, false, "Illegal database name (con)"},
        {" LPT1 ", 1, false, "Illegal species list name (LPT1)"},
        {"COM0", 0, true, ""},
        {"CONSOLE", 0, true, ""},
        {"notes.txt", 2, true, ""},
        {"what?.txt", 2, true, ""}, // the file-name check keeps to its own list
        {"", 2, false, "Empty file name"},
        {"a+b.txt", 2, false, "Illegal character in name (+)"},
        {"dir/x", 2, false, "Illegal character in name (/)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new prompt for each row keeps an alert from one name out of the log checked for the
        // next.
        ScopedPrompt p;
        bool ok = c.check == 2 ? VALIDFILENAME(c.name) : VALIDDBFNAME(c.name, c.check == 1);
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_TRUE(p.scripted.log.empty());
        } else {
            // Comparing the whole list requires exactly one alert, so a name refused with two
            // messages fails too.
            EXPECT_EQ(p.scripted.texts("alert"), std::vector<std::string>{c.message});
        }
    }
}

TEST(Names, FieldNameCheck)
{
    struct Case {
        const char *name;
        bool ok;
        const char *message;
        const char *title;
    };
    // A blank is spelled out as <space> because it would be invisible in the message; other
    // characters are shown as they are, even the single byte 0x82. Digits are refused only in
    // first place, as COVER_2 shows. The empty name has no title, since there is no name to quote.
    const Case cases[] = {
        {"COVER_2", true, "", ""},
        {"", false, "A field name is required", ""},
        {"2LAYER", false, "The first character can not be a number", "Error in field name 2LAYER"},
        {"MY FIELD", false, "Character not valid: <space>", "Error in field name MY FIELD"},
        {"PH-KCL", false, "Character not valid: -", "Error in field name PH-KCL"},
        {"H\x82", false, "Character not valid: \x82", "Error in field name H\x82"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedPrompt p;
        EXPECT_EQ(CHKFIELD(c.name), c.ok);
        if (c.ok) {
            EXPECT_TRUE(p.scripted.log.empty());
        } else {
            // ASSERT leaves the test here, before log[0] could be read from an empty log.
            ASSERT_EQ(p.scripted.log.size(), 1u);
            EXPECT_EQ(p.scripted.log[0].text, c.message);
            EXPECT_EQ(p.scripted.log[0].title, c.title);
        }
    }
}

TEST(Names, TextHelpers)
{
    EXPECT_EQ(STRCAPFIRST("hEIDE veld"), "Heide veld");
    EXPECT_EQ(STRCAPFIRST(""), "");
    EXPECT_TRUE(ISNUMBER("7"));
    // A lone decimal point counts as a number, but a lone minus sign or empty text does not.
    EXPECT_TRUE(ISNUMBER("."));
    EXPECT_FALSE(ISNUMBER("-"));
    EXPECT_FALSE(ISNUMBER(""));

    struct Split {
        const char *text;
        const char *delimiter;
        std::vector<std::string> pieces;
    };
    // The number of pieces is one more than the number of delimiters: "a;b;" has two and gives
    // three pieces, the last empty, and empty text gives one empty piece. Blanks around a piece
    // are kept, and "<>" is matched as a whole.
    const Split splits[] = {
        {"a;b;", ";", {"a", "b", ""}}, {"", ";", {""}},
        {"one", ";", {"one"}},         {"x, y,,z", ",", {"x", " y", "", "z"}},
        {"a<>b", "<>", {"a", "b"}},
    };
    for (const auto &s : splits)
        EXPECT_EQ(CDADELIMIT(s.text, s.delimiter), s.pieces) << s.text;

    struct Remark {
        const char *text;
        const char *expected;
    };
    // A CR LF becomes a slash between blanks and runs of blanks shrink to one, so the two blanks
    // on either side of the break in the third row leave just "end / next".
    const Remark remarks[] = {
        {"wet   heath", "wet heath"},
        {"line one\r\nline two", "line one / line two"},
        {"end  \r\n  next", "end / next"},
        {"a\nb\rc", "a\nb\rc"}, // only CR LF is a line break of the stored remarks
    };
    for (const auto &r : remarks)
        EXPECT_EQ(TRANSFORMREMARKS(r.text), r.expected) << r.text;
}

TEST(Names, ValueHelpers)
{
    EXPECT_EQ(DEFAULTVALUE(Value(), Value::number(3)).num(), 3);
    // Only a Value without content takes the default; an empty string is content and stays.
    EXPECT_EQ(DEFAULTVALUE(Value::character(""), Value::number(3)).str(), "");

    struct Push {
        Value value;
        int key;
        int result;
        const char *after;
    };
    // Result 2 means the key was stored, 1 that the text was left alone. A key is accepted only
    // when the text is entirely blank, and it replaces the first blank, so five blanks become "a"
    // and four blanks with the width unchanged. Code 27 is a control key and is refused.
    Push pushes[] = {
        {Value::character("     "), 'a', 2, "a    "},
        {Value::character("  x  "), 'a', 1, "  x  "},
        {Value::character("     "), 27, 1, "     "},
        {Value::character("     "), 0x01000012, 1, "     "}, // a navigation key, not a character
        {Value::character("   "), 0xE9, 2, "\xe9  "},
    };
    // PUSHCHAR changes its argument in place, so the rows are not const and the text is checked
    // after the call.
    for (auto &p : pushes) {
        EXPECT_EQ(PUSHCHAR(p.value, p.key), p.result) << p.key;
        EXPECT_EQ(p.value.str(), p.after);
    }
    // A value that is not text is refused with 1, not with an error.
    Value n = Value::number(0);
    EXPECT_EQ(PUSHCHAR(n, 'a'), 1);
}

TEST(Names, BinaryScanOfASortedList)
{
    auto nums = [](std::initializer_list<double> v) {
        xbase::Array a;
        for (double d : v)
            a.push_back(Value::number(d));
        return a;
    };
    auto texts = [](std::initializer_list<const char *> v) {
        xbase::Array a;
        for (const char *s : v)
            a.push_back(Value::character(s));
        return a;
    };
    // Both lists must stay in ascending order, because the search halves its range by comparison.
    const xbase::Array n = nums({3, 8, 15, 40, 41});
    const xbase::Array t = texts({"Agrostis", "Calluna", "Erica", "Molinia"});
    struct Case {
        const xbase::Array *list;
        Value value;
        // Positions count from 1 and both bounds are included, which leaves 0 free as the answer
        // for an absent value.
        int low, high;
        int expected;
    };
    // Matching of text is one-sided: "Eri" finds "Erica" at 3, but "Calluna vulgaris" does not
    // find the shorter "Calluna". The last row searches numbers for the text "15" and gets 0, so
    // mixed types count as absent.
    const Case cases[] = {
        {&n, Value::number(15), 1, 5, 3},
        {&n, Value::number(3), 1, 5, 1},
        {&n, Value::number(41), 1, 5, 5},
        {&n, Value::number(16), 1, 5, 0},
        {&n, Value::number(99), 1, 5, 0},
        {&n, Value::number(3), 1, 1, 1}, // the loop never runs: a[1] decides
        {&n, Value::number(8), 1, 1, 0},
        {&n, Value::number(3), 0, 0, 0},        // high 0: absent
        {&t, Value::character("Eri"), 1, 4, 3}, // a longer element matches a shorter value
        {&t, Value::character("Calluna vulgaris"), 1, 4, 0},
        {&t, Value::character("Molinia"), 1, 4, 4},
        {&n, Value::number(15), 1, 9, 3},
        {&n, Value::number(99), 1, 20, 0}, // positions beyond the list are never read
        {&n, Value::character("15"), 1, 5, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << ".." << c.high << " expecting " << c.expected);
        EXPECT_EQ(BINSCAN(*c.list, c.value, c.low, c.high), c.expected);
    }
}

TEST(Names, CompileGivesACallableBlock)
{
    xbase::BlockRef b = COMPILE("1 + 2");
    // The block is dereferenced below, so a null one has to end the test here.
    ASSERT_TRUE(b);
    EXPECT_EQ(b->text(), "{|| 1 + 2}");
    EXPECT_EQ(b->eval({}, nullptr).num(), 3);
    // Incomplete source is refused while compiling, before there is a block to evaluate.
    EXPECT_THROW(COMPILE("1 +"), xbase::Error);
    // This source is well formed, so the error comes from the function it names, and it comes
    // before anything is evaluated.
    EXPECT_THROW(COMPILE("MEMOWRITE('x', 'y')"), xbase::Error) << "only whitelisted functions";
}
