// The header browse (class BROWSE): the open database's header table in an MDI child, one row
// per key of the header table's controlling order within its scope, three mark columns in
// front (provenance quality, deletion, selection), the fields of the browse form after them.
// Its tool bar, sort box and message bar, the temporary sort order "order" and the filter
// "filter" on the selection (index files in the private temporary folder), marking, and
// table editing of header cells. The species child window beside it and the operations of
// the right-click menu complete the class (see the section marked below).
//
// Exactly one BROWSE is current: OBROWSE() returns it, WBROWSE() makes a new one current.
// Closing the window closes the database.
#pragma once

#include <QColor>
#include <QPointer>
#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/cover.h"
#include "core/global_ports.h"
#include "xbase/value.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QPoint;
class QPlainTextEdit;
class QSplitter;
class QTableView;
class QToolBar;
class QWidget;

namespace mainwin
{

class BrowseModel;
class BrowseWindow;
struct BrowseColumn;

// The identification results of the open database (IDENTIFY). Until that subsystem is
// built no factory is set and the browse shows no result area.
class IdentifyPort
{
  public:
    virtual ~IdentifyPort() = default;
    virtual void Open() = 0;
    virtual bool lIsOpen() const = 0;
    // The results of the current relevé as text.
    virtual std::string Refresh() = 0;
    virtual void Close() = 0;
    // 1 ASSOCIA, 2 SynDiaT.
    virtual int nProg() const { return 1; }
    // The name of the SynDiaT syntaxon in header column "SYNDIAT_nn" of the current relevé
    // when `cell` holds it; "" otherwise.
    virtual std::string syndiatName(int /*nn*/, const std::string & /*cell*/) { return {}; }
};

// Commands of other windows the browse starts. Each is unset until its window is built; an
// unset command leaves its button and menu item disabled (or does nothing for keys).
struct BrowseCommands {
    std::function<void()> editHeader;               // EDITHEADER({.F., .F.}): the header form
    std::function<void()> addReleve;                // ADDRELEVE()
    std::function<void()> addTable;                 // ADDTABLE(): table entry
    std::function<void()> editSpecies;              // EDITSPECIES({.F., .F.})
    std::function<void()> query;                    // _QUERY(): the query builder
    std::function<void(long releve)> drawMap;       // DRAWMAP: the distribution map
    std::function<void()> showGoogleEarth;          // SHOWGOOGLEEARTH(): the current relevé
    std::function<void(int position)> replaceItem;  // REPLACEITEM: search and replace a column
    std::function<std::string()> releveText;        // the text of the current relevé (OneRel)
    std::function<void()> copyToClipboard;          // COPY2CLIP(): the relevé to the clipboard
    std::function<std::unique_ptr<IdentifyPort>()> identify; // a new IDENTIFY object
};
BrowseCommands &browseCommands();

// The browse state kept in GLOBAL:aStatus.filter by SaveDbStatus.
struct BrowseFilterState {
    bool filterOn = false;
    std::string cOrder;
    std::string inForce; // the temporary tag in force: "order", "filter" or ""
};

// The console codes of the keys KeyDown knows.
inline constexpr int kKeyPgDn = 3;
inline constexpr int kKeyPgUp = 18;
inline constexpr int kKeyCtrlPgDn = 30;
inline constexpr int kKeyCtrlPgUp = 31;
inline constexpr int kKeyIns = 22;
inline constexpr int kKeySpace = 32;
inline constexpr int kKeyDel = 7;
inline constexpr int kKeyBs = 8; // with Shift
inline constexpr int kKeyEnter = 13;

// Texts of the window.
// The filter's FOR condition: a membership test of the selection that moves nothing.
inline constexpr const char *kFilterCondition = "INSELECTION(RELEVE_NR)";
inline constexpr const char *kNothingToFilter = "Nothing to filter, no releves have been selected";
inline constexpr const char *kUnableToLock = "Unable to lock the database";
inline constexpr const char *kReleveGone = "The current releve has been deleted by another user";

class BROWSE : public core::BrowsePort
{
  public:
    // ---- data ----
    QPointer<QMdiSubWindow> oWndHab; // the header browse window
    QPointer<QMdiSubWindow> oWndAbu; // the species child window
    QPointer<QMdiSubWindow> oWndOrg; // a further window closed with the browse
    QPointer<QTableView> oBrwHab;    // the header browse control
    QPointer<QTableView> oBrwAbu;    // the species browse control
    QPointer<QPlainTextEdit> oGet;   // identification results (only when they exist)
    std::unique_ptr<IdentifyPort> oAssocia;
    QPointer<QSplitter> oSplit;
    std::vector<long> aDeleted;      // relevé numbers marked for deletion
    std::vector<int> aColumns;       // header field numbers shown, in column order
    QPointer<QLabel> oFilter;        // the message-bar item "Filter" while the filter is on
    QPointer<QComboBox> oSort;       // the sort box
    core::TCOVER oCover;             // set to the current relevé's cover scale
    std::string cOrder;              // the label of the sort item in force
    QPointer<QLabel> oRecordHab;     // "key number/key count"
    QPointer<QLabel> oRecordAbu;     // the species child's counter
    QPointer<QLabel> oRecordAdmin;   // provenance status
    xbase::Array aRecord;            // copy buffer of one header record
    bool lQmnVersion = false;
    bool lTableEdit = false;
    QColor nClrFore{0, 0, 0};
    QColor nClrBack{255, 255, 255};
    QColor nClrChanged{255, 255, 192};

