// Appearance settings: reading and writing [Fonts], [Colors] and [Linestyles], and the
// dialogs that let the user choose them for a control.
#include "core/ui/appearance.h"

#include "core/access.h"
#include "core/ui/ansi_text.h"
#include "core/ui/picture_edit.h"
#include "platform/profile_file.h"
#include "xbase/runtime.h"

#include <QAbstractScrollArea>
#include <QColorDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QMenu>
#include <QWidget>

#include <charconv>
#include <cmath>

namespace core::ui
{

namespace
{

// The defaults are those of the settings file's key table ("Edit_Header_Data" has its own).
std::string defaultFont(const std::string &key)
{
    return core::iniDefault("Fonts", key);
}

// Strips blanks and tabs at both ends. A text of nothing else comes back empty, which
// parseFontSetting refuses as a face.
std::string trimmed(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t");
    // Without this return, substr would be called with npos as its start and throw
    // std::out_of_range.
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// "Whole" means that the entire text must be a number, not that the number is an integer: "-5.28"
// passes, while "12px" fails because parsing stops at the "p". The isfinite test is needed since
// from_chars also reads "inf" and "nan". `value` may have been written even when the result is
// false.
bool wholeNumber(const std::string &text, double &value)
{
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(value);
}

bool logical(const std::string &text, bool &value)
{
    if (text != ".T." && text != ".F.") return false;
    value = text == ".T.";
    return true;
}

// The default is passed as text, so it goes through the same Val conversion as a stored setting.
// The cast to long drops any fraction.
long storedNumber(const std::string &iniFile, const char *section, const std::string &key, const char *def)
{
    return long(xbase::Val(platform::getProfileString(iniFile, section, key, def)).value);
}

} // namespace

std::string fontSetting(const FontSpec &font)
{
    auto number = [](double v) { return numberText(v).toStdString(); };
    return font.face + "," + number(font.width) + "," + number(font.height) + "," +
           (font.bold ? ".T." : ".F.") + "," + (font.italic ? ".T." : ".F.");
}

bool parseFontSetting(const std::string &text, FontSpec &font)
{
    std::vector<std::string> parts;
    // For the last part `comma` is npos, and substr cuts the oversized count down to the end of
    // the text. An empty text still gives one empty part, so it fails the count below.
    for (size_t start = 0;;) {
        size_t comma = text.find(',', start);
        parts.push_back(trimmed(text.substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The parts are read into a local spec and copied out only when all five are good, so a
    // refused text leaves the caller's font untouched.
    FontSpec f;
    if (parts.size() != 5 || parts[0].empty()) return false;
    f.face = parts[0];
    if (!wholeNumber(parts[1], f.width) || !wholeNumber(parts[2], f.height)) return false;
    if (!logical(parts[3], f.bold) || !logical(parts[4], f.italic)) return false;
    font = f;
    return true;
}

QFont toQFont(const FontSpec &spec)
{
    QFont font(fromAnsi(spec.face));
    // The sign only marks the kind of height, so it is dropped: -12 becomes 12 pixels. A height
    // that rounds to 0 leaves Qt's own size in place, as setPixelSize needs a positive number. The
    // spec's width is not carried into the QFont.
    int pixels = int(std::lround(std::fabs(spec.height)));
    if (pixels > 0) font.setPixelSize(pixels);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    return font;
}

QColor colorFromRef(long ref)
{
    // For 0x00FF8000 this gives red 0, green 128 and blue 255. Bits above the lowest 24 are
    // ignored.
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

// The inverse of colorFromRef for opaque colours; alpha has no place in the number and is lost.
long colorRef(const QColor &color)
{
    return long(color.red()) | long(color.green()) << 8 | long(color.blue()) << 16;
}

FontSpec GETFONT(const std::string &iniFile, const std::string &key)
{
    FontSpec font;
    // A missing key already yields the default text here. The second parse is for a setting that
    // is present but malformed.
    if (!parseFontSetting(platform::getProfileString(iniFile, "Fonts", key, defaultFont(key)), font))
        parseFontSetting(defaultFont(key), font);
    return font;
}

long GETCOLOR(const std::string &iniFile, const std::string &key)
{
    return storedNumber(iniFile, "Colors", key, "16777215");
}

long GETLINESTYLE(const std::string &iniFile, const std::string &key)
{
    return storedNumber(iniFile, "Linestyles", key, "2");
}

bool SETFONT(QWidget &control, const std::string &iniFile, const std::string &key)
{
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, control.font(), &control);
    if (!ok) return false;
    // The control changes before the setting is written, so when the write fails the new font
    // stays visible although the result is false.
    control.setFont(chosen);
    FontSpec spec;
    // A family name without an ANSI form falls back to its Latin-1 conversion, which can lose
    // characters.
    spec.face = toAnsi(chosen.family()).value_or(chosen.family().toLatin1().toStdString());
    // Has to be read before the write below replaces the setting that holds it.
    spec.width = GETFONT(iniFile, key).width;
    // pixelSize() is -1 for a font sized in points; QFontInfo then supplies the pixel size in use.
    // A 16 pixel font is stored as -16, the form toQFont reads back.
    spec.height = -double(chosen.pixelSize() > 0 ? chosen.pixelSize() : QFontInfo(chosen).pixelSize());
    spec.bold = chosen.bold();
    spec.italic = chosen.italic();
    return platform::writeProfileString(iniFile, "Fonts", key, fontSetting(spec));
}

bool _SETCOLOR(QWidget &control, const std::string &iniFile, const std::string &key)
{
    QColor chosen = QColorDialog::getColor(backgroundOf(control), &control);
    // A cancelled dialog returns an invalid colour; neither the control nor the setting is touched
    // then.
    if (!chosen.isValid()) return false;
    setBackground(control, chosen);
    return platform::writeProfileString(iniFile, "Colors", key, std::to_string(colorRef(chosen)));
}

bool SETLINESTYLE(const std::string &iniFile, const std::string &key, long style)
{
    return platform::writeProfileString(iniFile, "Linestyles", key, std::to_string(style));
}

void RIGHTCLICK(int row, int column, QWidget &control, const std::string &iniFile, const std::string &key)
{
    QMenu menu(&control);
    menu.setObjectName("RIGHTCLICK");
    menu.addAction("Select font", &control, [&] { SETFONT(control, iniFile, key); });
    menu.addAction("Select color", &control, [&] { _SETCOLOR(control, iniFile, key); });
    // exec blocks until the menu closes, which keeps the references captured by the two actions
    // valid while they run.
    menu.exec(control.mapToGlobal(QPoint(column, row - 5)));
}

QColor backgroundOf(const QWidget &control)
{
    bool view = qobject_cast<const QAbstractScrollArea *>(&control) != nullptr;
    return control.palette().color(view ? QPalette::Base : control.backgroundRole());
}

void setBackground(QWidget &control, const QColor &color)
{
    // Both roles are set, so backgroundOf reads the new colour back whichever of the two it looks
    // at. Auto-fill is needed for plain widgets, which otherwise do not paint their palette
    // background.
    QPalette palette = control.palette();
    palette.setColor(QPalette::Base, color);
    palette.setColor(control.backgroundRole(), color);
    control.setPalette(palette);
    control.setAutoFillBackground(true);
}

} // namespace core::ui
