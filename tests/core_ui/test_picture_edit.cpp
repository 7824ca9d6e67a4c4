// The one picture editor of header cells, the header form and the query dialogs: what typing
// under each picture shows and what value it gives back, and how values are shown.
#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include "core/ui/picture_edit.h"
#include "xbase/runtime.h"

using core::ui::PictureEdit;

namespace
{

// Each character goes out as its own KeyPress with key code 0, so the event's text is all the
// editor has to go by. sendEvent delivers synchronously, which lets the caller read the text right
// after the last key.
void type(QWidget &w, const QString &keys)
{
    for (QChar c : keys) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&w, &press);
    }
}

// One typing run: picture, type, width and decimals build the editor, keys go in one by one, and
// shown and stored are the text and value expected after the last key.
struct TypingCase {
    const char *name;
    const char *picture;
    char type;
    int width, decimals;
    std::string keys;
    std::string shown;
    std::optional<xbase::Value> stored; // nullopt: no value
};

TEST(PictureEdit, TypingUnderEachPicture)
{
    using xbase::Value;
    // Refused keys are dropped and typing goes on. With width 5 and one decimal, "12345.67" has
    // room for 5 - 1 - 1 = 3 whole digits: 4 and 5 are refused, the point and 6 are taken, 7 is
    // refused, which leaves "123.6". Under @R a literal appears once a digit follows it, so
    // "20a24" shows "2024" without a dash at the end.
    const std::vector<TypingCase> cases = {
        {"@R keeps literals out of the value", "@R 9999-99-99", 'C', 8, 0, "20240315", "2024-03-15",
         Value::character("20240315")},
        {"@R refuses a letter in a digit slot", "@R 9999-99-99", 'C', 8, 0, "20a24", "2024", Value::character("2024")},
        {"@R refuses more than its slots", "@R 9999-99-99", 'C', 8, 0, "202403151", "2024-03-15",
         Value::character("20240315")},
        {"@! upper-cases", "@! XXXXXX", 'C', 6, 0, "ab-c1", "AB-C1", Value::character("AB-C1")},
        {"template of ! upper-cases", "!!!", 'C', 3, 0, "utmx", "UTM", Value::character("UTM")},
        {"template of 9 takes digits", "9999", 'C', 4, 0, "12x345", "1234", Value::character("1234")},
        {"template of X takes anything to its length", "XXXXXX", 'C', 6, 0, "ab cd!?", "ab cd!",
         Value::character("ab cd!")},
        {"@S limits only the view", "@S56", 'C', 60, 0, std::string(61, 'a'), std::string(60, 'a'), Value::character(std::string(60, 'a'))},
        {"@ 999999 takes six digits", "@ 999999", 'N', 6, 0, "1234567", "123456", Value::number(123456, 6, 0)},
        {"@Z number with decimals", "@Z 99999.99", 'N', 8, 2, "123.456", "123.45", Value::number(123.45, 8, 2)},
        {"number refuses letters", "@Z 999", 'N', 3, 0, "1a2", "12", Value::number(12, 3, 0)},
        {"negative number", "@Z 9999999.9", 'N', 9, 1, "-12.5", "-12.5", Value::number(-12.5, 9, 1)},
        {"empty number is zero", "@Z 999", 'N', 3, 0, "", "", Value::number(0, 3, 0)},
        {"number without a template takes the field's shape", "", 'N', 5, 1, "12345.67", "123.6",
         Value::number(123.6, 5, 1)},
        {"date", "", 'D', 8, 0, "15/03/2024", "15/03/2024", Value::date(xbase::CToD("15/03/2024"))},
        {"invalid date gives no value", "", 'D', 8, 0, "31/02/2024", "31/02/2024", std::nullopt},
    };
    for (const TypingCase &c : cases) {
        PictureEdit edit(c.picture, c.type, c.width, c.decimals);
        type(edit, QString::fromStdString(c.keys));
        EXPECT_EQ(edit.text().toStdString(), c.shown) << c.name;
        const auto v = edit.value();
        // Both sides must agree on having a value before either is dereferenced below. An ASSERT
        // ends the whole test, so cases after a mismatch are not run.
        ASSERT_EQ(v.has_value(), c.stored.has_value()) << c.name;
        if (!v) continue;
        // The types are compared first because the accessor chosen next is used on both values.
        ASSERT_EQ(v->type(), c.stored->type()) << c.name;
        if (v->isNumber())
            EXPECT_DOUBLE_EQ(v->num(), c.stored->num()) << c.name;
        else if (v->isDate())
            EXPECT_EQ(v->dateValue(), c.stored->dateValue()) << c.name;
        else
            EXPECT_EQ(v->str(), c.stored->str()) << c.name;
    }
}

