// Start-up of the program (startup.h).
#include "mainwin/startup.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScreen>
#include <QSplashScreen>
#include <QTimer>

#include "analysis/compare.h"
#include "analysis/ui/compare_dialog.h"
#include "analysis/identify.h"
#include "analysis/ostrak_table.h"
#include "analysis/ui/identify_dialogs.h"
#include "analysis/ui/ostrak_windows.h"
#include "mainwin/identify_port.h"
#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/errors.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/pdalink_command.h"
#include "core/textfile.h"
#include "core/ui/access_dialogs.h"
#include "core/ui/dict_chooser.h"
#include "core/ui/global_dialogs.h"
#include "core/ui/help_topic.h"
#include "core/ui/message_log_window.h"
#include "core/ui/select_cover.h"
#include "database/append.h"
#include "database/replace_species.h"
#include "database/ui/replace_species_dialog.h"
#include "database/ui/statistics_dialog.h"
#include "database/ui/merge_dialog.h"
#include "database/ui/subplots_dialog.h"
#include "database/subplots.h"
#include "database/statistics.h"
#include "database/merge.h"
#include "export/phylogen.h"
#include "database/catalogue.h"
#include "database/dbcommands.h"
#include "export/driver/export.h"
#include "export/ui/cornell_dialogs.h"
#include "export/ui/gis_dialogs.h"
#include "export/ui/sheet_dialogs.h"
#include "export/sheets.h"
#include "export/google_earth.h"
#include "graphics/map/ui/map_window.h"
#include "import/import.h"
#include "import/ui/xml_dialogs.h"
#include "export/ui/graph_dialogs.h"
#include "analysis/ui/time_series_window.h"
#include "database/dict_entries.h"
#include "database/opendb.h"
#include "database/tadmin.h"
#include "database/backup.h"
#include "database/modistruct.h"
#include "database/restore.h"
#include "database/ui/backup_dialog.h"
#include "database/releve_save.h"
#include "database/ui/db_dialogs.h"
#include "database/header_columns.h"
#include "database/replace_item.h"
#include "database/ui/header_columns_dialogs.h"
#include "database/ui/replace_item_dialog.h"
#include "database/ui/headerform.h"
#include "database/ui/modistruct_dialog.h"
#include "database/ui/select_db.h"
#include "database/validators.h"
#include "database/ui/tadmin_dialog.h"
#include "mainwin/browse.h"
#include "mainwin/browse_ops.h"
#include "mainwin/frame.h"
#include "mainwin/popup_edit.h"
#include "mainwin/query.h"
#include "mainwin/table_entry.h"
#include "mainwin/table_entry_dialogs.h"
#include "mainwin/templates.h"
#include "mainwin/templates_dialog.h"
#include "mainwin/frame_action.h"
#include "mainwin/frame_prompt.h"
#include "mainwin/menu.h"
#include "mainwin/packages.h"
#include "mainwin/selection.h"
#include "mainwin/toolbar.h"
#include "platform/paths.h"
#include "species/flora.h"
#include "species/species.h"
#include "species/ui/eco_dialogs.h"
#include "species/ui/list_dialogs.h"
#include "xbase/runtime.h"

