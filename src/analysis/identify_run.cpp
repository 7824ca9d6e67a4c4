// A run of the identification: the checks before the dialog, the write folder, the Cornell
// file and the control files, the outside program started through its launcher and waited
// for, and the reading of its results, once per database of the selection.
#include "analysis/identify.h"

#include <cstdlib>
#include <filesystem>
#include <set>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/files.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/catalogue.h"
#include "database/opendb.h"
#include "export/cornell.h"
#include "export/driver/walk.h"
#include "platform/paths.h"
#include "platform/run_program.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace analysis
{

namespace fs = std::filesystem;

namespace
{

// Not owned: whoever sets the dialogs must keep them alive until they are replaced or set to null.
// While it is null, Run makes its checks but opens no dialog.
IdentifyDialogs *installedDialogs = nullptr;

void erase(const std::string &path)
{
    // With the error code, a missing file or a failed deletion passes silently instead of
    // throwing.
    std::error_code ec;
    fs::remove(path, ec);
}

bool isAscii(const std::string &s)
{
    // The cast matters where char is signed: the byte 0xE9 would be -23 there and count as below
    // 0x80.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Writes CR LF lines; false when a line holds a byte the program cannot read or the file
// could not be written.
bool writeExchange(const std::string &file, const std::vector<std::string> &lines, const std::string &program)
{
    // All lines are tested before the file is written, so a refused line leaves no half-written
    // control file behind.
    for (const auto &line : lines)
        if (!isAscii(line)) {
            core::prompt().alert("'" + line + "' holds characters " + program +
                                 " cannot read; choose folders with plain names");
            return false;
        }
    if (!core::MEMOWRITE(file, crlfText(lines))) {
        core::prompt().alert("Unable to create " + file);
        return false;
    }
    return true;
}

// The selection narrowed to one database for the time of a scope, and given back.
class SelectionOfDatabase
{
  public:
    explicit SelectionOfDatabase(const core::DbfEntry &entry)
    {
        // Without a selection the object does nothing at either end, and empty() answers true.
        sel_ = core::workspace().find("sel");
        if (!sel_) return;
        oldFilter_ = sel_->filterText();
        // The comparison in the filter is exact, so the name is padded to 100 characters first.
        // The area is compared with trailing blanks cut, and only if the selection has that field.
        const std::string name = xbase::PadR(entry.name, 100);
        const bool hasArea = sel_->fieldIndex("AREA") >= 0;
        const std::string area = entry.area;
        // The filter keeps its own copies of name and area, so it does not depend on the entry or
        // on this constructor's variables.
        sel_->setFilter([name, hasArea, area](const xbase::WorkArea &s) {
            if (s.get("DATABASE").str() != name) return false;
            return !hasArea || xbase::RTrim(s.get("AREA").str()) == xbase::RTrim(area);
        });
        // Moves to the first row that passes the filter; empty() relies on this, as it just asks
        // whether the table stands at its end.
        sel_->goTop();
    }
    ~SelectionOfDatabase()
    {
        if (!sel_) return;
        if (oldFilter_.empty())
            sel_->clearFilter();
        else
            sel_->setFilter(oldFilter_);
        // The position reached under the narrowed filter means nothing under the old one, so the
        // selection starts again at its first row.
        sel_->goTop();
    }
    bool empty() const { return !sel_ || sel_->eof(); }

  private:
    xbase::WorkArea *sel_ = nullptr;
    std::string oldFilter_;
};

} // namespace

void setIdentifyDialogs(IdentifyDialogs *dialogs)
{
    installedDialogs = dialogs;
}

IdentifyDialogs *identifyDialogs()
{
    return installedDialogs;
}

IDENTIFY::IDENTIFY(const std::string &folder)
{
    core::GLOBAL *global = core::OGLOBAL();
    const core::ACCESS *access = core::OACCESS();
    // ASSOCIA (1) is the default, also without a global object; any method other than 1 selects
    // SynDiaT (2).
    nProg = global && global->nIdentMethod != 1 ? 2 : 1;
    const size_t open = global ? global->aDbfSels.size() : 0;
    // True for no open database as well as for several.
    lMultipleDbfs = open != 1;
    // Refused in one case: more than one database open and an access level other than 0.
    lGo = !(open > 1 && access && access->nLevel != 0);
    const std::string table = nProg == 1 ? "associa" : "syndiat";
    // A given folder goes before the folder of the open database. With several databases and no
    // folder the path is not set here; ExecAssocia sets it for each database in turn.
    if (!folder.empty())
        cAssFile = platform::resolveFile(folder, table);
    else if (open == 1)
        cAssFile = platform::resolveFile(global->aDbfSels.front()->path, table);
    nDeleted = 0;
}

IDENTIFY::~IDENTIFY() = default;

std::string IDENTIFY::setting(const std::string &key) const
{
    const core::ACCESS *access = core::OACCESS();
    return access ? core::readSetting(access->cIniFile, section(), key) : std::string();
}

std::vector<std::string> IDENTIFY::launcher() const
{
    // A missing or unreadable setting gives an empty list, and runProgram then starts the program
    // directly.
    return platform::splitCommandLine(setting("Launcher")).value_or(std::vector<std::string>{});
}

std::string IDENTIFY::drive() const
{
    return xbase::AllTrim(setting("Drive"));
}

bool IDENTIFY::storeEditable() const
{
    const core::GLOBAL *global = core::OGLOBAL();
    const core::ACCESS *access = core::OACCESS();
    if (!global || !access || !core::workspace().find("hab")) return false;
    // The right to edit is asked for a single open database only; in other cases the answer is
    // true once the header area is there.
    return global->aDbfSels.size() != 1 || access->AllowEdit(global->aDbfSels.front().get());
}

bool IDENTIFY::findProgram()
{
    const std::string base = core::baseFolder();
    std::optional<std::string> found;
    if (nProg == 1) {
        found = platform::findFile(base, "associa.exe");
    } else if (const auto dir = platform::findFile(base, "syndiat")) {
        found = platform::findFile(*dir, "syndiat.exe");
    }
    lAssocia = found.has_value();
    if (!found) {
        if (nProg == 1)
            core::prompt().stop("For synsystematic identification ASSOCIA.EXE is required\r\n"
                                "Place associa.exe, with its reference systems in the identification "
                                "folder, in " +
                                base + " (ASSOCIA is available from its authors)");
        else
            core::prompt().stop("For synsystematic identification SynDiaT is required\r\n"
                                "Place syndiat.exe, with its reference systems, in " +
                                base + "syndiat/ (SynDiaT is available from its authors)");
        return false;
    }
    cProgram = *found;
    if (nProg == 1) {
        version_ = associaVersion(cProgram);
        // The flags build on each other: version 2006 sets both, 2005 just the first. The later
        // one decides in runProgram how the control file is handed over.
        lAssocia2005 = version_ >= 2005;
        lAssocia2006 = version_ >= 2006;
    }
    return true;
}

void IDENTIFY::Run()
{
    core::GLOBAL *global = core::OGLOBAL();
    const core::ACCESS *access = core::OACCESS();
    if (!global || !access) return;
    const bool several = global->aDbfSels.size() > 1;
    // Starting value for the dialog: two alternatives go to the header columns, or none when a
    // single database may not be edited.
    nStore = several ? 2 : storeEditable() ? 2 : 0;
    lSave = false;
    cWriteDir = global->cExportDir;
    if (!findProgram()) return;
    // Several databases are left to ExecAssocia, which narrows the selection for each; that is why
    // this branch comes before the narrowing below.
    if (several) {
        if (nProg != 1)
            core::prompt().stop("SynDiaT not supported here");
        else if (installedDialogs)
            installedDialogs->associa(*this);
        return;
    }
    if (global->aDbfSels.empty()) return;
    // Lives until Run returns, so the narrowed selection holds for as long as the dialog is open
    // and for what is started from it.
    SelectionOfDatabase only(*global->aDbfSels.front());
    if (only.empty()) {
        core::prompt().stop("For identification select releves in active database first");
        return;
    }
    lSelected = true;
    if (installedDialogs) {
        if (nProg == 1)
            installedDialogs->associa(*this);
        else
            installedDialogs->syndiat(*this);
    }
}

bool IDENTIFY::prepareWriteDir(std::string &made)
{
    // Saved before anything can fail, because ExecAssocia and ExecSyndiat put it back whatever
    // this function returns.
    savedWriteDir_ = cWriteDir;
    if (!lSave) {
        std::string pattern = core::GLOBAL::TempFolder() + "ident-XXXXXX";
        // mkdtemp replaces the six X's in the string itself. `made` is filled only on success and
        // tells the caller to remove the folder afterwards; if it fails, the export folder stays
        // in use.
        if (mkdtemp(pattern.data())) {
            made = pattern;
            cWriteDir = pattern;
        }
    }
    // File names are appended to cWriteDir directly throughout the run, so it is brought into
    // proper form before use.
    cWriteDir = core::PROPERDIR(cWriteDir);
    std::error_code ec;
    if (cWriteDir.empty() || !fs::is_directory(cWriteDir, ec)) {
        core::prompt().stop("Unable to run " + std::string(nProg == 1 ? "Associa" : "SynDiaT") +
                            " (can not change to directory '" + cWriteDir + "')");
        return false;
    }
    return true;
}

// Called before the program starts, so that output left from an earlier run cannot be read as the
// result of this one.
void IDENTIFY::eraseResults() const
{
    for (const char *name : {"typall.out", "type1.out", "class.out", "pwexport.sdr", "pwexport.err"})
        if (const auto f = platform::findFile(cWriteDir, name)) erase(*f);
}

bool IDENTIFY::CreateCornell(core::Progress &progress, bool &lCancel)
{
    exporting::ExportRun run(progress, lCancel);
    exporting::CornellInfo info;
    info.e1Folder = cWriteDir;
    info.e2File = "pwexport.cc!";
    info.e3Header = 1;
    info.e4Transform = lNewSysTable ? 3 : 1;
    info.e5LabelField = "releve_nr";
    info.e6Title = "Identification";
    info.e7Layers.combineAll = true;
    info.e8ExcludeEmpty = true;
    info.e9Parameter = 1;
    info.e11Codes = nProg;
    // The file is checked as well as the return value. runOne deletes any earlier copy first, so
    // its presence means that this export wrote it.
    return exporting::EXP_CORNELL(run, info) && fs::exists(cWriteDir + "pwexport.cc!");
}

bool IDENTIFY::BatchAssocia()
{
    const std::string identDir = core::PROPERDIR(core::OACCESS()->cIdentDir);
    std::string syn;
    // Only version 2005 is given the path of a .syn file; for the others the text passed on is
    // empty.
    if (version_ == 2005) syn = platform::resolveFile(identDir, cSystem + ".syn");
    const auto lines =
        associaDatLines(version_, options, lDiagn, lSave, identDir, cSystem, syn, cWriteDir, drive());
    return writeExchange(cWriteDir + "associa.dat", lines, "ASSOCIA");
}

bool IDENTIFY::BatchSyndiat()
{
    return writeExchange(cWriteDir + "syndiat.cmd",
                         syndiatCmdLines(cWriteDir, cSystem, cOptionSet, lBatch, drive()), "SynDiaT");
}

bool IDENTIFY::runProgram(core::Progress &progress, bool &lCancel)
{
    // The launcher's words come first, then the program, then its arguments.
    std::vector<std::string> argv = launcher();
    argv.push_back(cProgram);
    platform::RunOptions run;
    run.workingFolder = cWriteDir;
    if (nProg == 1) {
        // From version 2006 on the control file is named as an argument; earlier versions get its
        // contents on standard input.
        if (lAssocia2006)
            argv.push_back("associa.dat");
        else
            run.stdinFile = cWriteDir + "associa.dat";
    } else {
        argv.push_back(exchangePath(cWriteDir + "syndiat.cmd", drive()));
    }
    // Both callbacks share lCancel: the pump sets it when the user cancels, and the stop test
    // reads it to end the program.
    run.stop = [&] { return lCancel; };
    // The size of class.out measures the progress, so an old one would show a wrong state at the
    // start.
    erase(cWriteDir + "class.out");
    progress.set(0);
    const auto pump = [&] {
        if (nProg == 1) {
            std::error_code ec;
            const auto size = fs::file_size(cWriteDir + "class.out", ec);
            // One step per 41 bytes: a file of 820 bytes shows 20. While the file does not exist
            // yet, the error code is set and the progress is 0.
            progress.set(ec ? 0 : static_cast<long long>(size / 41));
        }
        if (progress.cancelled()) lCancel = true;
    };
    const platform::RunResult result = platform::runProgram(argv, run, pump);
    // Removed before the outcome is looked at, so the control file goes after a cancelled or
    // failed run too.
    erase(cWriteDir + (nProg == 1 ? "associa.dat" : "syndiat.cmd"));
    // Cancelling ends without a message; only a program that failed by itself is reported.
    if (result.stopped || lCancel) return false;
    if (!result.succeeded()) {
        lastFailure = result.error;
        core::prompt().alert(programName() + " ended with exit code " + std::to_string(result.exitCode));
        return false;
    }
    return true;
}

bool IDENTIFY::runOne(core::Progress &progress, bool &lCancel, const std::function<bool()> &batch,
                      const std::function<void()> &read)
{
    core::GLOBAL *global = core::OGLOBAL();
    // Paired with RestDbStatus below. There is no return in between, so a step that fails still
    // reaches the restoring.
    global->SaveDbStatus();
    erase(cWriteDir + "pwexport.cc!");
    bool ran = false;
    if (CreateCornell(progress, lCancel)) {
        progress.setText(nProg == 1 ? "Executing Associa..." : "Executing SynDiaT...");
        const bool ready = batch();
        // Stands outside the test on `ready`, so the database is reopened even when the control
        // file could not be written. The readers need its header area.
        database::REOPENDATABASE();
        if (ready && !lCancel) {
            eraseResults();
            if (runProgram(progress, lCancel)) {
                read();
                // Says that the program ended well and the reader was called, not that results
                // were stored; the reader reports its own failures.
                ran = true;
            }
        }
    }
    erase(cWriteDir + "pwexport.cc!");
    global->RestDbStatus();
    return ran;
}

void IDENTIFY::ExecAssocia(core::Progress &progress, bool &lCancel)
{
    std::string made;
    if (prepareWriteDir(made)) {
        lNewSysTable = xbase::Lower(cSystem) == "pg-2005";
        const auto batch = [this] { return BatchAssocia(); };
        const auto read = [&] { ReadAssResults(progress, options.method, options.altern, lCancel); };
        core::GLOBAL *global = core::OGLOBAL();
        if (global->aDbfSels.size() == 1) {
            runOne(progress, lCancel, batch, read);
        } else {
            // The manager's run over several databases: one after the other, each as the
            // only open one, with its own result table.
            const std::vector<core::DbfEntryPtr> before = global->aDbfSels;
            std::vector<core::DbfEntryPtr> databases;
            if (xbase::WorkArea *sel = core::workspace().find("sel")) {
                std::set<std::string> seen;
                for (sel->goTop(); !sel->eof(); sel->skip(1)) {
                    const std::string key = sel->get("DATABASE").str();
                    // The selection holds a row per relevé, so a database is taken at its first
                    // row and skipped at the later ones. The list is complete before the first
                    // database is closed.
                    if (!seen.insert(key).second) continue;
                    if (core::DbfEntryPtr entry = global->DbfInfo()) databases.push_back(entry);
                }
                sel->goTop();
            }
            for (const auto &entry : databases) {
                if (lCancel) break;
                database::CLOSEDATABASE();
                global->aDbfSels = {entry};
                // A database that cannot be opened is passed over and the run goes on; a cancel
                // ends the loop at its next round.
                if (!database::_OPENDATABASE(entry)) continue;
                if (auto *opener = database::headerBrowseOpener()) opener->openHeaderBrowse(true);
                cAssFile = platform::resolveFile(entry->path, "associa");
                {
                    // The inner scope gives the selection back before the next database narrows
                    // it, so each round starts from the original filter.
                    SelectionOfDatabase only(*entry);
                    if (!only.empty()) runOne(progress, lCancel, batch, read);
                }
                if (auto *opener = database::headerBrowseOpener()) opener->closeHeaderBrowse();
            }
            database::CLOSEDATABASE();
            global->aDbfSels = before;
        }
    }
    // Reached also when preparing the folder failed. The temporary folder goes with everything in
    // it, after the reading is over.
    if (!made.empty()) {
        std::error_code ec;
        fs::remove_all(made, ec);
    }
    cWriteDir = savedWriteDir_;
}

void IDENTIFY::ExecSyndiat(core::Progress &progress, bool &lCancel)
{
    std::string made;
    // There is no loop over databases here, because Run refuses SynDiaT when more than one is
    // open.
    if (prepareWriteDir(made))
        runOne(
            progress, lCancel, [this] { return BatchSyndiat(); }, [&] { ReadSynResults(progress, lCancel); });
    if (!made.empty()) {
        std::error_code ec;
        fs::remove_all(made, ec);
    }
    cWriteDir = savedWriteDir_;
}

} // namespace analysis

namespace analysis
{

void _IDENTIFY()
{
    IDENTIFY identify;
    // lGo was decided in the constructor from the number of open databases and the access level;
    // when it is false, nothing happens.
    if (identify.lGo) identify.Run();
}

} // namespace analysis
