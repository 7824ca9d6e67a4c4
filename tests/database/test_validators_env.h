// A scratch program environment for the field validators: the program state with a scripted
// prompt, the validators registered (the registry restored afterwards), and an editor of a
// small header layout in either mode that runs rule texts as the dictionary compiles them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/names.h"
#include "core/test_dict_env.h"
#include "database/validators.h"
#include "xbase/expr.h"
#include "xbase/runtime.h"

namespace validators_test
{

using database::EditMode;
using xbase::Value;

// The header layout of the tests: the grid, UTM and degree fields in the order the
// coordinate validators expect them.
enum Field {
    kNr = 1,
    kProject,   // C 3, list 3, padded
    kCountry,   // C 2, list 4
    kDate,      // C 8
    kAltitude,  // C 4
    kCovTotal,  // N 3
    kAspect,    // C 3
    kGridX,     // N 6.2, km
    kGridY,     // N 6.2, km
    kBlock,     // C 8
    kUtmX,      // N 9.1
    kUtmY,      // N 10.1
    kUtmZone,   // C 3
    kLongitude, // C 12
    kLatitude,  // C 12
    kSurvey,    // N 7 (TEROPNP_NR)
    kFieldCount = kSurvey
};

inline std::vector<database::FieldLayout> testLayout()
{
    return {{"RELEVE_NR", 'N', 6, 0, "Releve number"},
            {"PROJECT", 'C', 3, 0, "Project"},
            {"COUNTRY", 'C', 2, 0, "Country"},
            {"DATE", 'C', 8, 0, "Date"},
            {"ALTITUDE", 'C', 4, 0, "Altitude"},
            {"COV_TOTAL", 'N', 3, 0, "Cover total"},
            {"EXPOSITION", 'C', 3, 0, "Aspect"},
            {"KM_HOK_X", 'N', 6, 2, "Grid x"},
            {"KM_HOK_Y", 'N', 6, 2, "Grid y"},
            {"BLOK", 'C', 8, 0, "Block"},
            {"UTM_X", 'N', 9, 1, "UTM x"},
            {"UTM_Y", 'N', 10, 1, "UTM y"},
            {"UTM_ZONE", 'C', 3, 0, "UTM zone"},
            {"LONGITUDE", 'C', 12, 0, "Longitude"},
            {"LATITUDE", 'C', 12, 0, "Latitude"},
            {"TEROPNP_NR", 'N', 7, 0, "Survey"}};
}

// Blank values of a layout: numbers 0, texts blanks of the field's width.
inline xbase::Array blankValues(const std::vector<database::FieldLayout> &fields)
{
    xbase::Array values;
    for (const auto &f : fields)
        values.push_back(f.type == 'N' ? Value::number(0, f.width, f.decimals)
                                       : Value::character(std::string(size_t(f.width), ' ')));
    return values;
}

// A control that records how often a rule set it.
struct Control : database::ValueControl {
    using ValueControl::ValueControl;
    int sets = 0;
    void setValue(const Value &value) override
    {
        ++sets;
        ValueControl::setValue(value);
    }
};

// An editor of the test layout. Form mode: a control per field over the values being edited,
// the loaded values blank. Control mode: one control; the values only when `withValues`.
class Editor
{
  public:
    explicit Editor(EditMode mode, bool withValues = true) : values(blankValues(testLayout())), loaded(values)
    {
        ctx.mode = mode;
        ctx.fields = testLayout();
        ctx.today = [] { return xbase::dateFromYmd(2010, 6, 15); };
        if (mode == EditMode::Form) {
            for (const Value &v : values) {
                controls.push_back(std::make_unique<Control>(v));
                ctx.controls.push_back(controls.back().get());
            }
        } else {
            ctx.control = &single;
        }
        if (mode == EditMode::Form || withValues) {
            ctx.values = &values;
            ctx.loaded = &loaded;
        }
    }

