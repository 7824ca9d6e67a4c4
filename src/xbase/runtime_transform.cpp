// Transform(value, picture): values shaped by xBase pictures for display, labels and
// exports. A picture is "@" + function letters up to the first blank, then a template;
// a picture without "@" is all template.
#include <cmath>

#include "xbase/error.h"
#include "xbase/runtime.h"
#include "xbase/runtime_format.h"

namespace xbase
{

namespace
{

struct Picture {
    bool upper = false;     // @!  letters to capitals
    bool insert = false;    // @R  template literals are inserted, not laid over the text
    bool european = false;  // @E  decimal comma and thousands point
    bool zeroBlank = false; // @Z  zero shows as blanks
    int64_t width = 0;      // @S<n>  only the first n characters show
    std::string_view tmpl;
};

Picture parsePicture(std::string_view picture)
{
    Picture p;
    if (picture.empty() || picture[0] != '@') {
        p.tmpl = picture;
        return p;
    }
    size_t blank = picture.find(' ');
    std::string_view functions = picture.substr(1, blank == std::string_view::npos ? blank : blank - 1);
    if (blank != std::string_view::npos) p.tmpl = picture.substr(blank + 1);
    for (size_t i = 0; i < functions.size(); ++i) {
        switch (functions[i]) {
        case '!':
            p.upper = true;
            break;
        case 'R':
        case 'r':
            p.insert = true;
            break;
        case 'E':
        case 'e':
            p.european = true;
            break;
        case 'Z':
        case 'z':
            p.zeroBlank = true;
            break;
        case 'S':
        case 's':
            p.width = 0;
            while (i + 1 < functions.size() && functions[i + 1] >= '0' && functions[i + 1] <= '9') {
                if (p.width < kMaxStringLength)
                    p.width = p.width * 10 + (functions[++i] - '0');
                else
                    ++i;
            }
            break;
        default:
            break; // K, X, B, C ... act on editing or signs the system never shows
        }
    }
    return p;
}

bool digitPlace(char c)
{
    return c == '9' || c == '#';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A number laid into a template such as "999,999.99": the digit places take the number
// rounded to the places after the point, a "," shows only between digits, and the sign
// takes the blank left of the first digit. A number that does not fit shows "*" in
// every digit place.
std::string numberTemplate(double v, std::string_view tmpl)
{
    size_t dot = tmpl.find('.');
    if (dot == std::string_view::npos) dot = tmpl.size();
    int intPlaces = 0, decimals = 0;
    for (size_t i = 0; i < tmpl.size(); ++i)
        if (digitPlace(tmpl[i])) ++(i < dot ? intPlaces : decimals);

    std::string out(tmpl);
    auto overflow = [&] {
        for (size_t i = 0; i < out.size(); ++i)
            if (digitPlace(tmpl[i])) out[i] = '*';
        return out;
    };
    if (!std::isfinite(v)) return overflow();
    detail::Rounded r = detail::roundTo(v, decimals);
    int shown = r.intDigits() > 0 ? r.intDigits() : (intPlaces > 0 ? 1 : 0); // a lone "0"
    if (shown + (r.negative ? 1 : 0) > intPlaces) return overflow();

    int power = 0;
    for (size_t i = dot; i-- > 0;)
        if (digitPlace(tmpl[i])) {
            out[i] = power < shown ? r.digitAt(power) : ' ';
            ++power;
        }
    for (size_t i = 0; i < dot; ++i)
        if (tmpl[i] == ',' && !(i > 0 && isDigit(out[i - 1]))) out[i] = ' ';
    power = -1;
    for (size_t i = dot + 1; i < tmpl.size(); ++i)
        if (digitPlace(tmpl[i])) out[i] = r.digitAt(power--);
    if (r.negative) {
        size_t first = 0;
        while (first < dot && !(digitPlace(tmpl[first]) && out[first] != ' '))
            ++first;
        if (first == 0 || out[first - 1] != ' ') return overflow();
        out[first - 1] = '-';
    }
    return out;
}

std::string transformNumber(const Number &n, const Picture &p)
{
    std::string out = p.tmpl.empty() ? Str(n) : numberTemplate(n.value, p.tmpl);
    if (p.zeroBlank && n.value == 0.0) out.assign(out.size(), ' ');
    if (p.european)
        for (char &c : out)
            c = c == '.' ? ',' : c == ',' ? '.' : c;
    return out;
}

// Template characters take the next character of the text; without @R a literal lies
// over the character in its place, with @R it is inserted. Places past the end of the
// text are blank, and text past the end of the template is cut off.
std::string transformString(const std::string &s, const Picture &p)
{
    if (p.tmpl.empty()) return p.upper ? Upper(s) : s;
    std::string out;
    out.reserve(p.tmpl.size());
    size_t at = 0;
    for (char t : p.tmpl) {
        switch (t) {
        case '9':
        case '#':
        case 'A':
        case 'N':
        case 'X':
        case 'L':
        case 'Y':
        case '!': {
            if (at >= s.size()) {
                out += ' ';
                break;
            }
            char c = s[at++];
            if ((t == '!' || p.upper) && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            out += c;
            break;
        }
        default:
            out += t;
            if (!p.insert) ++at;
        }
    }
    return out;
}

} // namespace

std::string Transform(const Value &v, std::string_view picture)
{
    Picture p = parsePicture(picture);
    std::string out;
    switch (v.type()) {
    case Type::Numeric:
        out = transformNumber(v.numShape(), p);
        break;
    case Type::Character:
    case Type::Memo:
        out = transformString(v.str(), p);
        break;
    case Type::Date:
        out = DToC(v.dateValue());
        break;
    case Type::Logical: {
        bool yesNo = !p.tmpl.empty() && (p.tmpl[0] == 'Y' || p.tmpl[0] == 'y');
        out.assign(1, yesNo ? (v.logical() ? 'Y' : 'N') : (v.logical() ? 'T' : 'F'));
        break;
    }
    case Type::Nil:
        break;
    case Type::Array:
    case Type::Block:
        throw Error(ErrorKind::Expression, std::string("TRANSFORM: a value of type ") + typeLetter(v.type()) +
                                               " has no picture form");
    }
    if (p.width > 0 && static_cast<int64_t>(out.size()) > p.width) out.resize(static_cast<size_t>(p.width));
    return out;
}

} // namespace xbase
