// The column fillers: diversity figures, indicator-value statistics and species-group
// spectra stored in header columns, relevé by relevé, under a file lock on the header table.
#include "database/header_columns.h"

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/names.h"
#include "database/dbcommands.h"
#include "database/dbfolder.h"
#include "database/diversity.h"
#include "database/rebuild.h"
#include "database/releve_save.h"
#include "database/tindicator.h"
#include "platform/ascii.h"
#include "species/flora.h"
#include "species/flora_eco.h"
#include "xbase/relations_held.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

#include <algorithm>
#include <cmath>

namespace database
{

namespace
{

HeaderColumnWindows *installedWindows = nullptr;

// Indexed by the statistic number, in the order of IndicatorForm::statistics; the two must stay in
// step, since _EXTRA passes the same index to indicatorColumn and to TINDICATOR::result.
constexpr std::array<const char *, 4> kStatistics{"Mea", "StD", "Med", "Obs"};
constexpr std::array<const char *, 3> kMethods{"B", "O", "P"};
// The position here is also the first index into TSPECIESGROUPS::aData in _EXTRA2, and the
// dialog's choices are positions in the same list, so reordering the names would store one group's
// figures under another's columns.
constexpr std::array<const char *, 4> kGroupNames{"SG_Vocht", "SG_Trofie", "SG_Zuurgraad", "SG_Zout"};

// Gives the entry only when exactly one database is selected; with none or several the result is
// null and the commands do nothing.
core::DbfEntryPtr openEntry()
{
    const core::GLOBAL *global = core::OGLOBAL();
    return global && global->aDbfSels.size() == 1 ? global->aDbfSels.front() : nullptr;
}

// The open database when the user may change it; otherwise the message naming it.
core::DbfEntryPtr editableEntry(const std::string &what)
{
    core::DbfEntryPtr entry = openEntry();
    if (!entry || !core::workspace().find(kHabAlias)) return nullptr;
    const core::ACCESS *access = core::OACCESS();
    if (!access || !access->AllowEdit(entry.get())) {
        core::prompt().stop("You have NO permission to " + what + " in the database " +
                            platform::asciiUpper(entry->name));
        return nullptr;
    }
    return entry;
}

// Case is ignored because indicator columns are built with mixed case, such as "L_Mea_B", while
// the table may hold the name in capitals.
bool sameName(const std::string &a, const std::string &b)
{
    return platform::asciiUpper(a) == platform::asciiUpper(b);
}

} // namespace

bool addHeaderColumns(const xbase::DbStruct &wanted)
{
    core::DbfEntryPtr entry = openEntry();
    xbase::WorkArea *hab = core::workspace().find(kHabAlias);
    if (!entry || !hab) return false;
    // A copy that grows as columns are added, so a name that occurs twice in `wanted` is appended
    // once. A column already in the table keeps its own width and decimals, even where the wanted
    // definition differs.
    xbase::DbStruct structure = hab->table().dbStruct();
    bool added = false;
    for (const xbase::FieldDef &column : wanted)
        if (std::none_of(structure.begin(), structure.end(),
                         [&](const xbase::FieldDef &f) { return sameName(f.name, column.name); })) {
            structure.push_back(column);
            added = true;
        }
    if (!added) return true;
    RESETFORM(entry);
    if (!EXTENDDBF(nullptr, {}, structure, entry)) {
        core::prompt().stop("Unable to extend the database");
        return false;
    }
    return true;
}

namespace
{

// True when `value` surely fits a numeric field of `width` and `decimals`: a factor of ten
// below the field's largest whole part, rounding cannot add a digit.
bool fitsSurely(double value, int width, int decimals)
{
    // The decimal point and a minus sign take room from the whole digits. N 6.2 leaves 6 - 3 = 3
    // of them, or 2 for a negative value.
    int whole = width - (decimals > 0 ? decimals + 1 : 0) - (value < 0 ? 1 : 0);
    if (whole < 1) return false;
    double limit = 1;
    // Multiplies once less than there are whole digits: three digits give 100, so 99.996 passes,
    // for it rounds to 100.00 and that still fits in six places. 100 itself does not pass and is
    // left to the caller's fuller test.
    while (--whole > 0)
        limit *= 10;
    return std::abs(value) < limit;
}

// Numbers stored in named columns of the current header record, the names looked up once
// for a run. A number a column cannot hold is logged and left out (the engine would store
// asterisks).
class NumberColumns
{
  public:
    explicit NumberColumns(const xbase::DbStruct &columns)
    {
        for (const xbase::FieldDef &f : columns)
            names_.push_back(f.name);
    }
    void store(xbase::WorkArea &hab, size_t column, double value, long releve)
    {
        // Looked up at the first store, because the work area is known only here. The positions
        // hold for one run: the rebuild in addHeaderColumns comes before it, and an object kept
        // over another rebuild could write to the wrong fields.
        if (at_.empty())
            for (const std::string &name : names_)
                at_.push_back(hab.fieldIndex(name));
        const int index = at_[column];
        if (index < 0) return;
        const auto &field = hab.table().field(index);
        // Formatting is needed only where the bound gives no answer. In N 6.2, 250 fails the bound
        // but formats as 250.00 and is stored, while 1000 would need seven places, comes out as
        // asterisks and is logged.
        if (!fitsSurely(value, field.width, field.decimals) &&
            xbase::Str(value, field.width, field.decimals).find('*') != std::string::npos) {
            logReleve(releve, names_[column] + " = " + xbase::AllTrim(xbase::Str(value, 20, field.decimals)) +
                                  ": does not fit the column");
            return;
        }
        hab.replace(index, xbase::Value::number(value, field.width, field.decimals));
    }

