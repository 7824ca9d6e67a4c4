// Picture handling for edit fields: the parsed picture, the validators of numbers and of
// template texts, and PictureEdit, which shows and reads one typed value.
#include "core/ui/picture_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QValidator>

#include <charconv>
#include <cmath>

#include "core/ui/ansi_text.h"
#include "xbase/runtime.h"

namespace core::ui
{

// Splits "@functions template" at the first blank. "@R 999-99" gives the function R and the
// template "999-99", with width 6 and 5 digits. A picture without '@' is all template; one with
// '@' but no blank is all functions. Unknown function letters are skipped.
Picture parsePicture(const std::string &picture)
{
    Picture p;
    std::string tmpl = picture;
    if (!tmpl.empty() && tmpl[0] == '@') {
        size_t end = tmpl.find(' ');
        std::string functions = tmpl.substr(1, end == std::string::npos ? std::string::npos : end - 1);
        for (size_t i = 0; i < functions.size(); ++i) {
            switch (std::toupper(static_cast<unsigned char>(functions[i]))) {
            case '!': p.upper = true; break;
            case 'R': p.literals = true; break;
            case 'Z': p.blankZero = true; break;
            case 'K': p.replaceFirst = true; break;
            case 'S': {
                int n = 0;
                // Reads the number after S and moves `i` past it: "S20" gives 20. A bare S gives
                // 0, which applyPicture() treats like no S at all.
                while (i + 1 < functions.size() && std::isdigit(static_cast<unsigned char>(functions[i + 1])))
                    n = n * 10 + (functions[++i] - '0');
                p.scroll = n;
                break;
            }
            default: break;
            }
        }
        tmpl = end == std::string::npos ? std::string() : tmpl.substr(end + 1);
    }
    p.tmpl = tmpl;
    // Leaves digits, decimals and width at their defaults; a negative digits count is what tells
    // later code that no template limits the number.
    if (tmpl.empty()) return p;
    p.width = int(tmpl.size());
    if (tmpl.find_first_not_of('!') == std::string::npos) p.upper = true;
    // Only '9' and '#' count, split at the first point: "9999.99" gives 4 digits and 2 decimals,
    // "999,999" gives 6 digits.
    size_t point = tmpl.find('.');
    p.digits = 0;
    for (size_t i = 0; i < tmpl.size(); ++i) {
        if (tmpl[i] != '9' && tmpl[i] != '#') continue;
        (point != std::string::npos && i > point ? p.decimals : p.digits)++;
    }
    return p;
}

// to_chars without a precision writes the shortest text that reads back as the same double, in any
// locale. That takes at most 24 characters, so the buffer cannot overflow.
QString numberText(double value)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, r.ptr - buf);
}