    // New: reads the edit mode and colours and makes the object current.
    BROWSE();
    ~BROWSE() override;
    BROWSE(const BROWSE &) = delete;
    BROWSE &operator=(const BROWSE &) = delete;

    // ---- the header window ----
    // Builds and shows the header browse window for GLOBAL:aDbfSels[1] in `mdi` (the frame's
    // client area when null).
    void OpenHab(QMdiArea *mdi = nullptr);
    void MsgHab(const std::string &cDate);
    void BarHab();
    bool SeekSel();
    void MarkSel();
    void MarkDel();
    void MarkNDFF() {}
    void DoubleClick();
    // Keys by their console codes (kKey...); Backspace counts only with Shift.
    void KeyDown(int nKey, bool shift = false);
    void Order();
    void SetDefOrder();
    void Filter();
    void SetDefOrdFilt();
    // The time-series analysis of the relevés shown, in the browse's order and filter
    // (browse_time_series.cpp). No menu item, button or key sends it.
    void TimeSeriesAnalysis();
    std::string cIndex() const;
    void RestFilter();
    void ChangeEditMode();

    // The header window's row moved: counter, cover scale, species, provenance item.
    void rowChanged();
    // Repaints the header rows (after a change of the table).
    void refreshHab();
    // Before an action on the current relevé: true when the current record of "hab" is still
    // there; the rows are read again when the index changed under them. False, after the
    // message kReleveGone and with the rows read again, when another process deleted it.
    bool currentHeld();
    // The model of the header browse.
    BrowseModel *model() const;
    // The counter's text: the current key number, "/" and the key count ("1/0" when empty).
    QString counterText() const;
    // SeekSel for a relevé number of the open database.
    bool seekSelFor(long releve) const;
    // The temporary tag in force ("order", "filter" or "" for the database's own order).
    const std::string &tagInForce() const { return inForce_; }
    bool filterOn() const { return filterOn_; }
    // The window goes without closing the database (it was opened again by someone else).
    void detachFromDatabase();

    // ---- core::BrowsePort ----
    std::any filter() const override;
    int sortOrder() const override;
    void restoreFilter(const std::any &filter, int sortOrder) override;
    void reapplyFilter() override { RestFilter(); }
    void minimise(Window window) override;
    void restore(Window window, const std::string &title = {}) override;
    void reset() override;
    void refreshSpecies() override;
    void end() override;

