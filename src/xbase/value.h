// The value type shared by table fields, expressions and the runtime functions.
// Character data are single-byte strings (bytes, never re-encoded). Numbers carry the
// width and decimals they came with, so Str() of a field reproduces its stored form.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace xbase {

class Value;
class RecordSource;

// A calendar date as a Julian day number; 0 is the empty date ("        " in DBF).
struct Date {
    int32_t julian = 0;
    bool empty() const { return julian == 0; }
    friend auto operator<=>(const Date &, const Date &) = default;
};

// A number with the display shape it carries. width 0 means "no width of its own"
// (Str() then uses the default of 10); decimals is the count of decimals it shows.
struct Number {
    double value = 0.0;
    int width = 0;
    int decimals = 0;
};

// xBase arrays have reference semantics: copies of a Value share the array.
using Array = std::vector<Value>;
using ArrayRef = std::shared_ptr<Array>;

// A compiled code block {|a, b| ...}. Evaluated with its arguments against the record
// the caller names (may be null when the block refers to no field).
class CodeBlock {
public:
    virtual ~CodeBlock() = default;
    virtual Value eval(std::span<const Value> args, const RecordSource *record) const = 0;
    virtual int paramCount() const = 0;
    virtual const std::string &text() const = 0;
};
using BlockRef = std::shared_ptr<const CodeBlock>;

enum class Type { Nil, Character, Numeric, Date, Logical, Memo, Array, Block };

// One-letter type code as ValType() reports it: U C N D L M A B.
char typeLetter(Type t);

class Value {
public:
    Value() = default;
    static Value character(std::string s) { return Value(Type::Character, std::move(s)); }
    static Value memo(std::string s) { return Value(Type::Memo, std::move(s)); }
    static Value number(double v, int width = 0, int decimals = 0) { return Value(Number{v, width, decimals}); }
    static Value number(const Number &n) { return Value(n); }
    static Value date(Date d) { return Value(d); }
    static Value logical(bool b) { return Value(b); }
    static Value array(Array items = {}) { return Value(std::make_shared<Array>(std::move(items))); }
    static Value array(ArrayRef ref) { return Value(std::move(ref)); }
    static Value block(BlockRef b) { return Value(std::move(b)); }

    Type type() const { return type_; }
    bool isNil() const { return type_ == Type::Nil; }
    bool isString() const { return type_ == Type::Character || type_ == Type::Memo; }
    bool isNumber() const { return type_ == Type::Numeric; }
    bool isDate() const { return type_ == Type::Date; }
    bool isLogical() const { return type_ == Type::Logical; }
    bool isArray() const { return type_ == Type::Array; }
    bool isBlock() const { return type_ == Type::Block; }

    // Accessors throw xbase::Error(Expression) on a type mismatch, naming both types.
    const std::string &str() const;
    // Moves the text out of a string value (which is left empty), for building on it.
    std::string releaseStr();
    double num() const;
    const Number &numShape() const;
    Date dateValue() const;
    bool logical() const;
    Array &arr() const;
    const ArrayRef &arrayRef() const;
    const BlockRef &blockRef() const;

private:
    using Storage = std::variant<std::monostate, std::string, Number, Date, bool, ArrayRef, BlockRef>;
    Value(Type t, std::string s) : type_(t), v_(std::move(s)) {}
    explicit Value(Number n) : type_(Type::Numeric), v_(n) {}
    explicit Value(Date d) : type_(Type::Date), v_(d) {}
    explicit Value(bool b) : type_(Type::Logical), v_(b) {}
    explicit Value(ArrayRef a) : type_(Type::Array), v_(std::move(a)) {}
    explicit Value(BlockRef b) : type_(Type::Block), v_(std::move(b)) {}

    Type type_ = Type::Nil;
    Storage v_;
};

} // namespace xbase