namespace mainwin
{

namespace
{

// Builds the program's services, connects the commands of the menus and the browse to the routines
// behind them, runs the event loop and takes everything down again. MAIN makes one Program, whose
// run calls start for the services and the main window, then init from the event loop for login,
// loading and the selection. Core code reaches the services through installed raw pointers while
// Program owns the objects, so each is withdrawn before it is destroyed. A quit request during
// loading is only noted and acted on in init; later it closes the frame. This pointer lets free
// functions find the running Program.
Program *running = nullptr;

// The desktop's client area, for GLOBAL's window layout.
QSize desktopSize()
{
    // The available geometry leaves out task bars and docks; 1024 by 768 stands in when there is
    // no screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) return screen->availableGeometry().size();
    return {1024, 768};
}

// The QRN edition takes its help pages from the folder the settings name, when it exists.
void chooseHelpFolder(const core::GLOBAL &global, const core::ACCESS &access)
{
    // Without a settings file there is nothing to read the folder from, and the help folder stays
    // as it was. The same holds for a folder that is empty or does not exist.
    if (!global.lQrnVersion || access.cIniFile.empty()) return;
    const std::string folder = platform::folderValue(core::readSetting(access.cIniFile, "Directories", "QrnHelpDir"));
    if (!folder.empty() && QFile::exists(QString::fromStdString(folder))) core::ui::setHelpFolder(folder);
}

// Tries the program folder first, then the base folder, and draws a plain picture when neither
// yields one, so the result is a usable image in each case.
QPixmap logoImage()
{
    // Either object may be missing; its folder is then an empty string, which the loop skips.
    for (const std::string &folder : {core::OGLOBAL() ? core::OGLOBAL()->cProgDir : std::string(),
                                      core::OACCESS() ? core::OACCESS()->BaseDir() : std::string()}) {
        if (folder.empty()) continue;
        if (const auto file = platform::findFile(platform::withSlash(folder), "pwwlogo.bmp")) {
            QPixmap image(QString::fromStdString(*file));
            // A file that exists but cannot be decoded gives a null image, and the search goes on
            // to the next folder.
            if (!image.isNull()) return image;
        }
    }
    QPixmap image(420, 180);
    image.fill(QColor(0, 96, 64));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(26);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::fromLatin1(kFrameTitle));
    return image;
}

} // namespace

// These settings are program-wide. start applies them before it builds the objects that open
// tables and read text files, so all later work runs under them.
void tableSettings()
{
    // Deleted records hidden; indexes opened by name only and tables shared by default are
    // how the engine opens anything; dates are "dd/mm/yyyy" with century everywhere.
    core::workspace().setDeletedHidden(true);
    // No decimals by default in number display.
    xbase::setDecimalsSetting(0);
    // The line buffer of the text-file reader.
    core::FLINELEN(2048);
}

// Only notes the command line and makes this object reachable through current; the work that can
// fail is left to start.
Program::Program(CommandLine line) : line_(std::move(line))
{
    running = this;
}

Program::~Program()
{
    uninstall();
    // Cleared only if it still points here, so that a different Program registered since would
    // stay reachable.
    if (running == this) running = nullptr;
}

MainFrame *Program::frame() const
{
    return frame_;
}

QSplashScreen *Program::logo() const
{
    return logo_;
}

SELECTION *Program::selection() const
{
    return selection_.get();
}

Program *Program::current()
{
    return running;
}

// Returns false so that a failing step can record its code and leave in one statement, as in
// return fail(1).
bool Program::fail(int code)
{
    exitCode_ = code;
    return false;
}

