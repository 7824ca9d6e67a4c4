// Runtime functions that take a value of any type: comparison as the operators do it,
// Empty, Between, InList, AScan and cValToChar.
#include <algorithm>
#include <cstring>

#include "xbase/error.h"
#include "xbase/runtime.h"

namespace xbase
{

namespace
{

// Orders and tests values whose type is known only at run time. Between, InList and AScan go
// through compareValues with exact off, so a string on the right also matches as a prefix, and the
// caller name they pass ends up in the error text. compareValues hands strings to compareStrings
// and ends in typeMismatch for pairs that have no order.
[[noreturn]] void typeMismatch(const Value &a, const Value &b, const char *caller)
{
    throw Error(ErrorKind::Expression, std::string(caller) + ": cannot compare " + typeLetter(a.type()) +
                                           " with " + typeLetter(b.type()));
}

int sign(int v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

} // namespace

int compareStrings(const std::string &l, const std::string &r, bool exact)
{
    // Not exact: only the length of the right operand counts, so a key prefix matches.
    size_t n = std::min(l.size(), r.size());
    int c = n ? std::memcmp(l.data(), r.data(), n) : 0;
    if (c != 0) return sign(c);
    if (l.size() == r.size()) return 0;
    if (l.size() < r.size()) return -1;
    // Here the left string is longer and starts with the right one: "ABC" against "AB" gives 0, or
    // 1 when exact, while "AB" against "ABC" gives -1 either way. An empty right string thus
    // equals any left one unless exact.
    return exact ? 1 : 0;
}

int compareValues(const Value &a, const Value &b, bool exact, const char *caller)
{
    // Comes before the type check so that Character and Memo can be compared with each other.
    if (a.isString() && b.isString()) return compareStrings(a.str(), b.str(), exact);
    if (a.type() != b.type()) typeMismatch(a, b, caller);
    switch (a.type()) {
    case Type::Numeric:
        return a.num() < b.num() ? -1 : a.num() > b.num() ? 1 : 0;
    case Type::Date:
        return a.dateValue() < b.dateValue() ? -1 : a.dateValue() > b.dateValue() ? 1 : 0;
    case Type::Logical:
        return static_cast<int>(a.logical()) - static_cast<int>(b.logical());
    case Type::Nil:
        return 0;
    // Two arrays or two blocks end here: same type, but no order.
    default:
        typeMismatch(a, b, caller);
    }
}

bool Empty(const Value &v)
{
    switch (v.type()) {
    case Type::Nil:
        return true;
    case Type::Character:
    case Type::Memo:
        for (char c : v.str())
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
        return true;
    case Type::Numeric:
        return v.num() == 0.0;
    case Type::Date:
        return v.dateValue().empty();
    case Type::Logical:
        return !v.logical();
    case Type::Array:
        return v.arr().empty();
    case Type::Block:
        return false;
    }
    return true;
}

bool Between(const Value &x, const Value &lo, const Value &hi)
{
    // The prefix rule widens the upper limit: hi "AB" lets "ABC" through, since that compares as
    // 0.
    return compareValues(x, lo, false, "BETWEEN") >= 0 && compareValues(x, hi, false, "BETWEEN") <= 0;
}

bool InList(const Value &x, std::span<const Value> items)
{
    // An item of another type throws, unless an earlier item has already matched.
    for (const Value &item : items)
        if (compareValues(x, item, false, "INLIST") == 0) return true;
    return false;
}

int64_t AScan(const Array &items, const Value &x, int64_t start, int64_t count)
{
    const int64_t size = static_cast<int64_t>(items.size());
    const int64_t from = std::max<int64_t>(start, 1);
    // Last position to look at, 1-based and inclusive: start 3 with count 2 in 10 items gives 4,
    // so items 3 and 4. A count of 0 gives 2, below from, and the loop does not run.
    const int64_t to = count < 0 ? size : std::min(size, from - 1 + count);
    for (int64_t i = from; i <= to; ++i) {
        const Value &item = items[static_cast<size_t>(i - 1)];
        // Elements of another type are passed over here; compareValues would throw on them.
        const bool comparable = (item.isString() && x.isString()) || item.type() == x.type();
        if (comparable && compareValues(item, x, false, "ASCAN") == 0) return i;
    }
    return 0;
}

std::string cValToChar(const Value &v)
{
    switch (v.type()) {
    case Type::Character:
    case Type::Memo:
        return v.str();
    case Type::Numeric:
        return Str(v.numShape());
    case Type::Date:
        return DToC(v.dateValue());
    case Type::Logical:
        return v.logical() ? ".T." : ".F.";
    case Type::Nil:
        return "NIL";
    case Type::Array:
    case Type::Block:
        break;
    }
    throw Error(ErrorKind::Expression,
                std::string("CVALTOCHAR: a value of type ") + typeLetter(v.type()) + " has no text form");
}

} // namespace xbase
