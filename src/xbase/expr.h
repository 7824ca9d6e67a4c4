// dBASE expression text compiled once into a tree and evaluated per record.
// Used for index keys, FOR conditions, filters, relations, dictionary rules, saved
// queries and computed columns. Functions come from a closed whitelist: the runtime
// functions, Deleted(), RecNo(), and program functions registered by name.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace xbase
{

// What an expression sees of a record. The same object serves at compile time (names
// to positions) and at evaluation time (positions to values). A work area implements it.
class RecordSource
{
  public:
    virtual ~RecordSource() = default;
    // Position of a field by name, case-insensitive; -1 when there is none.
    virtual int fieldIndex(std::string_view name) const = 0;
    virtual Value fieldValue(int index) const = 0;
    virtual bool deleted() const { return false; }
    virtual uint32_t recNo() const { return 0; }
    // The work area named in `alias->field` (the area itself when the name is its own
    // alias, as in the query texts "hab->..." run on the header table); null when
    // unknown. Looked up when the expression is compiled and again when it is evaluated.
    virtual const RecordSource *alias(std::string_view /*name*/) const { return nullptr; }
};

class EvalContext;

// A whitelisted function: a runtime function or a program function registered by name.
struct FunctionDef {
    std::string name; // upper case
    int minArgs = 0;
    int maxArgs = 0; // -1: any number
    std::function<Value(std::span<const Value> args, const EvalContext &ctx)> fn;
};

// The closed set of functions an expression may call. The global registry holds the
// runtime functions; other modules add their program functions at start-up (before any
// expression that names them is compiled). A default-constructed registry is empty;
// copies are independent, so a caller may copy global() and add private functions.
class FunctionRegistry
{
  public:
    FunctionRegistry() = default;
    static FunctionRegistry &global();
    void add(FunctionDef def);                            // replaces a definition of the same name
    const FunctionDef *find(std::string_view name) const; // case-insensitive; null when absent

  private:
    std::map<std::string, FunctionDef, std::less<>> defs_; // keyed by upper-case name
};

// Evaluation context handed to functions: the current record (may be null).
class EvalContext
{
  public:
    explicit EvalContext(const RecordSource *record) : record_(record) {}
    const RecordSource *record() const { return record_; }

  private:
    const RecordSource *record_;
};

// Named values an expression may read besides fields, such as the value lists and block
// arrays a query declares for its conditions ("Ascan(aHabCondition[1], aHabBlock[1]) > 0").
// A name takes its value when the expression is compiled; arrays keep reference
// semantics, so later changes to their elements are seen.
class Variables
{
  public:
    void set(std::string_view name, Value value);   // replaces a value of the same name
    const Value *find(std::string_view name) const; // case-insensitive; null when absent

  private:
    std::map<std::string, Value, std::less<>> values_; // keyed by upper-case name
};

struct CompiledNode; // opaque tree

class Expression
{
  public:
    Expression();
    ~Expression();
    Expression(Expression &&) noexcept;
    Expression &operator=(Expression &&) noexcept;

    // Compiles `text` with fields resolved against `layout` (may be null: then any bare
    // name is a compile error unless it is a parameter or a variable). A bare name is a
    // block parameter first, then a field, then a variable. Throws xbase::Error(Expression)
    // saying what is wrong and where (1-based character position).
    static Expression compile(std::string_view text, const RecordSource *layout = nullptr,
                              const FunctionRegistry &functions = FunctionRegistry::global(),
                              const Variables *variables = nullptr);

    // Evaluates against `record`, which must have the layout the text was compiled
    // with (null when the text names no field). Evaluation errors (type mismatch, a
    // subscript out of range, an alias not open) are xbase::Error(Expression).
    Value eval(const RecordSource *record) const;
    // The logical result; an error when the expression gives anything else.
    bool evalLogical(const RecordSource *record) const;
    const std::string &text() const;
    Type resultType() const; // type of the result when it is fixed at compile time, else Nil
    bool valid() const;

  private:
    std::unique_ptr<CompiledNode> root_;
    std::string text_;
};

// Adds the runtime functions to a registry; FunctionRegistry::global() calls it once.
void registerRuntimeFunctions(FunctionRegistry &registry);

// Inserts `argument` as the first argument of the first function call in `text`
// ("IsValid( x )" with "7" gives "IsValid(7, x )"; "F()" gives "F(7)"). Returns text
// unchanged when it holds no call.
std::string insertFirstArgument(std::string_view text, std::string_view argument);

} // namespace xbase
