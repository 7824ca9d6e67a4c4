// Recursive-descent parser for dBASE expressions. Precedence, loosest first:
// .OR., .AND., .NOT./!, comparisons (= == != <> # < <= > >= $), + -, * / %, ** ^,
// unary -, then subscripts, calls and alias->field. Operators of one level group from
// the left. Names are resolved here, so the tree holds no text to look up later.
#include <algorithm>
#include <charconv>

#include "xbase/error.h"
#include "xbase/expr_lexer.h"
#include "xbase/expr_nodes.h"
#include "xbase/runtime.h"

namespace xbase
{

namespace
{

// The names one code block introduces, and the values it takes from enclosing blocks.
struct BlockScope {
    // Points to the scope in the block() call that is still running for the enclosing block; null
    // for an outermost block.
    BlockScope *outer = nullptr;
    // The position in this list is the slot number of the parameter.
    std::vector<std::string> params; // upper case
    // Runs parallel to captures: entry i of both belongs to the same value, whose slot is
    // params.size() + i.
    std::vector<std::string> capturedNames;
    std::vector<NodePtr> captures; // built in the enclosing block's terms
};

// Reads the tokens once from left to right with one token of lookahead and builds the nodes on the
// way back up. Each parse method leaves at_ on the first token it did not use, which its caller
// then examines. An instance serves for one text.
class Parser
{
  public:
    Parser(std::string_view text, const RecordSource *layout, const FunctionRegistry &functions,
           const Variables *variables)
        : text_(text), tokens_(tokenize(text)), layout_(layout), functions_(functions), variables_(variables)
    {
    }

    NodePtr parse()
    {
        // Tested apart so that blank text gets its own message.
        if (peek().kind == Tok::End) throwExpressionError("empty expression", 0);
        NodePtr root = parseOr();
        // A complete expression may be followed by nothing: "a b" stops after a, and b is reported
        // here.
        if (peek().kind != Tok::End) unexpected(peek());
        return root;
    }

  private:
    const Token &peek() const { return tokens_[at_]; }
    // The last token is returned again rather than passed, so peek() stays inside the list however
    // often this is called at the end.
    const Token &next() { return tokens_[at_ < tokens_.size() - 1 ? at_++ : at_]; }
    bool accept(Tok kind)
    {
        if (peek().kind != kind) return false;
        next();
        return true;
    }
    const Token &expect(Tok kind, const char *what)
    {
        if (peek().kind != kind) {
            // At the end of the text there is no token to name, so the message says what is
            // missing rather than what stands in its place.
            if (peek().kind == Tok::End) throwExpressionError(std::string("missing ") + what, peek().pos);
            throwExpressionError(std::string("expected ") + what + " instead of " + describe(peek()),
                                 peek().pos);
        }
        return next();
    }
    [[noreturn]] void unexpected(const Token &t) { throwExpressionError("unexpected " + describe(t), t.pos); }
    static std::string describe(const Token &t)
    {
        if (t.kind == Tok::End) return "end of expression";
        if (t.kind == Tok::String) return "string";
        return std::string("'").append(t.text).append("'");
    }

    // Bounds the parser's own recursion (parentheses, unary operators, blocks, calls).
    class Nesting
    {
      public:
        // Counts for as long as the guard object lives, so each return path gives its level back.
        // "((1))" uses three levels: one for the whole expression and one for each parenthesis.
        Nesting(Parser &p, int pos) : p_(p)
        {
            if (++p_.nesting_ > kMaxNesting) throwExpressionError("expression nested too deeply", pos);
        }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;
        ~Nesting() { --p_.nesting_; }

      private:
        Parser &p_;
    };
    // A long chain such as 1+1+1 does not count against this, as parseLevel() reads it in a loop.
    static constexpr int kMaxNesting = 200;

    // Levels of binary operators, loosest first; .NOT. stands between .AND. and the
    // comparisons, so "! Deleted()" and "!a = b" negate the whole comparison.
    enum Level {
        // The order of the values matters: parseLevel() reaches the next tighter level by adding
        // 1.
        OrLevel,
        AndLevel,
        NotLevel,
        ComparisonLevel,
        AdditiveLevel,
        MultiplicativeLevel,
        PowerLevel
    };

