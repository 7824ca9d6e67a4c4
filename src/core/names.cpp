// Name checks, small text and value helpers, the sorted-list search.
#include "core/names.h"

#include "core/prompt.h"
#include "platform/ascii.h"
#include "xbase/expr.h"

namespace core
{

namespace
{

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The first character of `name` that is in `refused` (or a control character when
// `controls`); 0 when none is.
char firstRefused(std::string_view name, std::string_view refused, bool controls)
{
    for (char c : name)
        if (refused.find(c) != std::string_view::npos || (controls && static_cast<unsigned char>(c) < 32))
            return c;
    return 0;
}

// Compares the whole name whatever its case: "com1" is reserved, while "COM0", "COM10" and "CONE"
// are not. The length test comes before the digit test, so name[3] exists when it is read.
bool reservedDeviceName(std::string_view name)
{
    for (const char *n : {"CON", "PRN", "AUX", "NUL"})
        if (platform::equalsNoCase(name, n)) return true;
    if (name.size() == 4 && (platform::equalsNoCase(name.substr(0, 3), "COM") ||
                             platform::equalsNoCase(name.substr(0, 3), "LPT")))
        return name[3] >= '1' && name[3] <= '9';
    return false;
}

// Byte comparison of texts as the sorted list is ordered; a shorter text that is a prefix
// sorts first.
int compareValues(const xbase::Value &a, const xbase::Value &b)
{
    // std::string compares characters as unsigned bytes, so bytes from 128 up sort after the ASCII
    // letters. A list handed to BINSCAN has to be sorted in this same order.
    if (a.isString() && b.isString()) return a.str().compare(b.str());
    if (a.isNumber() && b.isNumber()) return a.num() < b.num() ? -1 : a.num() > b.num() ? 1 : 0;
    if (a.isDate() && b.isDate())
        return a.dateValue() < b.dateValue() ? -1 : a.dateValue() > b.dateValue() ? 1 : 0;
    // Values of different kinds are ordered by type alone, so such a pair never compares as equal.
    return static_cast<int>(a.type()) - static_cast<int>(b.type());
}

bool beginsWith(const xbase::Value &element, const xbase::Value &value)
{
    // Tested before the types are compared, so a memo text and a character text can still match.
    // An empty `value` matches every text.
    if (element.isString() && value.isString()) return element.str().starts_with(value.str());
    if (element.type() != value.type()) return false;
    return compareValues(element, value) == 0;
}

// Adapts a compiled expression to the code block interface. It owns both the expression and its
// source text, ignores the arguments of eval and passes only the record on.
class ExpressionBlock : public xbase::CodeBlock
{
  public:
    ExpressionBlock(xbase::Expression expr, std::string text) : expr_(std::move(expr)), text_(std::move(text))
    {
    }
    xbase::Value eval(std::span<const xbase::Value>, const xbase::RecordSource *record) const override
    {
        return expr_.eval(record);
    }
    int paramCount() const override { return 0; }
    const std::string &text() const override { return text_; }

  private:
    xbase::Expression expr_;
    std::string text_;
};

} // namespace

// The checks see the name without its outer blanks, but the caller's text is not changed. They
// stop at the first fault, so the user gets one message at a time. As the point is refused first,
// "CON.x" is reported for its character and not as a device name.
bool VALIDDBFNAME(std::string_view name, bool speciesList)
{
    const std::string_view what = speciesList ? "species list name" : "database name";
    const std::string_view n = platform::trimBlanks(name);
    if (n.empty()) {
        prompt().alert("Empty " + std::string(what));
        return false;
    }
    if (char c = firstRefused(n, ".*/|\\[]%@^+()=:?\"<>", true)) {
        prompt().alert("Illegal character in " + std::string(what) + " (" + std::string(1, c) + ")");
        return false;
    }
    if (reservedDeviceName(n)) {
        prompt().alert("Illegal " + std::string(what) + " (" + std::string(n) + ")");
        return false;
    }
    return true;
}

bool VALIDFILENAME(std::string_view name)
{
    const std::string_view n = platform::trimBlanks(name);
    if (n.empty()) {
        prompt().alert("Empty file name");
        return false;
    }
    // Both slashes are refused, so this takes a bare file name and not a path.
    if (char c = firstRefused(n, "*/|\\[]%@^+()=", false)) {
        prompt().alert("Illegal character in name (" + std::string(1, c) + ")");
        return false;
    }
    return true;
}

// Only the emptiness test ignores blanks. The other tests read the name as given, so "AB " is
// refused with "<space>". That first test also guarantees a character for name.front().
std::optional<NameFault> fieldNameFault(std::string_view name)
{
    if (platform::trimBlanks(name).empty()) return NameFault{"A field name is required", {}};
    const std::string title = "Error in field name " + std::string(name);
    if (isDigit(name.front())) return NameFault{"The first character can not be a number", title};
    for (char c : name)
        if (!isLetter(c) && !isDigit(c) && c != '_')
            return NameFault{"Character not valid: " + (c == ' ' ? std::string("<space>") : std::string(1, c)), title};
    return std::nullopt;
}

bool CHKFIELD(std::string_view name)
{
    const auto fault = fieldNameFault(name);
    if (fault) prompt().alert(fault->text, fault->title);
    return !fault;
}

// "PINUS SYLVESTRIS" becomes "Pinus sylvestris": only the very first character is raised, not that
// of each word.
std::string STRCAPFIRST(std::string_view text)
{
    std::string out = platform::asciiLower(text);
    if (!out.empty()) out[0] = platform::asciiUpper(out[0]);
    return out;
}

// Only nil counts as not given; an empty text or a 0 is kept.
xbase::Value DEFAULTVALUE(const xbase::Value &value, const xbase::Value &def)
{
    return value.isNil() ? def : value;
}

// Looks no further than the first character: "1abc" and "." pass, "-5" and " 5" do not.
bool ISNUMBER(std::string_view c)
{
    return !c.empty() && (isDigit(c.front()) || c.front() == '.');
}

// "a;b;" gives "a", "b" and "", and an empty text gives one empty piece, so callers can read the
// first piece without a test.
std::vector<std::string> CDADELIMIT(std::string_view text, std::string_view delimiter)
{
    std::vector<std::string> pieces;
    // An empty delimiter would be found at `pos` again and again without moving on, so the loop
    // below would not end.
    if (delimiter.empty()) return {std::string(text)};
    size_t pos = 0;
    for (size_t at; (at = text.find(delimiter, pos)) != std::string_view::npos; pos = at + delimiter.size())
        pieces.emplace_back(text.substr(pos, at - pos));
    pieces.emplace_back(text.substr(pos));
    return pieces;
}

// Works in two passes: "a \r\n b" first becomes "a  /  b", then "a / b". A CR or LF standing alone
// is copied unchanged.
std::string TRANSFORMREMARKS(std::string_view text)
{
    // Line breaks first, so the blanks they leave beside " / " are reduced too.
    std::string joined;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            joined += " / ";
            ++i;
        } else {
            joined += text[i];
        }
    }
    std::string out;
    for (char c : joined)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    return out;
}

