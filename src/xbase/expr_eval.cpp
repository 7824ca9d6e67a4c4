// Evaluation of compiled expressions: the node kinds, code-block values, and the
// Expression object callers hold. Everything a node needs was resolved when it was
// built, so evaluation does no name lookups.
#include <algorithm>
#include <array>
#include <charconv>
#include <new>

#include "xbase/error.h"
#include "xbase/expr_lexer.h"
#include "xbase/expr_nodes.h"

namespace xbase
{

// Evaluates the node in full and refuses any result that is not logical, so a number, a text or
// NIL is not read as true or false. Node kinds that can decide without building a Value override
// this.
bool CompiledNode::test(const Frame &frame) const
{
    Value v = eval(frame);
    if (!v.isLogical())
        throwExpressionError(std::string("a logical value is needed, got type ") + typeLetter(v.type()), pos);
    return v.logical();
}

namespace
{

// Evaluation depth of the trees running on this thread: a block stored in an array it
// scans itself would otherwise recurse until the stack is gone.
thread_local int tlsEvalDepth = 0;

// Claims `depth` levels of this thread's budget for as long as the object lives, so an exception
// unwinding through an evaluation gives them back too. A whole tree is charged at once, before its
// first node runs, which is why the nodes do no counting themselves.
class DepthBudget
{
  public:
    DepthBudget(int depth, int pos) : depth_(depth)
    {
        // The check must come before the addition: when a constructor throws, the destructor does
        // not run, so the counter has to be unchanged. With 3500 levels in use, a tree of depth
        // 500 still fits (4000 is not over the limit) and one of depth 501 is refused.
        if (tlsEvalDepth + depth > kMaxEvalDepth) throwExpressionError("code blocks nested too deeply", pos);
        tlsEvalDepth += depth;
    }
    DepthBudget(const DepthBudget &) = delete;
    DepthBudget &operator=(const DepthBudget &) = delete;
    ~DepthBudget() { tlsEvalDepth -= depth_; }

