// The runtime functions as expressions see them: registered by upper-case name with
// their argument counts, wrapping the C++ runtime, refusing wrong argument types with an
// expression error that names the function.
#include <gtest/gtest.h>

#include <vector>

#include "runtime_test_values.h"
#include "xbase/error.h"
#include "xbase/expr.h"
#include "xbase/runtime.h"

using namespace xbase;
using namespace runtime_test;

namespace
{

// Drives the runtime functions through a FunctionRegistry, the route an expression takes, instead
// of calling the C++ functions directly. The fixture fills its own registry, and call() looks a
// name up, checks the argument count against the definition and invokes the stored function. The
// table test compares the type letter and display text of what call() returns, while the
// wrong-type test relies on the exception passing out of call() unchanged. The last two tests skip
// call() and inspect definitions, first in the fixture's registry and then in the global one.
class Builtins : public ::testing::Test
{
  protected:
    Builtins() { registerRuntimeFunctions(registry_); }

    // An unregistered name throws std::runtime_error, which stops the test before the null
    // definition is used and is not caught by the handler for Error further down. The count checks
    // are EXPECTs, so a wrong count is reported but the function still runs.
    Value call(const char *name, std::vector<Value> args) const
    {
        const FunctionDef *def = registry_.find(name);
        if (!def) throw std::runtime_error(std::string("not registered: ") + name);
        EXPECT_GE(static_cast<int>(args.size()), def->minArgs) << name;
        // A negative maxArgs means no upper limit. INLIST has -1, and comparing its four arguments
        // with that would fail.
        if (def->maxArgs >= 0) {
            EXPECT_LE(static_cast<int>(args.size()), def->maxArgs) << name;
        }
        return def->fn(args, EvalContext(nullptr));
    }

