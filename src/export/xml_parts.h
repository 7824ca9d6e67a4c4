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
    OrderedSet() = default;
    // The order points into the set: a copy would point into the original.
    OrderedSet(const OrderedSet &) = delete;
    OrderedSet &operator=(const OrderedSet &) = delete;
    OrderedSet(OrderedSet &&) = default;
    OrderedSet &operator=(OrderedSet &&) = default;
    bool add(std::string_view text)
    {
        // Neighbouring relevés mostly repeat a code: that one is not looked up again.
        if (!items_.empty() && last_ == text) return false;
        last_ = text;
        if (seen_.find(text) != seen_.end()) return false;
        // The set's nodes stay where they are: the order keeps pointers, not copies.
        items_.push_back(&*seen_.emplace(text).first);
        return true;
    }
    bool contains(std::string_view text) const { return seen_.find(text) != seen_.end(); }
    const std::vector<const std::string *> &items() const { return items_; }
    bool empty() const { return items_.empty(); }

  private:
    std::vector<const std::string *> items_;
    // Looked up by view, so a code already met costs no copy.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> seen_;
    std::string last_;
};

inline constexpr int kLists = 50;
inline constexpr int kCoverList = 1;
// The list the writer never collects nor writes.
inline constexpr int kSkippedList = 6;

struct UsedCodes {
    std::array<OrderedSet, kLists + 1> lists; // by popup-list number; stored (OEM) codes, trimmed
    OrderedSet references;                    // literature-reference codes as stored, trimmed
    std::vector<int> species;                 // species numbers in first-met order
    void addSpecies(int nr)
    {
        // Species numbers have five digits: a flag each; others (damaged rows) in a set.
        bool fresh;
        if (nr >= 0 && nr < kSpeciesNumbers) {
            fresh = !speciesSeen[size_t(nr)];
            speciesSeen[size_t(nr)] = true;
        } else {
            fresh = otherSpecies.insert(nr).second;
        }
        if (fresh) species.push_back(nr);
    }
    OrderedSet percentCodes; // valid codes of the percentage scale, as written
    static constexpr int kSpeciesNumbers = 100000;
    std::vector<bool> speciesSeen = std::vector<bool>(size_t(kSpeciesNumbers));
    std::unordered_set<int> otherSpecies;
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