struct ShowCase {
    const char *name;
    const char *picture;
    char type;
    int width, decimals;
    xbase::Value value;
    const char *shown;
};

TEST(PictureEdit, ShowsValuesThroughThePicture)
{
    using xbase::Value;
    // Blanks that fill a text to its width are not shown: "2024    " under the date-like @R
    // picture gives "2024" with no dash after it. Number 5 in a field with one decimal gives
    // "5.0".
    const std::vector<ShowCase> cases = {
        {"@R literals put in", "@R 9999-99-99", 'C', 8, 0, Value::character("20240315"), "2024-03-15"},
        {"@R partial text", "@R 9999-99-99", 'C', 8, 0, Value::character("2024    "), "2024"},
        {"@Z zero is empty", "@Z 999", 'N', 3, 0, Value::number(0), ""},
        {"@Z other numbers with the field's decimals", "@Z 99.9", 'N', 4, 1, Value::number(5), "5.0"},
        {"number without @Z shows zero", "@ 999999", 'N', 6, 0, Value::number(0), "0"},
        {"trailing blanks of a text go", "XXXXXX", 'C', 6, 0, Value::character("ab    "), "ab"},
        {"empty date", "", 'D', 8, 0, Value::date({}), ""},
    };
    for (const ShowCase &c : cases) {
        PictureEdit edit(c.picture, c.type, c.width, c.decimals);
        edit.setValue(c.value);
        EXPECT_EQ(edit.text().toStdString(), c.shown) << c.name;
    }
}

TEST(PictureEdit, AtKReplacesTheValueOnTheFirstKeyOnly)
{
    PictureEdit edit("@K XXXXXX", 'C', 6);
    edit.setValue(xbase::Value::character("old"));
    // The focus event is sent by hand because the editor is not shown in this test and would get
    // none by itself.
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&edit, &focus);
    // With the cursor behind "old", plain typing would append, so the result tells replacing from
    // appending.
    edit.setCursorPosition(3);
    // The n wipes "old" and the e is appended to it. Replacing on both keys would leave "e",
    // replacing on neither "oldne".
    type(edit, "ne");
    EXPECT_EQ(edit.text().toStdString(), "ne");

    // The same steps without @K are the counter-check: the text is kept and grows to "oldne".
    PictureEdit plain("XXXXXX", 'C', 6);
    plain.setValue(xbase::Value::character("old"));
    QApplication::sendEvent(&plain, &focus);
    plain.setCursorPosition(3);
    type(plain, "ne");
    EXPECT_EQ(plain.text().toStdString(), "oldne");
}

TEST(PictureEdit, ParsesEveryFunction)
{
    // The function letters run up to the first blank, S takes the digits behind it as its number,
    // and what follows the blank is the template.
    const auto p = core::ui::parsePicture("@RZKS20! 99-99");
    EXPECT_TRUE(p.literals);
    EXPECT_TRUE(p.blankZero);
    EXPECT_TRUE(p.replaceFirst);
    EXPECT_TRUE(p.upper);
    EXPECT_EQ(p.scroll, 20);
    EXPECT_EQ(p.tmpl, "99-99");
    EXPECT_EQ(core::ui::withoutLiterals(p, "12-34").toStdString(), "1234");
}

} // namespace