// Blank text counts as 0. Otherwise the whole text must be a number: "12x", a lone "-" or a value
// out of double's range gives no result.
std::optional<double> numberOf(const QString &text)
{
    std::string s = text.trimmed().toStdString();
    if (s.empty()) return 0.0;
    // from_chars does not accept a leading plus sign, which the number validator lets the user
    // type.
    if (s[0] == '+') s.erase(0, 1);
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

bool isTemplateSlot(char c)
{
    switch (c) {
    case '9': case '#': case 'A': case 'N': case 'X': case '!': case 'L': case 'Y':
    case 'a': case 'n': case 'x': case 'l': case 'y':
        return true;
    default:
        return false;
    }
}

namespace
{

// Literals exist only under "@R". Without it each template character takes a typed one, even a
// '-'. Positions past the template are never literals, which the loops in withoutLiterals() and
// validate() rely on to end.
bool literalAt(const Picture &p, size_t j)
{
    return p.literals && j < p.tmpl.size() && !isTemplateSlot(p.tmpl[j]);
}

// "999-99" holds 5 stored characters under "@R" and 6 without it.
size_t slotCount(const Picture &p)
{
    if (!p.literals) return p.tmpl.size();
    size_t n = 0;
    for (char c : p.tmpl) n += isTemplateSlot(c);
    return n;
}

// The slot character that takes the n-th stored character ('X' past the template).
char slotFor(const Picture &p, size_t n)
{
    // `j` walks the template and `k` counts the slots passed: in "99-A" under "@R", stored
    // character 2 skips the '-' and gets 'A'.
    for (size_t j = 0, k = 0; j < p.tmpl.size(); ++j) {
        if (literalAt(p, j)) continue;
        if (k++ == n) return char(std::toupper(static_cast<unsigned char>(p.tmpl[j])));
    }
    return 'X';
}

// `slot` must be upper case, as slotFor() returns it. Every slot takes a blank, so a position can
// be left open. The default covers 'X', '!' and template characters that are no slots.
bool fitsSlot(char slot, QChar c)
{
    switch (slot) {
    case '9': return c.isDigit() || c == ' ' || c == '-' || c == '+';
    case '#': return c.isDigit() || c == ' ' || c == '-' || c == '+' || c == '.';
    case 'A': return c.isLetter() || c == ' ';
    case 'N': return c.isLetterOrNumber() || c == ' ';
    case 'L': return QString("TtFfYyNn ").contains(c);
    case 'Y': return QString("YyNn ").contains(c);
    default: return true;
    }
}

// A text under a template: each character checked against its slot, upper-cased where the
// picture says, "@R" literals put in as the text grows.
class TemplateValidator : public QValidator
{
  public:
    // `casing` false leaves upper-casing to the typing (a text set by the program keeps its case).
    TemplateValidator(const Picture &picture, int maxStored, bool casing, QObject *parent)
        : QValidator(parent), p_(picture), max_(maxStored), casing_(casing)
    {
    }

    // Strips the literals, checks the stored characters, then rebuilds the shown text. It never
    // returns Intermediate: a text that is too short is already Acceptable, so partial input can
    // be left in the field.
    State validate(QString &input, int &pos) const override
    {
        QString raw = withoutLiterals(p_, input);
        // Counted before `input` is rewritten, since the cursor must keep its place among the
        // stored characters, not the shown ones.
        const int rawBefore = int(withoutLiterals(p_, input.left(pos)).size());
        // Limits the stored characters, so literals take no room; 0 means no limit.
        if (max_ > 0 && raw.size() > max_) return Invalid;
        if (!p_.tmpl.empty() && size_t(raw.size()) > slotCount(p_)) return Invalid;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const char slot = p_.tmpl.empty() ? 'X' : slotFor(p_, size_t(i));
            if (!fitsSlot(slot, raw[i])) return Invalid;
            if (casing_ && (p_.upper || slot == '!' || slot == 'L' || slot == 'Y')) raw[i] = raw[i].toUpper();
        }
        input = p_.literals ? withLiterals(p_, raw) : raw;
        // The cursor goes after the same count of stored characters (and the literals that follow).
        int shown = 0;
        // Under "@R 999-99", typing 4 after "123" gives "1234" with the cursor at 4. The text
        // becomes "123-4", and the loop passes four stored characters and one literal, so the
        // cursor lands at 5.
        for (int k = 0; shown < input.size() && k < rawBefore; ++shown)
            if (!literalAt(p_, size_t(shown))) ++k;
        while (shown < input.size() && literalAt(p_, size_t(shown))) ++shown;
        pos = shown;
        return Acceptable;
    }

  private:
    // A copy, because the validator outlives pictures that are local to the caller, such as those
    // in the PictureEdit constructor.
    Picture p_;
    int max_;
    bool casing_;
};

// A template that limits which characters a position takes (not only X and !).
bool restricts(const Picture &p)
{
    // Templates of only X and '!' need no validator: applyPicture() covers them with the maximum
    // length and the upper-casing.
    for (char c : p.tmpl)
        if (isTemplateSlot(c) && std::toupper(static_cast<unsigned char>(c)) != 'X' && c != '!') return true;
    return false;
}

} // namespace

// Walks shown text and template together. A literal missing from the text is passed over without
// using up a character, so "123-45" and "12345" both give "12345" under "999-99".
QString withoutLiterals(const Picture &p, const QString &shown)
{
    if (!p.literals) return shown;
    QString out;
    size_t j = 0;
    for (qsizetype i = 0; i < shown.size();) {
        if (literalAt(p, j)) {
            if (shown[i] == QChar(p.tmpl[j])) ++i;
            ++j;
            continue;
        }
        out += shown[i++];
        ++j;
    }
    return out;
}

// A literal goes in only while stored characters remain: "123" stays "123", "1234" becomes
// "123-4". Characters beyond the template are appended, so nothing is lost.
QString withLiterals(const Picture &p, const QString &stored)
{
    if (!p.literals) return stored;
    QString out;
    qsizetype k = 0;
    for (size_t j = 0; j < p.tmpl.size() && k < stored.size(); ++j)
        out += literalAt(p, j) ? QChar(p.tmpl[j]) : stored[k++];
    while (k < stored.size()) out += stored[k++];
    return out;
}

void applyPicture(QLineEdit &edit, bool number, const Picture &picture, int textWidth)
{
    if (number) {
        QString digits =
            picture.digits < 0 ? QStringLiteral("\\d*") : QString("\\d{0,%1}").arg(picture.digits);
        // With 4 digits and 2 decimals the pattern takes an optional sign, up to 4 digits, then an
        // optional point with up to 2 more. With a template that has no decimals, a point cannot
        // be typed.
        QString pattern = " *[-+]?" + digits;
        if (picture.digits < 0)
            pattern += "(\\.\\d*)?";
        else if (picture.decimals > 0)
            pattern += QString("(\\.\\d{0,%1})?").arg(picture.decimals);
        edit.setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), &edit));
        return;
    }
    // Under "@S" the field's width limits the input, the picture's only the view.
    int width = picture.width > 0 && picture.scroll == 0 && !picture.literals ? picture.width : textWidth;
    // No maximum length is set here, as it would count the literals too. The validator does the
    // upper-casing itself, so the handler below is not needed.
    if (picture.literals && !picture.tmpl.empty()) {
        edit.setValidator(new TemplateValidator(picture, textWidth, true, &edit));
        return;
    }
    if (width > 0) edit.setMaxLength(width);
    if (restricts(picture)) edit.setValidator(new TemplateValidator(picture, width, false, &edit));
    if (picture.upper) {
        // textEdited reports only the user's edits, so the setText() inside does not call the
        // handler again. setText() moves the cursor to the end, hence the saved position.
        QObject::connect(&edit, &QLineEdit::textEdited, &edit, [&edit](const QString &text) {
            int cursor = edit.cursorPosition();
            edit.setText(text.toUpper());
            edit.setCursorPosition(cursor);
        });
    }
}

