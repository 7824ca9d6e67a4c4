// What changes the selection as a whole (selection.h): selecting, deselecting and flipping
// the relevés of the open database, the random draw, saving and retrieving a selection, and
// the menu's commands over them.
#include "mainwin/selection.h"

#include <algorithm>
#include <filesystem>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/files.h"
#include "core/global.h"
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

std::string numberKey(long number)
{
    return xbase::Str(double(number), 6, 0);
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

} // namespace

void SELECTION::_Select(int nMode, core::Progress *oMeter, bool &lAbort)
{
    core::GLOBAL *global = core::OGLOBAL();
    xbase::WorkArea *hab = area("hab");
    const core::DbfEntryPtr entry = openDatabase();
    if (!global || !hab || !entry || !area(kSelAlias) || nMode < 1 || nMode > 3) return;
    const uint32_t remembered = hab->recNo();
    xbase::WorkArea &sel = *area(kSelAlias);
    const Source source{entry->name, global->cFolder,
                        sel.fieldIndex("AREA") >= 0 ? entry->area.substr(0, 1) : ""};
    if (nMode == 1) Clear();

    const long long total = (long long)hab->keyCount();
    const long long step = meterStep(total);
    if (oMeter) oMeter->setTotal(total);
    hab->goTop();
    core::prompt().processEvents();
    long long done = 0;
    while (!hab->eof() && !lAbort) {
        const long number = releveNumber(*hab);
        if (nMode == 1) {
            if (!sel.seek(
                    xbase::Value::character(selectionKey(number, source.folder, source.name, source.area))))
                append(sel, number, source);
        } else if (sel.seek(xbase::Value::character(numberKey(number)))) {
            sel.deleteRecord();
        } else if (nMode == 3) {
            append(sel, number, source);
        }
        if (oMeter && ++done % step == 0) {
            oMeter->set(done);
            if (oMeter->cancelled()) lAbort = true;
        }
        hab->skip(1);
    }
    sel.commit();
    if (nMode != 1) core::MSGRUN([&] { sel.pack(); });

    hab->goTo(remembered);
    if (core::BrowsePort *browse = core::OBROWSE()) browse->reset();
    sel.goTop();
    RefreshDbf();
}

void SELECTION::_Random(long nCount, core::Progress *oMeter, bool &lAbort)
{
    if (nCount <= 0) return;
    core::GLOBAL *global = core::OGLOBAL();
    xbase::WorkArea *hab = area("hab");
    const core::DbfEntryPtr entry = openDatabase();
    if (!global || !hab || !entry || !area(kSelAlias)) return;
    xbase::WorkArea &sel = *area(kSelAlias);
    Clear();
    const uint32_t remembered = hab->recNo();
    std::vector<long> numbers = distinctNumbers(*hab);
    const size_t count = std::min(size_t(nCount), numbers.size());
    if (oMeter) oMeter->setTotal((long long)count);
    const Source source{entry->name, global->cFolder,
                        sel.fieldIndex("AREA") >= 0 ? entry->area.substr(0, 1) : ""};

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
    sel.goTop();
    RefreshDbf();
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
    if (!OpenDbf()) return;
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
        core::prompt().alert("Unable to open " + platform::asciiUpper(file));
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
    if (!OpenDbf(copied)) return;
    if (copied)
        cSelection = std::filesystem::path(file).stem().string();
    else
        core::prompt().alert("Unable to open " + platform::asciiUpper(file));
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