  private:
    std::vector<std::string> names_;
    std::vector<int> at_;
};

// Runs `fill` on every header record of the range in relevé-number order under a file lock;
// the meter's cancel stops the walk. False when the lock was refused.
bool forRange(core::Progress &meter, const std::string &text, long from, long to,
              const std::function<void(xbase::WorkArea &, long)> &fill)
{
    xbase::WorkArea *hab = core::workspace().find(kHabAlias);
    if (!hab) return false;
    if (!core::NETLOCK(*hab, core::kLockFile)) {
        core::prompt().stop("Unable to lock the database");
        return false;
    }
    const size_t order = hab->order();
    const auto scopes = hab->scopes();
    // The limits below are meant for the relevé-number order, so it has to be active first. They
    // are numbers right-aligned in six places: 7 becomes five spaces and "7", which sorts before "
    // 12" as it should.
    hab->setOrder("releve_nr");
    hab->setScopeTop(xbase::Value::character(xbase::Str(double(from), 6, 0)));
    hab->setScopeBottom(xbase::Value::character(xbase::Str(double(to), 6, 0)));
    meter.setText(text);
    meter.setTotal(static_cast<long long>(hab->keyCount()));
    long long done = 0;
    const int nrField = hab->fieldIndex("RELEVE_NR");
    {
        // The fillers read the species rows and the lists themselves: the provenance table
        // need not follow every move, and the species table is set up once for the run.
        const xbase::RelationsHeld held(*hab);
        const ReleveRowsRun rows;
        // Cancel is looked at before each record, so a record once begun is finished. Records
        // filled before the cancel keep their new values, and the function still returns true.
        for (hab->goTop(); !hab->eof() && !meter.cancelled(); hab->skip()) {
            fill(*hab, long(hab->fieldValue(nrField).num()));
            meter.set(++done);
        }
    }
    // Both run-long helpers have gone out of scope by here, so the relations are no longer held
    // during the moves below. The commit comes before the unlock so that the values are written
    // before others can lock the table.
    hab->commit();
    hab->unlock();
    hab->setScopes(scopes);
    hab->setOrder(order);
    hab->goTop();
    // The browse shows the new values, not the rows it read before.
    refreshReleveViews();
    return true;
}

// The typed range as numbers (checked before).
std::pair<long, long> rangeOf(const ReleveRangeForm &range)
{
    return {long(xbase::Val(range.min).value), long(xbase::Val(range.max).value)};
}

} // namespace

ReleveRangeForm defaultReleveRange()
{
    ReleveRangeForm range;
    xbase::WorkArea *hab = core::workspace().find(kHabAlias);
    if (!hab) return range;
    const uint32_t recno = hab->recNo();
    const size_t order = hab->order();
    const int nr = hab->fieldIndex("RELEVE_NR");
    // At end of file there is no current relevé, so min stays empty and later takes the last
    // number. In an empty table both stay empty.
    if (!hab->eof()) range.min = xbase::AllTrim(xbase::Str(hab->fieldValue(nr).num(), 6, 0));
    hab->setOrder("releve_nr");
    hab->goBottom();
    if (!hab->eof()) range.max = xbase::AllTrim(xbase::Str(hab->fieldValue(nr).num(), 6, 0));
    if (range.min.empty()) range.min = range.max;
    hab->setOrder(order);
    hab->goTo(recno);
    return range;
}

void logReleve(long releve, const std::string &text)
{
    core::ERRORS *log = core::OERRORS();
    if (!log) return;
    if (!log->lOpen) log->Open();
    log->Write(releve, text);
}

namespace
{

// The scopes are lifted for the search, since a relevé outside the current ones would otherwise
// seem absent; scopes, order and record are then put back, so the check leaves the area where it
// stood.
bool releveExists(xbase::WorkArea &hab, long nr)
{
    const size_t order = hab.order();
    const uint32_t recno = hab.recNo();
    const auto scopes = hab.scopes();
    hab.setOrder("releve_nr");
    hab.clearScope();
    const bool found = hab.seek(xbase::Value::character(xbase::Str(double(nr), 6, 0)));
    hab.setScopes(scopes);
    hab.setOrder(order);
    hab.goTo(recno);
    return found;
}

} // namespace

void installHeaderColumnWindows(HeaderColumnWindows *windows)
{
    installedWindows = windows;
}

HeaderColumnWindows *headerColumnWindows()
{
    return installedWindows;
}

xbase::DbStruct diversityColumns()
{
    return {{"RICHNESS", 'N', 4, 0}, {"SHANNON", 'N', 6, 2}, {"EVENNESS", 'N', 6, 2}, {"SIMPSON", 'N', 6, 2}};
}

xbase::FieldDef indicatorColumn(const std::string &shortAlias, int itemWidth, int itemDecimals, int statistic,
                                int method)
{
    xbase::FieldDef f;
    // The statistic must be 0 to 3, as at() throws outside it, whereas the method is clamped: 0 is
    // taken as 1 and gives "B", 5 as 3 and gives "P". The part after the alias is six characters
    // long, which with the ten of a DBF field name leaves four for the alias.
    f.name = platform::asciiUpper(xbase::AllTrim(shortAlias)) + "_" + kStatistics.at(size_t(statistic)) +
             "_" + kMethods.at(size_t(std::clamp(method, 1, 3) - 1));
    f.type = 'N';
    if (statistic == 3) {
        f.width = 4;
        f.decimals = 0;
    } else {
        // Two decimals are added. An item with decimals already counts its point, so N 4.1 becomes
        // N 6.3; one without needs a third place for the point, so N 2.0 becomes N 5.2.
        f.width = itemWidth + (itemDecimals == 0 ? 3 : 2);
        f.decimals = itemDecimals + 2;
    }
    return f;
}

xbase::DbStruct speciesGroupColumns(const std::string &group)
{
    // Eight characters plus "_" and a digit make the ten a DBF field name can have: "SG_Zuurgraad"
    // is cut to "SG_Zuurg" and gives SG_ZUURG_0 to SG_ZUURG_5.
    const std::string stem = xbase::AllTrim(group.substr(0, 8));
    xbase::DbStruct columns;
    for (int k = 0; k <= 5; ++k)
        columns.push_back({platform::asciiUpper(stem) + "_" + std::to_string(k), 'N', 3, 0});
    return columns;
}

bool checkReleveRange(const ReleveRangeForm &range)
{
    xbase::WorkArea *hab = core::workspace().find(kHabAlias);
    if (!hab) return false;
    const auto [from, to] = rangeOf(range);
    for (const long nr : {from, to})
        if (!releveExists(*hab, nr)) {
            core::prompt().alert("Releve " + std::to_string(nr) + " is not present");
            return false;
        }
    if (to < from) {
        core::prompt().alert("Max. must be at least Min.");
        return false;
    }
    return true;
}

void ADDDIVERSITYINDEXVALUES()
{
    if (!editableEntry("add diversity index values")) return;
    HeaderColumnWindows *windows = headerColumnWindows();
    if (!windows) return;
    DiversityForm form;
    form.range = defaultReleveRange();
    windows->addDiversity(form, checkReleveRange, [](const DiversityForm &f, core::Progress &meter) {
        const auto [from, to] = rangeOf(f.range);
        return _ADDDIVERSITYINDEXVALUES(meter, f.columns, from, to);
    });
}

bool _ADDDIVERSITYINDEXVALUES(core::Progress &meter, const std::array<bool, 4> &columns, long from, long to)
{
    // All four definitions are kept beside the wanted ones, so that one index serves the ticked
    // columns, the results and the store. With only the second and fourth ticked, Simpson is still
    // index 3 in each of them.
    const xbase::DbStruct all = diversityColumns();
    xbase::DbStruct wanted;
    for (size_t i = 0; i < all.size(); ++i)
        if (columns[i]) wanted.push_back(all[i]);
    if (wanted.empty() || !addHeaderColumns(wanted)) return false;
    DIVERSITY diversity;
    NumberColumns store(all);
    return forRange(meter, "Adding diversity index values...", from, to, [&](xbase::WorkArea &hab, long nr) {
        const std::optional<std::array<double, 4>> indices = diversity.Calculate();
        if (!indices) return;
        for (size_t i = 0; i < all.size(); ++i)
            if (columns[i]) store.store(hab, i, (*indices)[i], nr);
    });
}

void ADDINDICATORVALUES()
{
    if (!editableEntry("add indicator values")) return;
    species::FLORA *flora = species::flora();
    if (!flora || !flora->EcoConnect()) return;
    HeaderColumnWindows *windows = headerColumnWindows();
    if (!windows) return;
    IndicatorForm form;
    form.range = defaultReleveRange();
    // Filled in the order of aEcoSub, so a position chosen in the dialog is also the item's index
    // there; _EXTRA relies on that.
    for (const xbase::Value &item : flora->aEcoSub)
        form.items.push_back(species::ecoRow(item).longAlias);
    form.groupsEnabled = flora->lGroups();
    windows->addIndicators(form, checkReleveRange, [](const IndicatorForm &f, core::Progress &meter) {
        const auto [from, to] = rangeOf(f.range);
        return _EXTRA(meter, f, from, to);
    });
}

bool _EXTRA(core::Progress &meter, const IndicatorForm &form, long from, long to)
{
    species::FLORA *flora = species::flora();
    if (!flora) return false;
    // The short aliases come from the list's settings file: a name the table cannot take is
    // refused before anything changes.
    std::vector<std::pair<size_t, xbase::FieldDef>> columns; // item, column
    // Runs parallel to `columns`: entry c of each belongs to column c, and both grow in the same
    // step below.
    std::vector<int> statisticOf;
    for (const int chosen : form.chosen) {
        if (chosen < 0 || size_t(chosen) >= flora->aEcoSub.size()) continue;
        const species::EcoRow item = species::ecoRow(flora->aEcoSub[size_t(chosen)]);
        for (int s = 0; s < 4; ++s) {
            if (!form.statistics[size_t(s)]) continue;
            xbase::FieldDef column =
                indicatorColumn(item.shortAlias, item.width, item.decimals, s, form.method);
            if (const auto fault = core::fieldNameFault(column.name)) {
                core::prompt().stop(fault->text, fault->title);
                return false;
            }
            columns.emplace_back(size_t(chosen), column);
            statisticOf.push_back(s);
        }
    }
    xbase::DbStruct wanted;
    for (const auto &c : columns)
        wanted.push_back(c.second);
    if (wanted.empty() || !addHeaderColumns(wanted)) return false;
    TINDICATOR indicator;
    indicator.nMethod = form.method;
    indicator.lCombine = form.combine;
    for (int layer = 0; layer < 10; ++layer)
        if (form.excluded[size_t(layer)]) indicator.aExclLayers.push_back(layer);
    indicator.Groups(form.groups);
    NumberColumns store(wanted); // the columns' order
    return forRange(meter, "Adding indicator values...", from, to, [&](xbase::WorkArea &hab, long nr) {
        if (!indicator.Collect()) return;
        for (size_t c = 0; c < columns.size(); ++c)
            if (const auto value = indicator.result(columns[c].first, statisticOf[c]))
                store.store(hab, c, *value, nr);
    });
}

void ADDSPECIESGROUPS()
{
    if (!editableEntry("add indicator values")) return;
    species::FLORA *flora = species::flora();
    // Null when the list cannot connect and also when no ecological table is open, so one message
    // covers both and a table without SG_VOCHT.
    const xbase::WorkArea *eco =
        flora && flora->EcoConnect() ? core::workspace().find(species::kEcoAlias) : nullptr;
    if (!eco || eco->fieldIndex("SG_VOCHT") < 0) {
        core::prompt().stop("Sorry, species group information is not presrnt in the ecological database");
        return;
    }
    HeaderColumnWindows *windows = headerColumnWindows();
    if (!windows) return;
    SpeciesGroupsForm form;
    form.range = defaultReleveRange();
    form.groups.assign(kGroupNames.begin(), kGroupNames.end());
    windows->addSpeciesGroups(form, checkReleveRange, [](const SpeciesGroupsForm &f, core::Progress &meter) {
        const auto [from, to] = rangeOf(f.range);
        return _EXTRA2(meter, f, from, to);
    });
}

bool _EXTRA2(core::Progress &meter, const SpeciesGroupsForm &form, long from, long to)
{
    xbase::DbStruct wanted;
    std::vector<size_t> groups;
    for (const int chosen : form.chosen) {
        if (chosen < 0 || size_t(chosen) >= kGroupNames.size()) continue;
        groups.push_back(size_t(chosen));
        for (const xbase::FieldDef &column : speciesGroupColumns(kGroupNames[size_t(chosen)]))
            wanted.push_back(column);
    }
    if (wanted.empty() || !addHeaderColumns(wanted)) return false;
    TSPECIESGROUPS spectra;
    NumberColumns store(wanted); // six a group, the groups' order
    return forRange(meter, "Adding species group values...", from, to, [&](xbase::WorkArea &hab, long nr) {
        spectra.Collect();
        // Restarts for each record and advances in the order the columns were wanted. With groups
        // 1 and 3 chosen, positions 0 to 5 take aData[1] and 6 to 11 take aData[3]; the column
        // position follows the choice, the data row the group's own number.
        size_t column = 0;
        for (const size_t g : groups)
            for (size_t k = 0; k < 6; ++k)
                store.store(hab, column++, spectra.aData[g][k], nr);
    });
}

} // namespace database
