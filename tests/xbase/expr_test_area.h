// A small in-memory record source for the expression tests: named fields, a deleted
// flag, a record number and other areas reachable by alias.
#pragma once

#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "xbase/expr.h"

namespace xbase::testing
{

// Holds a single record: names_[i] names the field whose value is values_[i], so both vectors need
// the same length and order.
class TestArea : public RecordSource
{
  public:
    TestArea(std::vector<std::string> names, std::vector<Value> values)
        : names_(std::move(names)), values_(std::move(values))
    {
    }

    // Ignores case; of duplicate names the first wins, and -1 means no such field.
    int fieldIndex(std::string_view name) const override
    {
        for (size_t i = 0; i < names_.size(); ++i)
            if (sameName(names_[i], name)) return static_cast<int>(i);
        return -1;
    }
    // A bad index throws std::out_of_range; -1 does too, as the cast turns it into a huge number.
    Value fieldValue(int index) const override { return values_.at(static_cast<size_t>(index)); }
    bool deleted() const override { return deleted_; }
    uint32_t recNo() const override { return recNo_; }
    const RecordSource *alias(std::string_view name) const override
    {
        for (const auto &[alias, area] : aliases_)
            if (sameName(alias, name)) return area;
        return nullptr;
    }

    // Replaces the value of an existing field; an unknown name throws through at() instead of
    // adding one.
    void set(std::string_view name, Value v)
    {
        values_.at(static_cast<size_t>(fieldIndex(name))) = std::move(v);
    }
    // Keeps only the pointer, so the linked area must outlive its use here. Linking the same
    // spelling again replaces the area.
    void link(std::string alias, const RecordSource *area) { aliases_[std::move(alias)] = area; }
    void unlinkAll() { aliases_.clear(); }
    // Public so that a test can set the state that deleted() and recNo() report.
    bool deleted_ = false;
    uint32_t recNo_ = 0;

  private:
    static bool sameName(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(a[i])) !=
                std::toupper(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }

    std::vector<std::string> names_;
    std::vector<Value> values_;
    std::map<std::string, const RecordSource *> aliases_;
};

// A value as "<type letter> <contents>", so tables of cases read plainly:
// "N 2.5", "C 'ab'", "L T", "D 2460000", "U".
inline std::string describe(const Value &v)
{
    std::ostringstream out;
    out << typeLetter(v.type());
    switch (v.type()) {
    case Type::Numeric:
        out << ' ' << v.num();
        break;
    case Type::Character:
    case Type::Memo:
        // The quotes make leading and trailing blanks visible in a failed comparison; memo and
        // character values differ only in the letter.
        out << " '" << v.str() << "'";
        break;
    case Type::Logical:
        out << (v.logical() ? " T" : " F");
        break;
    case Type::Date:
        out << ' ' << v.dateValue().julian;
        break;
    case Type::Array:
        // An array shows its element count, not its contents, so two arrays of three elements read
        // the same.
        out << ' ' << v.arr().size();
        break;
    // Other types are described by their letter alone.
    default:
        break;
    }
    return out.str();
}

} // namespace xbase::testing
