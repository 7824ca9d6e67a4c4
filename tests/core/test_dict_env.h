// A scratch program environment for the dictionary tests: GLOBAL's environment with a message
// log, a recorded end of the program, a recorded "Mru popups" list and chooser, fake field
// validators in the function registry (restored afterwards), and makers of small hand-made
// dictionaries written through the same table writer the shipped dictionary uses.
#pragma once

#include "core/dictionary.h"
#include "core/errors.h"
#include "core/test_global_env.h"
#include "xbase/dbf_paths.h"
#include "xbase/expr.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <filesystem>
#include <string>
#include <vector>

namespace dict_test
{

using xbase::Value;

// Stands in for the "Mru popups" list: saved holds the items in call order since the last clear,
// and a repeated item is kept twice.
struct RecordingMru : core::MruPopups {
    std::vector<std::string> saved;
    void clear() override { saved.clear(); }
    void save(const std::string &item) override { saved.push_back(item); }
};

// Stands in for the dictionary chooser. setDictionaries replaces the whole list, select appends to
// its own record without checking that the name is listed, and remove takes out every equal entry
// of names but leaves selected as it is.
struct RecordingChooser : core::DictChooser {
    std::vector<std::string> names;
    std::vector<std::string> selected;
    void setDictionaries(const std::vector<std::string> &n) override { names = n; }
    void select(const std::string &name) override { selected.push_back(name); }
    void remove(const std::string &name) override { std::erase(names, name); }
};

// One row of files.dbf.
struct FileRow {
    // Ties the row to the dictionary rows whose file has the same number; both columns are two
    // digits wide.
    int nr;
    std::string name;
    std::string desc;
    // Names the index tag that sets the order in which a list is loaded: authors with DESCRIPTIO
    // comes out by description.
    std::string tag;
    bool menu;
    // Position in aHelpLst counted from 1, so the authors list with 2 is read as aHelpLst[1].
    // Tables with 0 are given no position there.
    int arrayPos;
    bool local = true;
};

// One row of dbasedic.dbf; the columns after FIELD_DEC that a test leaves out stay blank.
struct DicRow {
    int file;
    std::string name;
    char type;
    int len;
    int dec = 0;
    // Here eval stands before display, but in the table FIELD_DISP comes before FIELD_EVAL.
    // dicSource puts them in table order, so mind the order when filling a row by position.
    std::string eval = {};
    std::string display = {};
    int list = 0;
    std::string exp1 = {};
};

// Values are matched to columns by position only, so a column added or moved here needs the same
// change in the row built below.
inline core::TableSource filesSource(const std::vector<FileRow> &rows)
{
    core::TableSource s{"files",
                        {{"FILE_NR", 'N', 2, 0},
                         {"FILE_NAME", 'C', 40, 0},
                         {"FILE_DESC", 'C', 20, 0},
                         {"FILE_TAG", 'C', 10, 0},
                         {"FILE_MENU", 'L', 1, 0},
                         {"ARRAY_POS", 'N', 2, 0},
                         {"FILE_LOCAL", 'L', 1, 0}},
                        {}};
    for (const FileRow &r : rows)
        s.rows.push_back({Value::number(r.nr), Value::character(r.name), Value::character(r.desc),
                          Value::character(r.tag), Value::logical(r.menu), Value::number(r.arrayPos),
                          Value::logical(r.local)});
    return s;
}

// dbasedic.dbf with the first `columns` of its 18 columns.
inline core::TableSource dicSource(const std::vector<DicRow> &rows, size_t columns = 18)
{
    // The full structure, in the order of the values in each row below. A shorter table is always
    // a prefix of it: with 15 columns the last one kept is FIELD_LIST, and FIELD_OBLI, FIELD_FORM
    // and FIELD_EXCL are missing.
    const xbase::DbStruct all = {
        {"FILE_NR", 'N', 2, 0},     {"FIELD_NAME", 'C', 10, 0},  {"FIELD_TYPE", 'C', 1, 0},
        {"FIELD_LEN", 'N', 3, 0},   {"FIELD_DEC", 'N', 2, 0},    {"FIELD_PICT", 'C', 30, 0},
        {"FIELD_DISP", 'C', 30, 0}, {"FIELD_EVAL", 'C', 120, 0}, {"FIELD_EXP1", 'C', 60, 0},
        {"FIELD_EXP2", 'C', 60, 0}, {"FIELD_EXP3", 'C', 60, 0},  {"FIELD_DESC", 'C', 30, 0},
        {"FIELD_MENU", 'C', 14, 0}, {"FIELD_KIND", 'N', 1, 0},   {"FIELD_LIST", 'N', 3, 0},
        {"FIELD_OBLI", 'L', 1, 0},  {"FIELD_FORM", 'N', 3, 0},   {"FIELD_EXCL", 'L', 1, 0}};
    // The range is cut from the 18 columns above, so columns must not be greater than 18.
    core::TableSource s{"dbasedic", xbase::DbStruct(all.begin(), all.begin() + long(columns)), {}};
    for (const DicRow &r : rows) {
        // Some columns are derived rather than taken from the test: a field CODE gets the
        // description "CODE label" and the menu text "CODE", and FIELD_KIND is 3 for type N and 2
        // for all others.
        xbase::Array row = {Value::number(r.file),
                            Value::character(r.name),
                            Value::character(std::string(1, r.type)),
                            Value::number(r.len),
                            Value::number(r.dec),
                            Value::character(""),
                            Value::character(r.display),
                            Value::character(r.eval),
                            Value::character(r.exp1),
                            Value::character(""),
                            Value::character(""),
                            Value::character(r.name + " label"),
                            Value::character(r.name),
                            Value::number(r.type == 'N' ? 3 : 2),
                            Value::number(r.list),
                            Value::logical(false),
                            Value::number(0),
                            Value::logical(false)};
        // Cuts the row to the same prefix as the structure, so that values and columns still pair
        // up in a shorter table.
        row.resize(columns);
        s.rows.push_back(row);
    }
    return s;
}

// A list table: the code and description fields and rows of {code, description}.
inline core::TableSource listSource(const std::string &name, int codeWidth,
                                    const std::vector<std::pair<std::string, std::string>> &rows)
{
    // Only the code width varies; the description is 30 wide, which tests rely on when they
    // compare structures.
    core::TableSource s{name, {{"CODE", 'C', codeWidth, 0}, {"DESCRIPTIO", 'C', 30, 0}}, {}};
    for (const auto &[code, desc] : rows)
        s.rows.push_back({Value::character(code), Value::character(desc)});
    return s;
}

// The rows of the 36 basic header fields: RELEVE_NR, fields F2 ..., COVERSCALE 6th, REMARKS 36th.
inline std::vector<DicRow> headerRows()
{
    std::vector<DicRow> rows;
    // The counter is the field's position in the header and also gives its name, so the plain
    // fields are F2 to F5 and F7 to F35, each four characters wide. All rows belong to file 2.
    for (int i = 1; i <= 36; ++i) {
        if (i == 1)
            rows.push_back({2, "RELEVE_NR", 'N', 6});
        else if (i == 6)
            rows.push_back({2, "COVERSCALE", 'C', 2, 0, "", "", 1});
        else if (i == 36)
            rows.push_back({2, "REMARKS", 'C', 56, 0, "", "", 7});
        else
            rows.push_back({2, std::string("F").append(std::to_string(i)), 'C', 4});
    }
    return rows;
}

// The small dictionary most tests start from: the four model tables, the references, the
// cover scales and one list "authors" (list 2).
struct SmallDictionary {
    // The row for number n stands at index n - 1, and tests use that: files[6] is authors. The
    // entries for numbers 2 to 4 get dictionary rows below but no table in lists, so write makes
    // no data table for them.
    std::vector<FileRow> files = {{1, "dbasedic", "Dictionary", "", false, 0},
                                  {2, "pwhabita", "Header data", "", false, 0, false},
                                  {3, "pwabund", "Species data", "", false, 0, false},
                                  {4, "remarks", "Remarks", "", false, 0, false},
                                  {5, "pwrefenc", "REFERENCES", "REFERENCE", true, 0},
                                  {6, "pwscale", "Cover scales", "CODE", true, 1},
                                  {7, "authors", "Authors", "DESCRIPTIO", true, 2}};
    std::vector<DicRow> dic;
    // Order matters to the tests that replace an entry: 0 is the references, 1 the cover scales, 2
    // the authors.
    std::vector<core::TableSource> lists;
    // Number of dbasedic columns that write passes on; a test sets 15 to get a dictionary without
    // the last three.
    size_t dicColumns = 18;

