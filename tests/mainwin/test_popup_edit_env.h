// A loaded dictionary for the popup-list editor's tests: the small dictionary of the core
// tests with a cover-scale list in either class layout, an observers list "wncodes" whose code
// has a check rule (loaded as list 3), and a list "habtypes" that is not loaded. Helpers read
// tables and files back independently of the editor.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/test_dict_env.h"
#include "mainwin/popup_edit.h"
#include "xbase/dbf_paths.h"
#include "xbase/dbf_table.h"

namespace popup_test
{

using dict_test::DicRow;
using xbase::Value;

// One class of a scale: code, mean, minimum, maximum.
struct ScaleClass {
    const char *code;
    double mean, min, max;
};

class PopupEnv : public dict_test::DictEnv
{
  public:
    // `ranges`: the cover scales keep MEAN, MIN and MAX per class; otherwise SCH and DEC.
    explicit PopupEnv(bool ranges = true)
    {
        fakeValidator("CHECKCODE", true);
        dict_test::SmallDictionary d;
        d.files.push_back({8, "wncodes", "Observers", "CODE", true, 3});
        d.files.push_back({9, "habtypes", "Habitat types", "CODE", true, 0});
        d.dic.push_back({8, "CODE", 'C', 4, 0, "CHECKCODE()"});
        d.dic.push_back({8, "DESCRIPTIO", 'C', 30});
        d.dic.push_back({9, "CODE", 'C', 3});
        d.lists.push_back(dict_test::listSource("wncodes", 4, {{"0012", "Jansen, P."}, {"0003", "Bakker, J."}}));
        d.lists.push_back(dict_test::listSource("habtypes", 3, {{"H1", "Heath"}, {"H2", "Dunes"}, {"H3", "Bog"}}));
        d.lists[0].rows = {{Value::character("R1"), Value::character("Smith 1990")},
                           {Value::character("R2"), Value::character("Jones 2001")},
                           {Value::character("R3"), Value::character("Brown 2010")}};
        d.lists[2].rows.push_back({Value::character("0003"), Value::character("Claes")});
        if (ranges) useRangeScales(d);
        d.write(popup());
        if (!load()) ADD_FAILURE() << "the dictionary did not load";
    }

    // The cover scales with four fields per class, three classes.
    static void useRangeScales(dict_test::SmallDictionary &d)
    {
        std::erase_if(d.dic, [](const DicRow &r) { return r.file == 6; });
        core::TableSource scales{"pwscale", {{"CODE", 'C', 2, 0}, {"DESCRIPTIO", 'C', 30, 0}, {"IDENTITY", 'C', 20, 0}}, {}};
        for (const auto &f : scales.structure)
            d.dic.push_back({6, f.name, f.type, f.width});
        for (int n = 1; n <= 3; ++n) {
            const std::string nr = std::to_string(n);
            scales.structure.push_back({"SCH" + nr, 'C', 2, 0});
            for (const char *name : {"MEAN", "MIN", "MAX"})
                scales.structure.push_back({name + nr, 'N', 5, 1});
        }
        for (size_t i = 3; i < scales.structure.size(); ++i) {
            const auto &f = scales.structure[i];
            d.dic.push_back({6, f.name, f.type, f.width, f.decimals});
        }
        std::stable_sort(d.dic.begin(), d.dic.end(), [](const DicRow &a, const DicRow &b) { return a.file < b.file; });
        const auto scale = [](const char *code, const char *name, std::vector<ScaleClass> classes) {
            xbase::Array row = {Value::character(code), Value::character(name), Value::character(name)};
            for (size_t i = 0; i < 3; ++i) {
                const ScaleClass c = i < classes.size() ? classes[i] : ScaleClass{"", 0, 0, 0};
                row.push_back(Value::character(c.code));
                for (double v : {c.mean, c.min, c.max})
                    row.push_back(Value::number(v, 5, 1));
            }
            return row;
        };
        // Scale "02" has no third class; "05" keeps a class after an empty one, which ends it.
        scales.rows = {scale("02", "Braun-Blanquet", {{"r", 0.1, 0, 1}, {"+", 0.5, 0.1, 1}}),
                       scale("05", "Londo d\x82" "cimal", {{"1", 5, 0, 10}, {"2", 15, 10, 20}, {"3", 25, 20, 30}}),
                       scale("07", "Broken", {{"a", 1, 0, 2}, {"", 0, 0, 0}, {"c", 3, 2, 4}})};
        for (core::TableSource &list : d.lists)
            if (list.name == "pwscale") list = scales;
    }

    std::string table(const std::string &name) { return popup() + name + ".dbf"; }
    std::string index(const std::string &name) { return popup() + name + ".cdx"; }

    // The loaded list n (from 1) as {code, description} texts.
    std::vector<std::pair<std::string, std::string>> loaded(size_t n)
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (const core::DictRow &row : g().aHelpLst.at(n - 1))
            out.push_back({xbase::RTrim(core::dictText(row, 0)), xbase::RTrim(core::dictText(row, 1))});
        return out;
    }

    // Marks the loaded lists, so that a reload shows by the mark being gone.
    void markLoaded() { g().aHelpLst.push_back({{Value::character("mark")}}); }
    bool marked()
    {
        const auto &lists = g().aHelpLst;
        return !lists.empty() && !lists.back().empty() && core::dictText(lists.back().front(), 0) == "mark";
    }
};

// Every record of a table in record order, deleted ones included, as the right-trimmed texts
// of its first two fields ("*" in front of a deleted record's code).
inline std::vector<std::pair<std::string, std::string>> records(const std::string &path)
{
    std::vector<std::pair<std::string, std::string>> out;
    auto t = xbase::DbfTable::open(path, {true, true});
    for (uint32_t r = 1; r <= t->recCount(); ++r) {
        t->go(r);
        out.push_back({(t->deleted() ? "*" : "") + xbase::RTrim(t->get(0).str()), xbase::RTrim(t->get(1).str())});
    }
    return out;
}

inline std::string bytesOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets a file's modification time back to `stamp`, to the nanosecond.
inline void setStamp(const std::string &path, const mainwin::FileStamp &stamp)
{
    const timespec times[2] = {{stamp.seconds, stamp.nanoseconds}, {stamp.seconds, stamp.nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

} // namespace popup_test