  private:
    int depth_;
};

std::string shortest(double v)
{
    char buf[32];
    // Without a precision, to_chars writes the fewest digits that read back as the same double:
    // 2.5 gives "2.5" and 3.0 gives "3".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// Sets a new node's depth from its deepest child; refuses trees too deep to evaluate.
NodePtr withDepth(NodePtr node, int childDepth)
{
    node->depth = childDepth + 1;
    if (node->depth > kMaxNodeDepth) throwExpressionError("expression nested too deeply", node->pos);
    return node;
}

int deepest(const std::vector<NodePtr> &nodes)
{
    // Stays 0 for an empty list, so a call without arguments gets depth 1, like a leaf.
    int d = 0;
    for (const NodePtr &n : nodes)
        d = std::max(d, n->depth);
    return d;
}

// An evaluation error raised inside a function names the call it happened in, once.
[[noreturn]] void rethrowWithin(const Error &e, const std::string &name, int pos)
{
    std::string what = e.what();
    // A text that already has a position was raised by an evaluation inside the function, such as
    // a code block it ran, and goes on unchanged. That keeps the name and position of the
    // innermost call. Errors of other kinds also pass through as they are.
    if (e.kind() != ErrorKind::Expression || what.find(" at position ") != std::string::npos) throw e;
    std::string prefix = std::string(errorKindName(e.kind())) + ": ";
    if (what.starts_with(prefix)) what.erase(0, prefix.size());
    throwExpressionError(what + " in " + name + "()", pos);
}

class ConstantNode : public CompiledNode
{
  public:
    // The base class is initialised before the members, so value.type() is read before the value
    // is moved from.
    ConstantNode(Value value, int pos) : CompiledNode(pos, value.type()), value_(std::move(value)) {}
    Value eval(const Frame &) const override { return value_; }
    bool isConstant() const override { return true; }
    // Writable access for makeBinary, which grows a text constant in place while the tree is still
    // being built.
    Value &value() { return value_; }

  private:
    Value value_;
};

class FieldNode : public CompiledNode
{
  public:
    // RecordSource reports positions but no types, so the type stays Nil and type checks on fields
    // wait until evaluation.
    FieldNode(int index, std::string name, int pos)
        : CompiledNode(pos, Type::Nil), index_(index), name_(std::move(name))
    {
    }
    Value eval(const Frame &frame) const override
    {
        if (!frame.record) throwExpressionError("field " + name_ + " read without a record", pos);
        return frame.record->fieldValue(index_);
    }

  private:
    int index_;
    std::string name_;
};

class AliasFieldNode : public CompiledNode
{
  public:
    AliasFieldNode(std::string alias, std::string field, int index, int pos)
        : CompiledNode(pos, Type::Nil), alias_(std::move(alias)), field_(std::move(field)), index_(index)
    {
    }
    Value eval(const Frame &frame) const override
    {
        // The area is looked up on each evaluation, but index_ was fixed at compile time. The area
        // open under this alias must therefore still have its fields in the same order. A null
        // record ends in the same error as an unknown alias.
        const RecordSource *area = frame.record ? frame.record->alias(alias_) : nullptr;
        if (!area) throwExpressionError("alias " + alias_ + " is not open", pos);
        return area->fieldValue(index_);
    }

  private:
    std::string alias_;
    std::string field_;
    int index_;
};

class SlotNode : public CompiledNode
{
  public:
    SlotNode(int slot, int pos) : CompiledNode(pos, Type::Nil), slot_(slot) {}
    // Expression::eval passes null slots, so this node may stand only inside a block body, where
    // BlockValue::run supplies them. The slot number is not checked here.
    Value eval(const Frame &frame) const override { return frame.slots[slot_]; }

  private:
    int slot_;
};

// Argument values constructed in place: no default construction and assignment of
// values that are then overwritten.
template <size_t N> class ArgBuffer
{
  public:
    ArgBuffer() = default;
    ArgBuffer(const ArgBuffer &) = delete;
    ArgBuffer &operator=(const ArgBuffer &) = delete;
    ~ArgBuffer()
    {
        // Only the first size_ places hold live objects. If evaluating the third argument throws,
        // exactly the two already built are destroyed and the remaining raw bytes are left alone.
        for (size_t i = 0; i < size_; ++i)
            data()[i].~Value();
    }
    // There is no capacity check: the caller must not push more than N values.
    void push(Value &&v) { new (data() + size_++) Value(std::move(v)); }
    std::span<const Value> span() const { return {data(), size_}; }

  private:
    Value *data() { return std::launder(reinterpret_cast<Value *>(raw_)); }
    const Value *data() const { return std::launder(reinterpret_cast<const Value *>(raw_)); }
    alignas(Value) unsigned char raw_[N * sizeof(Value)];
    size_t size_ = 0;
};

class CallNode : public CompiledNode
{
  public:
    // The name and the callable are copied, so the tree does not depend on the registry entry
    // staying alive, and a definition replaced later does not change expressions already compiled.
    CallNode(const FunctionDef &def, std::vector<NodePtr> args, int pos)
        : CompiledNode(pos, Type::Nil), name_(def.name), fn_(def.fn), args_(std::move(args))
    {
    }
    Value eval(const Frame &frame) const override
    {
        // Most calls have few arguments: build them in place on the stack.
        constexpr size_t kInline = 6;
        // Six arguments still use the stack buffer; the seventh moves the call to a heap vector.
        // Both paths evaluate the arguments from left to right.
        if (args_.size() <= kInline) {
            ArgBuffer<kInline> values;
            for (const NodePtr &arg : args_)
                values.push(arg->eval(frame));
            return call(values.span(), frame);
        }
        std::vector<Value> values;
        values.reserve(args_.size());
        for (const NodePtr &arg : args_)
            values.push_back(arg->eval(frame));
        return call(values, frame);
    }

  private:
    Value call(std::span<const Value> values, const Frame &frame) const
    {
        // Arguments are evaluated before this try block, so an error in one of them is not blamed
        // on this function. The EvalContext is a temporary that ends with the call, so a function
        // must not keep a reference to it.
        try {
            return fn_(values, EvalContext(frame.record));
        } catch (const Error &e) {
            rethrowWithin(e, name_, pos);
        }
    }

    std::string name_;
    std::function<Value(std::span<const Value>, const EvalContext &)> fn_;
    std::vector<NodePtr> args_;
};

class UnaryNode : public CompiledNode
{
  public:
    // Not gives a logical value or an error, so its type is certain. Negation is Numeric only when
    // the operand is known to be; a field operand, for example, leaves it Nil.
    UnaryNode(UnaryOp op, NodePtr operand, int pos)
        : CompiledNode(pos, op == UnaryOp::Not
                                ? Type::Logical
                                : (operand->type == Type::Numeric ? Type::Numeric : Type::Nil)),
          op_(op), operand_(std::move(operand))
    {
    }
    Value eval(const Frame &frame) const override
    {
        if (op_ == UnaryOp::Not) return Value::logical(!operand_->test(frame));
        return applyUnary(op_, operand_->eval(frame), pos);
    }
    bool test(const Frame &frame) const override
    {
        if (op_ == UnaryOp::Not) return !operand_->test(frame);
        return CompiledNode::test(frame);
    }

  private:
    UnaryOp op_;
    NodePtr operand_;
};

// Predicts the result type from the operand types. Nil means "not known yet" as well as "no valid
// combination": Date - Date is Numeric and Date - Numeric is Date, but Numeric - Date is Nil. No
// error is raised here; that is left to the operator rules when values are at hand.
Type binaryType(BinaryOp op, Type l, Type r)
{
    auto isText = [](Type t) { return t == Type::Character || t == Type::Memo; };
    switch (op) {
    case BinaryOp::Add:
        if (isText(l) && isText(r)) return Type::Character;
        if ((l == Type::Date && r == Type::Numeric) || (l == Type::Numeric && r == Type::Date))
            return Type::Date;
        return l == Type::Numeric && r == Type::Numeric ? Type::Numeric : Type::Nil;
    case BinaryOp::Sub:
        if (isText(l) && isText(r)) return Type::Character;
        if (l == Type::Date)
            return r == Type::Numeric ? Type::Date : (r == Type::Date ? Type::Numeric : Type::Nil);
        return l == Type::Numeric && r == Type::Numeric ? Type::Numeric : Type::Nil;
    case BinaryOp::Mul:
    case BinaryOp::Div:
    case BinaryOp::Mod:
    case BinaryOp::Pow:
        return l == Type::Numeric && r == Type::Numeric ? Type::Numeric : Type::Nil;
    default:
        return Type::Logical;
    }
}

class BinaryNode : public CompiledNode
{
  public:
    BinaryNode(BinaryOp op, NodePtr left, NodePtr right, int pos)
        : CompiledNode(pos, binaryType(op, left->type, right->type)), op_(op), left_(std::move(left)),
          right_(std::move(right))
    {
    }
    Value eval(const Frame &frame) const override
    {
        // Arithmetic operators never get the type Logical from binaryType, so this line catches
        // just the comparisons, .AND. and .OR. The split also prevents endless recursion, because
        // test() sends arithmetic back to eval() through the base class.
        if (type == Type::Logical) return Value::logical(test(frame));
        return applyBinary(op_, left_->eval(frame), right_->eval(frame), pos);
    }
    bool test(const Frame &frame) const override
    {
        switch (op_) {
        case BinaryOp::And:
            // The right side is not evaluated when the left one decides, so a condition can guard
            // what follows it. The type of a skipped right side is not checked either.
            return left_->test(frame) && right_->test(frame);
        case BinaryOp::Or:
            return left_->test(frame) || right_->test(frame);
        case BinaryOp::Add:
        case BinaryOp::Sub:
        case BinaryOp::Mul:
        case BinaryOp::Div:
        case BinaryOp::Mod:
        case BinaryOp::Pow:
            // An arithmetic result used as a condition: the base version computes it and reports
            // the type it got.
            return CompiledNode::test(frame);
        default:
            return compareValues(op_, left_->eval(frame), right_->eval(frame), pos);
        }
    }

  private:
    BinaryOp op_;
    NodePtr left_;
    NodePtr right_;
};

// a + b + c ...: a chain of additions. Index keys concatenate several texts; building the
// result in one string spares the intermediate ones. Numbers and dates add pairwise.
class AddChainNode : public CompiledNode
{
  public:
    // All operands are siblings one level below the chain, so adding 2000 plain fields has depth 2
    // instead of about 2000 and stays within kMaxNodeDepth.
    AddChainNode(NodePtr first, int pos) : CompiledNode(pos, first->type)
    {
        depth = first->depth + 1;
        operands_.push_back(std::move(first));
        positions_.push_back(pos);
    }
    void append(NodePtr next, int pos)
    {
        // The type is carried along from left to right: Numeric, then Date, gives Date. Once it is
        // Nil it stays Nil, whatever follows.
        type = binaryType(BinaryOp::Add, type, next->type);
        depth = std::max(depth, next->depth + 1);
        // append changes a node that already exists and so does not pass through withDepth; the
        // limit has to be checked again here.
        if (depth > kMaxNodeDepth) throwExpressionError("expression nested too deeply", pos);
        operands_.push_back(std::move(next));
        positions_.push_back(pos);
    }
    Value eval(const Frame &frame) const override
    {
        Value first = operands_[0]->eval(frame);
        if (first.isString()) {
            std::string out = first.str();
            for (size_t i = 1; i < operands_.size(); ++i) {
                Value next = operands_[i]->eval(frame);
                if (!next.isString()) return applyBinary(BinaryOp::Add, first, next, positions_[i]); // throws
                checkJoinedLength(out.size() + next.str().size(), BinaryOp::Add, positions_[i]);
                out += next.str();
            }
            return Value::character(std::move(out));
        }
        // Each step uses the running result as its left operand, so date + 1 + 2 first makes a
        // date and then moves it by 2. An error carries the position of the "+" that failed.
        for (size_t i = 1; i < operands_.size(); ++i)
            first = applyBinary(BinaryOp::Add, first, operands_[i]->eval(frame), positions_[i]);
        return first;
    }

  private:
    std::vector<NodePtr> operands_;
    std::vector<int> positions_; // of the "+" before each operand; the first is unused
};

class SubscriptNode : public CompiledNode
{
  public:
    SubscriptNode(NodePtr array, NodePtr index, int pos)
        : CompiledNode(pos, Type::Nil), array_(std::move(array)), index_(std::move(index))
    {
    }
    Value eval(const Frame &frame) const override
    {
        Value array = array_->eval(frame);
        if (!array.isArray())
            throwExpressionError(std::string("subscript of a value of type ") + typeLetter(array.type()),
                                 pos);
        Value index = index_->eval(frame);
        if (!index.isNumber())
            throwExpressionError(std::string("array index of type ") + typeLetter(index.type()), pos);
        // The array is looked into only after the index was evaluated, so the size checked below
        // is the current one even if the index expression changed the array.
        const Array &items = array.arr();
        double n = index.num();
        // The test is negated so that NaN fails it as well. Fractions are cut off: with 3 items,
        // 3.9 reads the third, while 0.5 and 4 are refused. An empty array refuses every index.
        // The cast below relies on this range.
        if (!(n >= 1 && n < static_cast<double>(items.size()) + 1))
            throwExpressionError(
                "array index " + shortest(n) + " out of range 1.." + std::to_string(items.size()), pos);
        return items[static_cast<size_t>(n) - 1];
    }

  private:
    NodePtr array_;
    NodePtr index_;
};

// A code-block value: the shared compiled body plus what it captured from the blocks
// around it when it was made.
class BlockValue : public CodeBlock
{
  public:
    BlockValue(std::shared_ptr<const BlockBody> body, std::vector<Value> captured)
        : body_(std::move(body)), captured_(std::move(captured))
    {
    }
    Value eval(std::span<const Value> args, const RecordSource *record) const override
    {
        // A block is not counted in the tree that contains it, so its depth is claimed on each
        // run, on top of what is already running. This is what stops a block that keeps calling
        // itself.
        DepthBudget budget(body_->depth, body_->pos);
        constexpr int kInline = 4;
        if (body_->slotCount <= kInline) {
            std::array<Value, kInline> slots;
            return run(slots.data(), args, record);
        }
        std::vector<Value> slots(static_cast<size_t>(body_->slotCount));
        return run(slots.data(), args, record);
    }
    int paramCount() const override { return body_->paramCount; }
    const std::string &text() const override { return body_->text; }

  private:
    // Missing arguments are NIL; extra ones are ignored.
    Value run(Value *slots, std::span<const Value> args, const RecordSource *record) const
    {
        // The limit keeps extra arguments out of the captured slots. With 2 parameters, 1 captured
        // value and 3 arguments, slots 0 and 1 take the first two, the third is dropped and slot 2
        // takes the captured value.
        size_t given = std::min(args.size(), static_cast<size_t>(body_->paramCount));
        for (size_t i = 0; i < given; ++i)
            slots[i] = args[i];
        for (size_t i = 0; i < captured_.size(); ++i)
            slots[body_->paramCount + i] = captured_[i];
        Frame frame{record, slots};
        Value result;
        // All expressions run, for their effects, and each result replaces the one before. A body
        // without expressions gives NIL.
        for (const NodePtr &e : body_->exprs)
            result = e->eval(frame);
        return result;
    }

    // Shared ownership lets a block value, stored in an array for instance, outlive the Expression
    // that made it.
    std::shared_ptr<const BlockBody> body_;
    std::vector<Value> captured_;
};

class BlockNode : public CompiledNode
{
  public:
    BlockNode(std::shared_ptr<const BlockBody> body, std::vector<NodePtr> captures, int pos)
        : CompiledNode(pos, Type::Block), body_(std::move(body)), captures_(std::move(captures))
    {
        // A block that captures nothing is the same value every time.
        if (captures_.empty())
            shared_ = Value::block(std::make_shared<BlockValue>(body_, std::vector<Value>{}));
    }
    Value eval(const Frame &frame) const override
    {
        // With captures, a new block value is made each time, holding the values of that moment;
        // two evaluations of the same literal can therefore differ.
        if (captures_.empty()) return shared_;
        std::vector<Value> captured;
        captured.reserve(captures_.size());
        for (const NodePtr &c : captures_)
            captured.push_back(c->eval(frame));
        return Value::block(std::make_shared<BlockValue>(body_, std::move(captured)));
    }

  private:
    std::shared_ptr<const BlockBody> body_;
    std::vector<NodePtr> captures_;
    Value shared_;
};

} // namespace

NodePtr makeConstant(Value value, int pos)
{
    return std::make_unique<ConstantNode>(std::move(value), pos);
}

NodePtr makeField(int index, std::string name, int pos)
{
    return std::make_unique<FieldNode>(index, std::move(name), pos);
}

NodePtr makeAliasField(std::string alias, std::string field, int index, int pos)
{
    return std::make_unique<AliasFieldNode>(std::move(alias), std::move(field), index, pos);
}

NodePtr makeSlot(int slot, int pos)
{
    return std::make_unique<SlotNode>(slot, pos);
}

NodePtr makeCall(const FunctionDef &def, std::vector<NodePtr> args, int pos)
{
    // Taken first, because the next statement moves the arguments away. Calls are not folded, even
    // when all arguments are constant: the function runs at each evaluation.
    int d = deepest(args);
    return withDepth(std::make_unique<CallNode>(def, std::move(args), pos), d);
}

NodePtr makeUnary(UnaryOp op, NodePtr operand, int pos)
{
    static const Frame kNoFrame{nullptr, nullptr};
    // Constants ignore the frame, so an empty one will do. An error raised by applyUnary here
    // becomes a compile error.
    if (operand->isConstant()) return makeConstant(applyUnary(op, operand->eval(kNoFrame), pos), pos);
    int d = operand->depth;
    return withDepth(std::make_unique<UnaryNode>(op, std::move(operand), pos), d);
}

NodePtr makeBinary(BinaryOp op, NodePtr left, NodePtr right, int pos)
{
    static const Frame kNoFrame{nullptr, nullptr};
    if (left->isConstant() && right->isConstant()) {
        // 'a' + 'b' + 'c' ... grows one string in place: folding each "+" into a new string
        // would copy the text so far every time.
        auto *joined = dynamic_cast<ConstantNode *>(left.get());
        // The left constant is reused as the result. Its text is taken out before the length
        // check, which does no harm: if that throws, `left` is destroyed anyway. The type is set
        // anew because the left text may have been a Memo.
        if (op == BinaryOp::Add && joined && joined->value().isString()) {
            const Value r = right->eval(kNoFrame);
            if (r.isString()) {
                std::string text = joined->value().releaseStr();
                checkJoinedLength(text.size() + r.str().size(), op, pos);
                text += r.str();
                joined->value() = Value::character(std::move(text));
                joined->type = Type::Character;
                joined->pos = pos;
                return left;
            }
        }
        // Folding also covers operands that .AND. or .OR. would skip at run time, so a failing
        // constant part stops the compile.
        return makeConstant(applyBinary(op, left->eval(kNoFrame), right->eval(kNoFrame), pos), pos);
    }
    if (op == BinaryOp::Add) {
        // A left operand that is already a chain is extended. So 1 + 2 + x folds to 3 and then
        // chains 3 and x, while x + 1 + 2 stays a chain of three, added in order. A chain on the
        // right, as in a + (b + c), remains a single operand.
        if (auto *chain = dynamic_cast<AddChainNode *>(left.get())) {
            chain->append(std::move(right), pos);
            return left;
        }
        int start = left->pos;
        auto chain = std::make_unique<AddChainNode>(std::move(left), start);
        chain->append(std::move(right), pos);
        return chain;
    }
    int d = std::max(left->depth, right->depth);
    return withDepth(std::make_unique<BinaryNode>(op, std::move(left), std::move(right), pos), d);
}

NodePtr makeSubscript(NodePtr array, NodePtr index, int pos)
{
    // Not folded even when both parts are constant: array elements may change after compiling, so
    // they must be read at each evaluation.
    int d = std::max(array->depth, index->depth);
    return withDepth(std::make_unique<SubscriptNode>(std::move(array), std::move(index), pos), d);
}

NodePtr makeBlock(std::shared_ptr<const BlockBody> body, std::vector<NodePtr> captures, int pos)
{
    // Only the captures count towards this tree; the body claims its own depth when it runs.
    int d = deepest(captures);
    return withDepth(std::make_unique<BlockNode>(std::move(body), std::move(captures), pos), d);
}

// These are defaulted here because the header only declares CompiledNode, and unique_ptr needs the
// complete type to delete it.
Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression &&) noexcept = default;
Expression &Expression::operator=(Expression &&) noexcept = default;

Expression Expression::compile(std::string_view text, const RecordSource *layout,
                               const FunctionRegistry &functions, const Variables *variables)
{
    Expression e;
    e.root_ = parseExpression(text, layout, functions, variables);
    e.text_ = std::string(text);
    return e;
}

Value Expression::eval(const RecordSource *record) const
{
    if (!root_) throw Error(ErrorKind::Expression, "evaluation of an expression that was never compiled");
    // The budget is shared by the whole thread, so an expression evaluated from within a function
    // of another one adds to the same total.
    DepthBudget budget(root_->depth, root_->pos);
    return root_->eval(Frame{record, nullptr});
}

bool Expression::evalLogical(const RecordSource *record) const
{
    if (!root_) throw Error(ErrorKind::Expression, "evaluation of an expression that was never compiled");
    DepthBudget budget(root_->depth, root_->pos);
    // Calls test() directly, so comparisons and logical operators give their answer without
    // wrapping it in a Value.
    return root_->test(Frame{record, nullptr});
}

const std::string &Expression::text() const
{
    return text_;
}

Type Expression::resultType() const
{
    // Nil has two causes: nothing was compiled, or the type depends on the record. A bare field
    // gives Nil, but comparing that field gives Logical.
    return root_ ? root_->type : Type::Nil;
}

bool Expression::valid() const
{
    // False for a default-constructed object and for one that was moved from.
    return root_ != nullptr;
}

} // namespace xbase
