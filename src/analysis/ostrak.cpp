// The saline-marsh key's tables, the reading of a relevé and the batch run that writes the
// type codes into the header table.
#include "analysis/ostrak.h"

#include <algorithm>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/global.h"
#include "core/global_ports.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/rebuild.h"
#include "platform/paths.h"
#include "species/flora.h"
#include "xbase/dbf_table.h"
#include "xbase/error.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace analysis
{

namespace
{

// Stays null until setOstrakWindows is called, and both entry points then show no window. The
// object is not owned here and has to outlive its use.
OstrakWindows *installedWindows = nullptr;

constexpr const char *kUnableToRun = "Unable to run the OSTRAK identification; maybe some files are missing!";

// Opens the log on first need and leaves it open; without a log object the message is dropped.
void logLine(long long releve, const std::string &message)
{
    if (core::ERRORS *log = core::OERRORS()) {
        if (!log->lOpen) log->Open();
        log->Write(releve, message);
    }
}

// Every live record of a key table; false when it cannot be read.
bool readTable(const std::string &folder, const std::string &name,
               const std::function<void(const xbase::DbfTable &)> &row)
{
    const auto path = platform::findFile(folder, name);
    if (!path) return false;
    try {
        auto table = xbase::DbfTable::open(*path, {true, true});
        // Record numbers start at 1, so the last one equals recCount().
        for (uint32_t r = 1; r <= table->recCount(); ++r) {
            table->go(r);
            if (!table->deleted()) row(*table);
        }
    } catch (const xbase::Error &) {
        // Rows handed over before the error have already taken effect, so the caller must discard
        // its data or refuse to go on when this is false.
        return false;
    }
    return true;
}

} // namespace

void setOstrakWindows(OstrakWindows *windows)
{
    installedWindows = windows;
}

// A folder passed in is used exactly as given, while the default gets its closing slash here. Both
// tables are tried even when the first fails, and one failure is enough to clear lOke.
TOstrak::TOstrak(const std::string &folder)
{
    cOstrakDir = folder.empty() ? platform::resolveFile(core::baseFolder(), "Ostrak") + "/" : folder;
    lOke = true;
    if (!ReadSpeciesGroups()) lOke = false;
    if (!OpenOstrakSpeciesList()) lOke = false;
}

bool TOstrak::ReadSpeciesGroups()
{
    // This untouched copy is the source for the expansion below. Reading from it while writing to
    // hSpeciesGroups keeps the expansion one level deep, whatever order the groups come in.
    std::map<std::string, Codes> own;
    const bool read = readTable(cOstrakDir, "OstrakSpeciesGroups.dbf", [&](const xbase::DbfTable &t) {
        own[xbase::AllTrim(t.get("GROUP").str())].push_back(xbase::AllTrim(t.get("SPECCODE").str()));
    });
    if (!read) return false;
    // A member "Groep<name>" brings that group's own members in, one level deep.
    hSpeciesGroups = own;
    for (auto &[name, members] : hSpeciesGroups)
        for (const auto &m : own[name])
            if (m.starts_with("Groep")) {
                // "Groep" has five letters, so "Groep1a" and "Groep 1a" both lead to group "1a". A
                // reference to a group that is not in the table is passed over, and the reference
                // itself stays in the list as a member.
                const auto it = own.find(xbase::AllTrim(m.substr(5)));
                if (it == own.end()) continue;
                for (const auto &c : it->second)
                    if (std::find(members.begin(), members.end(), c) == members.end()) members.push_back(c);
            }
    // The check is on the name alone and is case-sensitive.
    missingGroups.clear();
    for (const auto &g : ostrakRuleGroups())
        if (!hSpeciesGroups.contains(g)) missingGroups.push_back(g);
    return missingGroups.empty();
}

// Several species numbers may share one key code. When a number occurs twice, its last row counts.
bool TOstrak::OpenOstrakSpeciesList()
{
    hSpeciesList.clear();
    return readTable(cOstrakDir, "ostrakSpeciesList.dbf", [&](const xbase::DbfTable &t) {
        hSpeciesList[int(t.get("SPECIESNR2").num())] = xbase::AllTrim(t.get("SPECCODE").str());
    });
}

std::string TOstrak::ExistsInGroups(const std::string &code) const
{
    std::string out;
    for (const auto &[name, members] : hSpeciesGroups)
        if (std::find(members.begin(), members.end(), code) != members.end())
            out += (out.empty() ? "" : ", ") + name;
    return out;
}

// A total of 0 sets the result at once, and IdentifyReleve then leaves it alone; any other total
// clears it so that the criteria run. The total is taken as given and not compared with the
// covers.
void TOstrak::setReleve(const std::map<std::string, double> &covers, double total)
{
    hReleve = covers;
    nTotalCover = total;
    cResult = total == 0 ? "kaal" : "";
    nMainGroup = -1;
}

bool TOstrak::ReadReleve()
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find("hab");
    xbase::WorkArea *abu = ws.find("abu");
    // Everything from the previous relevé is cleared before the first return, so a refused relevé
    // cannot carry over an old code or main group.
    cResult.clear();
    nMainGroup = -1;
    nTotalCover = 0;
    hReleve.clear();
    aReleve.clear();
    if (!hab || !abu || hab->eof()) return false;
    const long releve = long(hab->get("RELEVE_NR").num());
    const std::string scale = hab->get("COVERSCALE").str();
    // Relevés of one scale follow each other: the scale is made current only when it changes.
    if (scale != scale_) {
        // The outcome is kept along with the scale, so later relevés of the same unusable scale
        // are refused without another Set, each with its own log line.
        scaleKnown_ = cover_.Set(scale) && !cover_.lNumb;
        scale_ = scale;
    }
    if (!scaleKnown_) {
        logLine(releve, "Cover scale " + scale + " cannot be read as percentages, releve not identified");
        return false;
    }
    species::FLORA *flora = species::flora();
    const std::string key = xbase::Str(double(releve), 6);
    // The field positions are looked up once per key object, which assumes that "abu" keeps its
    // structure during the run.
    if (abuFields_[0] < 0)
        abuFields_ = {abu->fieldIndex("RELEVE_NR"), abu->fieldIndex("SPECIES_NR"),
                      abu->fieldIndex("COVER_CODE")};
    if (abu->seek(xbase::Value::character(key), true)) {
        for (; !abu->eof() && long(abu->fieldValue(abuFields_[0]).num()) == releve; abu->skip(1)) {
            const int nr = int(abu->fieldValue(abuFields_[1]).num());
            // The accepted number of each species is asked of the list once per run.
            int accepted = nr;
            if (nr >= 0 && nr < int(accepted_.size())) {
                // 0 marks a number not asked before. Numbers outside the array go to the list each
                // time, and without a list the number stands as it is.
                if (accepted_[size_t(nr)] == 0) accepted_[size_t(nr)] = flora ? flora->ValidNr(nr) : nr;
                accepted = accepted_[size_t(nr)];
            } else if (flora) {
                accepted = flora->ValidNr(nr);
            }
            const double c = cover_.Code2Num(abu->fieldValue(abuFields_[2]).str());
            // Each species covers its share of what is still open, so the total cannot pass 100
            // with covers up to 100: 50 and then 40 give 50 + 50 * 0.4 = 70. Species unknown to
            // the key count here as well.
            nTotalCover += (100 - nTotalCover) * c / 100;
            const auto it = hSpeciesList.find(accepted);
            if (it != hSpeciesList.end()) {
                // A code met again takes the cover of the later row, while the total has counted
                // both rows.
                hReleve[it->second] = c;
                if (lDetails)
                    aReleve.push_back({it->second, std::to_string(long(c)), ExistsInGroups(it->second)});
            } else if (lDetails) {
                aReleve.push_back(
                    {flora ? xbase::RTrim(flora->GetSpeciesName(accepted)) : std::to_string(accepted), "",
                     ""});
            }
        }
    }
    // Tested before the subtraction below, so this result means that no species had any cover. A
    // total that drops to 1 or less afterwards is handled by Criterium00.
    if (nTotalCover == 0) cResult = "kaal";
    if (lCoverIncludeAlgaeAndLitter) {
        const auto number = [&](const char *f) { return hab->fieldIndex(f) >= 0 ? hab->get(f).num() : 0.0; };
        nTotalCover -= number("COV_LITTER") + number("COV_ALGAE");
    }
    return true;
}