// Runs the steps in order of dependence and stops at the first that fails. What was built up to
// then stays in the members, and uninstall, called by the destructor, takes it down.
bool Program::start()
{
    // Messages of the steps before the frame exist already (the folder dialog, a second
    // instance's stop box): the prompt and the folder dialog come first, over no window.
    prompt_ = std::make_unique<FramePrompt>();
    // Core keeps only the raw pointer and the member keeps the object, a pattern repeated for the
    // services below.
    core::setPrompt(prompt_.get());
    accessWindows_ = std::make_unique<core::ui::QtAccessWindows>();
    core::setAccessWindows(accessWindows_.get());

    tableSettings();
    // The dictionary's rules call the field validators: they are known before it compiles.
    database::registerFieldValidators();
    // GLOBAL takes the desktop's size in its constructor, so the size is found before the object
    // is made.
    const QSize desktop = desktopSize();
    global_ = std::make_unique<core::GLOBAL>(desktop.width(), desktop.height());
    core::installGlobal(global_.get());
    admin_ = std::make_unique<database::TADMIN>();
    core::installAdmin(admin_.get());
    // Runs on the new GLOBAL before its Defaults call; the text returned is kept for the frame,
    // which is made much later.
    titleSuffix_ = applyCommandLine(*global_, line_);
    access_ = std::make_unique<core::ACCESS>(line_.folder);
    core::installAccess(access_.get());
    // Called once both GLOBAL and ACCESS are installed, so each can be reached while the defaults
    // are set.
    global_->Defaults();
    if (!global_->GetTempDir()) return fail(1);
    access_->ProcessIniFile();
    flora_ = std::make_unique<species::FLORA>();
    core::installFlora(flora_.get());
    errors_ = std::make_unique<core::ERRORS>();
    core::installErrors(errors_.get());
    chooseHelpFolder(*global_, *access_);
    if (!access_->CheckDirs()) return fail(1);
    // One instance per local data folder: the selection table is held from here on.
    if (!holdSelection()) return fail(1);
    // The last check before the main window is made: a refused password ends the start with no
    // frame shown.
    if (!access_->EnterPassword()) return fail(1);

    // The frame has no parent to delete it, so uninstall does.
    frame_ = new MainFrame(titleSuffix_);
    core::installMainWindow(frame_);
    BUILDMENU(*frame_);
    TOOLBAR(*frame_);
    frame_->statusMessage(kHelpPrompt);
    // The dialogs take the frame as their parent, so they can be connected only now.
    installWindows();
    // Closing the frame by any route that asks this handler runs the same closing steps as quit;
    // shutDown does its work once and returns at once on a second call.
    frame_->setClosingHandler([this] { return shutDown(); });
    // The listener holds its own copy of the frame pointer and tests it before each use.
    setBlockedListener([frame = frame_] {
        if (frame) frame->updateMenus();
    });
    // The whole desktop, also where no window manager maximises.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) frame_->setGeometry(screen->availableGeometry());
    frame_->showMaximized();
    frame_->updateMenus();
    return true;
}

