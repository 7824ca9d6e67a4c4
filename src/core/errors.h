// The message log (class ERRORS): batch operations write one line per problem into a small
// table in the private temporary folder and go on; the window "Message log" shows it, jumps
// to the relevé of a line, saves the log as text, spreadsheet or table, and prints it.
//
// The logic never includes a widget header. The window is reached through ErrorsView, which
// core/ui implements (MessageLogWindow) and the main frame installs as a factory; the relevé
// search and the monitoring-network test come from the database subsystem through installed
// callbacks. Without them the log works without a window, searches nothing and uses the
// normal layout.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core
{

class ERRORS;

// The window "Message log" as the log drives it.
class ErrorsView
{
  public:
    virtual ~ErrorsView() = default;
    virtual void setBarText(const std::string &text) = 0; // the message-bar item ("Messages: n")
    virtual void showLast() = 0;  // the browse reads the table again and goes to its last line
    virtual void showFirst() = 0; // the browse goes to its first line
    virtual void detach() = 0;    // the browse lets go of the table (it is being closed)
    virtual void attach() = 0;    // the browse reads the reopened table
    // Closes the window. Its valid path runs: the window calls ERRORS::windowClosed.
    virtual void end() = 0;
    virtual void toFront() = 0;
    // Printer set-up, then the lines on pages of 60 as the print job "Notes".
    virtual void print(const std::vector<std::string> &lines) = 0;
    // The log is going away: the window forgets it and closes without calling back.
    virtual void orphan() = 0;
    // The browse's current line (from 1); 0 when none is current.
    virtual uint32_t currentLine() const = 0;
};

// Creates and shows the window of a freshly opened log; null when there is nowhere to show it.
using ErrorsWindowFactory = std::function<ErrorsView *(ERRORS &)>;
void installErrorsWindow(ErrorsWindowFactory factory);
// The relevé search by number (the database subsystem's SEARCH).
void installReleveSearch(std::function<void(long long releveNr)> search);
// QMNVERSION: the open database has the monitoring-network header layout.
void installQmnVersion(std::function<bool()> qmnVersion);
// The installed check's answer now; false when none is installed.
bool isQmnVersion();

// A tool-bar button of the window: bitmap name, tool tip, and what it does. The help button
// names its help topic instead of an action.
struct ErrorsButton {
    std::string bitmap;
    std::string tooltip;
    std::function<void()> action;
    bool separated = false; // a gap before it
    int helpTopic = 0;
};

// A browse column: heading, width in pixels, the log field it shows.
struct ErrorsColumn {
    std::string heading;
    int width = 0;
    std::string field;
    bool stretch = false; // follows the window's width
};

class ERRORS
{
  public:
    ERRORS(); // New
    // Closes and erases the log. Destroy the object before the program's work areas go.
    ~ERRORS();
    ERRORS(const ERRORS &) = delete;
    ERRORS &operator=(const ERRORS &) = delete;

    long nErr = 0;              // lines written since the last Open
    ErrorsView *oWnd = nullptr; // the window "Message log" (its browse oList and bar item oRow live there)
    long nRow = 0;              // row counter, 0 at Open
    std::string cFile;          // the log table without extension, one per program instance
    bool lOpen = false;         // the log table is open
    bool lQmnVersion = false;   // the monitoring-network layout is in use

    // Starts a new, empty log (in the layout of the open database) and shows its window.
    // When the table cannot be made the user is told, and the log stays closed.
    ERRORS &Open();
    // The tool bar of the window.
    std::vector<ErrorsButton> Bar();
    // Appends a line when the log is open. The relevé number is kept as text in its shortest
    // form, the message (OEM) in ANSI. In the monitoring-network layout, with the plot
    // number, the date ("yyyymmdd") and the error type all given, they fill their columns;
    // otherwise a third argument fills EXTRA.
    void Write(std::string_view releveNr, std::string_view message,
               std::optional<std::string_view> extra = {}, std::optional<std::string_view> date = {},
               std::optional<int> type = {});
    void Write(long long releveNr, std::string_view message, std::optional<std::string_view> extra = {},
               std::optional<std::string_view> date = {}, std::optional<int> type = {});
    // With reset the count starts again. No lines: the window ends and the log is erased;
    // otherwise the window stays, on its first line, for reading, searching and saving.
    void Close(bool reset = false);
    // Opens the log table again after CloseDatabase(true). True when it is open.
    bool Reopen();
    // Searches the relevé of the current line: the browse's when there is a window, else the
    // one goLine chose. An empty number searches relevé 0.
    void _Search();
    // Asks for a file and writes the log as a table (.dbf), a spreadsheet (.xls or .xlsx,
    // written as .xlsx) or text (any other name). True when written; a file that cannot be
    // written is reported.
    bool Save2File();
    // The log's lines through the window's printer.
    void Print();
    // The browse lets go of the table, the table is closed and, unless kept, erased.
    void CloseDatabase(bool keep = false);
    void SetFocus();

    // For the window.
    std::vector<ErrorsColumn> columns() const;
    uint32_t lineCount() const;                     // lines in the table, 0 when it is closed
    std::vector<std::string> line(uint32_t number); // the column texts (ANSI) of line 1...lineCount()
    bool goLine(uint32_t number);                   // makes the line current (for _Search)
    void windowClosed(ErrorsView *view);            // the user closed the window: the log goes
    void windowGone(ErrorsView *view);              // the window was destroyed: forget it

    // The text form of every line, as the text file and the printer have it.
    std::vector<std::string> textLines(bool trimmed);

  private:
    bool openTable();
    void endWindow();
};

} // namespace core
