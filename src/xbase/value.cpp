// Value accessors with type checks.
#include "xbase/value.h"

#include "xbase/error.h"

namespace xbase {

// Gives checked access to what a Value holds. Each accessor tests the type tag first and lets
// mismatch throw an error with the wanted and the actual type letter, then takes the matching
// alternative from the variant. The constructors set tag and alternative together, so std::get
// finds its type once the test has passed.
char typeLetter(Type t)
{
    switch (t) {
    case Type::Nil: return 'U';
    case Type::Character: return 'C';
    case Type::Numeric: return 'N';
    case Type::Date: return 'D';
    case Type::Logical: return 'L';
    case Type::Memo: return 'M';
    case Type::Array: return 'A';
    case Type::Block: return 'B';
    }
    return 'U';
}

[[noreturn]] static void mismatch(Type have, char want)
{
    throw Error(ErrorKind::Expression,
                std::string("type mismatch: expected ") + want + ", got " + typeLetter(have));
}

const std::string &Value::str() const
{
    // Memo passes as well, though the error names only C.
    if (!isString()) mismatch(type_, 'C');
    return std::get<std::string>(v_);
}

std::string Value::releaseStr()
{
    if (!isString()) mismatch(type_, 'C');
    // The type tag stays, so the value is still a string afterwards.
    return std::move(std::get<std::string>(v_));
}

double Value::num() const
{
    if (!isNumber()) mismatch(type_, 'N');
    return std::get<Number>(v_).value;
}

const Number &Value::numShape() const
{
    if (!isNumber()) mismatch(type_, 'N');
    return std::get<Number>(v_);
}

Date Value::dateValue() const
{
    if (!isDate()) mismatch(type_, 'D');
    return std::get<Date>(v_);
}

bool Value::logical() const
{
    if (!isLogical()) mismatch(type_, 'L');
    return std::get<bool>(v_);
}

Array &Value::arr() const
{
    if (!isArray()) mismatch(type_, 'A');
    // Writable even from a const Value: changes show in every Value sharing the array. The
    // reference must not be null.
    return *std::get<ArrayRef>(v_);
}

const ArrayRef &Value::arrayRef() const
{
    if (!isArray()) mismatch(type_, 'A');
    return std::get<ArrayRef>(v_);
}

const BlockRef &Value::blockRef() const
{
    if (!isBlock()) mismatch(type_, 'B');
    return std::get<BlockRef>(v_);
}

} // namespace xbase