    struct BinarySymbol {
        Tok token;
        Level level;
        BinaryOp op;
    };
    // NotLevel has no entry, being a prefix operator that parseNot() reads. A new binary operator
    // needs its row here and its case in the functions that apply it.
    static constexpr BinarySymbol kBinary[] = {
        {Tok::Or, OrLevel, BinaryOp::Or},
        {Tok::And, AndLevel, BinaryOp::And},
        {Tok::Eq, ComparisonLevel, BinaryOp::Eq},
        {Tok::ExactEq, ComparisonLevel, BinaryOp::ExactEq},
        {Tok::Ne, ComparisonLevel, BinaryOp::Ne},
        {Tok::Lt, ComparisonLevel, BinaryOp::Lt},
        {Tok::Le, ComparisonLevel, BinaryOp::Le},
        {Tok::Gt, ComparisonLevel, BinaryOp::Gt},
        {Tok::Ge, ComparisonLevel, BinaryOp::Ge},
        {Tok::Dollar, ComparisonLevel, BinaryOp::Contains},
        {Tok::Plus, AdditiveLevel, BinaryOp::Add},
        {Tok::Minus, AdditiveLevel, BinaryOp::Sub},
        {Tok::Star, MultiplicativeLevel, BinaryOp::Mul},
        {Tok::Slash, MultiplicativeLevel, BinaryOp::Div},
        {Tok::Percent, MultiplicativeLevel, BinaryOp::Mod},
        {Tok::Power, PowerLevel, BinaryOp::Pow},
    };

    static const BinarySymbol *binaryAt(Level level, Tok token)
    {
        // The level must match as well as the token. That ends the loop in parseLevel() at an
        // operator of another level, leaving it to the caller that handles that level.
        for (const BinarySymbol &b : kBinary)
            if (b.token == token && b.level == level) return &b;
        return nullptr;
    }

    NodePtr parseOr()
    {
        // Every nested expression (parenthesis, subscript, argument, block body) enters through
        // this method, so one guard here counts them all.
        Nesting guard(*this, peek().pos);
        return parseLevel(OrLevel);
    }

    // Operators of one level group from the left.
    NodePtr parseLevel(Level level)
    {
        if (level == NotLevel) return parseNot();
        // From AndLevel the step leads to NotLevel and so to parseNot(); past PowerLevel there are
        // no more binary operators and the unary ones follow.
        auto operand = [&] { return level == PowerLevel ? parseUnary() : parseLevel(Level(level + 1)); };
        NodePtr left = operand();
        while (const BinarySymbol *b = binaryAt(level, peek().kind)) {
            int pos = next().pos;
            // The tree so far becomes the left operand of the next operator: 10 - 4 - 3 is built
            // as (10 - 4) - 3 and gives 3. Powers group the same way, so 2 ** 3 ** 2 is 8 ** 2, or
            // 64.
            left = makeBinary(b->op, std::move(left), operand(), pos);
        }
        return left;
    }

    NodePtr parseNot()
    {
        if (peek().kind == Tok::Not) {
            Nesting guard(*this, peek().pos);
            int pos = next().pos;
            // Calls itself so that repeated negations such as "! ! a" nest, and takes in a whole
            // comparison once no further "!" follows.
            return makeUnary(UnaryOp::Not, parseNot(), pos);
        }
        return parseLevel(ComparisonLevel);
    }

    // Unary minus binds tighter than "**"; a "!" met where an operand stands negates it.
    NodePtr parseUnary()
    {
        // -2 ** 2 is (-2) ** 2, which gives 4, and 2 ** -1 needs no parentheses. A "!" gets here
        // only behind another operator or a minus, as in a = !b, where it covers b alone; a
        // leading one was taken by parseNot().
        if (peek().kind == Tok::Minus || peek().kind == Tok::Not) {
            Nesting guard(*this, peek().pos);
            const Token &t = next();
            return makeUnary(t.kind == Tok::Minus ? UnaryOp::Negate : UnaryOp::Not, parseUnary(), t.pos);
        }
        return parsePostfix();
    }

    NodePtr parsePostfix()
    {
        // Subscripts are read before an outer unary operator is applied, so -a[1] negates the
        // element and not the array.
        NodePtr node = parsePrimary();
        while (peek().kind == Tok::LBracket) {
            next();
            // a[i, j] is a[i][j]
            do {
                const Token &at = peek();
                // Each index wraps the node built so far, and its own position is recorded, so
                // that an error can point to the index at fault.
                node = makeSubscript(std::move(node), parseOr(), at.pos);
            } while (accept(Tok::Comma));
            expect(Tok::RBracket, "']'");
        }
        return node;
    }

    NodePtr parsePrimary()
    {
        // The token is taken before it is examined, so number(), name() and block() start with
        // theirs already consumed.
        const Token &t = next();
        switch (t.kind) {
        case Tok::Number:
            return number(t);
        case Tok::String:
            return makeConstant(Value::character(std::string(t.text)), t.pos);
        case Tok::True:
            return makeConstant(Value::logical(true), t.pos);
        case Tok::False:
            return makeConstant(Value::logical(false), t.pos);
        case Tok::LParen: {
            // Parentheses leave no node of their own; they show only in the shape of the tree.
            NodePtr inner = parseOr();
            expect(Tok::RParen, "')'");
            return inner;
        }
        case Tok::LBrace:
            return block(t);
        case Tok::Name:
            return name(t);
        default:
            unexpected(t);
        }
    }