    // Gives field n a value: form mode its control and its element; control mode the control.
    void set(int n, const Value &v)
    {
        values[size_t(n - 1)] = v;
        if (ctx.mode == EditMode::Form)
            controls[size_t(n - 1)]->ValueControl::setValue(v);
        else
            single.ValueControl::setValue(v);
    }
    void set(int n, const std::string &text) { set(n, Value::character(text)); }
    void set(int n, double number) { set(n, Value::number(number)); }

    // The value under test as the editor now shows it.
    Value shown(int n) const
    {
        return ctx.mode == EditMode::Form ? controls[size_t(n - 1)]->value() : single.value();
    }
    std::string text(int n) const { return shown(n).isString() ? shown(n).str() : "<not text>"; }
    double number(int n) const { return shown(n).isNumber() ? shown(n).num() : -1e9; }

    // Runs a rule as the dictionary has it (without the field number), on field n.
    bool run(int n, const std::string &rule)
    {
        const xbase::BlockRef block = core::COMPILE(xbase::insertFirstArgument(rule, std::to_string(n)));
        database::EditScope scope(ctx);
        const Value result = block->eval({}, nullptr);
        EXPECT_TRUE(result.isLogical()) << rule;
        return result.isLogical() && result.logical();
    }

    xbase::Array values;
    xbase::Array loaded;
    std::vector<std::unique_ptr<Control>> controls;
    Control single;
    database::EditContext ctx;
};

// The program state with a message log and the validators registered (the registry is
// restored by DictEnv).
class ValidatorEnv : public dict_test::DictEnv
{
  public:
    ValidatorEnv() { database::registerFieldValidators(); }

    // Every message shown, as "kind: text".
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const auto &e : prompt.scripted.log)
            out.push_back(e.kind + ": " + e.text);
        return out;
    }
    void clearMessages() { prompt.scripted.log.clear(); }

    // Popup list n (from 1) with the codes given.
    void list(size_t n, const std::vector<std::string> &codes)
    {
        if (g().aHelpLst.size() < n) g().aHelpLst.resize(n);
        auto &rows = g().aHelpLst[n - 1];
        rows.clear();
        for (const std::string &code : codes)
            rows.push_back({Value::character(code), Value::character("Description of " + code)});
    }
};

} // namespace validators_test

namespace validators_test
{

inline Value T(const std::string &text)
{
    return Value::character(text);
}
inline Value N(double number)
{
    return Value::number(number);
}

// One row of a validator's table: the field and the rule as the dictionary writes it, the
// mode and edition, the input, and the result, the value the control holds afterwards (nil:
// the input, untouched) and the messages shown.
struct Case {
    std::string name;
    int field;
    std::string rule;
    EditMode mode;
    Value input;
    bool expected;
    Value written = {};
    std::vector<std::string> messages = {};
    bool silent = false;
    bool unchanged = false; // form mode: the value is the one loaded
    bool qrn = false;       // the QRN edition
    bool noValues = false;  // control mode without the values (table editing)
};

inline std::string describe(const Value &v)
{
    if (v.isString()) return "\"" + v.str() + "\"";
    if (v.isNumber()) return xbase::AllTrim(xbase::Str(v.num(), 20, 6));
    return "nil";
}

inline void runCases(ValidatorEnv &env, const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        env.clearMessages();
        env.g().lQrnVersion = c.qrn;
        Editor editor(c.mode, !c.noValues);
        editor.ctx.silent = c.silent;
        editor.set(c.field, c.input);
        if (c.unchanged) editor.loaded[size_t(c.field - 1)] = c.input;
        EXPECT_EQ(editor.run(c.field, c.rule), c.expected);
        const Value want = c.written.isNil() ? c.input : c.written;
        EXPECT_EQ(describe(editor.shown(c.field)), describe(want));
        EXPECT_EQ(env.messages(), c.messages);
    }
    env.g().lQrnVersion = false;
}

} // namespace validators_test