    SmallDictionary()
    {
        // Rows are appended in ascending file number, and within a file in column order. The rows
        // of files 5 to 7 match the structures of the tables made further down, so a change to one
        // needs the same change to the other.
        dic = {{1, "FILE_NR", 'N', 2}, {1, "FIELD_NAME", 'C', 10}};
        for (const DicRow &r : headerRows())
            dic.push_back(r);
        dic.push_back({3, "RELEVE_NR", 'N', 6});
        dic.push_back({3, "SPECIES_NR", 'N', 5});
        dic.push_back({3, "COVER_CODE", 'C', 2});
        dic.push_back({3, "LAYER", 'N', 1});
        dic.push_back({4, "RELEVE_NR", 'N', 6});
        dic.push_back({4, "REMARKS", 'C', 25});
        dic.push_back({5, "REFERENCE", 'C', 6});
        dic.push_back({5, "AUTHOR", 'C', 40});
        dic.push_back({6, "CODE", 'C', 2});
        dic.push_back({6, "DESCRIPTIO", 'C', 30});
        dic.push_back({6, "IDENTITY", 'C', 20});
        dic.push_back({6, "SCH1", 'C', 2});
        dic.push_back({6, "DEC1", 'N', 5, 1});
        dic.push_back({6, "SCH2", 'C', 2});
        dic.push_back({6, "DEC2", 'N', 5, 1});
        dic.push_back({7, "CODE", 'C', 4});
        dic.push_back({7, "DESCRIPTIO", 'C', 30});
        core::TableSource refs{"pwrefenc", {{"REFERENCE", 'C', 6, 0}, {"AUTHOR", 'C', 40, 0}}, {}};
        core::TableSource scales{"pwscale",
                                 {{"CODE", 'C', 2, 0},
                                  {"DESCRIPTIO", 'C', 30, 0},
                                  {"IDENTITY", 'C', 20, 0},
                                  {"SCH1", 'C', 2, 0},
                                  {"DEC1", 'N', 5, 1},
                                  {"SCH2", 'C', 2, 0},
                                  {"DEC2", 'N', 5, 1}},
                                 {}};
        // Builds one cover-scale row. Class i fills columns 3 + 2i and 4 + 2i, so {"+", 2} as the
        // second class goes to columns 5 and 6. The row has seven values, which leaves room for
        // two classes at most; the places of absent classes keep an empty Value.
        auto scale = [](const char *code, const char *name,
                        std::vector<std::pair<const char *, double>> classes) {
            xbase::Array row = {Value::character(code),
                                Value::character(name),
                                Value::character(name),
                                Value(),
                                Value(),
                                Value(),
                                Value()};
            for (size_t i = 0; i < classes.size(); ++i) {
                row[3 + 2 * i] = Value::character(classes[i].first);
                row[4 + 2 * i] = Value::number(classes[i].second, 5, 1);
            }
            return row;
        };
        // The rows stand in the order 02, 00, 01, so a test expecting 00, 01, 02 sees the ordering
        // done by the load and not the stored order.
        scales.rows = {scale("02", "Braun-Blanquet", {{"r", 1}, {"+", 2}}), scale("00", "Percentage", {}),
                       scale("01", "Two classes", {{"1", 5}})};
        // Authors are also stored in reverse, Bakker before Abels, for the same reason.
        lists = {refs, scales, listSource("authors", 4, {{"0002", "Bakker"}, {"0001", "Abels"}})};
    }