// Fills the tables of callbacks through which menus, browse and lower modules reach windows and
// commands. Nothing is run here beyond the registration itself. The order matters where one table
// copies an entry from another.
void Program::installWindows()
{
    MainFrame *frame = frame_;
    // Prompt and folder dialog have worked without a window until now; from here on they belong to
    // the frame.
    prompt_->setWindow(frame);
    accessWindows_->setWindow(frame);
    globalWindows_ = std::make_unique<core::ui::QtGlobalWindows>(frame);
    core::setGlobalWindows(globalWindows_.get());
    coverWindows_ = std::make_unique<core::ui::QtCoverWindows>(frame);
    core::setCoverWindows(coverWindows_.get());
    dictWindows_ = std::make_unique<core::ui::QtDictWindows>(frame);
    core::setDictWindows(dictWindows_.get());
    catalogueWindow_ = std::make_unique<database::ui::QtCatalogueWindow>(frame);
    database::installCatalogueWindow(catalogueWindow_.get());
    database::setNewDatabaseCommand([] { database::NEWDATABASE(); });
    database::ui::installCommandWindows(frame);
    database::ui::installAdminDataWindow(frame);
    database::ui::installStructureWindow(frame);
    database::ui::installBackupWindows(frame);
    species::ui::setListDialogParent(frame);
    species::installEcoDialogs(frame);
    // A reference to the shared table, so the assignments take effect for everyone; uninstall
    // empties the table again.
    PendingCommands &pending = pendingCommands();
    pending.modiStruct = [] { database::MODISTRUCT(); };
    pending.backup = [](int nKind) { database::BACKUP(nKind); };
    pending.restore = [] { database::RESTORE(); };
    // The editor lives for one call only, so no state is carried from one edit to the next.
    pending.editSpecies = [](const std::string &cName) {
        species::SPECIES editor;
        editor.Edit(cName);
    };
    // The header browse, its operations and the header form.
    installHeaderBrowse();
    LaterCommands &later = laterCommands();
    // Turns a BROWSE method into a command. The browse is looked up when the command runs, not
    // now, so the command follows whichever browse is open and does nothing when there is none.
    // For example, later.filter finds the browse and calls Filter on it.
    auto onBrowse = [](void (BROWSE::*method)()) {
        return [method] {
            if (BROWSE *browse = OBROWSE()) (browse->*method)();
        };
    };
    later.changeEditMode = onBrowse(&BROWSE::ChangeEditMode);
    later.filter = onBrowse(&BROWSE::Filter);
    later.markSel = onBrowse(&BROWSE::MarkSel);
    later.delReleves = [] { deleteReleves(); };
    later.copyReleve = [] { copyCurrentReleve(); };
    later.editHeader = [] { database::EDITHEADER(false); };
    later.editSpecies = [] { database::EDITSPECIES(false); };
    later.addReleve = [] { database::ADDRELEVE(); };
    later.openMruPopup = [](const std::string &cName) { OPENMRUPOPUP(cName); };
    later.addTable = [] { ADDTABLE(); };
    later.query = [] { _QUERY(); };
    later.checkNewVersion = [] { CHECKNEWVERSION("templates"); };
    database::ui::installHeaderColumnDialogs(frame);
    later.addIndicatorValues = [] { database::ADDINDICATORVALUES(); };
    later.addDiversityIndexValues = [] { database::ADDDIVERSITYINDEXVALUES(); };
    later.exportFile = [](int nMode) { exporting::_EXPORT(nMode); };
    exporting::ui::registerExportDialogs();
    // The relevé data sheets: the export, the browse's print and the clipboard.
    exporting::ui::registerSheetDialogs();
    installSheetAssocia();
    browseCommands().releveText = [] { return exporting::CURRENTRELEVESHEET(true); };
    browseCommands().copyToClipboard = [] { exporting::ui::COPY2CLIP(); };
    // Copies the function assigned just above, so it has to follow that line.
    later.copy2Clip = browseCommands().copyToClipboard;
    // The importers, with what they reach above the logic: the clipboard, the header browse
    // and the reload of the popup lists.
    later.importFile = [](int nType) { importing::_IMPORT(nType); };
    importing::ui::registerImporters(frame);
    importing::ImportHooks &importHooks = importing::importHooks();
    importHooks.clearClipboard = [] { QApplication::clipboard()->clear(); };
    // An import can run with no browse open; this hook and the next then do nothing.
    importHooks.setDefOrdFilt = [] {
        if (BROWSE *b = OBROWSE()) b->SetDefOrdFilt();
    };
    importHooks.refreshBrowse = [] {
        if (BROWSE *b = OBROWSE()) b->reset();
    };
    // Takes the reload path of LOADPOPUPS, which clears the lists and fills them again without
    // showing the logo or reading the databases.
    importHooks.loadPopups = [] { LOADPOPUPS(true, true); };
    exporting::ui::registerAnalysisDialogs();
    // The time-series table goes into the client area, maximised.
    analysis::ui::setSeriesWindowPlacer([frame](QWidget *window) {
        if (QMdiSubWindow *child = frame->mdiArea()->addSubWindow(window)) child->showMaximized();
    });
    analysis::ui::installCompareWindows(frame);
    later.compare = [](const core::DbfEntryPtr &entry) { analysis::COMPARE(entry); };
    // Identification through ASSOCIA/SynDiaT, and its results beside the header browse.
    analysis::ui::installIdentifyDialogs(frame);
    later.classifyIdentify = [] { analysis::_IDENTIFY(); };
    // Each call makes a new port, so one identification does not share it with the next.
    browseCommands().identify = [] { return newIdentifyPort(); };
    analysis::registerOstrakTableMode();
    analysis::ui::installOstrakWindows(frame);
    installFtpPasswordQuestion();
    installTableEntryDialogs(frame);
    // Maps and GIS output.
    exporting::ui::registerGisDialogs();
    later.drawMap = [] { graphics::ui::DRAWMAP(); };
    // The companion program's settings dialog, started beside plotdesk.
    later.pdaSettings = [] { core::PDASETTINGS(); };
    // The browse passes a relevé number, whereas the menu command and the selection window's
    // button call the same routine without one.
    browseCommands().drawMap = [](long releve) { graphics::ui::DRAWMAP(releve); };
    SELECTION::setDistributionMap([] { graphics::ui::DRAWMAP(); });
    browseCommands().showGoogleEarth = [] {
        // Needs the open database to stand on a record; past the end there is no plot to show.
        if (const xbase::WorkArea *hab = core::workspace().find("hab"); hab && !hab->eof())
            exporting::SHOWGOOGLEEARTH(*hab);
    };
    // Bulk changes of the open database.
    later.appendDbase = [] { database::APPENDDBASE(); };
    database::ui::installReplaceSpeciesDialog(frame);
    later.replaceSpecies = [] { database::REPLACESPECIES(); };
    later.replaceSynonyms = [] { database::REPLACESYNONYMS(); };
    database::ui::installStatisticsDialog(frame);
    later.statistics = [] { database::STATISTICS(); };
    database::ui::installSubplotsDialog(frame);
    later.subplots2Plots = [] { database::SUBPLOTS2PLOTS(); };
    database::ui::installMergeDialog(frame);
    later.mergeReleves = [] { database::MERGERELEVES(); };
    later.meanPhylogeneticDistance = [] { exporting::MEANPHYLOGENETICDISTANCE(); };
    BrowseCommands &browse = browseCommands();
    // These are copies of the functions assigned above. A later change to the menu's entry would
    // not reach the browse, and copying before the assignment would give an empty command.
    browse.editHeader = later.editHeader;
    browse.editSpecies = later.editSpecies;
    browse.addReleve = later.addReleve;
    browse.addTable = later.addTable;
    browse.query = later.query;
    database::ui::installReplaceDialog(frame);
    // The browse's column position names the field; the replacement runs in the default order.
    browse.replaceItem = [](int position) {
        // The field used when no browse is open or the position lies outside its columns.
        int field = 2;
        if (BROWSE *b = OBROWSE()) {
            // Positions count from 1 and the list from 0, so position 3 takes aColumns[2].
            // Position 0, or one beyond the last column, keeps field 2.
            if (position >= 1 && size_t(position) <= b->aColumns.size()) field = b->aColumns[size_t(position) - 1];
            // The order is set after the field has been looked up and before the replacement
            // starts.
            b->SetDefOrder();
        }
        database::REPLACEITEM(field);
    };
    core::ui::installMessageLogWindow(*frame->mdiArea());
    // The search takes a long, so the wider number is converted on the way in.
    core::installReleveSearch([](long long releveNr) { database::SEARCH(long(releveNr)); });
    // Closing the open database through the routines until the header browse exists.
    database::installDatabaseRoutines();
    database::installDictEntryMakers();
    // The list of recent databases may not exist yet, so it is looked up and tested at each call.
    database::commandHooks().clearRecentDatabases = [] {
        if (database::DatabaseMru *list = database::databaseMru()) list->clear();
    };
    // This callback uses the frame, so uninstall removes it before it deletes the frame.
    species::setStatusHandler([frame](const std::string &text) {
        if (frame) frame->statusMessage(text);
    });
    // Captures this object, so the handler must be withdrawn before Program is gone; uninstall
    // does so among its first steps.
    core::setQuitHandler([this] { quit(); });
}

