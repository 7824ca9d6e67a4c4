// The operator rules of the expression language: arithmetic with the number shapes it
// produces, string concatenation, date arithmetic, and comparisons (non-exact "=" on
// strings, exact "=="). Division and modulus by zero give 0, which callers rely on.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "xbase/error.h"
#include "xbase/expr_lexer.h"
#include "xbase/expr_nodes.h"
#include "xbase/runtime.h"
#include "xbase/runtime_format.h"

namespace xbase
{

namespace
{

// Decimals a division or power shows when its result is not a whole number of whole
// operands, as with the xBase default of SET DECIMALS TO 2.

const char *opText(BinaryOp op)
{
    // These spellings go into error messages. Each operator has one spelling here, so a rule
    // written with "^" is reported as "**", and one written with "<>" or "#" as "!=".
    switch (op) {
    case BinaryOp::Add:
        return "+";
    case BinaryOp::Sub:
        return "-";
    case BinaryOp::Mul:
        return "*";
    case BinaryOp::Div:
        return "/";
    case BinaryOp::Mod:
        return "%";
    case BinaryOp::Pow:
        return "**";
    case BinaryOp::Eq:
        return "=";
    case BinaryOp::ExactEq:
        return "==";
    case BinaryOp::Ne:
        return "!=";
    case BinaryOp::Lt:
        return "<";
    case BinaryOp::Le:
        return "<=";
    case BinaryOp::Gt:
        return ">";
    case BinaryOp::Ge:
        return ">=";
    case BinaryOp::Contains:
        return "$";
    case BinaryOp::And:
        return ".AND.";
    case BinaryOp::Or:
        return ".OR.";
    }
    return "?";
}

// Being noreturn, this may end a function that returns a value, as it does in compareValues().
[[noreturn]] void mismatch(BinaryOp op, const Value &left, const Value &right, int pos)
{
    throwExpressionError(std::string("type mismatch: ") + typeLetter(left.type()) + " " + opText(op) + " " +
                             typeLetter(right.type()),
                         pos);
}

bool whole(double v)
{
    return std::trunc(v) == v;
}

// Shape of a quotient or power: whole operands with a whole result stay whole.
Value inexactResult(double result, const Number &a, const Number &b)
{
    // With SET DECIMALS at 2, 6 / 3 gives 2 with no decimals and 7 / 2 gives 3.50. An operand with
    // decimals rules out the whole shape even when the result is whole: 4.0 / 2 shows two
    // decimals.
    bool exact = a.decimals == 0 && b.decimals == 0 && whole(result);
    return Value::number(result, 0, exact ? 0 : std::max({decimalsSetting(), a.decimals, b.decimals}));
}

Value arithmetic(BinaryOp op, const Number &a, const Number &b)
{
    // A sum, difference or remainder keeps the longer fraction, while a product adds the two
    // lengths: 1.5 + 2.25 is 3.75 with two decimals, 1.5 * 2.25 is 3.375 with three.
    int sumDecimals = std::max(a.decimals, b.decimals);
    switch (op) {
    case BinaryOp::Add:
        return Value::number(a.value + b.value, 0, sumDecimals);
    case BinaryOp::Sub:
        return Value::number(a.value - b.value, 0, sumDecimals);
    case BinaryOp::Mul:
        return Value::number(a.value * b.value, 0, a.decimals + b.decimals);
    case BinaryOp::Div:
        // Tested before dividing, as a floating-point division by zero would yield an infinity or
        // NaN instead of raising an error.
        if (b.value == 0) return Value::number(0);
        return inexactResult(a.value / b.value, a, b);
    case BinaryOp::Mod:
        if (b.value == 0) return Value::number(0);
        // fmod gives the remainder the sign of the left operand: -7 % 3 is -1.
        return Value::number(std::fmod(a.value, b.value), 0, sumDecimals);
    case BinaryOp::Pow:
        return inexactResult(std::pow(a.value, b.value), a, b);
    default:
        return Value();
    }
}

Value dateShift(Date d, double days, bool subtract, int pos)
{
    // A fraction of a day is dropped towards zero, so adding 1.9 moves one day on and adding -1.9
    // one day back.
    double shift = std::trunc(days);
    // The sum is formed as a double so that it cannot overflow an int32_t before the range test
    // below. That test is written as a negated "inside the range", which also catches NaN; the
    // cast is defined only for values that passed it.
    double julian = subtract ? d.julian - shift : d.julian + shift;
    // Days outside the calendar read as an empty date; only what no date can hold fails.
    if (!(julian >= std::numeric_limits<int32_t>::min() && julian <= std::numeric_limits<int32_t>::max()))
        throwExpressionError("date arithmetic out of range", pos);
    return Value::date(Date{static_cast<int32_t>(julian)});
}

// Needs no more than "<" from the type, so numbers, dates and logicals share it; for logicals
// false comes before true.
template <typename T> int order(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Turns a three-way result (negative, zero, positive) into the answer for one operator. "=" and
// "==" are the same here; their difference on strings is settled in compareValues() before this is
// called.
bool fromOrder(BinaryOp op, int c)
{
    switch (op) {
    case BinaryOp::Eq:
    case BinaryOp::ExactEq:
        return c == 0;
    case BinaryOp::Ne:
        return c != 0;
    case BinaryOp::Lt:
        return c < 0;
    case BinaryOp::Le:
        return c <= 0;
    case BinaryOp::Gt:
        return c > 0;
    case BinaryOp::Ge:
        return c >= 0;
    default:
        return false;
    }
}

bool isEquality(BinaryOp op)
{
    return op == BinaryOp::Eq || op == BinaryOp::ExactEq || op == BinaryOp::Ne;
}

} // namespace

bool compareValues(BinaryOp op, const Value &left, const Value &right, int pos)
{
    if (left.isString() && right.isString()) {
        const std::string &l = left.str();
        const std::string &r = right.str();
        // The left text is sought in the right one: "b" $ "abc" is true. An empty left text counts
        // as contained in nothing.
        if (op == BinaryOp::Contains) return !l.empty() && detail::findText(r, l) != std::string::npos;
        if (op == BinaryOp::ExactEq) return l == r;
        // "!=" and the orderings use the same non-exact comparison as "=", so "!=" is the opposite
        // of "=" and not of "==".
        return fromOrder(op, compareStrings(l, r, false));
    }
    // Must come before the typed branches: fromOrder() answers false for an operator it does not
    // know, so 1 $ 2 would pass as false instead of being a type mismatch.
    if (op == BinaryOp::Contains) mismatch(op, left, right, pos);
    if (left.isNumber() && right.isNumber()) return fromOrder(op, order(left.num(), right.num()));
    if (left.isDate() && right.isDate()) return fromOrder(op, order(left.dateValue(), right.dateValue()));
    if (left.isLogical() && right.isLogical()) return fromOrder(op, order(left.logical(), right.logical()));
    // NIL equals only NIL; it has no order.
    if ((left.isNil() || right.isNil()) && isEquality(op))
        return fromOrder(op, left.isNil() && right.isNil() ? 0 : 1);
    mismatch(op, left, right, pos);
}

// Each runtime function caps the text it builds; joining is capped too, or a chain of
// "Space(60000000) + ..." in a rule would take memory without bound.
void checkJoinedLength(size_t length, BinaryOp op, int pos)
{
    if (length > static_cast<size_t>(kMaxStringLength))
        throwExpressionError(std::string("result of ") + opText(op) + " longer than " +
                                 std::to_string(kMaxStringLength) + " characters",
                             pos);
}

// Both operands arrive as values already computed. The type pairs are tried from the special to
// the general, and a pair no branch takes ends in mismatch().
Value applyBinary(BinaryOp op, const Value &left, const Value &right, int pos)
{
    switch (op) {
    case BinaryOp::And:
    case BinaryOp::Or:
        // Both sides must be logical even where the left one decides the result: .F. .AND. 5 is a
        // type mismatch.
        if (!left.isLogical() || !right.isLogical()) mismatch(op, left, right, pos);
        return Value::logical(op == BinaryOp::And ? left.logical() && right.logical()
                                                  : left.logical() || right.logical());
    case BinaryOp::Add:
    case BinaryOp::Sub:
        if (left.isString() && right.isString()) {
            const std::string &l = left.str();
            const std::string &r = right.str();
            // Checked before the reserve below, so an overlong result is refused before memory is
            // taken for it.
            checkJoinedLength(l.size() + r.size(), op, pos);
            std::string out;
            out.reserve(l.size() + r.size());
            if (op == BinaryOp::Add) {
                out.append(l).append(r);
            } else {
                // "-" joins the texts and moves the left one's trailing blanks to the end.
                size_t kept = l.find_last_not_of(' ') + 1; // npos + 1 == 0: all blanks
                // "AB  " - "CD" gives "ABCD  ": kept is 2, and the two blanks cut off are put back
                // at the end. The length is thus the plain sum, as checked and reserved above.
                out.append(l, 0, kept).append(r).append(l.size() - kept, ' ');
            }
            return Value::character(std::move(out));
        }
        // A date may stand on either side of "+" but only on the left of "-": a number minus a
        // date, or a date plus a date, falls through to the mismatch.
        if (left.isDate() && right.isNumber())
            return dateShift(left.dateValue(), right.num(), op == BinaryOp::Sub, pos);
        if (op == BinaryOp::Add && left.isNumber() && right.isDate())
            return dateShift(right.dateValue(), left.num(), false, pos);
        // Widened to double before subtracting, so that two dates far apart cannot overflow the
        // integer type. The result is a count of days, negative when the left date is earlier.
        if (op == BinaryOp::Sub && left.isDate() && right.isDate())
            return Value::number(static_cast<double>(left.dateValue().julian) - right.dateValue().julian);
        // Two numbers under "+" or "-" are handled with the other arithmetic below.
        [[fallthrough]];
    case BinaryOp::Mul:
    case BinaryOp::Div:
    case BinaryOp::Mod:
    case BinaryOp::Pow:
        if (!left.isNumber() || !right.isNumber()) mismatch(op, left, right, pos);
        return arithmetic(op, left.numShape(), right.numShape());
    default:
        return Value::logical(compareValues(op, left, right, pos));
    }
}

Value applyUnary(UnaryOp op, const Value &operand, int pos)
{
    if (op == UnaryOp::Not) {
        if (!operand.isLogical())
            throwExpressionError(std::string("type mismatch: .NOT. ") + typeLetter(operand.type()), pos);
        return Value::logical(!operand.logical());
    }
    if (!operand.isNumber())
        throwExpressionError(std::string("type mismatch: - ") + typeLetter(operand.type()), pos);
    // The width and decimals of the operand are kept, so -1.50 still shows two decimals.
    const Number &n = operand.numShape();
    return Value::number(-n.value, n.width, n.decimals);
}

} // namespace xbase
