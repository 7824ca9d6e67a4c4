// Value type checks: accessors refuse the wrong type with an expression error.
#include <gtest/gtest.h>

#include "xbase/error.h"
#include "xbase/value.h"

using namespace xbase;

TEST(Value, AccessorsCheckTheType)
{
    Value n = Value::number(12.5, 6, 1);
    EXPECT_EQ(n.num(), 12.5);
    EXPECT_EQ(n.numShape().width, 6);
    EXPECT_THROW(n.str(), Error);
    Value a = Value::array({Value::character("x")});
    Value b = a; // arrays are shared by reference
    b.arr().push_back(Value::logical(true));
    EXPECT_EQ(a.arr().size(), 2u);
    EXPECT_EQ(typeLetter(Value().type()), 'U');
    try {
        Value::logical(true).num();
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), ErrorKind::Expression);
    }
}
