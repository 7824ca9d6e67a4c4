// The program state for the tests of the database commands: the opening environment with an
// installed provenance table, dialogs answered from queues of filled-in forms (each is tried
// in turn through the dialog's own check, as a user would retype), and records of what the
// hooks were asked.
#pragma once

#include "database/opendb_env.h"

#include "core/globals.h"
#include "database/dbcommands.h"
#include "database/tadmin.h"

#include <deque>

namespace commands_test
{

using namespace opendb_test;

struct FakeCommands : database::CommandWindows {
    std::vector<database::CreateForm> creates;
    std::vector<database::TargetForm> targets;
    std::vector<database::RenumberForm> renumbers;
    std::vector<database::SearchForm> searches;
    std::optional<std::vector<std::string>> multiAnswer = std::vector<std::string>{};
    std::vector<std::string> multiAvailable, multiSelected;
    std::string multiTitle;
    database::CreateForm createShown;
    database::TargetForm targetShown;
    database::RenumberForm renumberShown;
    database::SearchForm searchShown;
    std::vector<database::RangeRow> ranges;
    int refusals = 0;

    // Tries the queued forms in order through the dialog's check; the first accepted closes it.
    template <class Form>
    bool tryForms(std::vector<Form> &queue, Form &form, const std::function<bool(const Form &)> &accept)
    {
        while (!queue.empty()) {
            Form next = queue.front();
            queue.erase(queue.begin());
            if (accept(next)) {
                form = next;
                return true;
            }
            ++refusals;
        }
        return false;
    }
    bool createNew(database::CreateForm &form, const std::function<bool(const database::CreateForm &)> &accept) override
    {
        createShown = form;
        return tryForms(creates, form, accept);
    }
    bool target(bool, database::TargetForm &form, const std::function<bool(const database::TargetForm &)> &accept) override
    {
        targetShown = form;
        return tryForms(targets, form, accept);
    }
    bool renumber(database::RenumberForm &form,
                  const std::function<bool(const database::RenumberForm &)> &accept) override
    {
        renumberShown = form;
        return tryForms(renumbers, form, accept);
    }
    bool search(database::SearchForm &form) override
    {
        searchShown = form;
        if (searches.empty()) return false;
        form = searches.front();
        searches.erase(searches.begin());
        return true;
    }
    std::optional<std::vector<std::string>> multiSelect(const std::vector<std::string> &available,
                                                        const std::vector<std::string> &selected,
                                                        const std::string &title, bool) override
    {
        multiAvailable = available;
        multiSelected = selected;
        multiTitle = title;
        return multiAnswer;
    }
    void viewAttributes(const std::vector<database::RangeRow> &rows) override { ranges = rows; }
    // Shows the rows and, when asked, presses "&View all" before "&Close".
    bool modifyAttributes(database::AttributesForm &form) override
    {
        attributeRows = form.rows;
        if (pressViewAll && form.viewAll) form.viewAll();
        return false;
    }
    std::vector<database::AttributesRow> attributeRows;
    bool pressViewAll = false;
};

class CommandEnv : public OpenEnv
{
  public:
    CommandEnv()
    {
        core::installAdmin(&admin);
        database::setCommandWindows(&windowsOf);
        auto &hooks = database::commandHooks();
        hooks.openHeaderBrowse = [this] { ++browseOpened; };
        hooks.closeHeaderBrowse = [this] { ++browseClosed; };
        hooks.clearRecentDatabases = [this] { ++recentCleared; };
    }
    ~CommandEnv()
    {
        database::CLOSEDATABASE();
        database::commandHooks() = {};
        database::setCommandWindows(nullptr);
        admin.Close();
        core::installAdmin(nullptr);
    }
    core::DbfEntryPtr entry(const std::string &folder, const std::string &name)
    {
        auto e = entryOf(folder, name);
        e->area = "";
        return e;
    }
    std::vector<std::string> stops() { return scripted().texts("stop"); }
    std::vector<std::string> alerts() { return scripted().texts("alert"); }

    database::TADMIN admin;
    FakeCommands windowsOf;
    int browseOpened = 0, browseClosed = 0, recentCleared = 0;
};

// Numbers of RELEVE_NR of a table in record order, deleted ones included.
inline std::vector<long> numbersOf(const std::string &path)
{
    std::vector<long> out;
    auto t = xbase::DbfTable::open(path, {true, true});
    for (uint32_t r = 1; r <= t->recCount(); ++r) {
        t->go(r);
        out.push_back(long(t->get("RELEVE_NR").num()));
    }
    return out;
}

} // namespace commands_test
