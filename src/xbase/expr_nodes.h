// The compiled form of an expression: a tree of nodes with every name already resolved
// (fields to positions, parameters to slots, functions to their callables). Internal to
// the expression compiler; callers use xbase::Expression.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "xbase/expr.h"

namespace xbase
{

// What one evaluation sees: the record, and the slots of the code block being run
// (its parameters followed by the values it captured from enclosing blocks).
struct Frame {
    const RecordSource *record;
    const Value *slots;
};

struct CompiledNode {
    CompiledNode(int pos, Type type) : pos(pos), type(type) {}
    virtual ~CompiledNode() = default;
    virtual Value eval(const Frame &frame) const = 0;
    // The node's logical result; conditions call this to skip building a Value.
    virtual bool test(const Frame &frame) const;
    virtual bool isConstant() const { return false; }

    int pos;       // 0-based offset in the text, for error messages
    Type type;     // result type when fixed at compile time, else Nil
    int depth = 1; // levels of evaluation below and including this node
};

// Rules and queries come from outside files: nesting is bounded so that no text can
// exhaust the stack while it is compiled, evaluated or destroyed.
inline constexpr int kMaxNodeDepth = 1000; // of one tree
inline constexpr int kMaxEvalDepth = 4000; // of trees running inside each other's blocks
using NodePtr = std::unique_ptr<CompiledNode>;

enum class UnaryOp { Negate, Not };
enum class BinaryOp { Add, Sub, Mul, Div, Mod, Pow, Eq, ExactEq, Ne, Lt, Le, Gt, Ge, Contains, And, Or };

// A code block's compiled body, shared by every block value made from it.
struct BlockBody {
    std::vector<NodePtr> exprs; // evaluated in order; the last gives the result
    int paramCount = 0;
    int slotCount = 0; // parameters plus captured values
    int depth = 0;     // deepest of exprs
    int pos = 0;       // of the "{" in the text
    std::string text;
};

NodePtr makeConstant(Value value, int pos);
NodePtr makeField(int index, std::string name, int pos);
NodePtr makeAliasField(std::string alias, std::string field, int index, int pos);
NodePtr makeSlot(int slot, int pos);
NodePtr makeCall(const FunctionDef &def, std::vector<NodePtr> args, int pos);
NodePtr makeUnary(UnaryOp op, NodePtr operand, int pos);
NodePtr makeBinary(BinaryOp op, NodePtr left, NodePtr right, int pos);
NodePtr makeSubscript(NodePtr array, NodePtr index, int pos);
// `captures` are evaluated where the block literal stands; their values fill the slots
// after the parameters each time the block value is made.
NodePtr makeBlock(std::shared_ptr<const BlockBody> body, std::vector<NodePtr> captures, int pos);

// The operator rules on values, shared by the nodes and by constant folding.
Value applyBinary(BinaryOp op, const Value &left, const Value &right, int pos);
bool compareValues(BinaryOp op, const Value &left, const Value &right, int pos);
Value applyUnary(UnaryOp op, const Value &operand, int pos);
// Throws when texts joined by `op` would be longer than kMaxStringLength.
void checkJoinedLength(size_t length, BinaryOp op, int pos);

// Compiles expression text into a node tree (the parser).
NodePtr parseExpression(std::string_view text, const RecordSource *layout, const FunctionRegistry &functions,
                        const Variables *variables);

} // namespace xbase