    // GoogleTest builds a new fixture object for each TEST_F, so what one test does to this
    // registry cannot reach another.
    FunctionRegistry registry_;
};

// Comparing the display text checks a number's width and decimals along with its value: LEN of
// "abc" must come back as 3 right-aligned in ten columns, not just as 3.
struct Case {
    const char *name;
    std::vector<Value> args;
    const char *valType;
    const char *text; // the result through cValToChar
};

TEST_F(Builtins, EveryFunctionThroughTheRegistry)
{
    // The rows "STR", "str" and "Str" show that lookup ignores case. MAX hands back the winning
    // argument in its own form, so N(5, 4, 0) prints four wide. The SQRT, LOG and EXP rows need
    // decimalsSetting() to be 2, so a test that changes it must restore it. A pad width of 4.9
    // counts as 4, and of the fill ".x" just the first character is used. In STRTRAN the fourth
    // argument is the first occurrence to replace and the fifth is how many.
    const Case cases[] = {
        {"STR", {N(123, 6, 0)}, "C", "   123"},
        {"str", {N(123), N(6)}, "C", "   123"},
        {"Str", {N(2.675), N(6), N(2)}, "C", "  2.68"},
        {"STR", {N(1), N(1), N(0)}, "C", "1"},
        {"STRZERO", {N(5), N(3)}, "C", "005"},
        {"STRZERO", {N(42, 6, 0)}, "C", "000042"},
        {"VAL", {C(" 12.50")}, "N", "        12.50"},
        {"ROUND", {N(2.675), N(2)}, "N", "         2.68"},
        {"INT", {N(-7.9)}, "N", "        -7"},
        {"ABS", {N(-7, 4, 0)}, "N", "   7"},
        {"MOD", {N(-1), N(3)}, "N", "         2"},
        {"SQRT", {N(2)}, "N", "         1.41"},
        {"LOG", {N(1)}, "N", "         0.00"},
        {"EXP", {N(1)}, "N", "         2.72"},
        {"MAX", {N(3), N(5, 4, 0)}, "N", "   5"},
        {"MIN", {D("20240101"), D("20231231")}, "D", "31/12/2023"},
        {"UPPER", {C("abc")}, "C", "ABC"},
        {"LOWER", {C("ABC")}, "C", "abc"},
        {"TRIM", {C(" a ")}, "C", " a"},
        {"RTRIM", {C(" a ")}, "C", " a"},
        {"LTRIM", {C(" a ")}, "C", "a "},
        {"ALLTRIM", {Value::memo(" a ")}, "C", "a"},
        {"PADR", {C("ab"), N(4)}, "C", "ab  "},
        {"PADR", {C("ab"), N(4.9), C(".x")}, "C", "ab.."},
        {"PADR", {N(12, 6, 0), N(4)}, "C", "12  "}, // numbers lose their leading blanks
        {"PADL", {D("20030201"), N(12)}, "C", "  01/02/2003"},
        {"PADL", {C("7"), N(3), C("0")}, "C", "007"},
        {"PADC", {C("ab"), N(6), C("*")}, "C", "**ab**"},
        {"PADR", {C("ab"), N(4), C("")}, "C", "ab  "},
        {"LEFT", {C("abc"), N(2)}, "C", "ab"},
        {"RIGHT", {C("abc"), N(2)}, "C", "bc"},
        {"SUBSTR", {C("hello"), N(2)}, "C", "ello"},
        {"SUBSTR", {C("hello"), N(2), N(3)}, "C", "ell"},
        {"AT", {C("l"), C("hello")}, "N", "         3"},
        {"RAT", {C("l"), C("hello")}, "N", "         4"},
        {"STRTRAN", {C("a.b.c"), C(".")}, "C", "abc"},
        {"STRTRAN", {C("a.b.c"), C("."), C("-"), N(2)}, "C", "a.b-c"},
        {"STRTRAN", {C("a.b.c"), C("."), C("-"), N(1), N(1)}, "C", "a-b.c"},
        {"REPLICATE", {C("ab"), N(2)}, "C", "abab"},
        {"SPACE", {N(2)}, "C", "  "},
        {"LEN", {C("abc")}, "N", "         3"},
        {"LEN", {Value::array({N(1), N(2)})}, "N", "         2"},
        {"EMPTY", {C("  ")}, "L", ".T."},
        {"EMPTY", {N(1)}, "L", ".F."},
        {"ASC", {C("A")}, "N", "        65"},
        {"CHR", {N(66)}, "C", "B"},
        {"ISDIGIT", {C("1")}, "L", ".T."},
        {"ISALPHA", {C("1")}, "L", ".F."},
        {"ISUPPER", {C("A")}, "L", ".T."},
        {"ISLOWER", {C("A")}, "L", ".F."},
        {"BETWEEN", {N(2), N(1), N(3)}, "L", ".T."},
        {"INLIST", {C("b"), C("a"), C("b"), C("c")}, "L", ".T."},
        {"INLIST", {C("d"), C("a")}, "L", ".F."},
        {"CVALTOCHAR", {N(5, 3, 0)}, "C", "  5"},
        {"VALTYPE", {D("20030201")}, "C", "D"},
        {"VALTYPE", {Value()}, "C", "U"},
        {"DTOS", {D("20030201")}, "C", "20030201"},
        {"STOD", {C("20030201")}, "D", "01/02/2003"},
        {"DTOC", {D("20030201")}, "C", "01/02/2003"},
        {"CTOD", {C("01/02/2003")}, "D", "01/02/2003"},
        {"YEAR", {D("20030201")}, "N", " 2003"},
        {"MONTH", {D("20030201")}, "N", "  2"},
        {"DAY", {D("20030201")}, "N", "  1"},
        {"TRANSFORM", {C("20061231"), C("@R 9999/99/99")}, "C", "2006/12/31"},
        {"TRANSFORM", {N(1234.5), C("99,999.99")}, "C", " 1,234.50"},
    };
    for (const Case &c : cases) {
        Value v = call(c.name, c.args);
        EXPECT_EQ(std::string(1, typeLetter(v.type())), c.valType) << c.name;
        EXPECT_EQ(cValToChar(v), c.text) << c.name;
    }
    // DATE stays out of the table because its result changes from day to day; a non-empty date is
    // all that can be expected.
    EXPECT_FALSE(call("DATE", {}).dateValue().empty());
}

// Argument counts are valid in these rows, so the refusal has to come from the types. MAX refuses
// two strings although they match each other, and PADR refuses a logical although it takes numbers
// and dates.
TEST_F(Builtins, WrongArgumentTypesNameTheFunction)
{
    struct Bad {
        const char *name;
        std::vector<Value> args;
    } cases[] = {
        {"STR", {C("12")}},
        {"STR", {N(1), C("6")}},
        {"VAL", {N(1)}},
        {"UPPER", {N(1)}},
        {"PADR", {Value::logical(true), N(3)}},
        {"PADR", {C("a"), C("3")}},
        {"SUBSTR", {D("20030201"), N(1)}},
        {"LEN", {N(5)}},
        {"DTOS", {C("20030201")}},
        {"YEAR", {N(2003)}},
        {"MAX", {C("a"), C("b")}},
        {"MAX", {N(1), D("20030201")}},
        {"BETWEEN", {C("a"), N(1), N(2)}},
        {"TRANSFORM", {N(1), N(9)}},
        {"ISDIGIT", {N(1)}},
        {"ROUND", {N(1), C("2")}},
    };
    for (const Bad &b : cases) {
        try {
            call(b.name, b.args);
            // Reached when call() returned normally. The failure is not fatal, so the remaining
            // rows are still tried.
            ADD_FAILURE() << b.name << " accepted a wrong type";
        } catch (const Error &e) {
            EXPECT_EQ(e.kind(), ErrorKind::Expression) << b.name;
            // This search is case-sensitive, so the names in the table must be spelled as the
            // messages spell them, in upper case.
            EXPECT_NE(std::string(e.what()).find(b.name), std::string::npos) << e.what();
        }
    }
}

TEST_F(Builtins, ArgumentCounts)
{
    struct Arity {
        const char *name;
        int min, max;
    } cases[] = {{"STR", 1, 3},  {"SUBSTR", 2, 3},  {"PADR", 2, 3},      {"STRTRAN", 2, 5},
                 {"DATE", 0, 0}, {"INLIST", 2, -1}, {"TRANSFORM", 2, 2}, {"ROUND", 2, 2}};
    for (const Arity &a : cases) {
        const FunctionDef *def = registry_.find(a.name);
        // ASSERT rather than EXPECT, because the next lines dereference def.
        ASSERT_NE(def, nullptr) << a.name;
        EXPECT_EQ(def->minArgs, a.min) << a.name;
        EXPECT_EQ(def->maxArgs, a.max) << a.name;
    }
    // Only the record functions come from elsewhere; no file, shell or macro function.
    for (const char *absent : {"DELETED", "RECNO", "FILE", "RUN", "EVAL", "MEMOREAD", "&"})
        EXPECT_EQ(registry_.find(absent), nullptr) << absent;
}

// RecNo is found here, while the test above requires RECNO to be absent after
// registerRuntimeFunctions() alone, so the global registry holds more than that call adds.
TEST_F(Builtins, GlobalRegistryHoldsTheRuntime)
{
    EXPECT_NE(FunctionRegistry::global().find("transform"), nullptr);
    EXPECT_NE(FunctionRegistry::global().find("RecNo"), nullptr);
}

} // namespace
