// The names an expression may use besides fields: the whitelist of functions (with the
// global instance that holds the runtime functions plus Deleted() and RecNo()) and the
// named variables a caller declares.
#include "xbase/expr.h"
#include "xbase/runtime.h"

namespace xbase
{

namespace
{

// Deleted() and RecNo() read the record being evaluated; with no record they answer as
// an empty work area would (not deleted, record 0).
void registerRecordFunctions(FunctionRegistry &registry)
{
    registry.add({"DELETED", 0, 0, [](std::span<const Value>, const EvalContext &ctx) {
                      return Value::logical(ctx.record() && ctx.record()->deleted());
                  }});
    registry.add({"RECNO", 0, 0, [](std::span<const Value>, const EvalContext &ctx) {
                      return Value::number(ctx.record() ? ctx.record()->recNo() : 0);
                  }});
}

} // namespace

FunctionRegistry &FunctionRegistry::global()
{
    static FunctionRegistry registry = [] {
        FunctionRegistry r;
        registerRuntimeFunctions(r);
        registerRecordFunctions(r);
        return r;
    }();
    return registry;
}

void FunctionRegistry::add(FunctionDef def)
{
    def.name = Upper(def.name);
    std::string key = def.name;
    defs_.insert_or_assign(std::move(key), std::move(def));
}

const FunctionDef *FunctionRegistry::find(std::string_view name) const
{
    auto it = defs_.find(Upper(name));
    return it == defs_.end() ? nullptr : &it->second;
}

void Variables::set(std::string_view name, Value value)
{
    values_.insert_or_assign(Upper(name), std::move(value));
}

const Value *Variables::find(std::string_view name) const
{
    auto it = values_.find(Upper(name));
    return it == values_.end() ? nullptr : &it->second;
}

} // namespace xbase