bool TOstrak::Identify(core::Progress &progress, bool &lCancel)
{
    xbase::Workspace &ws = core::workspace();
    core::GLOBAL *global = core::OGLOBAL();
    xbase::WorkArea *hab = ws.find("hab");
    if (!hab || !global || global->aDbfSels.size() != 1) return false;
    // The result field is added to the header table when it is missing; HOOFD2009 is optional and
    // is filled only where it exists.
    if (hab->fieldIndex("OSTRAK2009") < 0) {
        xbase::DbStruct structure = hab->table().dbStruct();
        structure.push_back({"OSTRAK2009", 'C', 10, 0});
        if (!database::EXTENDDBF(nullptr, {}, structure, global->aDbfSels.front())) {
            core::prompt().stop("Unable to extend the database");
            return false;
        }
        // Extending the database can replace the work area, so the earlier pointer must not be
        // used any more.
        hab = ws.find("hab");
        if (!hab) return false;
    }
    core::ERRORS *log = core::OERRORS();
    if (log) log->Open();
    progress.setTotal(hab->recCount());
    progress.setText("Identifying...");
    if (hab->lockFile()) {
        // A scope left on "abu" would hide the species of relevés outside it.
        if (xbase::WorkArea *abu = ws.find("abu")) abu->clearScope();
        const int fCode = hab->fieldIndex("OSTRAK2009"), fMain = hab->fieldIndex("HOOFD2009");
        const size_t order = hab->order();
        // In record order the walk visits each relevé once, even if a field being written is part
        // of an index.
        hab->setOrder(size_t(0));
        long long done = 0;
        for (hab->goTop(); !hab->eof(); hab->skip(1)) {
            progress.set(++done);
            // Cancelling takes effect between two relevés; codes already written stay.
            if (progress.cancelled()) lCancel = true;
            if (lCancel) break;
            // A relevé that cannot be read keeps what its fields held before.
            if (!ReadReleve()) continue;
            IdentifyReleve();
            cReleve = xbase::AllTrim(xbase::Str(hab->get("RELEVE_NR").num(), 6));
            hab->replace(fCode, xbase::Value::character(cResult));
            if (fMain >= 0) {
                const auto &f = hab->table().field(fMain);
                // Main group 0 is a real outcome, so a relevé without a main group (-1) gets
                // blanks in a numeric field and not a zero.
                if (f.type == 'N' || f.type == 'F')
                    nMainGroup < 0 ? hab->replaceRaw(fMain, std::string(size_t(f.width), ' '))
                                   : hab->replace(fMain, xbase::Value::number(nMainGroup, f.width));
                else
                    hab->replace(fMain,
                                 xbase::Value::character(nMainGroup < 0 ? "" : std::to_string(nMainGroup)));
            }
        }
        if (log && log->lOpen)
            log->Write(std::string_view(), "Ostrak-code: " + cResult + " (" + cReleve + ")");
        // The order is restored before going to the top, so the first record is the first one of
        // the user's order.
        hab->setOrder(order);
        hab->goTop();
        hab->unlock();
        if (core::BrowsePort *browse = core::OBROWSE()) browse->reset();
    }
    if (log) log->Close();
    return true;
}

void OSTRAKIDENTIFICATION()
{
    const core::GLOBAL *global = core::OGLOBAL();
    if (!global || global->aDbfSels.size() != 1) return;
    TOstrak key;
    if (!key.lOke) {
        for (const auto &g : key.missingGroups)
            logLine(0, "Group " + g + " is missing from OstrakSpeciesGroups.dbf");
        core::prompt().stop(kUnableToRun);
        return;
    }
    // The callback refers to the local key, so the dialog must have finished with it before it
    // returns.
    if (installedWindows)
        installedWindows->dialog(
            [&key](core::Progress &meter, bool &cancel) { key.Identify(meter, cancel); });
}

void _OSTRAKIDENTIFICATION()
{
    TOstrak key;
    // Must be set before ReadReleve, which fills the detail rows only then. It also silences the
    // log line in HighestCoverInGroup.
    key.lDetails = true;
    if (!key.lOke) {
        core::prompt().stop(kUnableToRun);
        return;
    }
    key.ReadReleve();
    key.IdentifyReleve();
    if (installedWindows) installedWindows->result(key.aReleve);
}

} // namespace analysis
