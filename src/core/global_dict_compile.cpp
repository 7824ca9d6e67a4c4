// What the loaded dictionary turns into for the forms: the field rules compiled into
// blocks (Compile), the dictionary rows aligned with the open tables (DefComFlds) and the
// field list of the header form and browse (Form).
//
// Rules arrive in outside dictionaries. They are compiled against the closed set of
// functions (the runtime functions and the program functions registered by name, the
// field validators among them); a rule that does not compile is reported in the message
// log and accepts every value, so a bad dictionary never stops the program.
#include "core/dictionary.h"
#include "core/global.h"

#include "core/dbfaccess.h"
#include "core/global_ports.h"
#include "core/globals.h"
#include "core/names.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "xbase/error.h"
#include "xbase/expr.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <stdexcept>

namespace core
{

namespace
{

constexpr size_t kHeaderFixed = 36;

// A rule that did not compile: every value is accepted.
class AcceptBlock final : public xbase::CodeBlock
{
  public:
    explicit AcceptBlock(std::string text) : text_("{|| " + std::move(text) + "}") {}
    xbase::Value eval(std::span<const xbase::Value>, const xbase::RecordSource *) const override
    {
        return xbase::Value::logical(true);
    }
    int paramCount() const override { return 0; }
    const std::string &text() const override { return text_; }

  private:
    std::string text_;
};

// Columns 9 to 11 are used by nothing, so they are compiled only when evaluated; text that
// does not compile then accepts, as a rule does.
class LazyBlock final : public xbase::CodeBlock
{
  public:
    explicit LazyBlock(std::string expression)
        : expression_(std::move(expression)), text_("{|| " + expression_ + "}")
    {
    }
    xbase::Value eval(std::span<const xbase::Value> args, const xbase::RecordSource *record) const override
    {
        std::call_once(once_, [this] {
            try {
                compiled_ = COMPILE(expression_);
            } catch (const xbase::Error &) {
                compiled_ = std::make_shared<AcceptBlock>(expression_);
            }
        });
        return compiled_->eval(args, record);
    }
    int paramCount() const override { return 0; }
    const std::string &text() const override { return text_; }

  private:
    std::string expression_;
    std::string text_;
    mutable std::once_flag once_;
    mutable xbase::BlockRef compiled_;
};

// Rules reported in this run, so that reloading a dictionary (a batch export opening
// databases one after another) does not repeat them.
std::set<std::string> &reportedRules()
{
    static std::set<std::string> reported;
    return reported;
}

bool sameField(const DictRow &row, const xbase::FieldInfo &field)
{
    const std::string type = xbase::AllTrim(dictText(row, kDicType));
    return platform::equalsNoCase(xbase::AllTrim(dictText(row, kDicName)), field.name) && type.size() == 1 &&
           platform::asciiUpper(type[0]) == field.type && int(dictNumber(row, kDicLen)) == field.width &&
           int(dictNumber(row, kDicDec)) == field.decimals;
}

// The rows of an open table: fixed rows as they are, the dictionary's further rows while
// they describe the table's fields, and a made entry for every field after them.
void alignRows(std::vector<DictRow> &rows, const std::string &alias, size_t fixed,
               const std::function<DictRow(const xbase::FieldDef &)> &make)
{
    const xbase::WorkArea *area = workspace().find(alias);
    if (!area) return;
    const xbase::DbfTable &table = area->table();
    const size_t count = size_t(table.fieldCount());
    if (rows.size() > count) rows.resize(count);
    for (size_t i = fixed; i < rows.size(); ++i)
        if (!sameField(rows[i], table.field(int(i)))) {
            rows.resize(i);
            break;
        }
    if (rows.size() < count && !make)
        throw std::logic_error("the dictionary entries of undefined fields are not installed");
    for (size_t i = rows.size(); i < count; ++i) {
        const xbase::FieldInfo &f = table.field(int(i));
        rows.push_back(make({f.name, f.type, f.width, f.decimals}));
    }
}

int headerFieldCount(const GLOBAL &g)
{
    if (const xbase::WorkArea *hab = workspace().find("hab")) return hab->table().fieldCount();
    if (!g.aDictHab.empty()) return int(g.aDictHab.size());
    return g.aDict.size() >= 2 ? int(g.aDict[1].size()) : 0;
}

} // namespace

void GLOBAL::DiskArrClose()
{
    Compile();
}

void GLOBAL::Compile()
{
    const std::string dictionary = DictDir();
    std::vector<std::string> problems;
    for (size_t k = 0; k < aDict.size(); ++k) {
        for (size_t f = 0; f < aDict[k].size(); ++f) {
            DictRow &row = aDict[k][f];
            for (size_t c = kDicEval; c <= kDicExp3 && c < row.size(); ++c) {
                if (!row[c].isString() || platform::trimBlanks(row[c].str()).empty()) continue;
                const std::string text = row[c].str();
                if (c != kDicEval) {
                    row[c] = xbase::Value::block(std::make_shared<LazyBlock>(text));
                    continue;
                }
                const std::string call = xbase::insertFirstArgument(text, std::to_string(f + 1));
                try {
                    row[c] = xbase::Value::block(COMPILE(call));
                } catch (const xbase::Error &e) {
                    row[c] = xbase::Value::block(std::make_shared<AcceptBlock>(call));
                    const std::string field = dictText(row, kDicName);
                    const std::string table =
                        k < aFiles.size() ? dictText(aFiles[k], kFilesName) : std::string();
                    if (reportedRules().insert(dictionary + '\n' + table + '\n' + field + '\n' + text).second)
                        problems.push_back(
                            platform::AnsiToOem("Rule '" + text + "' of field " + field + " (" + table +
                                                ") is not used, every value is accepted: " + e.what()));
                }
            }
        }
    }
    writeMessageLines(problems);
}

void GLOBAL::DefComFlds()
{
    const FieldEntryMakers &makers = fieldEntryMakers();
    alignRows(aComHabFlds, "hab", kHeaderFixed, makers.header);
    const FloraPort *flora = OFLORA();
    alignRows(aComAbuFlds, "abu", !flora || flora->lIsLayer() ? 4 : 3, makers.species);
}

std::vector<int> GLOBAL::Form(int nMode) const
{
    const int count = headerFieldCount(*this);
    std::vector<int> form;
    if (!aDbfSels.empty() && aDbfSels.front() && !aDbfSels.front()->form.empty()) {
        for (int field : aDbfSels.front()->form)
            if (field >= 1 && field <= count) form.push_back(field);
    } else {
        const std::vector<DictRow> header = aDict.size() >= 2 ? aDict[1] : std::vector<DictRow>();
        std::vector<std::pair<double, int>> placed;
        bool positioned = false;
        for (size_t i = 0; i < header.size(); ++i) {
            const double position = dictNumber(header[i], kDicForm);
            if (position <= 0) continue;
            positioned = true;
            if (!dictLogical(header[i], kDicExcl)) placed.push_back({position, int(i) + 1});
        }
        if (positioned) {
            std::stable_sort(placed.begin(), placed.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            for (const auto &entry : placed)
                form.push_back(entry.second);
        } else {
            if (count >= kCoverScaleField) form.push_back(kCoverScaleField);
            for (int field = 2; field <= count; ++field)
                if (field != kCoverScaleField) form.push_back(field);
        }
    }
    if (nMode == 1) form.insert(form.begin(), 1);
    return form;
}

} // namespace core