// The new text keeps the length and the kind (memo or character) of the old one. A text of length
// 0 has no room for the key and stays empty, yet the result is still 2.
int PUSHCHAR(xbase::Value &value, int key)
{
    if (!value.isString() || key <= 30 || key > 255) return 1;
    const std::string &s = value.str();
    if (s.find_first_not_of(' ') != std::string::npos) return 1;
    std::string typed(s.size(), ' ');
    if (!typed.empty()) typed[0] = static_cast<char>(key);
    value = value.type() == xbase::Type::Memo ? xbase::Value::memo(typed) : xbase::Value::character(typed);
    return 2;
}

// Narrows the range to the first element that does not sort before `value`. A longer text sorts
// after its own prefix, so this is also the first prefix match. With {"AA", "ABC", "ABD"}, "AB"
// and 1 to 3: mid 2 sets high to 2, mid 1 sets low to 2, and position 2 matches.
int BINSCAN(const xbase::Array &list, const xbase::Value &value, int low, int high)
{
    const int size = static_cast<int>(list.size());
    auto at = [&](int i) -> const xbase::Value * { return i >= 1 && i <= size ? &list[i - 1] : nullptr; };
    bool ran = false;
    while (high > low) {
        ran = true;
        int mid = low + (high - low) / 2;
        const xbase::Value *m = at(mid);
        if (!m) return 0;
        if (compareValues(*m, value) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    // The halving only finds where `value` would stand, so the element there must still be tested:
    // "Z" in the list above ends at 3, which does not match, and gives 0. A range of 1 to 1 skips
    // the loop and tests element 1 directly; high 0, as for an empty list, gives 0.
    const xbase::Value *hit = ran ? at(low) : (high != 0 ? at(1) : nullptr);
    return hit && beginsWith(*hit, value) ? (ran ? low : 1) : 0;
}

xbase::BlockRef COMPILE(std::string_view text, const xbase::RecordSource *layout)
{
    // Compiled before the block is made, so an error leaves no half-built block. The "{|| ...}"
    // form is only what text() reports; it is not what gets compiled.
    xbase::Expression expr = xbase::Expression::compile(text, layout);
    return std::make_shared<ExpressionBlock>(std::move(expr), "{|| " + std::string(text) + "}");
}

} // namespace core
