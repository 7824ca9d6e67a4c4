// Number formatting and parsing ignore the process locale: under a decimal-comma locale
// Str, Val, Round and Transform still use the point, so keys and files do not change.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "xbase/runtime.h"

using namespace xbase;

namespace
{

class DecimalCommaLocale : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        saved_ = std::setlocale(LC_ALL, nullptr);
        if (!std::setlocale(LC_ALL, "nl_NL.UTF-8")) GTEST_SKIP() << "locale nl_NL.UTF-8 is not installed";
    }
    void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

  private:
    std::string saved_;
};

TEST_F(DecimalCommaLocale, NumbersKeepThePoint)
{
    ASSERT_STREQ(std::localeconv()->decimal_point, ","); // the locale is really in force
    EXPECT_EQ(Str(1234.5, 10, 2), "   1234.50");
    EXPECT_EQ(Str(Number{2.675, 0, 2}), "         2.68");
    EXPECT_EQ(Val("12.5").value, 12.5);
    EXPECT_EQ(Val("12,5").value, 12);
    EXPECT_EQ(roundDecimal(2.675, 2), 2.68);
    EXPECT_EQ(Transform(Value::number(1234.5), "99,999.99"), " 1,234.50");
    EXPECT_EQ(Transform(Value::number(1234.5), "@E 9,999.99"), "1.234,50");
    EXPECT_EQ(cValToChar(Value::number(0.25, 5, 2)), " 0.25");
}

} // namespace