PictureEdit::PictureEdit(const std::string &picture, char type, int width, int decimals, QWidget *parent)
    : QLineEdit(parent), picture_(parsePicture(picture)), type_(char(std::toupper(static_cast<unsigned char>(type)))),
      width_(width), decimals_(decimals)
{
    if (type_ == 'N') {
        Picture p = picture_;
        // The point takes one place of the width: width 8 with 2 decimals leaves 5 digits before
        // it.
        if (p.digits < 0 && width_ > 0) {
            // Without a template the field's shape limits the number.
            p.digits = decimals_ > 0 ? width_ - decimals_ - 1 : width_;
            p.decimals = decimals_;
        }
        applyPicture(*this, true, p, 0);
    } else if (type_ == 'D') {
        // Each part may be incomplete while typing. The second alternative admits an empty date
        // made of blanks and slashes, which value() reads as no date.
        setValidator(new QRegularExpressionValidator(
            QRegularExpression("\\d{0,2}(/(\\d{0,2}(/\\d{0,4})?)?)?| {0,2}/ {0,2}/ {0,4}"), this));
        setMaxLength(10);
    } else if (type_ == 'L') {
        // A logical field takes one character of the 'L' slot, whatever picture the caller gave.
        Picture p;
        p.tmpl = "L";
        p.width = 1;
        applyPicture(*this, false, p, 1);
    } else {
        applyPicture(*this, false, picture_, width_);
    }
}

// Goes by the type of the value, not of the field; a value of another kind empties the field.
void PictureEdit::setValue(const xbase::Value &value)
{
    QString text;
    if (value.isNumber()) {
        const double v = value.num();
        if (!(picture_.blankZero && v == 0)) {
            char buf[64];
            // The template's decimals win over the field's: 12.5 under "999.99" shows as "12.50".
            const int places = picture_.digits >= 0 ? picture_.decimals : decimals_;
            auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, places);
            text = QString::fromLatin1(buf, r.ptr - buf);
        }
    } else if (value.isDate()) {
        text = value.dateValue().empty() ? QString() : QString::fromStdString(xbase::DToC(value.dateValue()));
    } else if (value.isLogical()) {
        text = value.logical() ? "T" : "F";
    } else if (value.isString()) {
        std::string s = value.str();
        while (!s.empty() && s.back() == ' ') s.pop_back();
        text = withLiterals(picture_, fromAnsi(s));
    }
    setText(text);
}

// No result means the text cannot be converted. An empty field is not an error: it gives 0, an
// empty date, false or an empty text.
std::optional<xbase::Value> PictureEdit::value() const
{
    switch (type_) {
    case 'N': {
        auto v = numberOf(text());
        if (!v) return std::nullopt;
        return xbase::Value::number(*v, width_, decimals_);
    }
    case 'D': {
        const QString t = text().trimmed();
        // A blank "  /  /    " is trimmed to "/  /": two blanks and two slashes make up its whole
        // size of 4, so it is an empty date.
        if (t.isEmpty() || t.count(' ') + t.count('/') == t.size()) return xbase::Value::date({});
        const xbase::Date d = xbase::CToD(t.toStdString());
        if (d.empty()) return std::nullopt;
        return xbase::Value::date(d);
    }
    case 'L':
        // contains() is true for an empty string, so without the second test an empty field would
        // read as true.
        return xbase::Value::logical(QString("TtYy").contains(text().left(1)) && !text().isEmpty());
    default: {
        QString stored = withoutLiterals(picture_, text());
        while (stored.endsWith(' ')) stored.chop(1);
        auto bytes = toAnsi(stored);
        if (!bytes) return std::nullopt;
        return xbase::Value::character(*bytes);
    }
    }
}

void PictureEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (picture_.replaceFirst) {
        fresh_ = true;
        // Delayed to the next turn of the event loop, because a mouse click that brings the focus
        // sets the cursor afterwards and would drop the selection.
        QTimer::singleShot(0, this, [this] { selectAll(); });
    }
}

void PictureEdit::keyPressEvent(QKeyEvent *event)
{
    // Only the first key after the focus arrives can replace the text. If that is an arrow key,
    // the old text stays and is edited as usual.
    if (fresh_ && !event->text().isEmpty() && event->text()[0].isPrint()) clear();
    fresh_ = false;
    QLineEdit::keyPressEvent(event);
}

} // namespace core::ui