// Takes down what start, installWindows and init built, and also works after a start that failed
// half way: members that may be unset are tested, and resetting an empty one does nothing.
// Callbacks go first, then the selection and the frame, then the services, with the prompt
// destroyed last.
void Program::uninstall()
{
    installTableEntryDialogs(nullptr);
    core::setQuitHandler({});
    setBlockedListener({});
    species::setStatusHandler({});
    // After a normal shutDown the selection is already gone and this is skipped. It matters when
    // start-up ended without one. The pointer is withdrawn before Close so that nothing finds a
    // selection that is half closed.
    if (selection_) {
        core::installSelect(nullptr);
        selection_->Close();
        selection_.reset();
    }
    // The splash deletes itself on closing, which clears this pointer; only one still on screen is
    // deleted here.
    if (logo_) delete logo_.data();
    // Assigning an empty value drops every callback in the table at once.
    database::commandHooks() = {};
    database::installHeaderColumnWindows(nullptr);
    database::installReplaceWindow(nullptr);
    pendingCommands() = {};
    laterCommands() = {};
    browseCommands() = {};
    exporting::sheetHooks() = {};
    database::setReleveViewRefresh({});
    analysis::ui::removeCompareWindows();
    importing::ui::removeImporters();
    importing::importHooks() = {};
    analysis::ui::installIdentifyDialogs(nullptr);
    analysis::ui::installOstrakWindows(nullptr);
    OBROWSE(true);
    database::installHeaderBrowseOpener(nullptr);
    species::setEcoDialogs(nullptr);
    database::setBackupWindows(nullptr);
    database::installStructureWindow(static_cast<database::StructureWindow *>(nullptr));
    core::installFieldEntryMakers({});
    core::installDatabasePort(nullptr);
    core::installReleveSearch({});
    core::installErrorsWindow({});
    species::ui::setListDialogParent(nullptr);
    database::setAdminDataWindow({});
    database::setCommandWindows(nullptr);
    database::setNewDatabaseCommand({});
    database::installCatalogueWindow(nullptr);
    core::setDictWindows(nullptr);
    core::setCoverWindows(nullptr);
    core::setGlobalWindows(nullptr);
    // GLOBAL outlives the frame in this sequence, so the pointer it holds is cleared before the
    // frame is deleted.
    if (global_) global_->oComboDict = nullptr;
    if (frame_) {
        // Withdrawn first, so that code running during the frame's destruction finds no main
        // window.
        core::installMainWindow(nullptr);
        delete frame_.data();
    }
    // The hold ends with the program (or with a start-up that ended before the selection).
    releaseSelection();
    // From here each service is withdrawn and then destroyed, so core does not hold a pointer to a
    // dead object in between.
    core::installErrors(nullptr);
    errors_.reset();
    core::installFlora(nullptr);
    flora_.reset();
    // Closed while the access and global objects still exist; they go further down.
    if (admin_) admin_->Close();
    core::installAdmin(nullptr);
    admin_.reset();
    // Closes the remaining tables after the services above are gone and before ACCESS and GLOBAL
    // are.
    core::workspace().closeAll();
    core::installAccess(nullptr);
    access_.reset();
    core::installGlobal(nullptr);
    global_.reset();
    core::setAccessWindows(nullptr);
    core::setPrompt(nullptr);
    accessWindows_.reset();
    // Core let go of these window objects before the frame was deleted; here they are only freed.
    dictWindows_.reset();
    coverWindows_.reset();
    globalWindows_.reset();
    catalogueWindow_.reset();
    prompt_.reset();
}

