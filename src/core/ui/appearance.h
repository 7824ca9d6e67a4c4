// The user's fonts, colours and line styles for browses and forms, kept under [Fonts],
// [Colors] and [Linestyles] of the settings file, keyed by control ("Browse", "Species",
// "Selection", "Edit_Header_Data", ...). Every function takes the settings file's path.
#pragma once

#include <QColor>
#include <QFont>

#include <string>

class QWidget;

namespace core::ui
{

// A stored font: face, width, height (negative: character height in pixels), bold, italic.
struct FontSpec {
    std::string face;
    double width = 0;
    double height = 0;
    bool bold = false;
    bool italic = false;
    friend bool operator==(const FontSpec &, const FontSpec &) = default;
};

// "Ms Sans Serif,-5.28,-12,.T.,.F.": no blanks, numbers in their shortest form.
std::string fontSetting(const FontSpec &font);
// The parts of a setting; false when the text is not five well-formed parts.
bool parseFontSetting(const std::string &text, FontSpec &font);
QFont toQFont(const FontSpec &font);

// Colours are stored as Windows COLORREF numbers: red in the low byte (0x00BBGGRR).
QColor colorFromRef(long ref);
long colorRef(const QColor &color);

// The font of `key`; the default, bold "Ms Sans Serif" (-13 high for "Edit_Header_Data",
// -12 otherwise), when the setting is missing or malformed.
FontSpec GETFONT(const std::string &iniFile, const std::string &key);
// Colour number of `key`, default 16777215 (white).
long GETCOLOR(const std::string &iniFile, const std::string &key);
// Line-style number of `key`, default 2.
long GETLINESTYLE(const std::string &iniFile, const std::string &key);

// Font dialog for the control; the choice is applied and stored. False when the user
// cancelled or the settings file could not be written. Qt's dialog has no font width, so
// the stored width is kept.
bool SETFONT(QWidget &control, const std::string &iniFile, const std::string &key);
// Colour dialog for the control's background; the choice is applied and stored.
bool _SETCOLOR(QWidget &control, const std::string &iniFile, const std::string &key);
// Stores a line-style number (Qt controls carry none of their own, so the caller names it).
bool SETLINESTYLE(const std::string &iniFile, const std::string &key, long style);

// Popup menu "Select font" / "Select color" at (row - 5, column) of the control.
void RIGHTCLICK(int row, int column, QWidget &control, const std::string &iniFile, const std::string &key);

// The background a control shows (the base of views and edits), and setting it.
QColor backgroundOf(const QWidget &control);
void setBackground(QWidget &control, const QColor &color);

} // namespace core::ui
