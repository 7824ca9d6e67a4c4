// The field validators on single fields: the free condition (CHECK_1), codes of a popup list
// (CHECK_2), zeros on the left (CHECK_3), allowed characters (CHECK_4), dates (CHECK_5) and
// the rules that accept anything, each run as the dictionary compiles its rule, in both
// modes; and the date helpers.
#include "test_validators_env.h"

#include "core/names.h"

namespace
{

using namespace validators_test;
using database::EditMode;
// Form rows hand over the value in the field's own type, such as N(150) for the cover. Control
// rows hand over text, T("150"), even where the field is a number.
constexpr EditMode kForm = EditMode::Form;
constexpr EditMode kControl = EditMode::Control;

// Each row gives name, field, rule, mode and value, then the expected verdict. After that come the
// expected value, the expected messages and trailing flags, all of which may be left out. The
// first flag makes the run silent, the second marks the value as unchanged, and a third is set
// only by the QRN rows of Check5. The flags are positional, so reaching a later one means spelling
// out those before it.
TEST(Validators, Check1)
{
    ValidatorEnv env;
    // The cover field is numeric, so cVar is compared as a number. The control row passes the text
    // "150" through this same condition and gets the same alert as the form, so the text must
    // reach the condition as a number.
    const std::string cover = "CHECK_1(\"cVar >= 0 .AND. cVar <= 100\")";
    // A text field needs Val() around cVar. A blank text gives 0, which lies within 0 to 360, so
    // the "empty text" row also agrees with the condition itself.
    const std::string aspect = "CHECK_1(\"Val(cVar) >= 0 .AND. Val(cVar) <= 360\")";
    // The two padding rows belong together. With .T. as third argument "45 " becomes "045", yet
    // Len(cVar) == 2 holds, so the condition sees the trimmed text. Without it Len(cVar) == 3
    // holds, so the trailing blank is still there. In a control "12345" passes Len(cVar) == 4
    // because it is cut to the field width first. Silence suppresses the alert in the form only; a
    // control still tells.
    runCases(env,
             {
                 {"number within", kCovTotal, cover, kForm, N(50), true},
                 {"number outside",
                  kCovTotal,
                  cover,
                  kForm,
                  N(150),
                  false,
                  {},
                  {"alert: Input NOT correct (Cover total: 150)"}},
                 {"silent form", kCovTotal, cover, kForm, N(150), false, {}, {}, true},
                 {"unchanged is not checked", kCovTotal, cover, kForm, N(150), true, {}, {}, false, true},
                 {"empty text", kAspect, aspect, kForm, T("   "), true},
                 {"text outside",
                  kAspect,
                  aspect,
                  kForm,
                  T("400"),
                  false,
                  {},
                  {"alert: Input NOT correct (Aspect: 400)"}},
                 {"padded, tested trimmed", kAspect, "CHECK_1(\"Len(cVar) == 2\", , .T.)", kForm, T("45 "),
                  true, T("045")},
                 {"not padded without lPad", kAspect, "CHECK_1(\"Len(cVar) == 3\")", kForm, T("45 "), true},
                 {"condition on a wrong type",
                  kAspect,
                  "CHECK_1(\"cVar >= 0\")",
                  kForm,
                  T("45 "),
                  false,
                  {},
                  {"alert: Input NOT correct (Aspect: 45)"}},
                 {"control: text of a number field",
                  kCovTotal,
                  cover,
                  kControl,
                  T("150"),
                  false,
                  {},
                  {"alert: Input NOT correct (Cover total: 150)"}},
                 {"control: silent still tells",
                  kCovTotal,
                  cover,
                  kControl,
                  T("150"),
                  false,
                  {},
                  {"alert: Input NOT correct (Cover total: 150)"},
                  true},
                 {"control: within", kCovTotal, cover, kControl, T("100"), true},
                 {"control: cut to the width", kAltitude, "CHECK_1(\"Len(cVar) == 4\")", kControl, T("12345"),
                  true},
                 {"control: empty", kCovTotal, cover, kControl, T(""), true},
             });
}

// A condition from an outside dictionary that does not compile accepts and is named once.
TEST(Validators, Check1ConditionThatDoesNotCompile)
{
    ValidatorEnv env;
    // The form is not silent here, so a refused value would have shown in the verdict. A broken
    // condition must not block data entry: it counts as accepted and leaves its trace in the log.
    Editor editor(kForm);
    editor.set(kAspect, "12 ");
    EXPECT_TRUE(editor.run(kAspect, "CHECK_1(\"cVar >>> 3\")"));
    // The value is new but the condition text is the same. Both runs accept and the log still
    // holds one line, so the report is tied to the condition and not to the value being checked.
    editor.set(kAspect, "13 ");
    EXPECT_TRUE(editor.run(kAspect, "CHECK_1(\"cVar >>> 3\")"));
    const auto lines = env.logLines();
    ASSERT_EQ(lines.size(), 1u);
    // The line must name both the condition and the field, since that is what a dictionary's owner
    // needs to find the rule. Only this part is compared, so other text around it may change.
    EXPECT_NE(lines[0].find("Condition 'cVar >>> 3' of field EXPOSITION is not used"), std::string::npos)
        << lines[0];
    // Only the whitelist: no macro, no file function.
    editor.set(kAspect, "14 ");
    // This text is well formed, but its function is not one a condition may call, so it is treated
    // like one that does not compile. It is a second distinct condition and therefore adds its own
    // line, which makes two in total.
    EXPECT_TRUE(editor.run(kAspect, "CHECK_1(\"MemoWrit('x', cVar)\")"));
    EXPECT_EQ(env.logLines().size(), 2u);
}

TEST(Validators, Check2)
{
    ValidatorEnv env;
    // List 3 holds three-digit codes for the padding rows and list 4 plain letter codes. List 5
    // exists but is empty, while number 9 is never filled. The form gives the same alert for both
    // of those.
    env.list(3, {"001", "007", "010"});
    env.list(4, {"NL", "BE"});
    env.list(5, {});
    // The second argument asks for zeros on the left before the look-up. Without it "7" could not
    // match the code "007".
    const std::string project = "CHECK_2(3, .T.)";
    // Padding comes before the look-up and stays even when the code is refused: "8  " ends as
    // "008", and the alert quotes the padded text. An unchanged "999" passes although list 3 lacks
    // it, so a stored code outside the list does not block its record. "N " must not match "NL",
    // as a comparison by leading characters would allow. In a control "BEX" is cut to "BE" and
    // found. Only the control adds the second alert line about an empty list.
    runCases(env,
             {
                 {"padded to the width", kProject, project, kForm, T("7  "), true, T("007")},
                 {"a trimmed text is padded to the width", kProject, project, kForm, T("7"), true, T("007")},
                 {"padded and unknown",
                  kProject,
                  project,
                  kForm,
                  T("8  "),
                  false,
                  T("008"),
                  {"alert: Code unknown (Project: 008)"}},
                 {"silent form", kProject, project, kForm, T("8  "), false, T("008"), {}, true},
                 {"unchanged is not checked", kProject, project, kForm, T("999"), true, {}, {}, false, true},
                 {"empty", kProject, project, kForm, T("   "), true},
                 {"known code", kCountry, "CHECK_2(4)", kForm, T("NL"), true},
                 {"codes compare exactly",
                  kCountry,
                  "CHECK_2(4)",
                  kForm,
                  T("N "),
                  false,
                  {},
                  {"alert: Code unknown (Country: N)"}},
                 {"empty list in the form",
                  kCountry,
                  "CHECK_2(5)",
                  kForm,
                  T("NL"),
                  false,
                  {},
                  {"alert: Code unknown (Country: NL)"}},
                 {"list that does not exist",
                  kCountry,
                  "CHECK_2(9)",
                  kForm,
                  T("NL"),
                  false,
                  {},
                  {"alert: Code unknown (Country: NL)"}},
                 {"control: padded", kProject, project, kControl, T("7"), true, T("007")},
                 {"control: cut to the width", kCountry, "CHECK_2(4)", kControl, T("BEX"), true},
                 {"control: unknown, silent still tells",
                  kCountry,
                  "CHECK_2(4)",
                  kControl,
                  T("DE"),
                  false,
                  {},
                  {"alert: Code unknown (Country: DE)"},
                  true},
                 {"control: empty list",
                  kCountry,
                  "CHECK_2(5)",
                  kControl,
                  T("NL"),
                  false,
                  {},
                  {"alert: Code unknown (Country: NL)\r\nPopup list is empty!!!!"}},
             });
}

TEST(Validators, Check3And4AndTheAcceptingRules)
{
    ValidatorEnv env;
    // The set holds digits and the minus sign but no blank. Blanks at the end are the field's
    // filling and pass, as in "-12 ", while the blank inside "1 2 " is refused as an illegal
    // character.
    const std::string altitude = "CHECK_4(\"0123456789-\")";
    // CHECK_3 turns "7" into "007" but must leave a blank value blank, or an empty field would
    // become "000". CHECK_4 names the offending character in its alert: "12a4" reports 'a'. The
    // last three rules accept "zz" whatever arguments they are given, so a dictionary that uses
    // them still loads and runs.
    runCases(env, {
                      {"CHECK_3 pads to the width", kProject, "CHECK_3()", kForm, T("7"), true, T("007")},
                      {"CHECK_3 in a control", kProject, "CHECK_3()", kControl, T("12 "), true, T("012")},
                      {"CHECK_3 leaves a blank value", kProject, "CHECK_3()", kForm, T("   "), true},
                      {"CHECK_4 allowed", kAltitude, altitude, kForm, T("-12 "), true},
                      {"CHECK_4 illegal",
                       kAltitude,
                       altitude,
                       kForm,
                       T("12a4"),
                       false,
                       {},
                       {"alert: Illegal character 'a'"}},
                      {"CHECK_4 inner blank",
                       kAltitude,
                       altitude,
                       kForm,
                       T("1 2 "),
                       false,
                       {},
                       {"alert: Illegal character ' '"}},
                      {"CHECK_4 silent form", kAltitude, altitude, kForm, T("12a4"), false, {}, {}, true},
                      {"CHECK_4 unchanged", kAltitude, altitude, kForm, T("12a4"), true, {}, {}, false, true},
                      {"CHECK_4 control, silent still tells",
                       kAltitude,
                       altitude,
                       kControl,
                       T("x"),
                       false,
                       {},
                       {"alert: Illegal character 'x'"},
                       true},
                      {"CHECK_6", kAltitude, "CHECK_6(1, 'x', .F.)", kForm, T("zz"), true},
                      {"CHECK_AREA", kAltitude, "CHECK_AREA()", kControl, T("zz"), true},
                      {"CHECK_RADIUS", kAltitude, "CHECK_RADIUS(3)", kForm, T("zz"), true},
                  });
}

// Today is 15 June 2010 in the editor's clock.
TEST(Validators, Check5)
{
    ValidatorEnv env;
    const std::string r = "CHECK_5()";
    // Unlike the alerts of CHECK_1 and CHECK_2, the two date messages name neither the field nor
    // the value.
    const std::string bad = "alert: Date NOT correct";
    const std::string partial = "alert: Datum niet volledig (jaar/maand/dag)";
    // A zero part blanks itself and all that follows: "20060015" has month 0, so day 15 goes too
    // and "2006    " is left. One-digit parts gain a zero, "2006 2 3" giving "20060203". The upper
    // limit is today, also for partial dates, so "201007  " is refused in June 2010. In the QRN
    // rows a partial date is still accepted and cut the same way, but with a warning, while a
    // wrong month gets only the error. Silence holds in both modes here, unlike in CHECK_1 and
    // CHECK_2.
    runCases(env, {
                      {"complete", kDate, r, kForm, T("20060215"), true},
                      {"day 0", kDate, r, kForm, T("20060200"), true, T("200602  ")},
                      {"as the picture shows it", kDate, r, kForm, T("2006-02-00"), true, T("200602  ")},
                      {"month 0 drops the day", kDate, r, kForm, T("20060015"), true, T("2006    ")},
                      {"year 0 drops everything", kDate, r, kForm, T("00000512"), true, T("        ")},
                      {"year alone", kDate, r, kForm, T("2006"), true, T("2006    ")},
                      {"one-digit parts", kDate, r, kForm, T("2006 2 3"), true, T("20060203")},
                      {"29 February 2007", kDate, r, kForm, T("20070229"), false, {}, {bad}},
                      {"29 February 2008", kDate, r, kForm, T("20080229"), true},
                      {"29 February 1900", kDate, r, kForm, T("19000229"), false, {}, {bad}},
                      {"29 February 2000", kDate, r, kForm, T("20000229"), true},
                      {"30 February", kDate, r, kForm, T("20080230"), false, {}, {bad}},
                      {"31 April", kDate, r, kForm, T("20060431"), false, {}, {bad}},
                      {"31 November", kDate, r, kForm, T("20061131"), false, {}, {bad}},
                      {"31 December", kDate, r, kForm, T("20061231"), true},
                      {"day 32", kDate, r, kForm, T("20060132"), false, {}, {bad}},
                      {"month 13", kDate, r, kForm, T("20061301"), false, {}, {bad}},
                      {"today", kDate, r, kForm, T("20100615"), true},
                      {"after today", kDate, r, kForm, T("20100616"), false, {}, {bad}},
                      {"a later month of this year", kDate, r, kForm, T("201007  "), false, {}, {bad}},
                      {"next year", kDate, r, kForm, T("2011"), false, {}, {bad}},
                      {"1500", kDate, r, kForm, T("15000101"), true},
                      {"before 1500", kDate, r, kForm, T("14991231"), false, {}, {bad}},
                      {"letters", kDate, r, kForm, T("2006ab01"), false, {}, {bad}},
                      {"too long", kDate, r, kForm, T("200601011"), false, {}, {bad}},
                      {"empty", kDate, r, kForm, T("        "), true},
                      {"silent", kDate, r, kForm, T("20070229"), false, {}, {}, true},
                      {"unchanged", kDate, r, kForm, T("20070229"), true, {}, {}, false, true},
                      {"QRN: year alone warns and is taken",
                       kDate,
                       r,
                       kForm,
                       T("2006"),
                       true,
                       T("2006    "),
                       {partial},
                       false,
                       false,
                       true},
                      {"QRN: month without day",
                       kDate,
                       r,
                       kForm,
                       T("20060300"),
                       true,
                       T("200603  "),
                       {partial},
                       false,
                       false,
                       true},
                      {"QRN: silent", kDate, r, kForm, T("2006"), true, T("2006    "), {}, true, false, true},
                      {"QRN: complete", kDate, r, kForm, T("20060301"), true, {}, {}, false, false, true},
                      {"QRN: a wrong month is still wrong",
                       kDate,
                       r,
                       kForm,
                       T("200613  "),
                       false,
                       {},
                       {bad},
                       false,
                       false,
                       true},
                      {"control", kDate, r, kControl, T("20060200"), true, T("200602  ")},
                      {"control: wrong", kDate, r, kControl, T("20070229"), false, {}, {bad}},
                      {"control: silent", kDate, r, kControl, T("20070229"), false, {}, {}, true},
                  });
}

// The monitoring-network layout: dates from 1900 on, and partial dates warned about.
TEST(Validators, Check5InTheQmnLayout)
{
    ValidatorEnv env;
    const std::string folder = env.access().cLocPwDir + "qmn/";
    std::filesystem::create_directories(folder);
    // The fields of this header table set the test apart from Check5. The rule and the date field
    // are the same and no row sets the QRN flag, yet the lower limit and the warning differ.
    xbase::DbStruct layout = {{"RELEVE_NR", 'N', 6, 0}};
    for (const char *name : {"FGR", "BEGR_TYPE", "BEHEER1", "BEHEER2", "PQ_NR", "STARTJAAR"})
        layout.push_back({name, 'C', 4, 0});
    global_test::GlobalEnv::makeTable(folder + "pwhabita.dbf", layout, {{1}});
    // The table must be open as "hab" before the cases run. Otherwise the ordinary limit of 1500
    // would apply and the 1899 row would be accepted, so a failed open stops the test here.
    ASSERT_TRUE(core::OPENDBASE(folder + "pwhabita.dbf", "hab"));
    // The first two rows sit on either side of the limit, the last day-precise date tried being 1
    // January 1899 against 1 January 1900. The third shows that the warning about a partial date
    // does not refuse it.
    runCases(env,
             {
                 {"1899", kDate, "CHECK_5()", kForm, T("18990101"), false, {}, {"alert: Date NOT correct"}},
                 {"1900", kDate, "CHECK_5()", kForm, T("19000101"), true},
                 {"year alone",
                  kDate,
                  "CHECK_5()",
                  kForm,
                  T("1950"),
                  true,
                  T("1950    "),
                  {"alert: Datum niet volledig (jaar/maand/dag)"}},
             });
}

TEST(Validators, DateHelpers)
{
    ValidatorEnv env;
    // The helpers are reached as expression functions, the way a dictionary would call them, with
    // no arguments and no context passed to eval.
    const auto eval = [](const std::string &text) { return core::COMPILE(text)->eval({}, nullptr); };
    // Century years decide the rule: 1700, 1800, 1900 and 2100 are divisible by 4 and by 100 but
    // not by 400, so they are no leap years, while 1600, 2000 and 2400 are.
    const std::vector<std::pair<int, bool>> years = {
        {1600, true}, {1700, false}, {1800, false}, {1900, false}, {2000, true},
        {2004, true}, {2007, false}, {2008, true},  {2100, false}, {2400, true}};
    for (const auto &[year, leap] : years)
        EXPECT_EQ(eval("LEAPYEAR(" + std::to_string(year) + ")").logical(), leap) << year;

    // Each text is put to both helpers: valid is the answer expected of VALIDDATE and validEx that
    // of VALIDDATEEX.
    struct DateCase {
        const char *text;
        bool valid, validEx;
    };
    // The helpers part ways only on "2006" and "200602", a year or a year and month, which
    // VALIDDATEEX takes and VALIDDATE does not. Lengths in between, such as "20061", fail in both,
    // as does a year below 1500. Outer blanks are ignored. A zero month or day is refused here,
    // whereas CHECK_5 accepts it and blanks the part. "2006-1-1" is refused too.
    const DateCase dates[] = {
        {"20080229", true, true},   {"20070229", false, false}, {"19000229", false, false},
        {"20000229", true, true},   {"17000229", false, false}, {"16000229", true, true},
        {"20080228", true, true},   {"20070301", true, true},   {"20080230", false, false},
        {"20060431", false, false}, {"20060430", true, true},   {"20061301", false, false},
        {"20060001", false, false}, {"20060100", false, false}, {"15000101", true, true},
        {"14991231", false, false}, {" 20060101 ", true, true}, {"2006-1-1", false, false},
        {"2006", false, true},      {"200602", false, true},    {"200613", false, false},
        {"1499", false, false},     {"200", false, false},      {"20061", false, false},
        {"", false, false},
    };
    for (const DateCase &d : dates) {
        EXPECT_EQ(eval(std::string("VALIDDATE('") + d.text + "')").logical(), d.valid) << d.text;
        EXPECT_EQ(eval(std::string("VALIDDATEEX('") + d.text + "')").logical(), d.validEx) << d.text;
    }
}

// A rule without an editor accepts; a rule given an argument of the wrong type is an
// expression error naming the validator.
TEST(Validators, WithoutAnEditorAndWithWrongArguments)
{
    ValidatorEnv env;
    // Called directly, a rule shows its leading argument, the field's number, which the dictionary
    // text leaves out. With no editor in place there is no value to look at, so even list 3, which
    // was never filled, gives no refusal.
    EXPECT_TRUE(core::COMPILE("CHECK_5(4)")->eval({}, nullptr).logical());
    EXPECT_TRUE(core::COMPILE("CHECK_2(4, 3)")->eval({}, nullptr).logical());
    Editor editor(kForm);
    editor.set(kCountry, "NL");
    try {
        // The 'x' is the first argument as written but the second as run, because the field's
        // number is put in front of it. The message counts the full list, hence "argument 2".
        editor.run(kCountry, "CHECK_2('x')");
        // Reached only if the run did not throw. Without it a rule that quietly accepted the wrong
        // type would let the test pass.
        ADD_FAILURE() << "no error";
    } catch (const xbase::Error &e) {
        EXPECT_EQ(e.kind(), xbase::ErrorKind::Expression);
        EXPECT_NE(std::string(e.what()).find("CHECK_2: argument 2 must be a number"), std::string::npos)
            << e.what();
    }
}

// Contexts nest: a rule that runs inside another editor's rule sees its own editor, and the
// outer one comes back.
TEST(Validators, ContextsNest)
{
    ValidatorEnv env;
    Editor outer(kForm), inner(kControl);
    {
        // A scope makes its context the current one and puts the former back when it ends, so the
        // order of the closing braces is what this test relies on. The checks compare addresses,
        // so a copy of the context would fail them.
        database::EditScope a(outer.ctx);
        EXPECT_EQ(database::currentEdit(), &outer.ctx);
        {
            database::EditScope b(inner.ctx);
            EXPECT_EQ(database::currentEdit(), &inner.ctx);
        }
        EXPECT_EQ(database::currentEdit(), &outer.ctx);
    }
    // The outermost scope restores "no editor", not the last one used. A pointer left behind would
    // outlive its editor and would also change how rules outside an editor behave.
    EXPECT_EQ(database::currentEdit(), nullptr);
}

} // namespace
