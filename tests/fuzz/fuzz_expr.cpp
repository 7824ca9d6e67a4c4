// Fuzzes the expression compiler and evaluator: arbitrary text compiled against a small
// record layout (with an alias, variables and a block runner) and evaluated; then the
// runtime functions called directly with arguments taken from the input bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/error.h"
#include "xbase/expr.h"
#include "xbase/runtime.h"

using namespace xbase;

namespace
{

// The first byte of the input decides the path: 0xFF sends the rest to directCalls, which cuts it
// into arguments for the runtime functions, and any other byte makes the whole input expression
// text. That text is compiled against a fixed Record, the registry from functions() and two
// variables, all built once and shared by later runs as constants. An Error from compiling or
// evaluating is an ordinary outcome, while a crash, a trap or another exception counts as a
// finding.
class Record : public RecordSource
{
  public:
    int fieldIndex(std::string_view name) const override
    {
        // The position in kNames is the index fieldValue switches on, so both must keep the same
        // order; LAYER, at 5, is served by the default case.
        for (size_t i = 0; i < std::size(kNames); ++i)
            if (Upper(name) == kNames[i]) return static_cast<int>(i);
        return -1;
    }
    Value fieldValue(int index) const override
    {
        switch (index) {
        case 0:
            return Value::character("Abc  ");
        case 1:
            return Value::number(12.5, 8, 2);
        case 2:
            return Value::date(Date{2460000});
        case 3:
            return Value::logical(true);
        case 4:
            return Value::memo("memo text\r\nsecond line");
        default:
            return Value::number(-3, 4, 0);
        }
    }
    bool deleted() const override { return false; }
    uint32_t recNo() const override { return 7; }
    const RecordSource *alias(std::string_view name) const override
    {
        // The alias leads back to this same record, so HAB->NAME and NAME read the same value.
        return Upper(name) == "HAB" ? this : nullptr;
    }

  private:
    static constexpr const char *kNames[] = {"NAME", "QTY", "DAY", "OK", "NOTE", "LAYER"};
};

const FunctionRegistry &functions()
{
    static const FunctionRegistry registry = [] {
        // RUN goes into a copy, which leaves the global registry as it was.
        FunctionRegistry r = FunctionRegistry::global();
        // Runs a block with the remaining arguments, as the query functions do.
        r.add({"RUN", 1, -1, [](std::span<const Value> a, const EvalContext &ctx) {
                   if (!a[0].isBlock()) throw Error(ErrorKind::Expression, "RUN: not a block");
                   return a[0].blockRef()->eval(a.subspan(1), ctx.record());
               }});
        return r;
    }();
    return registry;
}

// A little reader of the input for the direct calls.
struct Bytes {
    const uint8_t *p;
    size_t n;
    // Yields 0 once the input is used up, so the readers below need no length checks of their own.
    uint8_t byte() { return n ? (--n, *p++) : 0; }
    int64_t whole()
    {
        // One signed byte covers -128 to 126, so 0xFF gives -1; 0x7F is the escape that takes four
        // more bytes for a full 32-bit value.
        int64_t v = static_cast<int8_t>(byte());
        if (v == 127) v = static_cast<int32_t>(byte() | byte() << 8 | byte() << 16 | byte() << 24);
        return v;
    }
    double real()
    {
        double d = 0;
        uint8_t b[8] = {};
        for (uint8_t &x : b)
            x = byte();
        // The raw bits are copied, so NaN, infinities and denormals can turn up too.
        std::memcpy(&d, b, sizeof d);
        return d;
    }
    std::string text()
    {
        // At most 31 characters, cut to what is left: a length byte of 40 asks for 8, but yields 3
        // when only 3 remain.
        size_t len = byte() % 32;
        len = std::min(len, n);
        std::string s(reinterpret_cast<const char *>(p), len);
        p += len;
        n -= len;
        return s;
    }
};

void directCalls(Bytes in)
{
    // The order of these reads is the input layout; changing it gives saved inputs another
    // meaning. No handler surrounds these calls, so an Error thrown here ends the run.
    std::string picture = in.text();
    double d = in.real();
    int64_t a = in.whole(), b = in.whole(), c = in.whole();
    std::string s = in.text(), t = in.text();
    int w = static_cast<int>(std::clamp<int64_t>(a, -1000, 1000));
    int dec = static_cast<int>(std::clamp<int64_t>(b, -1000, 1000));
    (void)Transform(Value::number(d, w, dec), picture);
    (void)Transform(Value::character(s), picture);
    (void)Transform(Value::date(Date{static_cast<int32_t>(a)}), picture);
    (void)Transform(Value::logical(a & 1), picture);
    (void)Str(d, w, dec);
    (void)Str(Number{d, w, dec});
    (void)StrZero(d, w, dec);
    (void)Round(d, dec);
    (void)Val(s);
    (void)SubStr(s, a);
    (void)SubStr(s, a, b);
    (void)StrTran(s, t, picture, a, b);
    // Keeps the output small, at most 31 * 5000 characters from Replicate, while still trying zero
    // and negative counts.
    int64_t count = std::clamp<int64_t>(c, -5, 5000);
    (void)Replicate(s, count);
    (void)PadC(s, count, '*');
    (void)Left(s, a);
    (void)Right(s, b);
    (void)DToC(Date{static_cast<int32_t>(a)});
    (void)CToD(s);
    (void)SToD(s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    if (data[0] == 0xFF) {
        directCalls(Bytes{data + 1, size - 1});
        return 0;
    }
    std::string_view text(reinterpret_cast<const char *>(data), size);
    static const Record record;
    static const Variables variables = [] {
        Variables v;
        v.set("aList", Value::array({Value::character("AB"), Value::number(2),
                                     Value::array({Value::logical(false)})}));
        v.set("nVar", Value::number(5, 3, 0));
        return v;
    }();
    try {
        Expression e = Expression::compile(text, &record, functions(), &variables);
        (void)e.resultType();
        Value v = e.eval(&record);
        // A trap is not an exception, so the handler below cannot swallow it.
        if (v.isString() && v.str().size() > static_cast<size_t>(kMaxStringLength) * 4) __builtin_trap();
        (void)e.evalLogical(&record);
    } catch (const Error &) {
    }
    (void)insertFirstArgument(text, "7");
    return 0;
}