    // Writes the dictionary as it stands at the time of the call, so a test changes the members
    // first and damages or removes files afterwards. The folder is created if it does not exist.
    void write(const std::string &folder) const
    {
        std::filesystem::create_directories(folder);
        core::writeTableSource(dicSource(dic, dicColumns), folder);
        for (const core::TableSource &list : lists)
            core::writeTableSource(list, folder);
        core::writeTableSource(filesSource(files), folder);
    }
};

// The program state with a message log and a dictionary to load.
class DictEnv : public global_test::GlobalEnv
{
  public:
    DictEnv()
    {
        // The installed objects are members of this environment, so the destructor has to take
        // each of them out again before they are destroyed.
        core::installErrors(&errors);
        core::installMruPopups(&mru);
        // Counts the end of the program instead of carrying it out, so the code under test returns
        // to the test, which can then check what was left behind.
        core::setQuitHandler([this] { ++quits; });
        g().oComboDict = &chooser;
    }
    ~DictEnv()
    {
        // Fake validators hold a pointer to this environment; putting the saved registry back
        // removes them while the members they write to still exist.
        xbase::FunctionRegistry::global() = savedFunctions_;
        g().oComboDict = nullptr;
        core::setQuitHandler(nullptr);
        core::installMruPopups(nullptr);
        core::installErrors(nullptr);
    }

