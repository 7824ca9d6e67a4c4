// Edit fields for values with an xBase picture ("@ 999999", "@! XXXXX", "999.99", "@R 9999-99-99",
// "@Z 999", "@K", "@S56"): the picture decides the accepted characters, the width and
// upper-casing; numbers are shown and read in the C locale. One editor serves every form:
// the dialogs configure a plain QLineEdit through applyPicture, the header cells, the header
// form and the query dialogs use PictureEdit, which also reads and writes the field's value.
#pragma once

#include <QLineEdit>
#include <QString>

#include <optional>
#include <string>

#include "xbase/value.h"

namespace core::ui
{

struct Picture {
    bool upper = false;   // "@!" or a template of "!"
    int digits = -1;      // numbers: places before the point; -1 without a template
    int decimals = 0;     // numbers: places after the point
    int width = 0;        // texts: template length; 0 without a template
    bool literals = false; // "@R": template characters other than 9 # A N X ! L Y are shown, not stored
    bool blankZero = false; // "@Z": a zero shows as an empty field
    bool replaceFirst = false; // "@K": the first key typed replaces the whole value
    int scroll = 0;        // "@S<n>": shown width; the field's own width still limits the input
    std::string tmpl;      // the template after the functions
};
Picture parsePicture(const std::string &picture);

// Shortest form: 12 -> "12", 2.5 -> "2.5".
QString numberText(double value);
// The number of an edit: "" is 0; nullopt when the text is no number.
std::optional<double> numberOf(const QString &text);

// Sets validator, length limit and upper-casing for a number or a text of `textWidth` bytes.
void applyPicture(QLineEdit &edit, bool number, const Picture &picture, int textWidth);

// A template position that takes input (9 # A N X ! L Y); other characters are literals
// under "@R".
bool isTemplateSlot(char c);
// Under "@R": the stored characters of a shown text (the literals taken out), and the shown
// text of stored characters (the literals put in up to the last stored character).
QString withoutLiterals(const Picture &picture, const QString &shown);
QString withLiterals(const Picture &picture, const QString &stored);

// The edit field of one typed value: a character (C), numeric (N), date (D) or logical (L)
// field of `width` bytes with `decimals`, under `picture`. Texts are the ANSI form of the
// value; the caller converts from and to the table's code page.
class PictureEdit : public QLineEdit
{
    Q_OBJECT
  public:
    PictureEdit(const std::string &picture, char type, int width, int decimals = 0, QWidget *parent = nullptr);

    const Picture &picture() const { return picture_; }
    char type() const { return type_; }
    // Shows a value: a text as it stands (literals put in under "@R"), a number in the
    // C locale with the field's decimals (empty for zero under "@Z"), a date as dd/mm/yyyy.
    void setValue(const xbase::Value &value);
    // The edited value: a text without "@R" literals, right-trimmed (nullopt when a character
    // has no ANSI byte); a number (nullopt when the text is none); a date (an empty date for
    // an empty text; nullopt when invalid).
    std::optional<xbase::Value> value() const;

  protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

  private:
    Picture picture_;
    char type_;
    int width_;
    int decimals_;
    bool fresh_ = false; // "@K": no key typed since the field got the focus
};

} // namespace core::ui
