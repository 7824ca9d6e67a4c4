// A private function whitelist for the expression tests, so they do not depend on the
// runtime library: a few functions in the shapes the real ones have.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "xbase/expr.h"

namespace xbase::testing
{

inline FunctionRegistry testFunctions()
{
    FunctionRegistry r;
    r.add({"upper", 1, 1, [](std::span<const Value> a, const EvalContext &) {
               std::string s = a[0].str();
               for (char &c : s)
                   c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
               return Value::character(s);
           }});
    r.add({"LEN", 1, 1, [](std::span<const Value> a, const EvalContext &) {
               return Value::number(
                   static_cast<double>(a[0].isArray() ? a[0].arr().size() : a[0].str().size()));
           }});
    // The type letters of the arguments: shows how many arrived and which were left out.
    r.add({"ARGS", 0, -1, [](std::span<const Value> a, const EvalContext &) {
               std::string s;
               for (const Value &v : a)
                   s += typeLetter(v.type());
               return Value::character(s);
           }});
    // Index of the first element for which the block gives .T., as the query conditions use it.
    r.add({"ASCAN", 2, 2, [](std::span<const Value> a, const EvalContext &ctx) {
               const Array &items = a[0].arr();
               for (size_t i = 0; i < items.size(); ++i)
                   if (a[1].blockRef()->eval({&items[i], 1}, ctx.record()).logical())
                       return Value::number(static_cast<double>(i + 1));
               return Value::number(0);
           }});
    // Runs a block with the remaining arguments.
    r.add({"RUN", 1, -1, [](std::span<const Value> a, const EvalContext &ctx) {
               return a[0].blockRef()->eval(a.subspan(1), ctx.record());
           }});
    r.add({"STR", 1, 3, [](std::span<const Value> a, const EvalContext &) {
               int width = a.size() > 1 ? static_cast<int>(a[1].num()) : 10;
               int decimals = a.size() > 2 ? static_cast<int>(a[2].num()) : 0;
               char buf[64];
               std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, a[0].num());
               return Value::character(buf);
           }});
    r.add({"VAL", 1, 1, [](std::span<const Value> a, const EvalContext &) {
               return Value::number(std::atof(a[0].str().c_str()));
           }});
    r.add({"FAIL", 0, 0, [](std::span<const Value>, const EvalContext &) -> Value {
               return Value::character("x").num() == 0 ? Value() : Value();
           }});
    return r;
}

} // namespace xbase::testing
