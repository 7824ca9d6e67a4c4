// The popup-list editor: a list of the current dictionary (or the dictionary's header-field
// labels) in a grid, with its export to a text file and, in the KVD edition, the import of the
// observers list from an Access file. PopupEditor holds the logic and the open table (alias
// "pop"); the dialog "Edit_Popups32" (popup_edit_dialog.cpp) shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/odbc_query.h"
#include "xbase/value.h"

namespace core
{
class Progress;
}

namespace mainwin
{

// The editor for the list whose description is `cName` (case-insensitive), or for
// "Database dictionary"; any other name does nothing.
void OPENMRUPOPUP(const std::string &cName);
// Asks for a text file and writes the list open under "pop" to it. False when nothing was
// written (no name chosen, or the file could not be written).
bool EXPORTPOPUP(int nFileNr);
// Writes the list open under "pop" from its first record to `cFile` (ANSI, CR LF). The
// cover-scale list (file 6) lists its classes; the others one line per record.
bool _EXPORTPOPUP(core::Progress &oMeter, const std::string &cFile, int nFileNr);
// Replaces the list `cPath` (the table without extension) by the observers of an Access
// file. True when the list was replaced; otherwise it is as it was. The swap closes "pop";
// the editor opens it again as it opens it at first (PopupEditor::importList).
bool IMPORTPOPUP(const std::string &cPath);

// How IMPORTPOPUP reaches the Access file: a connection string in, a connection or the
// driver's errors out. Tests install a fake; null restores unixODBC.
using QueryOpener = std::function<platform::QueryConnect(const std::string &connectionString)>;
void setQueryOpener(QueryOpener opener);

inline constexpr int kDictionaryFile = 0; // "Database dictionary"
inline constexpr int kCoverScaleFile = 6;
inline constexpr const char *kPopupAlias = "pop";

// The list an editor works on.
struct PopupList {
    std::string cName; // as the menu gave it
    int nFileNr = 0;   // 0: the dictionary table
    std::string cPath; // the table without extension
    int nPos = 0;      // position in aHelpLst, 0 when not loaded
};
// The list of `cName`; nothing when no list has that description.
std::optional<PopupList> findPopupList(const std::string &cName);

// One grid column.
struct PopupColumn {
    int field = 0;        // from 0 in the table
    char type = 'C';
    int width = 0;        // bytes
    int decimals = 0;
    std::string header{}; // ANSI
    int letters = 0;      // width in "b" characters (0: `pixels` is fixed)
    int pixels = 0;       // fixed width in pixels
    bool grey = false;    // shaded light grey
    std::string picture{}; // the dictionary's edit picture
    bool padZeros = false; // first field with a check rule: trimmed, "0" on the left
};

// Size and modification time of a file, the time to the nanosecond.
struct FileStamp {
    bool exists = false;
    uintmax_t size = 0;
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};
FileStamp fileStamp(const std::string &path);

// A list's table named as files.dbf names it (a path without extension): its folder ("/" at
// the end, "" for none), its base name, and its .dbf as spelled on disk ("" when missing).
std::string listFolder(const std::string &cPath);
std::string listBaseName(const std::string &cPath);
std::string listTableFile(const std::string &cPath);

class PopupEditor
{
  public:
    explicit PopupEditor(PopupList list);
    ~PopupEditor();
    PopupEditor(const PopupEditor &) = delete;
    PopupEditor &operator=(const PopupEditor &) = delete;

    // The manager edits, except in the single-user QRN edition.
    static bool editingAllowed();

    // Opens the table under "pop" and locks it; false after the open or lock message.
    bool open();
    // Commits and closes; packs after deletions; reloads the lists when the table changed.
    void close();

    bool editing() const { return editing_; }
    std::string caption() const;
    const std::vector<PopupColumn> &columns() const { return columns_; }

    size_t rowCount() const { return rows_.size(); }
    // The value of a cell, as stored.
    xbase::Value value(size_t row, size_t column) const;
    // The text a cell shows: ANSI text, "Yes"/"No " for logicals.
    std::string text(size_t row, size_t column) const;
    // Writes an edited value (texts in ANSI); false when nothing was written.
    bool write(size_t row, size_t column, const xbase::Value &value);

    // The buttons. The dictionary's rows are edited in place only: a row added or taken
    // away would shift the header fields against the table they describe.
    bool canAddOrDelete() const { return editing_ && list_.nFileNr != kDictionaryFile; }
    bool canImport() const;
    bool hasSecondOrder() const;
    void add(); // an empty record; the grid goes to the top
    bool remove(size_t row); // after the question
    void switchOrder();
    void exportList();
    bool importList();

  private:
    bool openArea();
    void makeColumns();
    void readRows();
    bool gotoRow(size_t row) const;
    void written();

    PopupList list_;
    bool editing_ = false;
    bool open_ = false;
    bool changed_ = false; // set by every write: a change within the same second still counts
    int deleted_ = 0;
    FileStamp stamp_;
    std::vector<PopupColumn> columns_;
    std::vector<uint32_t> rows_; // record numbers in the grid's order
};

} // namespace mainwin