    // Tests append file names directly to this folder, so it has to end in a path separator.
    std::string popup() { return access().cPopUpDir; }

    // Loads the current dictionary as start-up does; false when it could not be loaded.
    bool load(bool checkDuplicates = false) { return core::loadPopupLists(g(), checkDuplicates); }

    // The message log's lines (their message column).
    std::vector<std::string> logLines()
    {
        std::vector<std::string> lines;
        // Log lines are numbered from 1 up to and including lineCount, while the columns of a line
        // count from 0: at(1) is the second column.
        for (uint32_t i = 1; i <= errors.lineCount(); ++i)
            lines.push_back(errors.line(i).at(1));
        return lines;
    }

    // A validator stand-in: records the arguments of each call and answers `answer`.
    void fakeValidator(const std::string &name, bool answer = false)
    {
        // The name and the answer are copied into the function, but the record goes through this
        // environment, so the fake must not outlive it.
        xbase::FunctionRegistry::global().add(
            {name, 0, -1, [this, name, answer](std::span<const Value> args, const xbase::EvalContext &) {
                 // An argument that is not a number is recorded as -999 and not dropped, so the
                 // others keep their positions: (3, "x") becomes {3, -999}.
                 std::vector<double> numbers;
                 for (const Value &a : args)
                     numbers.push_back(a.isNumber() ? a.num() : -999);
                 calls.push_back({name, numbers});
                 return Value::logical(answer);
             }});
    }

    // The tag names of an index file.
    static std::vector<std::string> tagsOf(const std::string &table)
    {
        // A workspace of its own keeps this look at the table apart from the work areas of the
        // program under test.
        xbase::Workspace ws;
        xbase::WorkArea &area = ws.open(table, "t", {true, true});
        // A table without an index file gives an empty result, not a failure.
        const auto index = xbase::findSibling(table, ".cdx");
        std::vector<std::string> tags;
        if (index.empty()) return tags;
        area.addIndex(index);
        // Orders are numbered from 1, and the names come back in that order, which the tests
        // compare exactly.
        for (size_t i = 1; i <= area.orderCount(); ++i)
            tags.push_back(area.orderName(i));
        return tags;
    }

    core::ERRORS errors;
    RecordingMru mru;
    RecordingChooser chooser;
    int quits = 0;
    // One entry for each call of any fake validator, in call order: its name and its arguments as
    // numbers.
    std::vector<std::pair<std::string, std::vector<double>>> calls;

  private:
    // Copied when the members are initialised, before a test can add a fake, so it holds the
    // registry as this environment found it.
    xbase::FunctionRegistry savedFunctions_ = xbase::FunctionRegistry::global();
};

// The codes (first column, right-trimmed) of a loaded list.
inline std::vector<std::string> codes(const std::vector<core::DictRow> &list)
{
    std::vector<std::string> out;
    // Trims on the right only, so leading blanks still show in a comparison. The rows keep the
    // order of the list and repeated codes stay.
    for (const core::DictRow &row : list)
        out.push_back(xbase::RTrim(core::dictText(row, 0)));
    return out;
}

} // namespace dict_test
