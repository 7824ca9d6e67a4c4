// Edit fields for values with an xBase picture ("@ 999999", "@! XXXXX", "999.99"): the
// picture decides the accepted characters, the width and upper-casing; numbers are shown
// and read in the C locale.
#pragma once

#include <QLineEdit>
#include <QString>

#include <optional>
#include <string>

namespace core::ui
{

struct Picture {
    bool upper = false; // "@!" or a template of "!"
    int digits = -1;    // numbers: places before the point; -1 without a template
    int decimals = 0;   // numbers: places after the point
    int width = 0;      // texts: template length; 0 without a template
};
Picture parsePicture(const std::string &picture);

// Shortest form: 12 -> "12", 2.5 -> "2.5".
QString numberText(double value);
// The number of an edit: "" is 0; nullopt when the text is no number.
std::optional<double> numberOf(const QString &text);

// Sets validator, length limit and upper-casing for a number or a text of `textWidth` bytes.
void applyPicture(QLineEdit &edit, bool number, const Picture &picture, int textWidth);

} // namespace core::ui
