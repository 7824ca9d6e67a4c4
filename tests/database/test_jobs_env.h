// The program state for the tests of the one-off jobs: a scratch program with a loaded
// dictionary, the settings of [Data jobs], small tables made to order and the spreadsheets
// the jobs write, read back by openpyxl.
#pragma once

#include "database/dbfolder_env.h"

#include <gtest/gtest.h>

#include "core/test_office_reader.h"
#include "database/jobs.h"
#include "database/jobs_common.h"
#include "xbase/dbf_table.h"

#include <filesystem>
#include <set>

namespace jobs_test
{

using xbase::Value;

class JobsEnv : public ::testing::Test, public dbfolder_test::DbEnv
{
  public:
    std::string root() const { return env.root.path(); }

    void setting(std::string_view key, const std::string &value)
    {
        ini(std::string(database::kJobsSection), std::string(key), value);
    }

    // A new table of `structure` holding `rows` (values in field order); the rows whose
    // positions are in `deleted` are marked deleted.
    static void table(const std::string &path, const xbase::DbStruct &structure,
                      const std::vector<std::vector<Value>> &rows, const std::set<size_t> &deleted = {})
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::remove(path);
        xbase::DbfTable::create(path, structure);
        auto t = xbase::DbfTable::open(path, {false, false});
        for (size_t r = 0; r < rows.size(); ++r) {
            t->appendBlank();
            for (size_t f = 0; f < rows[r].size(); ++f)
                t->put(int(f), rows[r][f]);
            if (deleted.count(r)) t->setDeleted(true);
        }
        t->close();
    }

    // The records of a table in record order: the named fields' values as text, "*" first for
    // a deleted record.
    static std::vector<std::string> records(const std::string &path, const std::vector<std::string> &fields)
    {
        std::vector<std::string> out;
        auto t = xbase::DbfTable::open(path, {true, true});
        for (uint32_t r = 1; r <= t->recCount(); ++r) {
            t->go(r);
            std::string line = t->deleted() ? "*" : "";
            for (const std::string &f : fields) {
                const Value v = t->get(f);
                line += (line.empty() || line == "*" ? "" : "|") +
                        (v.isNumber() ? database::jobs::numberText(v.num()) : xbase::AllTrim(v.str()));
            }
            out.push_back(line);
        }
        return out;
    }

    // The cells of the first sheet of a workbook: reference -> value as Python writes it.
    static std::map<std::string, std::string> cells(const std::string &path)
    {
        std::map<std::string, std::string> out;
        for (const auto &[ref, rest] : xlsxCells(readXlsx(path))) {
            if (ref == "sheet" || ref.starts_with("width") || ref.empty()) continue;
            out[ref] = rest.substr(rest.rfind(' ') + 1);
        }
        return out;
    }
};

} // namespace jobs_test