// The second half of start-up, run from the event loop. The timer that calls it ignores the
// result; what counts is the exit code and whether the frame was closed.
bool Program::init()
{
    // shutDown undoes these two in reverse, closing the login before it logs out.
    access_->LogIn();
    access_->OpenLogin();
    // Lets the new frame handle its waiting events before the long load begins.
    core::prompt().processEvents();
    LOAD();
    // The user or a failing step may have asked to quit during the load; the selection is then not
    // opened at all.
    if (!quitRequested_) {
        selection_ = std::make_unique<SELECTION>(frame_.data());
        core::installSelect(selection_.get());
        // A selection table that will not open ends the program (after the stop box).
        if (!selection_->opened()) quit();
    }
    // Covers a quit noted during the load as well as one from the selection just above. The
    // closing steps run first, then the frame closes without its closing check.
    if (quitRequested_) {
        shutDown();
        if (frame_) frame_->closeUnchecked();
        return fail(1);
    }
    // Loading is over: from here on quit closes the frame itself instead of leaving that to this
    // method.
    global_->lWait = false;
    enableToolbar(*frame_);
    notifyBlockedChanged();
    return true;
}

// Returns the stored exit code and not the event loop's own result, because fail and quit record
// theirs in the member.
int Program::run()
{
    if (!start()) return exitCode_;
    // The zero timer runs init once the event loop has started. With the frame as its context, the
    // call is dropped if the frame is gone by then.
    QTimer::singleShot(0, frame_, [this] { init(); });
    QApplication::exec();
    return exitCode_;
}

