// The edit context the rules run in, the field access the validators share, the code and
// character checks CHECK_1 to CHECK_4, and the registration of every validator (and of the
// query conditions' BinScan and GetRemarks) in the function registry.
#include "database/validators.h"
#include "database/validators_common.h"

#include "core/dictionary.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/popup.h"
#include "core/prompt.h"
#include "database/jobs_common.h"
#include "database/remarks.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "xbase/error.h"
#include "xbase/expr.h"
#include "xbase/runtime.h"

#include <map>
#include <mutex>
#include <set>

namespace database
{

namespace
{

// Links the dictionary's rule texts to checks on the value being edited. A rule's call enters
// through a lambda in the registry, which checks the argument types and calls the validator; the
// validator takes the editor from currentEdit() and reads or writes fields through the shared
// helpers, which cope with both edit modes. An editor must hold an EditScope while its rules run,
// since the pointer kept here is the one they all share. CHECK_1 also keeps a cache of compiled
// conditions, guarded by its own mutex.
EditContext *&installed()
{
    static EditContext *context = nullptr;
    return context;
}

} // namespace

// The old pointer is saved before the body overwrites it, so scopes can nest, provided they end in
// the reverse order of their creation. The context is held by address and must outlive the scope.
EditScope::EditScope(EditContext &context) : previous_(installed())
{
    installed() = &context;
}

EditScope::~EditScope()
{
    installed() = previous_;
}

EditContext *currentEdit()
{
    return installed();
}

// Follows the order of the dictionary rows, because a row's position becomes its field number: the
// first row is field 1. Empty when there are no globals.
std::vector<FieldLayout> headerLayout()
{
    std::vector<FieldLayout> fields;
    const core::GLOBAL *g = core::OGLOBAL();
    if (!g) return fields;
    for (const core::DictRow &row : g->aDictHab) {
        // A row without a type counts as a character field. The letter is made upper case below
        // because later tests compare it with 'N' and 'F'.
        const std::string type = xbase::AllTrim(core::dictText(row, core::kDicType));
        fields.push_back({xbase::AllTrim(core::dictText(row, core::kDicName)),
                          type.empty() ? 'C' : platform::asciiUpper(type[0]),
                          int(core::dictNumber(row, core::kDicLen)),
                          int(core::dictNumber(row, core::kDicDec)),
                          xbase::RTrim(platform::OemToAnsi(core::dictText(row, core::kDicDesc)))});
    }
    return fields;
}

namespace validators
{

namespace
{

void loadFields(EditContext &ctx)
{
    if (ctx.fields.empty()) ctx.fields = headerLayout();
}

// A missing list or a number outside it gives nil, so callers may pass an unchecked field number:
// with 5 values, 0 and 6 give nil.
xbase::Value element(const xbase::Array *values, int n)
{
    if (!values || n < 1 || size_t(n) > values->size()) return {};
    return (*values)[size_t(n - 1)];
}

EditControl *controlOf(const EditContext &ctx, int n)
{
    if (n < 1 || size_t(n) > ctx.controls.size()) return nullptr;
    return ctx.controls[size_t(n - 1)];
}

bool putElement(xbase::Array *values, int n, const xbase::Value &value)
{
    if (!values || n < 1 || size_t(n) > values->size()) return false;
    (*values)[size_t(n - 1)] = value;
    return true;
}

} // namespace

// The reference points into ctx.fields, or to a shared blank layout of type 'C' and width 0. It
// holds only while that vector is left alone, so do not change ctx.fields while using it.
const FieldLayout &field(EditContext &ctx, int n)
{
    static const FieldLayout blank;
    loadFields(ctx);
    if (n < 1 || size_t(n) > ctx.fields.size()) return blank;
    return ctx.fields[size_t(n - 1)];
}

int fieldNumber(EditContext &ctx, std::string_view name)
{
    loadFields(ctx);
    for (size_t i = 0; i < ctx.fields.size(); ++i)
        if (platform::equalsNoCase(ctx.fields[i].name, name)) return int(i) + 1;
    return 0;
}

std::string label(EditContext &ctx, int n)
{
    const FieldLayout &f = field(ctx, n);
    return f.label.empty() ? f.name : f.label;
}

xbase::Value fieldValue(const EditContext &ctx, int n)
{
    if (ctx.mode == EditMode::Form)
        if (const EditControl *control = controlOf(ctx, n)) return control->value();
    return element(ctx.values, n);
}

xbase::Value testedValue(const EditContext &ctx, int n)
{
    if (ctx.mode == EditMode::Control) return ctx.control ? ctx.control->value() : xbase::Value();
    return fieldValue(ctx, n);
}

// Lets form mode accept an untouched value even if it would fail the rule. Trailing blanks do not
// count, so "AB" equals "AB  ", and a text against a loaded number is compared by its number, so
// "12" equals 12.
bool changed(const EditContext &ctx, int n)
{
    if (ctx.mode != EditMode::Form || !ctx.loaded) return true;
    const xbase::Value now = testedValue(ctx, n);
    const xbase::Value before = element(ctx.loaded, n);
    if (now.isString() && before.isString()) return xbase::RTrim(now.str()) != xbase::RTrim(before.str());
    if (now.isNumber() && before.isNumber()) return now.num() != before.num();
    if (now.isString() && before.isNumber()) return numberOf(now) != before.num();
    // The remaining pairs, such as a number against a loaded text, count as changed unless both
    // are nil, so the rule runs rather than being skipped.
    return now.type() != before.type() || !now.isNil();
}

bool putField(EditContext &ctx, int n, const xbase::Value &value)
{
    bool put = false;
    if (ctx.mode == EditMode::Form)
        if (EditControl *control = controlOf(ctx, n)) {
            control->setValue(value);
            put = true;
        }
    // putElement stands first so that it runs even when the control took the value; the other way
    // round, the short circuit would leave the old value in the element.
    return putElement(ctx.values, n, value) || put;
}

void putTested(EditContext &ctx, int n, const xbase::Value &value)
{
    if (ctx.mode == EditMode::Form) {
        putField(ctx, n, value);
        return;
    }
    if (ctx.control) ctx.control->setValue(value);
    putElement(ctx.values, n, value);
}

double numberOf(const xbase::Value &value)
{
    if (value.isNumber()) return value.num();
    if (value.isString()) return xbase::Val(value.str()).value;
    return 0;
}

std::string textOf(const xbase::Value &value)
{
    if (value.isString()) return value.str();
    if (value.isNil()) return {};
    return xbase::cValToChar(value);
}

xbase::Value numberFor(const FieldLayout &layout, double number)
{
    if (layout.type == 'N' || layout.type == 'F')
        return xbase::Value::number(xbase::roundDecimal(number, layout.decimals), layout.width,
                                    layout.decimals);
    // At least 12 places are asked for because six decimals and the point take 7; a width of 8
    // would leave one digit for the whole part. 5.25 becomes "5.250000", then blanks up to the
    // field's width.
    const std::string text = xbase::AllTrim(xbase::Str(number, std::max(layout.width, 12), 6));
    return xbase::Value::character(layout.width > 0 ? xbase::PadR(text, layout.width) : text);
}

std::string shortNumber(double number)
{
    return jobs::numberText(number);
}

void tell(bool quiet, const std::string &text, const std::string &title)
{
    if (!quiet) core::prompt().alert(text, title);
}

} // namespace validators

using namespace validators;

namespace
{

// The conditions of CHECK_1, compiled once per text. A condition that does not compile is
// a fault of the dictionary: it accepts every value and is named once in the message log.
struct Conditions {
    std::mutex mutex;
    // Keyed by the condition text alone, so fields with the same condition share one block. A null
    // block is stored too and marks a condition that failed to compile.
    std::map<std::string, xbase::BlockRef, std::less<>> compiled;
    std::set<std::string, std::less<>> reported;
};

Conditions &conditions()
{
    static Conditions c;
    return c;
}

xbase::BlockRef conditionBlock(const std::string &condition, const std::string &fieldName)
{
    Conditions &c = conditions();
    // The lock stays held while compiling and writing the log, so neither may come back into this
    // function: the mutex is not recursive.
    std::lock_guard lock(c.mutex);
    if (auto it = c.compiled.find(condition); it != c.compiled.end()) return it->second;
    xbase::BlockRef block;
    try {
        // The condition becomes the body of a block with the value as its parameter: cVar > 0
        // turns into {|cVar| cVar > 0}. Evaluating this text does not run the condition, it only
        // yields the block.
        const xbase::Value value = xbase::Expression::compile("{|cVar| " + condition + "}").eval(nullptr);
        if (value.isBlock()) block = value.blockRef();
    } catch (const xbase::Error &e) {
        if (c.reported.insert(condition).second)
            core::writeMessageLines(
                {platform::AnsiToOem("Condition '" + condition + "' of field " + fieldName +
                                     " is not used, every value is accepted: " + e.what())});
    }
    // Failures are stored as well, so a bad condition is not compiled again at the next check.
    c.compiled.emplace(condition, block);
    return block;
}

// The condition for v: true, false, or false when it cannot be evaluated with that value.
bool holds(const xbase::BlockRef &block, const xbase::Value &v)
{
    // No block means the condition did not compile, and that accepts. A compiled condition that
    // fails on this value, or gives something other than a logical, refuses.
    if (!block) return true;
    try {
        const xbase::Value result = block->eval(std::span<const xbase::Value>(&v, 1), nullptr);
        return result.isLogical() && result.logical();
    } catch (const xbase::Error &) {
        return false;
    }
}

std::string shown(const xbase::Value &v)
{
    return xbase::AllTrim(textOf(v));
}

bool isCharacter(const FieldLayout &f)
{
    return f.type != 'N' && f.type != 'F';
}

// Zeros on the left fill the field (a control may hand over its text trimmed).
int64_t padWidth(const std::string &text, const FieldLayout &f)
{
    return std::max<int64_t>(int64_t(text.size()), f.width);
}

} // namespace

// Zero is treated differently in the two modes: form mode tests a number 0, control mode accepts
// it as empty. Blank text is accepted in both.
bool CHECK_1(int nField, const std::string &cCondition, bool lPad)
{
    EditContext *ctx = currentEdit();
    if (!ctx) return true;
    const FieldLayout &f = field(*ctx, nField);
    xbase::Value v;
    bool quiet = false;
    if (ctx->mode == EditMode::Form) {
        if (!changed(*ctx, nField)) return true;
        quiet = ctx->silent;
        v = fieldValue(*ctx, nField);
        if (!v.isNumber() && xbase::Empty(v)) return true;
        if (v.isString() && !isCharacter(f)) v = xbase::Value::number(numberOf(v));
        if (lPad && v.isString()) {
            const std::string trimmed = xbase::AllTrim(v.str());
            // The field gets the padded text but the condition sees the trimmed one: with width 4,
            // "7" is stored as "0007" and tested as "7". The padding stays even if the test then
            // fails.
            putField(*ctx, nField, xbase::Value::character(xbase::PadL(trimmed, padWidth(v.str(), f), '0')));
            v = xbase::Value::character(trimmed);
        }
    } else {
        v = testedValue(*ctx, nField);
        if (xbase::Empty(v)) return true;
        if (v.isString() && isCharacter(f) && f.width > 0)
            v = xbase::Value::character(xbase::Left(v.str(), f.width));
        if (v.isString() && !isCharacter(f)) v = xbase::Value::number(numberOf(v));
    }
    if (holds(conditionBlock(cCondition, f.name), v)) return true;
    tell(quiet, "Input NOT correct (" + label(*ctx, nField) + ": " + shown(v) + ")");
    return false;
}

// Lists are counted from 1. A number outside them leaves the list null, and then a filled value is
// refused while a blank one still passes.
bool CHECK_2(int nField, int nList, bool lPad)
{
    EditContext *ctx = currentEdit();
    if (!ctx) return true;
    const core::GLOBAL *g = core::OGLOBAL();
    const std::vector<core::DictRow> *list =
        g && nList >= 1 && size_t(nList) <= g->aHelpLst.size() ? &g->aHelpLst[size_t(nList - 1)] : nullptr;
    const bool form = ctx->mode == EditMode::Form;
    // An untouched code passes even if the list does not have it, so an old record can be edited
    // without correcting that code.
    if (form && !changed(*ctx, nField)) return true;
    std::string t = textOf(testedValue(*ctx, nField));
    if (lPad && !xbase::AllTrim(t).empty()) {
        // Padding comes before the lookup so that the list is searched for the text the field will
        // hold: "7" in a field of 3 is looked up as "007".
        t = xbase::PadL(xbase::AllTrim(t), padWidth(t, field(*ctx, nField)), '0');
        putTested(*ctx, nField, xbase::Value::character(t));
    }
    if (xbase::AllTrim(t).empty()) return true;
    if (!form) {
        const FieldLayout &f = field(*ctx, nField);
        if (f.width > 0) t = xbase::Left(t, f.width);
    }
    // The list codes are compared in OEM, so the ANSI text is converted first. Trailing blanks are
    // dropped on both sides; leading blanks still count.
    const std::string code = xbase::RTrim(platform::AnsiToOem(t));
    if (list)
        for (const core::DictRow &row : *list)
            if (xbase::RTrim(core::listCode(row)) == code) return true;
    std::string text = "Code unknown (" + label(*ctx, nField) + ": " + xbase::RTrim(t) + ")";
    if (!form && (!list || list->empty())) text += "\r\nPopup list is empty!!!!";
    tell(form && ctx->silent, text);
    return false;
}

bool CHECK_3(int nField)
{
    EditContext *ctx = currentEdit();
    if (!ctx) return true;
    const xbase::Value v = testedValue(*ctx, nField);
    // A blank value stays blank: zeros alone would read as a code.
    if (!v.isString() || xbase::AllTrim(v.str()).empty()) return true;
    const int width = field(*ctx, nField).width;
    // Without a field width the text's own length is the target, so blanks around the code become
    // zeros on the left: " 12 " becomes "0012".
    const int64_t length = width > 0 ? width : int64_t(v.str().size());
    putTested(*ctx, nField, xbase::Value::character(xbase::PadL(xbase::AllTrim(v.str()), length, '0')));
    return true;
}

bool CHECK_4(int nField, const std::string &cAllowed)
{
    EditContext *ctx = currentEdit();
    if (!ctx) return true;
    const bool form = ctx->mode == EditMode::Form;
    if (form && !changed(*ctx, nField)) return true;
    // Blanks at either end need not be in cAllowed, but one inside the text must be. An empty
    // value passes. Case counts: "a" fails when only "A" is allowed.
    const std::string value = xbase::AllTrim(textOf(testedValue(*ctx, nField)));
    for (char c : value)
        if (cAllowed.find(c) == std::string::npos) {
            tell(form && ctx->silent, std::string("Illegal character '") + c + "'");
            return false;
        }
    return true;
}

// ---- Registration -------------------------------------------------------------------------

namespace
{

using Args = std::span<const xbase::Value>;

// The index counts from 0 and the message from 1, so i = 0 reads "argument 1 must be". Because
// this does not return, callers may use args[i] right after their test.
[[noreturn]] void badArgument(const char *function, size_t i, const char *what)
{
    throw xbase::Error(xbase::ErrorKind::Expression,
                       std::string(function) + ": argument " + std::to_string(i + 1) + " must be " + what);
}

double numberArg(Args args, size_t i, const char *function)
{
    if (i >= args.size() || !args[i].isNumber()) badArgument(function, i, "a number");
    return args[i].num();
}

std::string textArg(Args args, size_t i, const char *function)
{
    if (i >= args.size() || !args[i].isString()) badArgument(function, i, "a text");
    return args[i].str();
}

// Nil counts as left out and gives the default, but a value of another type throws instead of
// being taken as false.
bool logicalArg(Args args, size_t i, const char *function, bool def)
{
    if (i >= args.size() || args[i].isNil()) return def;
    if (!args[i].isLogical()) badArgument(function, i, "a logical");
    return args[i].logical();
}

bool given(Args args, size_t i)
{
    return i < args.size() && !args[i].isNil();
}

void add(const char *name, int minArgs, int maxArgs, std::function<xbase::Value(Args)> fn)
{
    xbase::FunctionRegistry::global().add(
        {name, minArgs, maxArgs,
         [fn = std::move(fn)](Args args, const xbase::EvalContext &) { return fn(args); }});
}

void addCheck(const char *name, int minArgs, int maxArgs, std::function<bool(Args)> fn)
{
    add(name, minArgs, maxArgs, [fn = std::move(fn)](Args args) { return xbase::Value::logical(fn(args)); });
}

int fieldArg(Args args, const char *function)
{
    return int(numberArg(args, 0, function));
}

} // namespace

void registerFieldValidators()
{
    // The pad flag is the fourth argument here (index 3) but the third in CHECK_2; the third
    // argument of CHECK_1 is not read.
    addCheck("CHECK_1", 2, 4, [](Args a) {
        return CHECK_1(fieldArg(a, "CHECK_1"), textArg(a, 1, "CHECK_1"), logicalArg(a, 3, "CHECK_1", false));
    });
    addCheck("CHECK_2", 2, 3, [](Args a) {
        return CHECK_2(fieldArg(a, "CHECK_2"), int(numberArg(a, 1, "CHECK_2")),
                       logicalArg(a, 2, "CHECK_2", false));
    });
    addCheck("CHECK_3", 1, -1, [](Args a) { return CHECK_3(fieldArg(a, "CHECK_3")); });
    addCheck("CHECK_4", 2, 2,
             [](Args a) { return CHECK_4(fieldArg(a, "CHECK_4"), textArg(a, 1, "CHECK_4")); });
    addCheck("CHECK_5", 1, 1, [](Args a) { return CHECK_5(fieldArg(a, "CHECK_5")); });
    // These names accept whatever they are given, but must be registered so that a rule calling
    // them finds its function.
    for (const char *name : {"CHECK_6", "CHECK_AREA", "CHECK_RADIUS"})
        addCheck(name, 0, -1, [](Args) { return true; });
    addCheck("CHECK_UTM", 1, 1, [](Args a) { return CHECK_UTM(fieldArg(a, "CHECK_UTM")); });
    addCheck("CHECK_LNGLAT", 1, 1, [](Args a) { return CHECK_LNGLAT(fieldArg(a, "CHECK_LNGLAT")); });
    addCheck("CHECK_KVD", 1, 1, [](Args a) { return CHECK_KVD(fieldArg(a, "CHECK_KVD")); });
    addCheck("CHECK_COORD", 2, 4, [](Args a) {
        const int n = fieldArg(a, "CHECK_COORD");
        const int axis = int(numberArg(a, 1, "CHECK_COORD"));
        // A range needs both limits; with only one given, the default range for the axis applies.
        if (given(a, 2) && given(a, 3))
            return CHECK_COORD(n, axis, numberArg(a, 2, "CHECK_COORD"), numberArg(a, 3, "CHECK_COORD"));
        return CHECK_COORD(n, axis);
    });
    addCheck("CHECK_BLOK", 1, 3, [](Args a) {
        const int n = fieldArg(a, "CHECK_BLOK");
        std::string block;
        // Null and an empty block differ: null makes CHECK_BLOK take the field's own value, so a
        // given text is passed by address even when it is empty.
        const bool withBlock = given(a, 1);
        if (withBlock) block = textArg(a, 1, "CHECK_BLOK");
        return CHECK_BLOK(n, withBlock ? &block : nullptr, logicalArg(a, 2, "CHECK_BLOK", true));
    });
    add("KAARTBLAD", 1, 1,
        [](Args a) { return xbase::Value::character(KAARTBLAD(textArg(a, 0, "KAARTBLAD"))); });
    add("CONV_KWARTIERHOK", 1, 1,
        [](Args a) { return xbase::Value::character(CONV_KWARTIERHOK(textArg(a, 0, "CONV_KWARTIERHOK"))); });
    add("OUDHOKJE", 3, 3, [](Args a) {
        return xbase::Value::character(
            OUDHOKJE(textArg(a, 0, "OUDHOKJE"), textArg(a, 1, "OUDHOKJE"), textArg(a, 2, "OUDHOKJE")));
    });
    add("LEAPYEAR", 1, 1,
        [](Args a) { return xbase::Value::logical(LEAPYEAR(int(numberArg(a, 0, "LEAPYEAR")))); });
    add("VALIDDATE", 1, 1,
        [](Args a) { return xbase::Value::logical(VALIDDATE(textArg(a, 0, "VALIDDATE"))); });
    add("VALIDDATEEX", 1, 1,
        [](Args a) { return xbase::Value::logical(VALIDDATEEX(textArg(a, 0, "VALIDDATEEX"))); });
    // The query conditions' program functions: the binary search of a sorted value list, and
    // the remarks of the current relevé of "hab" (with .T. through the header form's cache,
    // which knows the table as well as the number).
    add("BINSCAN", 4, 4, [](Args a) {
        if (!a[0].isArray()) badArgument("BINSCAN", 0, "an array");
        return xbase::Value::number(core::BINSCAN(a[0].arr(), a[1], int(numberArg(a, 2, "BINSCAN")),
                                                  int(numberArg(a, 3, "BINSCAN"))));
    });
    add("GETREMARKS", 0, 1,
        [](Args a) { return xbase::Value::character(GETREMARKS(logicalArg(a, 0, "GETREMARKS", false))); });
}

} // namespace database
