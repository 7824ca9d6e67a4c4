// Registration of the runtime functions into the expression whitelist: each entry checks
// its arguments' types and calls the C++ runtime (runtime.h). A wrong type is an
// expression error naming the function, the argument and both types.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "xbase/error.h"
#include "xbase/expr.h"
#include "xbase/runtime.h"

namespace xbase
{

namespace
{

using Args = std::span<const Value>;

// Takes a zero-based index and prints it one-based, so i = 1 is reported as "argument 2". A null
// got stands for an argument that was not passed and shows as U. Being noreturn, it can end a
// function that returns a value without a return after it.
[[noreturn]] void badArgument(const char *fn, size_t i, const char *want, const Value *got)
{
    throw Error(ErrorKind::Expression, std::string(fn) + ": argument " + std::to_string(i + 1) + " must be " +
                                           want + ", got " + (got ? typeLetter(got->type()) : 'U'));
}

// Tells whether an optional argument was supplied. NIL counts as left out, so a caller can skip
// one and still pass a later one: STRTRAN(s, a, NIL, 2) keeps the default replacement.
bool given(Args a, size_t i)
{
    return i < a.size() && !a[i].isNil();
}

// Gives a reference into the argument list, not a copy, so the result must not outlive the call.
// The length test comes first, which makes a missing argument an error rather than a read past the
// span.
const std::string &text(Args a, size_t i, const char *fn)
{
    if (i >= a.size() || !a[i].isString()) badArgument(fn, i, "character", i < a.size() ? &a[i] : nullptr);
    return a[i].str();
}

// Hands back the whole Number rather than the bare double, because STR, INT, ABS and MOD pass it
// on as it is. Callers that need just the amount take .value.
const Number &number(Args a, size_t i, const char *fn)
{
    if (i >= a.size() || !a[i].isNumber()) badArgument(fn, i, "numeric", i < a.size() ? &a[i] : nullptr);
    return a[i].numShape();
}

// Counts and positions: decimals are dropped, as xBase does.
int64_t whole(Args a, size_t i, const char *fn)
{
    double v = number(a, i, fn).value;
    // NaN has to be caught before the clamp: it passes through clamp unchanged, and converting it
    // to an integer is undefined.
    if (std::isnan(v)) return 0;
    // The clamp keeps the cast within int64_t for huge or infinite values. Truncation goes toward
    // zero, so 2.7 gives 2 and -2.7 gives -2.
    return static_cast<int64_t>(std::trunc(std::clamp(v, -1e15, 1e15)));
}

// For runtime functions that take int: the value is limited to plus or minus kMaxStringLength
// before narrowing, so a large count cannot wrap into a small or negative one.
int smallWhole(Args a, size_t i, const char *fn)
{
    return static_cast<int>(std::clamp<int64_t>(whole(a, i, fn), -kMaxStringLength, kMaxStringLength));
}

Date date(Args a, size_t i, const char *fn)
{
    if (i >= a.size() || !a[i].isDate()) badArgument(fn, i, "a date", i < a.size() ? &a[i] : nullptr);
    return a[i].dateValue();
}

Value chars(std::string s)
{
    return Value::character(std::move(s));
}

// The padding functions take any printable value: numbers without their leading blanks,
// dates as "dd/mm/yyyy".
std::string padSource(Args a, const char *fn)
{
    // Read without a length check, relying on the minimum of two arguments with which the PAD
    // functions are registered.
    const Value &v = a[0];
    if (v.isString()) return v.str();
    if (v.isNumber()) return LTrim(Str(v.numShape()));
    if (v.isDate()) return DToC(v.dateValue());
    badArgument(fn, 0, "character, numeric or a date", &v);
}

// Shared body of PADR, PADL and PADC, which differ in the padder passed in. PADL(7, 3, "0") turns
// the number into "7" first and then pads it to "007".
Value pad(Args a, const char *fn, std::string (*padder)(std::string_view, int64_t, char))
{
    char fill = ' ';
    if (given(a, 2)) {
        const std::string &f = text(a, 2, fn);
        // Just the first character of the third argument is used. An empty string leaves the blank
        // in place, as does a missing or NIL argument.
        if (!f.empty()) fill = f[0];
    }
    return chars(padder(padSource(a, fn), whole(a, 1, fn), fill));
}

// Checks the type of the first argument here and leaves the pairing with the second to
// compareValues, which gets fn for its messages. On a tie both MAX and MIN return the first
// argument.
Value extreme(Args a, const char *fn, bool max)
{
    if (!(a[0].isNumber() || a[0].isDate())) badArgument(fn, 0, "numeric or a date", &a[0]);
    int c = compareValues(a[0], a[1], true, fn);
    return (max ? c >= 0 : c <= 0) ? a[0] : a[1];
}

// Without a width the Number goes to shape with whatever form it carries; with one, the bare value
// goes to sized and the decimals default to 0. A NIL width takes the first path, so STR(2.5, NIL,
// 1) ignores its third argument.
Value strFunction(Args a, const char *fn, std::string (*shape)(const Number &),
                  std::string (*sized)(double, int, int))
{
    const Number &n = number(a, 0, fn);
    if (!given(a, 1)) return chars(shape(n));
    return chars(sized(n.value, smallWhole(a, 1, fn), given(a, 2) ? smallWhole(a, 2, fn) : 0));
}

using Fn = Value (*)(Args);

// Wraps a plain function that has no use for the evaluation context. Fn is a function pointer, so
// the lambdas passed here must not capture anything; a function that needs the context registers
// itself directly, as ASCAN does.
void add(FunctionRegistry &registry, const char *name, int minArgs, int maxArgs, Fn fn)
{
    registry.add({name, minArgs, maxArgs, [fn](Args a, const EvalContext &) { return fn(a); }});
}

// Each lambda repeats its function's name for the error messages, since it cannot capture the
// registered one. Keep the two spellings equal when adding or renaming an entry.
void addNumberFunctions(FunctionRegistry &r)
{
    add(r, "STR", 1, 3, [](Args a) {
        return strFunction(
            a, "STR", [](const Number &n) { return Str(n); },
            [](double v, int w, int d) { return Str(v, w, d); });
    });
    add(r, "STRZERO", 1, 3, [](Args a) {
        return strFunction(
            a, "STRZERO", [](const Number &n) { return StrZero(n); },
            [](double v, int w, int d) { return StrZero(v, w, d); });
    });
    add(r, "VAL", 1, 1, [](Args a) { return Value::number(Val(text(a, 0, "VAL"))); });
    add(r, "ROUND", 2, 2,
        [](Args a) { return Value::number(Round(number(a, 0, "ROUND").value, smallWhole(a, 1, "ROUND"))); });
    add(r, "INT", 1, 1, [](Args a) { return Value::number(Int(number(a, 0, "INT"))); });
    add(r, "ABS", 1, 1, [](Args a) { return Value::number(Abs(number(a, 0, "ABS"))); });
    add(r, "MOD", 2, 2, [](Args a) { return Value::number(Mod(number(a, 0, "MOD"), number(a, 1, "MOD"))); });
    add(r, "SQRT", 1, 1, [](Args a) { return Value::number(Sqrt(number(a, 0, "SQRT").value)); });
    add(r, "LOG", 1, 1, [](Args a) { return Value::number(Log(number(a, 0, "LOG").value)); });
    add(r, "EXP", 1, 1, [](Args a) { return Value::number(Exp(number(a, 0, "EXP").value)); });
    add(r, "MAX", 2, 2, [](Args a) { return extreme(a, "MAX", true); });
    add(r, "MIN", 2, 2, [](Args a) { return extreme(a, "MIN", false); });
}

void addStringFunctions(FunctionRegistry &r)
{
    add(r, "UPPER", 1, 1, [](Args a) { return chars(Upper(text(a, 0, "UPPER"))); });
    add(r, "LOWER", 1, 1, [](Args a) { return chars(Lower(text(a, 0, "LOWER"))); });
    add(r, "TRIM", 1, 1, [](Args a) { return chars(RTrim(text(a, 0, "TRIM"))); });
    add(r, "RTRIM", 1, 1, [](Args a) { return chars(RTrim(text(a, 0, "RTRIM"))); });
    add(r, "LTRIM", 1, 1, [](Args a) { return chars(LTrim(text(a, 0, "LTRIM"))); });
    add(r, "ALLTRIM", 1, 1, [](Args a) { return chars(AllTrim(text(a, 0, "ALLTRIM"))); });
    add(r, "PADR", 2, 3, [](Args a) { return pad(a, "PADR", PadR); });
    add(r, "PADL", 2, 3, [](Args a) { return pad(a, "PADL", PadL); });
    add(r, "PADC", 2, 3, [](Args a) { return pad(a, "PADC", PadC); });
    add(r, "LEFT", 2, 2, [](Args a) { return chars(Left(text(a, 0, "LEFT"), whole(a, 1, "LEFT"))); });
    add(r, "RIGHT", 2, 2, [](Args a) { return chars(Right(text(a, 0, "RIGHT"), whole(a, 1, "RIGHT"))); });
    add(r, "SUBSTR", 2, 3, [](Args a) {
        // Refers to the string held in the arguments, which outlive the call, so no copy is made
        // before SubStr cuts out its part.
        const std::string &s = text(a, 0, "SUBSTR");
        int64_t start = whole(a, 1, "SUBSTR");
        return chars(given(a, 2) ? SubStr(s, start, whole(a, 2, "SUBSTR")) : SubStr(s, start));
    });
    add(r, "AT", 2, 2,
        [](Args a) { return Value::number(static_cast<double>(At(text(a, 0, "AT"), text(a, 1, "AT")))); });
    add(r, "RAT", 2, 2,
        [](Args a) { return Value::number(static_cast<double>(RAt(text(a, 0, "RAT"), text(a, 1, "RAT")))); });
    // The defaults are an empty replacement, start 1 and count -1. Both branches of the third
    // argument are made string views so that the conditional does not build a temporary string
    // that the view would outlive.
    add(r, "STRTRAN", 2, 5, [](Args a) {
        return chars(StrTran(text(a, 0, "STRTRAN"), text(a, 1, "STRTRAN"),
                             given(a, 2) ? std::string_view(text(a, 2, "STRTRAN")) : std::string_view(),
                             given(a, 3) ? whole(a, 3, "STRTRAN") : 1,
                             given(a, 4) ? whole(a, 4, "STRTRAN") : -1));
    });
    add(r, "REPLICATE", 2, 2,
        [](Args a) { return chars(Replicate(text(a, 0, "REPLICATE"), whole(a, 1, "REPLICATE"))); });
    add(r, "SPACE", 1, 1, [](Args a) { return chars(Space(whole(a, 0, "SPACE"))); });
    // Counts bytes for a string and elements for an array; the other types end in badArgument,
    // which is why no return follows it.
    add(r, "LEN", 1, 1, [](Args a) {
        if (a[0].isString()) return Value::number(static_cast<double>(a[0].str().size()));
        if (a[0].isArray()) return Value::number(static_cast<double>(a[0].arr().size()));
        badArgument("LEN", 0, "character or an array", &a[0]);
    });
    add(r, "ASC", 1, 1, [](Args a) { return Value::number(Asc(text(a, 0, "ASC"))); });
    add(r, "CHR", 1, 1, [](Args a) { return chars(Chr(whole(a, 0, "CHR"))); });
    add(r, "ISDIGIT", 1, 1, [](Args a) { return Value::logical(IsDigit(text(a, 0, "ISDIGIT"))); });
    add(r, "ISALPHA", 1, 1, [](Args a) { return Value::logical(IsAlpha(text(a, 0, "ISALPHA"))); });
    add(r, "ISUPPER", 1, 1, [](Args a) { return Value::logical(IsUpper(text(a, 0, "ISUPPER"))); });
    add(r, "ISLOWER", 1, 1, [](Args a) { return Value::logical(IsLower(text(a, 0, "ISLOWER"))); });
    add(r, "WILDMATCH", 2, 2,
        [](Args a) { return Value::logical(WildMatch(text(a, 0, "WILDMATCH"), text(a, 1, "WILDMATCH"))); });
}

void addDateFunctions(FunctionRegistry &r)
{
    add(r, "DTOS", 1, 1, [](Args a) { return chars(DToS(date(a, 0, "DTOS"))); });
    add(r, "STOD", 1, 1, [](Args a) { return Value::date(SToD(text(a, 0, "STOD"))); });
    add(r, "DTOC", 1, 1, [](Args a) { return chars(DToC(date(a, 0, "DTOC"))); });
    add(r, "CTOD", 1, 1, [](Args a) { return Value::date(CToD(text(a, 0, "CTOD"))); });
    // Reads the current date at each evaluation, so the result of an expression using DATE() must
    // not be kept as a constant.
    add(r, "DATE", 0, 0, [](Args) { return Value::date(Today()); });
    // The widths xBase gives these parts: five places for a year, three for the others.
    add(r, "YEAR", 1, 1, [](Args a) { return Value::number(Year(date(a, 0, "YEAR")), 5, 0); });
    add(r, "MONTH", 1, 1, [](Args a) { return Value::number(Month(date(a, 0, "MONTH")), 3, 0); });
    add(r, "DAY", 1, 1, [](Args a) { return Value::number(Day(date(a, 0, "DAY")), 3, 0); });
}

// Apart from TRANSFORM's second argument, these take values as they come and check no types here;
// what a given type means is up to the runtime function called.
void addValueFunctions(FunctionRegistry &r)
{
    add(r, "EMPTY", 1, 1, [](Args a) { return Value::logical(Empty(a[0])); });
    add(r, "BETWEEN", 3, 3, [](Args a) { return Value::logical(Between(a[0], a[1], a[2])); });
    // The maximum of -1 leaves the argument list open-ended. The minimum of two ensures a value to
    // look for and at least one candidate, so subspan(1) is not empty.
    add(r, "INLIST", 2, -1, [](Args a) { return Value::logical(InList(a[0], a.subspan(1))); });
    add(r, "CVALTOCHAR", 1, 1, [](Args a) { return chars(cValToChar(a[0])); });
    add(r, "VALTYPE", 1, 1, [](Args a) { return chars(std::string(1, typeLetter(a[0].type()))); });
    add(r, "TRANSFORM", 2, 2, [](Args a) { return chars(Transform(a[0], text(a, 1, "TRANSFORM"))); });
}

// AScan(array, block or value [, start [, count]]). A block is called with each element and
// finds the first for which it gives .T. (any other result passes the element over); a value
// finds the first element equal to it, as "=" compares.
void addArrayFunctions(FunctionRegistry &r)
{
    // Registered directly rather than through add, because evaluating a block needs the context's
    // record.
    r.add({"ASCAN", 2, 4, [](Args a, const EvalContext &ctx) {
               if (!a[0].isArray()) badArgument("ASCAN", 0, "an array", &a[0]);
               const ArrayRef items = a[0].arrayRef(); // the block may not shrink it under us
               const int64_t start = given(a, 2) ? whole(a, 2, "ASCAN") : 1;
               const int64_t count = given(a, 3) ? whole(a, 3, "ASCAN") : -1;
               // Anything that is not a block is searched for as a value, and AScan applies the
               // same start and count.
               if (!a[1].isBlock())
                   return Value::number(static_cast<double>(AScan(*items, a[1], start, count)));
               const BlockRef block = a[1].blockRef();
               // Last one-based position to try: start 3 and count 2 give 4. A start below 1 is
               // taken as 1, a negative count means no limit, and a count of 0 gives start - 1, so
               // the loop does not run. The sum cannot overflow because whole limits both numbers.
               const int64_t last = count < 0 ? INT64_MAX : std::max<int64_t>(start, 1) - 1 + count;
               // The size is read again on each round, since the block may change the array while
               // it is being scanned.
               for (int64_t i = std::max<int64_t>(start, 1); i <= last && i <= int64_t(items->size()); ++i) {
                   // Copied out of the array, so the block's argument stays valid even if the
                   // block resizes the array.
                   const Value element = (*items)[static_cast<size_t>(i - 1)];
                   const Value hit = block->eval({&element, 1}, ctx.record());
                   if (hit.isLogical() && hit.logical()) return Value::number(static_cast<double>(i));
               }
               // Zero means not found, as positions count from 1. It is also the answer for an
               // empty array or a start past its end.
               return Value::number(0);
           }});
}

} // namespace

// The single entry point to the groups above. Their names do not overlap, so the order of the
// calls does not matter.
void registerRuntimeFunctions(FunctionRegistry &registry)
{
    addNumberFunctions(registry);
    addStringFunctions(registry);
    addDateFunctions(registry);
    addValueFunctions(registry);
    addArrayFunctions(registry);
}

} // namespace xbase