    // ==== species child and browse operations ================================================
    // --- species child and operations ---
    // OpenAbu: the species child window in `mdi` (the frame's client area when null).
    void OpenAbu(QMdiArea *mdi = nullptr);
    // RefreshAbu: the species rows of the current relevé; true.
    bool RefreshAbu();
    void BarAbu();
    void MsgAbu();
    // MultiView: "View_Species" for the current relevé (a beep without species rows).
    void MultiView();
    // RightClick: the context menu of the header cell in model column `column` (0 to 2 the mark
    // columns, then the columns of GLOBAL:aBrwCols) at the global position `pos`.
    void RightClick(const QPoint &pos, int column);
    // The items of that menu in order ("-" a separator), with whether each is enabled: for tests.
    std::vector<std::pair<std::string, bool>> rightClickItems(int column, const std::string &clip);
    bool PasteIntoColumn(const std::string &cField, const std::string &cClip, const std::string &cKind);
    bool GetCEBACode();
    void CopyHeader();
    bool PasteHeader();
    // CopyReleve: the new relevé number, 0 when nothing was copied.
    long CopyReleve();
    // PrintReleve: the data sheet of the current relevé on the printer.
    void PrintReleve();
    void DELRELEVES();
    // OpenMultipleDbfs: several databases behind the check dialog, then the summary window.
    QMdiSubWindow *OpenMultipleDbfs(QMdiArea *mdi = nullptr);
    void FreeResources() {}
    // ==== end of species child and browse operations =========================================

  private:
    friend class BrowseWindow;
    // Builds the temporary tag `tag` ("order" or "filter") in the temporary folder with the
    // key cIndex() and, with `withFilter`, the selection FOR condition. False when cancelled
    // or failed: the previous order is put back.
    bool buildTemp(const std::string &tag, bool withFilter);
    // Puts an order back: "" the database's own header index with its first tag, else the
    // temporary tag of that name.
    void reopenIndex(const std::string &tag);
    // The sort box back on its first item (cOrder with it).
    void firstSortItem();
    void removeFilterItem();
    void addFilterItem();
    void goTopAndReset();
    void refreshSortBox();
    void moveDown();
    void installEditor();
    // Writes an edited cell into the current record of "hab" under its file lock.
    bool writeCell(const BrowseColumn &column, const xbase::Value &value);
  public:
    // The path without extension of this instance's index file of a temporary tag.
    std::string tempBag(const std::string &tag) const;
  private:
    // Whether a sort item other than the first is chosen.
    bool sorted() const;
    // Window closing: everything the browse holds goes, then the database closes.
    void closing();

    BrowseModel *model_ = nullptr;
    BrowseWindow *window_ = nullptr;
    bool filterOn_ = false;
    bool closed_ = false;
    std::string inForce_;
};

// OBROWSE(lReset): the current BROWSE, null when there is none; with lReset it is forgotten
// first (and null returned).
BROWSE *OBROWSE(bool lReset = false);
// WBROWSE():New(): creates a BROWSE and makes it current.
BROWSE *WBROWSE();

// VALIDATE: the dictionary rule of header field nField for table editing. `edit` is the
// cell's editor (the rule's oRecord), `xValue` receives the value the rule left in it. A
// rejecting rule puts the previous value back into the editor. True without a rule.
bool VALIDATE(int nField, QLineEdit *edit, xbase::Value &xValue);
// The edit control of the field rule being checked (the rules' oRecord); null outside VALIDATE.
QLineEdit *ruleEdit();
// MODIFYREMARKS: the remarks dialog of table editing ("Edit_Record_Remarks").
void MODIFYREMARKS(QWidget *parent = nullptr);
// GOONEDOWN: called after every cell edit; does nothing.
inline void GOONEDOWN() {}
// SORTHEADER: sorts on browse column nColumn (its position in the sort box, from 1).
void SORTHEADER(int nColumn);

// The frame's "Switch edit mode", "(De)select current releve", "Filter selected releves":
void switchEditMode();
void toggleCurrentSelection();
void filterSelected();

// Installs the header browse opener of the database library and the browse refresh after
// the header form or the species entry saved (start-up).
void installHeaderBrowse();

} // namespace mainwin