// Asks the program to end without closing anything during the call itself, since the caller may be
// deep inside a running action.
void Program::quit()
{
    exitCode_ = 1;
    // A second request must not queue the closing steps again.
    if (quitRequested_) return;
    quitRequested_ = true;
    // During start-up the loading stops after its step; later the frame closes as soon as
    // the running action has returned.
    if (!global_ || global_->lWait || !frame_) return;
    // By the time this runs the caller has returned. The frame is tested again because the closing
    // steps come in between.
    QTimer::singleShot(0, frame_, [this] {
        shutDown();
        if (frame_) frame_->closeUnchecked();
    });
}

// Does nothing while a logo is still on screen, so repeated calls do not stack splash windows.
void Program::showTheLogo()
{
    if (!showLogo || logo_) return;
    auto *logo = new QSplashScreen(logoImage());
    logo->setObjectName("Logo");
    // Closing deletes the splash, which resets logo_; shutDown and uninstall rely on that when
    // they test the pointer. The timer below has the splash as its context and lapses if a click
    // has closed it earlier.
    logo->setAttribute(Qt::WA_DeleteOnClose);
    logo_ = logo;
    logo->show();
    // Four seconds, or until clicked (the splash closes on a click of its own).
    QTimer::singleShot(4000, logo, &QWidget::close);
}

// The loading steps of start-up, called by init while the frame is already visible but its tool
// bar is not yet enabled.
void LOAD()
{
    INSTALLPACKAGE();
    species::statusText("Preparing...");
    if (species::FLORA *flora = species::flora()) flora->Scan();
    // The scan can lead to a quit request. Returning here skips the dictionaries, maps and popup
    // lists, and init then ends the program.
    if (Program *program = Program::current(); program && program->quitRequested()) return;
    if (core::GLOBAL *global = core::OGLOBAL()) {
        global->ReadDictDirs();
        global->ReadMaps();
    }
    LOADPOPUPS(false);
    species::statusText(kHelpPrompt);
}

// Start-up passes false, which shows the logo and reads the databases before the lists are loaded.
// An import passes true and gets just the lists again. The second argument is not used.
void LOADPOPUPS(bool lReload, bool)
{
    core::GLOBAL *global = core::OGLOBAL();
    if (!global) return;
    if (lReload) {
        // On a reload the old entries are removed before loadPopupLists works on the same object.
        global->aDict.clear();
        global->aFiles.clear();
        global->aHelpLst.clear();
    } else {
        if (Program *program = Program::current()) program->showTheLogo();
        global->ReadDatabases();
    }
    // Gives the splash a chance to appear before the lists are read.
    core::prompt().processEvents();
    core::loadPopupLists(*global);
}

// The Program lives inside this call, so its destructor takes everything down before the caller
// gets the exit code. The QApplication must exist beforehand and outlast the call.
int MAIN(const CommandLine &line)
{
    Program program(line);
    return program.run();
}

} // namespace mainwin
