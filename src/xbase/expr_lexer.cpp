// Lexing of expression text in the forms met in real data: dot-words in any case,
// numbers glued to them ("100.and.", "1.5.and..not."), three string delimiters.
#include "xbase/expr_lexer.h"

#include "xbase/error.h"

namespace xbase
{

void throwExpressionError(const std::string &what, int pos)
{
    // Turns the 0-based offset into the 1-based position shown to users: offset 0 reads "at
    // position 1". rethrowWithin searches for the words " at position " to see whether an error is
    // already located, so both must change together.
    throw Error(ErrorKind::Expression, what + " at position " + std::to_string(pos + 1));
}

namespace
{

// Names are ASCII whatever the process locale says about bytes above 127.
bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isNameStart(char c)
{
    return isLetter(c) || c == '_';
}

bool isNameChar(char c)
{
    return isLetter(c) || isDigit(c) || c == '_';
}

bool equalsUpper(std::string_view word, std::string_view upper)
{
    if (word.size() != upper.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        // Only `word` is folded; `upper` must already be in upper case.
        char c = word[i] >= 'a' && word[i] <= 'z' ? static_cast<char>(word[i] - 'a' + 'A') : word[i];
        if (c != upper[i]) return false;
    }
    return true;
}

// The dot-word (.T. .F. .AND. .OR. .NOT.) starting at text[i] == '.'; End when none.
Tok dotWord(std::string_view text, size_t i, size_t &length)
{
    size_t j = i + 1;
    while (j < text.size() && isLetter(text[j]))
        ++j;
    // At least one letter and a closing dot are needed, so ".5", ".." and ".and" without its last
    // dot are no dot-words.
    if (j >= text.size() || text[j] != '.' || j == i + 1) return Tok::End;
    std::string_view word = text.substr(i + 1, j - i - 1);
    // Set before the word is recognised, so the length means something only when the result is not
    // End.
    length = j + 1 - i;
    if (equalsUpper(word, "T")) return Tok::True;
    if (equalsUpper(word, "F")) return Tok::False;
    if (equalsUpper(word, "AND")) return Tok::And;
    if (equalsUpper(word, "OR")) return Tok::Or;
    if (equalsUpper(word, "NOT")) return Tok::Not;
    return Tok::End;
}

// After these tokens an operand is expected, so "[" opens a string there.
bool expectsOperand(const std::vector<Token> &out)
{
    // At the start of the text "[abc]" is a string; after a name, as in aList[1], the bracket is a
    // subscript.
    if (out.empty()) return true;
    switch (out.back().kind) {
    case Tok::Number:
    case Tok::String:
    case Tok::Name:
    case Tok::True:
    case Tok::False:
    case Tok::RParen:
    case Tok::RBracket:
    case Tok::RBrace:
        return false;
    default:
        return true;
    }
}

struct Symbol {
    std::string_view text;
    Tok kind;
};

// Longest first, so "**" wins over "*" and "==" over "=".
constexpr Symbol kSymbols[] = {
    {"**", Tok::Power}, {"==", Tok::ExactEq}, {"!=", Tok::Ne},    {"<>", Tok::Ne},    {"<=", Tok::Le},
    {">=", Tok::Ge},    {"->", Tok::Arrow},   {"+", Tok::Plus},   {"-", Tok::Minus},  {"*", Tok::Star},
    {"/", Tok::Slash},  {"%", Tok::Percent},  {"^", Tok::Power},  {"=", Tok::Eq},     {"#", Tok::Ne},
    {"<", Tok::Lt},     {">", Tok::Gt},       {"$", Tok::Dollar}, {"!", Tok::Not},    {"(", Tok::LParen},
    {")", Tok::RParen}, {"]", Tok::RBracket}, {"{", Tok::LBrace}, {"}", Tok::RBrace}, {"|", Tok::Bar},
    {",", Tok::Comma},
};

} // namespace

// Makes one pass from left to right. The tokens are views into `text`, which must outlive them.
std::vector<Token> tokenize(std::string_view text)
{
    std::vector<Token> out;
    size_t i = 0;
    auto push = [&](Tok kind, size_t start, size_t length) {
        out.push_back({kind, static_cast<int>(start), text.substr(start, length)});
    };
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        size_t start = i;
        if (isNameStart(c)) {
            while (i < text.size() && isNameChar(text[i]))
                ++i;
            push(Tok::Name, start, i - start);
            continue;
        }
        // A leading dot counts when a digit follows: for ".5" the first loop takes nothing, and
        // the dot and the 5 are read below.
        if (isDigit(c) || (c == '.' && i + 1 < text.size() && isDigit(text[i + 1]))) {
            while (i < text.size() && isDigit(text[i]))
                ++i;
            size_t wordLength = 0;
            // A dot after the digits belongs to the number unless it opens a dot-word.
            if (i < text.size() && text[i] == '.' && dotWord(text, i, wordLength) == Tok::End) {
                ++i;
                while (i < text.size() && isDigit(text[i]))
                    ++i;
            }
            // Catches "12abc", and also "100.xyz.": that is no known dot-word, so the dot joins
            // the number and a letter follows.
            if (i < text.size() && isNameStart(text[i]))
                throwExpressionError("a name cannot start with a digit", static_cast<int>(start));
            push(Tok::Number, start, i - start);
            continue;
        }
        if (c == '.') {
            size_t length = 0;
            Tok kind = dotWord(text, i, length);
            if (kind == Tok::End) throwExpressionError("unexpected '.'", static_cast<int>(i));
            push(kind, start, length);
            i += length;
            continue;
        }
        if (c == '\'' || c == '"' || (c == '[' && expectsOperand(out))) {
            char close = c == '[' ? ']' : c;
            // There is no escape: the first closing delimiter ends the string, so a text
            // containing one kind of quote needs another delimiter.
            size_t end = text.find(close, i + 1);
            if (end == std::string_view::npos)
                throwExpressionError("unterminated string", static_cast<int>(start));
            // The position is that of the opening delimiter, while the text starts one character
            // later and may be empty.
            out.push_back({Tok::String, static_cast<int>(start), text.substr(i + 1, end - i - 1)});
            i = end + 1;
            continue;
        }
        // Reached only after an operand, since the string case above takes the other brackets.
        if (c == '[') {
            push(Tok::LBracket, start, 1);
            ++i;
            continue;
        }
        if (c == '&') throwExpressionError("macro substitution (&) is not allowed", static_cast<int>(i));
        bool matched = false;
        for (const Symbol &s : kSymbols) {
            // The table's order decides, as the first match wins. Near the end substr just returns
            // fewer characters, so a final "<" cannot match "<=".
            if (text.substr(i, s.text.size()) == s.text) {
                push(s.kind, start, s.text.size());
                i += s.text.size();
                matched = true;
                break;
            }
        }
        if (!matched) {
            // Printable ASCII is quoted; control characters and bytes from 127 up are shown by
            // number, such as "byte 200".
            std::string shown = c > ' ' && c < 127 ? std::string("'") + c + "'"
                                                   : "byte " + std::to_string(static_cast<unsigned char>(c));
            throwExpressionError("unexpected character " + shown, static_cast<int>(i));
        }
    }
    // Lies one past the last character, so an error about a text that stops too early, such as
    // "a+", can point to position 3.
    out.push_back({Tok::End, static_cast<int>(text.size()), {}});
    return out;
}

} // namespace xbase
