// The fixture of the table-access tests: the program's test environment with its empty
// workspace, a prompt that records every text and also when questions come and whether the
// window messages ran, a scratch folder, and a small relevé-like table with its index
// definitions.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/dbfaccess.h"
#include "core/prompt.h"
#include "platform/scratch.h"
#include "program_env.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace dbfaccess_test
{

class RecordingPrompt : public core::ScriptedPrompt
{
  public:
    using Clock = std::chrono::steady_clock;
    std::function<void()> beforeAnswer; // runs when a question comes, before it is answered
    std::vector<Clock::time_point> questionTimes;
    long long eventRuns = 0;

    bool yesNo(const std::string &text, const std::string &title = {}) override
    {
        questionTimes.push_back(Clock::now());
        if (beforeAnswer) beforeAnswer();
        return ScriptedPrompt::yesNo(text, title);
    }
    void processEvents() override { ++eventRuns; }
};

// Releve number and name of one record; deleted records are hidden by every read.
struct Rec {
    int releve;
    const char *name;
    bool deleted = false;
};

inline const std::vector<Rec> &sampleRecords()
{
    static const std::vector<Rec> r = {
        {30, "Carex"}, {10, "Aira"}, {20, "Briza", true}, {50, "Ulex"}, {40, "Poa"}};
    return r;
}

// The tags the tests open their tables with: a number key with the relevé tables' FOR
// condition, and a name key.
inline std::vector<core::IndexDefinition> twoTags()
{
    return {{"releve_nr", "str(releve_nr, 6)", {}, "", "! Deleted()"}, {"name", "upper(name)", {}, ""}};
}

// Sets a file's change time.
inline void setMtime(const std::string &path, time_t when)
{
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

inline time_t mtimeOf(const std::string &path)
{
    struct stat st {
    };
    ::stat(path.c_str(), &st);
    return st.st_mtime;
}

// A local time of day.
inline time_t localTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day;
    t.tm_hour = hour, t.tm_min = minute, t.tm_sec = second, t.tm_isdst = -1;
    return std::mktime(&t);
}

// Appends records to a table without touching its index file.
inline void appendRecords(const std::string &path, const std::vector<Rec> &records)
{
    xbase::Workspace ws;
    xbase::WorkArea &a = ws.open(path, "fill", {false, false});
    for (const Rec &r : records) {
        a.appendBlank();
        a.replace("RELEVE_NR", xbase::Value::number(r.releve));
        a.replace("NAME", xbase::Value::character(r.name));
        if (r.deleted) a.deleteRecord();
    }
    a.commit();
}

class DbfAccessTest : public ::testing::Test
{
  protected:
    DbfAccessTest() { core::setPrompt(&ui); }
    ~DbfAccessTest() override
    {
        core::resetWorkspace();
        core::setPrompt(nullptr);
    }

    // Creates `name` in the scratch folder holding `records`; returns its path.
    std::string makeTable(const std::string &name, const std::vector<Rec> &records = sampleRecords())
    {
        const std::string path = dir / name;
        xbase::DbfTable::create(path,
                                {{"RELEVE_NR", 'N', 6, 0}, {"NAME", 'C', 10, 0}, {"NOTES", 'M', 10, 0}});
        appendRecords(path, records);
        return path;
    }

    // Releve numbers in the current order of the area.
    static std::vector<int> walk(xbase::WorkArea &a)
    {
        std::vector<int> r;
        for (a.goTop(); !a.eof(); a.skip())
            r.push_back(static_cast<int>(a.get("RELEVE_NR").num()));
        return r;
    }

    RecordingPrompt ui;
    ScratchDir dir; // made before the environment points TMPDIR elsewhere: other users reach it
    ProgramEnv env;
};

} // namespace dbfaccess_test