    NodePtr number(const Token &t)
    {
        // from_chars reads in the C locale whatever the user's locale is.
        double v = 0;
        auto [end, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
        // The whole token has to be read: leftover characters are an error just as a value too
        // large for a double is.
        if (ec != std::errc() || end != t.text.data() + t.text.size())
            throwExpressionError("number " + std::string(t.text) + " out of range", t.pos);
        // The digits as written set the decimals: "2.50" has length 4 with the dot at 1, giving 2.
        // The arithmetic derives the shape of its results from this count.
        size_t dot = t.text.find('.');
        int decimals = dot == std::string_view::npos ? 0 : static_cast<int>(t.text.size() - dot - 1);
        return makeConstant(Value::number(v, 0, decimals), t.pos);
    }

    NodePtr name(const Token &t)
    {
        // The lookups below run in a fixed order: a call or alias by the next token, then block
        // parameter, field and variable. A parameter therefore hides a field of the same name, and
        // a field hides a variable.
        if (peek().kind == Tok::LParen) return call(t);
        if (peek().kind == Tok::Arrow) {
            next();
            const Token &field = expect(Tok::Name, "a field name after '->'");
            // FIELD-> goes straight to the current record layout, past parameters and variables,
            // so it reaches a field that a block parameter hides. It is tested before the aliases,
            // so an alias of that name cannot be addressed.
            if (Upper(t.text) == "FIELD") return currentField(field);
            return aliasField(t, field);
        }
        std::string key = Upper(t.text);
        if (NodePtr param = parameter(key, scope_, t.pos)) return param;
        if (layout_) {
            int index = layout_->fieldIndex(t.text);
            if (index >= 0) return makeField(index, key, t.pos);
        }
        if (variables_) {
            // The variable is read now and its value enters the tree as a constant, so evaluating
            // the tree does not look the name up again.
            if (const Value *v = variables_->find(key)) return makeConstant(*v, t.pos);
        }
        throwExpressionError("unknown name " + key, t.pos);
    }

    NodePtr currentField(const Token &field)
    {
        // Without a layout there are no fields, and the name is reported as unknown like a
        // misspelt one.
        int index = layout_ ? layout_->fieldIndex(field.text) : -1;
        if (index < 0) throwExpressionError("unknown field " + Upper(field.text), field.pos);
        return makeField(index, Upper(field.text), field.pos);
    }

    NodePtr aliasField(const Token &alias, const Token &field)
    {
        std::string aliasName = Upper(alias.text);
        // The field index comes from the layout of the alias, not from the current one; the alias
        // must therefore be known when the text is parsed.
        const RecordSource *area = layout_ ? layout_->alias(aliasName) : nullptr;
        if (!area) throwExpressionError("unknown alias " + aliasName, alias.pos);
        int index = area->fieldIndex(field.text);
        if (index < 0)
            throwExpressionError("alias " + aliasName + " has no field " + Upper(field.text), field.pos);
        return makeAliasField(aliasName, Upper(field.text), index, alias.pos);
    }

    // A block parameter by name, looked for in the block being parsed and then outwards;
    // one from an enclosing block becomes a captured value of each block in between.
    NodePtr parameter(const std::string &key, BlockScope *scope, int pos)
    {
        // In {|a| {|b| a + b}} the inner block has b in slot 0 and does not know a. The outer
        // block answers with its own slot 0, which becomes the first capture of the inner one, and
        // the inner block reads it from slot 1 + 0 = 1.
        if (!scope) return nullptr;
        for (size_t i = 0; i < scope->params.size(); ++i)
            if (scope->params[i] == key) return makeSlot(static_cast<int>(i), pos);
        // A second use of the same outer name finds its earlier capture and shares the slot.
        for (size_t i = 0; i < scope->capturedNames.size(); ++i)
            if (scope->capturedNames[i] == key)
                return makeSlot(static_cast<int>(scope->params.size() + i), pos);
        NodePtr outer = parameter(key, scope->outer, pos);
        // Nothing is recorded on the way back when no block has the name, so name() can go on to
        // fields and variables.
        if (!outer) return nullptr;
        scope->capturedNames.push_back(key);
        scope->captures.push_back(std::move(outer));
        return makeSlot(static_cast<int>(scope->params.size() + scope->captures.size() - 1), pos);
    }

    NodePtr call(const Token &t)
    {
        // Looked up before the arguments are parsed, so an unknown function is reported ahead of
        // any error inside its parentheses.
        const FunctionDef *def = functions_.find(t.text);
        if (!def) throwExpressionError("unknown function " + Upper(t.text), t.pos);
        expect(Tok::LParen, "'('");
        std::vector<NodePtr> args;
        if (!accept(Tok::RParen)) {
            for (;;) {
                // f(a, , b): an argument left out is NIL.
                if (peek().kind == Tok::Comma || peek().kind == Tok::RParen)
                    args.push_back(makeConstant(Value(), peek().pos));
                else
                    args.push_back(parseOr());
                if (accept(Tok::RParen)) break;
                expect(Tok::Comma, "',' or ')'");
            }
        }
        int count = static_cast<int>(args.size());
        if (count < def->minArgs)
            throwExpressionError(
                def->name + "() needs at least " + std::to_string(def->minArgs) + " argument(s)", t.pos);
        // A negative maxArgs means there is no upper limit.
        if (def->maxArgs >= 0 && count > def->maxArgs)
            throwExpressionError(
                def->name + "() takes at most " + std::to_string(def->maxArgs) + " argument(s)", t.pos);
        return makeCall(*def, std::move(args), t.pos);
    }

    // {|a, b| expr, expr}
    NodePtr block(const Token &open)
    {
        expect(Tok::Bar, "'|' after '{'");
        BlockScope scope;
        scope.outer = scope_;
        if (!accept(Tok::Bar)) {
            for (;;) {
                const Token &p = expect(Tok::Name, "a parameter name");
                std::string key = Upper(p.text);
                // Names are compared in upper case, so {|a, A| ...} is refused.
                for (const std::string &seen : scope.params)
                    if (seen == key) throwExpressionError("parameter " + key + " named twice", p.pos);
                scope.params.push_back(key);
                if (accept(Tok::Bar)) break;
                expect(Tok::Comma, "',' or '|'");
            }
        }
        auto body = std::make_shared<BlockBody>();
        // Set only once the parameter list is complete: capture slots are numbered from
        // params.size(), so a parameter added later would shift them.
        scope_ = &scope;
        do {
            // At least one expression is required; in {||} the closing brace is reported as
            // unexpected.
            body->exprs.push_back(parseOr());
        } while (accept(Tok::Comma));
        // Names after this block must resolve in the enclosing one again, and scope is gone when
        // this method returns.
        scope_ = scope.outer;
        const Token &close = expect(Tok::RBrace, "'}'");
        body->paramCount = static_cast<int>(scope.params.size());
        for (const NodePtr &e : body->exprs)
            body->depth = std::max(body->depth, e->depth);
        body->pos = open.pos;
        // Parameters come first and captures after them, matching the slots parameter() gave out.
        // It has to be computed before the captures are moved away below.
        body->slotCount = body->paramCount + static_cast<int>(scope.captures.size());
        // The source text including both braces: with "{" at 4 and "}" at 11 it takes 8 characters
        // from 4.
        body->text = std::string(text_.substr(open.pos, close.pos + 1 - open.pos));
        return makeBlock(std::move(body), std::move(scope.captures), open.pos);
    }

    std::string_view text_;
    std::vector<Token> tokens_;
    size_t at_ = 0;
    // May be null, as may variables_; names are then not sought there.
    const RecordSource *layout_;
    const FunctionRegistry &functions_;
    const Variables *variables_;
    // The innermost block whose body is being parsed, null outside any block.
    BlockScope *scope_ = nullptr;
    int nesting_ = 0;
};

} // namespace

NodePtr parseExpression(std::string_view text, const RecordSource *layout, const FunctionRegistry &functions,
                        const Variables *variables)
{
    return Parser(text, layout, functions, variables).parse();
}

// Works on the source text, not on a tree: with x as the argument, "F(b)" becomes "F(x,b)" and
// "F()" becomes "F(x)". Text without a call comes back unchanged. The argument is inserted as
// given, without being parsed here.
std::string insertFirstArgument(std::string_view text, std::string_view argument)
{
    std::vector<Token> tokens;
    try {
        tokens = tokenize(text);
    } catch (const Error &) {
        return std::string(text); // compiling the text reports what is wrong with it
    }
    // The first name followed by "(" is the first call; strings were skipped by the lexer.
    for (size_t i = 0; i + 2 < tokens.size(); ++i) {
        if (tokens[i].kind != Tok::Name || tokens[i + 1].kind != Tok::LParen) continue;
        // The offset just behind the "(": in "F(b)" it is 2, so the text splits into "F(" and
        // "b)".
        size_t at = static_cast<size_t>(tokens[i + 1].pos) + 1;
        std::string out(text.substr(0, at));
        out += argument;
        if (tokens[i + 2].kind != Tok::RParen) out += ',';
        out += text.substr(at);
        return out;
    }
    return std::string(text);
}

} // namespace xbase
