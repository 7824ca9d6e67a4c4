// CHECKDATABASES: each chosen database is opened once, counted and closed again.
#include "mainwin/browse_multi.h"

#include <utility>

#include "core/dbfaccess.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/opendb.h"
#include "mainwin/browse_ops.h"
#include "platform/ascii.h"
#include "xbase/workarea.h"

namespace mainwin
{

namespace
{

// Opens the chosen databases one after another, takes the lowest and highest relevé number and the
// count of each, and closes it before the next is opened. The ranges kept in this type are what a
// later database is compared with. Rows, total and abort flag belong to the caller, whose callback
// runs after each row and may set the flag; it is tested before the next database is opened.
struct Seen {
    std::string name;
    long first = 0;
    long last = 0;
};

// {first, last} relevé number in number order and the count of relevés.
std::pair<std::pair<long, long>, long> rangeAndCount(xbase::WorkArea &hab)
{
    long first = 0, last = 0;
    // With this index the first and last key give the range and the key count the total, so no
    // record in between is read.
    if (const size_t position = hab.orderPosition("releve_nr"); position > 0) {
        hab.setOrder(position);
        hab.goTop();
        if (!hab.eof()) first = releveOf(hab);
        hab.goBottom();
        if (!hab.eof()) last = releveOf(hab);
        return {{first, last}, long(hab.keyCount())};
    }
    long count = 0;
    bool any = false;
    hab.setOrder(size_t(0));
    for (hab.goTop(); !hab.eof(); hab.skip(), ++count) {
        const long n = releveOf(hab);
        // The first record sets both ends, since a starting 0 would stay the minimum. Numbers 7, 3
        // and 9 give 3 to 9.
        first = any ? std::min(first, n) : n;
        last = any ? std::max(last, n) : n;
        any = true;
    }
    return {{first, last}, count};
}

} // namespace

std::string overlapQuestion(const std::string &first, const std::string &second)
{
    return "Releve numbers of " + platform::asciiUpper(first) + " and " + platform::asciiUpper(second) +
           " are possibly overlapping. Continue ?";
}

std::string multiTitle(size_t databases, long total)
{
    return std::to_string(databases) + " databases: " + std::to_string(total) + " releves";
}

void CHECKDATABASES(std::vector<CheckRow> &aRows, long &nTotal, bool &lAbort,
                    const std::function<void(const std::vector<CheckRow> &rows, long total)> &shown)
{
    core::GLOBAL *global = core::OGLOBAL();
    if (!global) return;
    if (global->aDict.size() >= 3) {
        global->aComHabFlds = global->aDict[1];
        global->aComAbuFlds = global->aDict[2];
    }
    std::vector<Seen> seen;
    // The loop runs over a copy, so it stays valid whatever opening and closing do to the list.
    const std::vector<core::DbfEntryPtr> entries = global->aDbfSels;
    for (const core::DbfEntryPtr &entry : entries) {
        if (lAbort) break;
        CheckRow row{entry->name, {}, "Open error"};
        if (database::_OPENDATABASE(entry)) {
            row.status = "Oke";
            global->DefComFlds();
            xbase::WorkArea &hab = core::workspace().area("hab");
            const auto [range, count] = rangeAndCount(hab);
            const auto [first, last] = range;
            // A last number of 0 means there are no relevés, hence no range to compare.
            if (last != 0) {
                bool overlap = false;
                for (const Seen &s : seen) {
                    // Against a seen range of 1 to 100, 101 to 150 passes and 90 to 150 raises the
                    // question.
                    if (last < s.first || first > s.last) continue;
                    overlap = true;
                    if (!core::prompt().yesNo(overlapQuestion(s.name, entry->name))) {
                        lAbort = true;
                        break;
                    }
                    // One question per database is enough, even if it meets several ranges.
                    break;
                }
                if (lAbort) {
                    // The refused database is closed without a row and without adding to the
                    // total.
                    database::CLOSEDATABASE(true);
                    break;
                }
                if (!overlap) seen.push_back({entry->name, first, last});
            }
            nTotal += count;
            row.count = std::to_string(count);
            database::CLOSEDATABASE(true);
        }
        aRows.push_back(row);
        if (shown) shown(aRows, nTotal);
    }
}

} // namespace mainwin
