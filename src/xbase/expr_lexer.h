// Splits dBASE expression text into tokens. The lexer knows whether an operand or an
// operator is expected, because "[" opens a string in operand position and a subscript
// after an operand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xbase
{

enum class Tok {
    End,
    Number, // text holds the digits as written
    String, // text holds the contents without the delimiters
    Name,   // text holds the name as written
    True,   // .T.
    False,  // .F.
    And,    // .AND.
    Or,     // .OR.
    Not,    // .NOT. or !
    Plus,
    Minus,
    Star,
    Slash,
    Percent,
    Power, // ** or ^
    Eq,
    ExactEq,
    Ne, // != <> #
    Lt,
    Le,
    Gt,
    Ge,
    Dollar,
    LParen,
    RParen,
    LBracket,
    RBracket,
    LBrace,
    RBrace,
    Bar,
    Comma,
    Arrow,
};

struct Token {
    Tok kind = Tok::End;
    int pos = 0; // 0-based offset of the first character in the text
    std::string_view text;
};

// Tokens of `text`, ending with one Tok::End. Throws Error(Expression) naming the
// character and its 1-based position when the text holds something no expression can.
std::vector<Token> tokenize(std::string_view text);

// "<what> at position <n>" as every expression error reads.
[[noreturn]] void throwExpressionError(const std::string &what, int pos);

} // namespace xbase
