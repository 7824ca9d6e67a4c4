// What changes the selection as a whole (selection.h): selecting, deselecting and flipping
// the relevés of the open database, the random draw, saving and retrieving a selection, and
// the menu's commands over them.
#include "mainwin/selection.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/files.h"
#include "core/global.h"
#include "core/global_ports.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "mainwin/frame.h"
#include "mainwin/menu.h"
#include "mainwin/select_random.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace mainwin
{

namespace
{

xbase::WorkArea *area(const char *alias)
{
    return core::workspace().find(alias);
}

// How an entry of the open database is written: its name, grouping folder and area.
struct Source {
    std::string name;
    std::string folder;
    std::string area; // "" unless the selection has the field AREA
};

void append(xbase::WorkArea &sel, long number, const Source &source)
{
    sel.appendBlank();
    sel.replace("RELEVE_NR", xbase::Value::number(double(number)));
    sel.replace("DATABASE", xbase::Value::character(xbase::PadR(source.name, kSelNameWidth)));
    sel.replace("FOLDER", xbase::Value::character(xbase::PadR(source.folder, kSelNameWidth)));
    if (!source.area.empty()) sel.replace("AREA", xbase::Value::character(source.area));
}

long releveNumber(const xbase::WorkArea &hab)
{
    return long(hab.get("RELEVE_NR").num());
}

// The distinct relevé numbers of the header table, in record order whatever the browse's
// order and filter; the table's record is kept.
std::vector<long> distinctNumbers(xbase::WorkArea &hab)
{
    const uint32_t at = hab.recNo();
    const int field = hab.fieldIndex("RELEVE_NR");
    std::vector<long> numbers;
    if (field >= 0) {
        const uint32_t count = hab.recCount();
        numbers.reserve(count);
        for (uint32_t recno = 1; recno <= count; ++recno) {
            hab.goTo(recno);
            if (!hab.deleted()) numbers.push_back(long(hab.table().number(field)));
        }
    }
    hab.goTo(at);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

// The meter moves about every 1/200 of the way, so a large table does not spend its time
// painting; Cancel is looked at with it.
long long meterStep(long long total)
{
    return std::max<long long>(1, total / 200);
}

// The entries of "sel" by relevé number, each number's entries in key order, so a look-up
// by number alone finds the entry the tag "all_fields" finds first.
class NumberIndex
{
  public:
    explicit NumberIndex(xbase::WorkArea &sel)
    {
        const uint32_t at = sel.recNo();
        for (sel.goTop(); !sel.eof(); sel.skip(1))
            items_.push_back({long(sel.get("RELEVE_NR").num()), sel.recNo()});
        sel.goTo(at);
        std::stable_sort(items_.begin(), items_.end(),
                         [](const Item &a, const Item &b) { return a.number < b.number; });
    }
    // The record of the first entry left with that number, taken out; 0 when none.
    uint32_t take(long number)
    {
        auto it = std::lower_bound(items_.begin(), items_.end(), number,
                                   [](const Item &i, long n) { return i.number < n; });
        for (; it != items_.end() && it->number == number; ++it)
            if (it->recno != 0) return std::exchange(it->recno, 0);
        const auto added = added_.find(number);
        if (added == added_.end()) return 0;
        const uint32_t recno = added->second;
        added_.erase(added);
        return recno;
    }
    void add(long number, uint32_t recno) { added_.emplace(number, recno); }

  private:
    struct Item {
        long number;
        uint32_t recno;
    };
    std::vector<Item> items_;
    std::multimap<long, uint32_t> added_;
};

} // namespace

// Both bulk changes write the table with its index files closed and build the tags afresh
// afterwards in one pass: faster than keeping them up key by key, and the key of
// "all_fields" (over 200 bytes) leaves an interior index page room for two entries only,
// which the key-by-key upkeep of the index files does not keep shallow.
void SELECTION::_Select(int nMode, core::Progress *oMeter, bool &lAbort)
{
    core::GLOBAL *global = core::OGLOBAL();
    xbase::WorkArea *hab = area("hab");
    const core::DbfEntryPtr entry = openDatabase();
    if (!global || !hab || !entry || !area(kSelAlias) || nMode < 1 || nMode > 3) return;
    const uint32_t remembered = hab->recNo();
    if (nMode == 1) Clear();
    xbase::WorkArea &sel = *area(kSelAlias);
    const Source source{entry->name, global->cFolder,
                        sel.fieldIndex("AREA") >= 0 ? entry->area.substr(0, 1) : ""};
    NumberIndex entries(sel);
    std::set<long> selected; // mode 1: the numbers appended (the selection was emptied)
    sel.closeIndexes();

    const long long total = (long long)hab->keyCount();
    const long long step = meterStep(total);
    if (oMeter) oMeter->setTotal(total);
    hab->goTop();
    core::prompt().processEvents();
    long long done = 0;
    bool deleted = false;
    while (!hab->eof() && !lAbort) {
        const long number = releveNumber(*hab);
        if (nMode == 1) {
            if (selected.insert(number).second) append(sel, number, source);
        } else if (const uint32_t recno = entries.take(number)) {
            sel.goTo(recno);
            sel.deleteRecord();
            deleted = true;
        } else if (nMode == 3) {
            append(sel, number, source);
            entries.add(number, sel.recNo());
        }
        if (oMeter && ++done % step == 0) {
            oMeter->set(done);
            if (oMeter->cancelled()) lAbort = true;
        }
        hab->skip(1);
    }
    sel.commit();
    if (deleted) core::MSGRUN([&] { sel.pack(); });
    hab->goTo(remembered);
    if (core::BrowsePort *browse = core::OBROWSE()) browse->reset();
    if (!OpenDbf(true)) core::quitProgram();
}

void SELECTION::_Random(long nCount, core::Progress *oMeter, bool &lAbort)
{
    if (nCount <= 0) return;
    core::GLOBAL *global = core::OGLOBAL();
    xbase::WorkArea *hab = area("hab");
    const core::DbfEntryPtr entry = openDatabase();
    if (!global || !hab || !entry || !area(kSelAlias)) return;
    Clear();
    xbase::WorkArea &sel = *area(kSelAlias);
    const uint32_t remembered = hab->recNo();
    std::vector<long> numbers = distinctNumbers(*hab);
    const size_t count = std::min(size_t(nCount), numbers.size());
    if (oMeter) oMeter->setTotal((long long)count);
    const Source source{entry->name, global->cFolder,
                        sel.fieldIndex("AREA") >= 0 ? entry->area.substr(0, 1) : ""};
    sel.closeIndexes();

    // A partial shuffle: the k-th draw takes one of the numbers not drawn yet, so every draw
    // ends and no number comes twice.
    for (size_t k = 0; k < count; ++k) {
        if (lAbort || (oMeter && oMeter->cancelled())) {
            lAbort = true;
            break;
        }
        const size_t j = std::uniform_int_distribution<size_t>(k, numbers.size() - 1)(random_);
        std::swap(numbers[k], numbers[j]);
        append(sel, numbers[k], source);
        if (oMeter) oMeter->set((long long)k + 1);
    }
    sel.commit();
    hab->goTo(remembered);
    if (!OpenDbf(true)) return core::quitProgram();
    repaintHeaderBrowse();
}

void SELECTION::Random()
{
    xbase::WorkArea *hab = area("hab");
    if (!openDatabase() || !hab || !area(kSelAlias)) return;
    const long maximum = long(hab->keyCount());
    SELECTRANDOM(
        maximum, [this](long count, core::Progress &meter, bool &abort) { _Random(count, &meter, abort); },
        frame_);
}

void SELECTION::Save(const std::string &cName)
{
    const core::ACCESS *access = core::OACCESS();
    if (!access || !area(kSelAlias)) return;
    std::string file;
    if (!cName.empty()) {
        file = access->cOldSelDir + cName + ".dbf";
    } else {
        file = core::GETFILE(kSelFilter, "Save selection as...", access->cOldSelDir);
        if (file.empty() || !core::overwriteAgreed(file)) return;
    }
    const std::string dbf = platform::resolveFile(access->cLocPwDir, "selected.dbf");
    closeTable();
    const bool copied = core::FCOPY(dbf, file);
    if (!OpenDbf()) return core::quitProgram();
    if (!copied) core::prompt().alert("Unable to save the selection as " + file);
}

void SELECTION::Restore()
{
    const core::ACCESS *access = core::OACCESS();
    if (!access || !area(kSelAlias)) return;
    const std::string file = core::GETFILE(kSelFilter, "Select a file", access->cOldSelDir);
    if (file.empty()) return;
    // The whole layout is checked before anything is closed or copied: a foreign table
    // leaves the working selection as it is.
    xbase::DbStruct fields;
    try {
        auto table = xbase::DbfTable::open(file, {true, true});
        fields = table->dbStruct();
        table->close();
    } catch (const xbase::Error &) {
        core::prompt().alert("Unable to open " + file);
        return;
    }
    if (!selectionLayoutFits(fields, access->lIsNetwork)) {
        core::prompt().alert("This is not a correct file");
        return;
    }
    const std::string dbf = platform::resolveFile(access->cLocPwDir, "selected.dbf");
    closeTable();
    const bool copied = core::FCOPY(file, dbf);
    // The index belongs to the table that was there: it is built anew for the copy.
    if (copied) std::filesystem::remove(platform::resolveFile(access->cLocPwDir, "selected.cdx"));
    if (!OpenDbf(copied)) return core::quitProgram();
    if (copied)
        cSelection = std::filesystem::path(file).stem().string();
    else
        core::prompt().alert("Unable to open " + file);
}

void SELECTION::wireCommands(bool wired)
{
    SelectionCommands &commands = selectionCommands();
    if (!wired) {
        commands = {};
        return;
    }
    const auto meterCommand = [](void (SELECTION::*method)(core::Progress *, bool &)) {
        return [method](core::Progress &meter, bool &abort) {
            if (SELECTION *s = selection()) (s->*method)(&meter, abort);
        };
    };
    const auto command = [](auto method) {
        return [method] {
            if (SELECTION *s = selection()) method(*s);
        };
    };
    commands.selectAll = meterCommand(&SELECTION::SelectAll);
    commands.deSelectAll = meterCommand(&SELECTION::DeSelectAll);
    commands.flipSelect = meterCommand(&SELECTION::FlipSelect);
    commands.random = command([](SELECTION &s) { s.Random(); });
    commands.clear = command([](SELECTION &s) { s.Clear(); });
    commands.save = command([](SELECTION &s) { s.Save(); });
    commands.restore = command([](SELECTION &s) { s.Restore(); });
}

} // namespace mainwin
