// What the XML writer's relevé part hands to its lookup-table part: the codes, references,
// species numbers and percentage codes the written relevés used, each in first-met order.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace exporting
{

class TextOut;

namespace xml
{

// Texts in first-met order, each once.
class OrderedSet
{
  public:
    bool add(const std::string &text)
    {
        if (!seen_.insert(text).second) return false;
        items_.push_back(text);
        return true;
    }
    bool contains(const std::string &text) const { return seen_.count(text) != 0; }
    const std::vector<std::string> &items() const { return items_; }
    bool empty() const { return items_.empty(); }

  private:
    std::vector<std::string> items_;
    std::unordered_set<std::string> seen_;
};

inline constexpr int kLists = 50;
inline constexpr int kCoverList = 1;
// The list the writer never collects nor writes.
inline constexpr int kSkippedList = 6;

struct UsedCodes {
    std::array<OrderedSet, kLists + 1> lists; // by popup-list number; stored (OEM) codes, trimmed
    OrderedSet references;                    // literature-reference codes as stored, trimmed
    std::vector<int> species;                 // species numbers in first-met order
    std::unordered_set<int> speciesSeen;
    OrderedSet percentCodes; // valid codes of the percentage scale, as written
    // The record name of each list: the lower-case name of the first header field that the
    // field definitions of the database opened last bind to it.
    std::array<std::string, kLists + 1> recordNames;
};

// One attribute: a blank, the name, "=" and the value in double quotes.
inline void attribute(std::string &line, std::string_view name, std::string_view value)
{
    line += ' ';
    line += name;
    line += "=\"";
    line += value;
    line += '"';
}

// The references table for the whole run (alias "ref"); GETREF's columns of a code:
// code, author, year, title, published, escaped.
void OPENREF();
void CLOSEREF();
std::array<std::string, 5> GETREF(const std::string &code);

// The lookup tables, from the start tag "Lookup_tables" to its end tag.
void writeLookupTables(TextOut &out, const UsedCodes &used);
// The dictionary template: "Template" with the rows of files.dbf and dbasedic.dbf.
void TEMPLATE(TextOut &out);

} // namespace xml
} // namespace exporting
