// Expression text built to be slow: a long run of constant strings joined with "+" is folded
// at compile time by growing one string, so the bytes the compiler allocates grow with the
// text, not with its square (4 MB of 'a'+'a'+... would otherwise take minutes).
#include <gtest/gtest.h>

#include "alloc_counter.h"
#include "xbase/expr.h"

using namespace xbase;

namespace
{

std::string joined(size_t terms)
{
    std::string text = "'a'";
    for (size_t i = 1; i < terms; ++i)
        text += "+'a'";
    return text;
}

TEST(ExprSlowInputs, FoldingJoinedConstantsGrowsWithTheText)
{
    constexpr size_t kTerms = 20000;
    size_t bytes[2];
    for (int i = 0; i < 2; ++i) {
        const size_t terms = kTerms << (2 * i);
        const std::string text = joined(terms);
        Value v;
        bytes[i] = alloccount::during([&] { v = Expression::compile(text).eval(nullptr); });
        EXPECT_EQ(v.str(), std::string(terms, 'a'));
    }
    // Four times the text: about four times the bytes when linear, sixteen when quadratic.
    EXPECT_LT(bytes[1], 6 * bytes[0]) << bytes[0] << " then " << bytes[1];
}

} // namespace
