// The selection (class SELECTION): the relevés exports, maps and analyses work on, kept in
// selected.dbf of the local data folder (work area "sel", opened exclusively, tags
// "all_fields" and "databases") and shown in the selection window, which stays open for the
// whole run. Relevés enter it by marking in the header browse, by selecting all, flipping
// and drawing at random in the open database, and by the query builder; a selection can be
// saved under a name and retrieved.
//
// One program instance per local data folder: start-up takes the instance hold
// (holdSelection) as soon as the folder is known, before anything is written, and keeps it
// until shut-down. Everything the selection does to its files (checking the layout, erasing
// and recreating them, copying a saved selection over them) happens under that hold.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include <QPointer>

#include "core/global_ports.h"
#include "xbase/dbf_table.h"

namespace core
{
class Progress;
}

namespace mainwin
{

class MainFrame;
class SelectionWindow;

inline constexpr const char *kSelAlias = "sel";
inline constexpr const char *kSelTitle = "Selected releves";
inline constexpr const char *kSelFilter = "Dbase files (*.dbf) |*.dbf|";
inline constexpr int kSelNameWidth = 100;

// The layout of selected.dbf: the AREA field only in a networked installation.
xbase::DbStruct selectionStruct(bool networked);
// The full key of an entry in tag "all_fields": Str(RELEVE_NR, 6, 0) + folder + database
// (each padded to 100) + area (networked only).
std::string selectionKey(long releveNr, const std::string &folder, const std::string &database,
                         const std::string &area = {});
// A saved selection fits when it has exactly the layout of this installation's selected.dbf.
bool selectionLayoutFits(const xbase::DbStruct &fields, bool networked);

// The instance hold: right after the local data folder is fixed (ACCESS:CheckDirs), before
// anything is written. Locks the local data folder for this instance, creates selected.dbf
// when it is missing and opens it exclusively. False, after the stop box "Unable to open
// ...SELECTED.DBF\r\nMake sure ...", when another instance holds the folder or the table;
// nothing was written then and the program must end.
bool holdSelection();
// Ends the hold (shut-down, after SELECTION::Close). Safe to call when nothing is held.
void releaseSelection();
bool selectionHeld();
// The selection's own exclusive open takes the table over from the hold.
void releaseHeldTable();
// The stop box of a selection table that cannot be opened exclusively.
std::string selectionStopMessage();

class SELECTION : public core::SelectionPort
{
  public:
    // New: opens the table (rebuilding its index after an abnormal end or when tag
    // "databases" lost its keys) and, with a frame, the selection window in it. Check
    // opened(): false when the table could not be opened (the stop box was shown).
    explicit SELECTION(MainFrame *frame = nullptr);
    ~SELECTION() override;
    SELECTION(const SELECTION &) = delete;
    SELECTION &operator=(const SELECTION &) = delete;

    std::string cSelection; // name of the selection last retrieved

    // Opens (checking its layout, creating it when missing) the table with its tags and
    // shows it in the window. `lRebuild` erases the index file first. False after the stop
    // box when the table cannot be opened exclusively; the program must then end (the
    // commands that reopen the table ask for that through core::quitProgram).
    bool OpenDbf(bool lRebuild = false);
    bool opened() const;
    void RefreshDbf(bool lReset = true);
    void Clear(bool lAsk = false);
    void View();
    void KeyDown(int nKey);
    void DelRecord();
    void SelectAll(core::Progress *oMeter, bool &lAbort) { _Select(1, oMeter, lAbort); }
    void DeSelectAll(core::Progress *oMeter, bool &lAbort) { _Select(2, oMeter, lAbort); }
    void FlipSelect(core::Progress *oMeter, bool &lAbort) { _Select(3, oMeter, lAbort); }
    // Walks the header table ("hab") in its current order and filter: mode 1 selects every
    // relevé of the open database (after emptying the selection), 2 deselects, 3 flips.
    void _Select(int nMode, core::Progress *oMeter, bool &lAbort);
    // Copies the selection to cOldSelDir + cName + ".dbf", or to a file the user names.
    void Save(const std::string &cName = {});
    // Replaces the selection by a saved one the user picks (checked for its layout first).
    void Restore();
    // The dialog "Select_Random" over the open database.
    void Random();
    // Replaces the selection by nCount relevés of the open database drawn at random without
    // replacement from its distinct relevé numbers; Cancel keeps those drawn so far.
    void _Random(long nCount, core::Progress *oMeter, bool &lAbort);
    void RestoreFilter();

    // Shut-down: the table closes and with it the window.
    void Close();

    // The pseudo-random source of the draw (tests give a seed).
    void seedRandom(uint64_t seed) { random_.seed(seed); }

    // Commands of the selection window that belong to parts built elsewhere: the
    // distribution map of the selected relevés. Unset, its button is disabled.
    static void setDistributionMap(std::function<void()> command);

    SelectionWindow *window() const;

    // core::SelectionPort
    void refreshWindow() override { RefreshDbf(true); }

  private:
    // The menu's selection commands reach the installed selection while one exists.
    static void wireCommands(bool wired);
    bool openTable(bool lRebuild);
    void closeTable();
    void repaintHeaderBrowse();
    // The open database's entry when exactly one is open with its header table, else null.
    core::DbfEntryPtr openDatabase() const;
    void viewReleve(long number, const std::string &database, const std::string &area);

    MainFrame *frame_;
    QPointer<SelectionWindow> window_;
    std::mt19937_64 random_;
};

// The installed selection (OSELECT) as a SELECTION; null when none.
SELECTION *selection();

} // namespace mainwin
