// Running a query (query.h): Execute, Count and CoverOke.
//
// A run compiles every condition before it touches the selection; a text that does not
// compile leaves the selection as it was, and so does one that fails while the passes
// evaluate it (the entries before the run are put back). Each database is then read in
// passes: the species criteria first (through the species table's tag "species_nr"), then
// the header pass. The work table of the species passes lives in memory. The header pass
// starts from the cheaper side: with species that must occur it seeks the headers of the
// relevés they found; else it reads the header table in record order. The run reads the
// whole tables whatever filter or scope they have (as the header pass's own filter would
// replace it, and the species window scopes its table to the relevé it shows): "hab" gets
// no filter of the run's, and the filters, scopes, orders and records of "hab" and "abu"
// are put back afterwards.
#include "mainwin/query_run.h"

#include <QComboBox>

#include <algorithm>
#include <unordered_map>

#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/opendb.h"
#include "mainwin/browse.h"
#include "mainwin/query.h"
#include "mainwin/selection.h"
#include "platform/ascii.h"
#include "xbase/error.h"
#include "xbase/keep_place.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace mainwin
{

namespace query_run
{

namespace
{

double coverLimit(const xbase::Value &v, double fallback)
{
    if (v.isNumber()) return v.num();
    if (v.isString()) return xbase::Val(v.str()).value;
    return fallback;
}

// A stand-in for a table while no database is open: the common fields of the open databases
// by name, and the other table by its alias, so that the texts can be compiled to be checked.
class FieldNames : public xbase::RecordSource
{
  public:
    FieldNames(const std::vector<core::DictRow> &rows, std::string alias) : alias_(std::move(alias))
    {
        for (const core::DictRow &row : rows)
            names_.push_back(platform::asciiUpper(xbase::AllTrim(core::dictText(row, core::kDicName))));
    }
    void setOther(const FieldNames *other) { other_ = other; }
    int fieldIndex(std::string_view name) const override
    {
        const std::string upper = platform::asciiUpper(name);
        for (size_t i = 0; i < names_.size(); ++i)
            if (names_[i] == upper) return int(i);
        return -1;
    }
    xbase::Value fieldValue(int) const override { return {}; }
    const xbase::RecordSource *alias(std::string_view name) const override
    {
        if (platform::equalsNoCase(name, alias_)) return this;
        if (other_ && platform::equalsNoCase(name, other_->alias_)) return other_;
        return nullptr;
    }

  private:
    std::vector<std::string> names_;
    std::string alias_;
    const FieldNames *other_ = nullptr;
};

// The block texts of a list of blocks compiled against the table they read.
xbase::Value compileBlocks(const xbase::Array &blocks, const xbase::RecordSource *layout,
                           const xbase::Variables &variables)
{
    xbase::Array out;
    for (const xbase::Value &b : blocks) {
        if (b.isBlock()) {
            out.push_back(b);
            continue;
        }
        if (!b.isString()) throw xbase::Error(xbase::ErrorKind::Expression, "a block is not a text");
        xbase::Value block =
            xbase::Expression::compile(b.str(), layout, xbase::FunctionRegistry::global(), &variables)
                .eval(nullptr);
        if (!block.isBlock())
            throw xbase::Error(xbase::ErrorKind::Expression, "not a code block: " + xbase::RTrim(b.str()));
        out.push_back(std::move(block));
    }
    return xbase::Value::array(std::move(out));
}

} // namespace

std::vector<SpeciesKey> speciesKeys(const xbase::Array &rows, bool obligatoryFirst)
{
    std::vector<std::pair<SpeciesKey, bool>> keyed;
    for (const xbase::Value &value : rows) {
        if (!value.isArray()) continue;
        const xbase::Array &row = value.arr();
        if (row.size() < 2 || !row[0].isNumber()) continue; // the empty list's placeholder row
        SpeciesKey k;
        k.species = long(row[0].num());
        k.layer = row[1].isNumber() ? int(row[1].num()) : 0;
        k.min = row.size() > 2 ? coverLimit(row[2], 0) : 0;
        k.max = row.size() > 3 ? coverLimit(row[3], 24000) : 24000;
        k.key = xbase::Str(double(k.species), 5, 0);
        if (k.layer != 0) k.key += xbase::Str(double(k.layer), 1, 0);
        const bool obligatory = row.size() > 6 && row[6].isLogical() && row[6].logical();
        keyed.emplace_back(std::move(k), obligatory);
    }
    if (obligatoryFirst)
        std::stable_partition(keyed.begin(), keyed.end(), [](const auto &k) { return k.second; });
    std::vector<SpeciesKey> out;
    for (auto &k : keyed)
        out.push_back(std::move(k.first));
    return out;
}

Compiled compile(const QueryCriteria &q, const xbase::RecordSource *hab, const xbase::RecordSource *abu,
                 bool listNAlone)
{
    xbase::Variables variables;
    variables.set("aHabCondition", xbase::Value::array(q.aHabCondition));
    variables.set("aAbuCondition", xbase::Value::array(q.aAbuCondition));
    variables.set("aHabBlock", compileBlocks(q.aHabBlock, hab, variables));
    variables.set("aAbuBlock", compileBlocks(q.aAbuBlock, abu, variables));
    Compiled c;
    std::string habText = xbase::AllTrim(q.cHabCondition);
    if (habText.empty() && listNAlone) habText = "hab->RELEVE_NR > 0";
    if (!habText.empty())
        c.hab = xbase::Expression::compile(habText, hab, xbase::FunctionRegistry::global(), &variables);
    const std::string abuText = xbase::AllTrim(q.cAbuCondition);
    if (!abuText.empty())
        c.abu = xbase::Expression::compile(abuText, abu, xbase::FunctionRegistry::global(), &variables);
    return c;
}

Compiled compileForCheck(const QueryCriteria &q, bool listNAlone)
{
    const core::GLOBAL *global = core::OGLOBAL();
    xbase::Workspace &ws = core::workspace();
    const xbase::WorkArea *hab = ws.find("hab");
    const xbase::WorkArea *abu = ws.find("abu");
    if (hab && abu) return compile(q, hab, abu, listNAlone);
    // The fields common to the databases chosen together, else the dictionary's.
    const auto rows = [global](const std::vector<core::DictRow> &common, size_t table) {
        if (!global || !common.empty()) return common;
        return global->aDict.size() > table ? global->aDict[table] : std::vector<core::DictRow>{};
    };
    FieldNames habNames(rows(global ? global->aComHabFlds : std::vector<core::DictRow>{}, 1), "hab");
    FieldNames abuNames(rows(global ? global->aComAbuFlds : std::vector<core::DictRow>{}, 2), "abu");
    habNames.setOther(&abuNames);
    abuNames.setOther(&habNames);
    return compile(q, &habNames, &abuNames, listNAlone);
}

} // namespace query_run

namespace
{

xbase::WorkArea *selArea()
{
    return core::workspace().find(kSelAlias);
}

// The relevé numbers of every selection entry, ascending (Count looks them up by halving).
std::vector<long> selectedNumbers(xbase::WorkArea &sel)
{
    std::vector<long> out;
    const int field = sel.fieldIndex("RELEVE_NR");
    for (sel.goTop(); !sel.eof(); sel.skip(1))
        out.push_back(long(sel.fieldValue(field).num()));
    std::sort(out.begin(), out.end());
    return out;
}

void useAllFields(xbase::WorkArea &sel)
{
    if (const size_t all = sel.orderPosition("all_fields"); all != 0 && sel.order() != all) sel.setOrder(all);
}

// A condition that does not compile, or fails on the records it reads: nothing is selected.
void conditionNotCorrect(const std::string &description)
{
    core::prompt().alert("Selection condition not correct (" + description + ")");
}

// The criteria a run may add to (the embargo pieces) are put back when it ends, so the
// criteria saved afterwards are the ones the user built.
class KeepCriteria
{
  public:
    explicit KeepCriteria(QueryCriteria &q)
        : q_(q), text_(q.cHabCondition), lists_(q.aHabCondition), blocks_(q.aHabBlock)
    {
    }
    ~KeepCriteria()
    {
        q_.cHabCondition = text_;
        q_.aHabCondition = lists_;
        q_.aHabBlock = blocks_;
    }
    KeepCriteria(const KeepCriteria &) = delete;
    KeepCriteria &operator=(const KeepCriteria &) = delete;

  private:
    QueryCriteria &q_;
    std::string text_;
    xbase::Array lists_, blocks_;
};

// The selection's entries before a run, put back when the run fails part-way: a half-run
// would leave a selection that answers neither the old question nor the new one. The other
// fields are the database and folder texts most entries share, so each distinct one is kept
// once.
class SelectionBefore
{
  public:
    explicit SelectionBefore(xbase::WorkArea &sel) : number_(sel.fieldIndex("RELEVE_NR"))
    {
        if (number_ < 0) return;
        std::unordered_map<std::string, uint32_t> known;
        xbase::KeepPlace keep(sel);
        const uint32_t last = sel.recCount();
        for (uint32_t recno = 1; recno <= last; ++recno) {
            sel.goTo(recno);
            if (sel.deleted()) continue;
            std::string rest;
            for (int i = 0; i < int(sel.table().fieldCount()); ++i)
                if (i != number_) rest += sel.table().raw(i);
            const auto [at, added] = known.emplace(std::move(rest), uint32_t(texts_.size()));
            if (added) texts_.push_back(at->first);
            entries_.emplace_back(long(sel.table().number(number_)), at->second);
        }
    }

    void putBack(xbase::WorkArea &sel) const
    {
        if (number_ < 0) return;
        sel.zap();
        for (const auto &[number, text] : entries_) {
            sel.appendBlank();
            sel.replace(number_, xbase::Value::number(double(number)));
            std::string_view rest = texts_[text];
            for (int i = 0; i < int(sel.table().fieldCount()); ++i) {
                if (i == number_) continue;
                const size_t width = sel.table().field(i).width;
                sel.replaceRaw(i, rest.substr(0, width));
                rest.remove_prefix(width);
            }
        }
        sel.commit();
        sel.goTop();
    }

  private:
    int number_;
    std::vector<std::string> texts_;
    std::vector<std::pair<long, uint32_t>> entries_;
};

} // namespace

void QUERY::Execute(QuerySays &aSays, bool &lAbort)
{
    using namespace query_run;
    core::GLOBAL *global = core::OGLOBAL();
    if (!global) return;
    KeepCriteria keep(*this);
    nSelected = 0;
    if (lEmbargo) Embargo();

    Plan plan;
    plan.listA = speciesKeys(aAndOr, true);
    plan.listN = speciesKeys(aAndNot, false);
    plan.hasHab = !xbase::AllTrim(cHabCondition).empty();
    plan.hasAbu = !xbase::AllTrim(cAbuCondition).empty();
    plan.fast = plan.listA.size() == 1 && plan.listN.empty() && !plan.hasHab;
    if (!plan.hasHab && !plan.hasAbu && plan.listA.empty() && plan.listN.empty()) return;
    const bool listNAlone = !plan.hasHab && plan.listA.empty() && !plan.listN.empty();

    // Everything compiles before the selection is touched.
    try {
        compileForCheck(*this, listNAlone);
    } catch (const xbase::Error &error) {
        conditionNotCorrect(error.what());
        return;
    }

    const std::vector<core::DbfEntryPtr> databases = global->aDbfSels;
    const bool single = databases.size() == 1 && core::workspace().find("hab");
    BROWSE *browse = single ? OBROWSE() : nullptr;
    const int sortItem = browse && browse->oSort ? browse->oSort->currentIndex() : -1;
    if (browse) browse->SetDefOrdFilt();

    xbase::WorkArea *sel = selArea();
    std::optional<SelectionBefore> before;
    if (sel) before.emplace(*sel);
    aSelected.clear();
    if (sel && nOldSel == 1 && sel->keyCount() > 0) {
        if (SELECTION *s = selection())
            s->Clear();
        else {
            sel->zap();
            sel->commit();
        }
    } else if (sel && nOldSel == 2) {
        useAllFields(*sel);
        aSelected = selectedNumbers(*sel);
    }

    long long total = 0;
    std::optional<std::string> failure;
    for (size_t i = 0; i < databases.size() && !lAbort && !failure; ++i) {
        if (!single && !database::_OPENDATABASE(databases[i])) continue;
        xbase::WorkArea *hab = core::workspace().find("hab");
        xbase::WorkArea *abu = core::workspace().find("abu");
        if (hab && abu) {
            try {
                const Compiled compiled = compile(*this, hab, abu, listNAlone);
                aSays.database(platform::asciiUpper(databases[i]->name));
                total += (long long)hab->recCount();
                aSays.total(std::to_string(total));
                failure = runDatabase(*this, aSays, lAbort, int(i) + 1, compiled, plan);
            } catch (const xbase::Error &) {
                // A database whose tables the texts do not fit is left out.
            }
        }
        if (!single) database::CLOSEDATABASE(true);
    }

    sel = selArea();
    if (failure) {
        if (sel && before) before->putBack(*sel);
    } else if (sel && nOldSel == 2) {
        useAllFields(*sel);
        for (const long number : aSelected)
            if (sel->seek(xbase::Value::character(xbase::Str(double(number), 6, 0)))) sel->deleteRecord();
        sel->commit();
        sel->pack();
        if (SELECTION *s = selection())
            s->RestoreFilter();
        else {
            sel->setFilter("! Deleted()");
            sel->goTop();
        }
    }
    if (sel) sel->commit();
    if (SELECTION *s = selection()) s->RefreshDbf(true);
    if (!lAbort && !failure) lAborted = false;
    if (browse && sortItem > 0 && browse == OBROWSE() && browse->oSort) {
        browse->oSort->setCurrentIndex(sortItem);
        browse->Order();
    }
    if (failure) conditionNotCorrect(*failure);
}

bool QUERY::Count(long nReleve, int nDb, QuerySays &aSays, bool &lAbort)
{
    if (aSays.cancelled()) lAbort = true;
    if (lAbort) return false;
    if (nOldSel == 2) {
        if (auto it = std::lower_bound(aSelected.begin(), aSelected.end(), nReleve);
            it != aSelected.end() && *it == nReleve)
            aSelected.erase(it);
        return true;
    }
    xbase::WorkArea *sel = selArea();
    const core::GLOBAL *global = core::OGLOBAL();
    if (!sel || !global || nDb < 1 || size_t(nDb) > global->aDbfSels.size()) return true;
    useAllFields(*sel);
    if (sel->seek(xbase::Value::character(xbase::Str(double(nReleve), 6, 0)))) return true;
    ++nSelected;
    aSays.selected(std::to_string(nSelected));
    const core::DbfEntry &entry = *global->aDbfSels[size_t(nDb) - 1];
    sel->appendBlank();
    sel->replace("RELEVE_NR", xbase::Value::number(double(nReleve)));
    sel->replace("DATABASE", xbase::Value::character(xbase::PadR(entry.name, kSelNameWidth)));
    sel->replace("FOLDER", xbase::Value::character(xbase::PadR(global->cFolder, kSelNameWidth)));
    if (sel->fieldIndex("AREA") >= 0) sel->replace("AREA", xbase::Value::character(entry.area.substr(0, 1)));
    return true;
}

bool QUERY::CoverOke(long nReleve, const std::string &cCode, double nMin, double nMax)
{
    if (nMin == 0 && nMax == 24000) return true;
    xbase::WorkArea *hab = core::workspace().find("hab");
    if (!hab) return false;
    const std::optional<std::string> scale = query_run::headerScale(*hab, nReleve);
    if (!scale) return false;
    if (oCover.cScale != *scale || oCover.Method() == "?") {
        if (!oCover.Set(*scale)) return false;
    }
    const double percentage = oCover.Code2Num(cCode);
    return percentage >= nMin && percentage <= nMax;
}

} // namespace mainwin
