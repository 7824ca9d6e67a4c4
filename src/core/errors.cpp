// The message log: its table, the lines batch operations write, and the ways out of it
// (search, save, print). The window is an ErrorsView installed by the ui library.
#include "core/errors.h"

#include <charconv>
#include <cmath>
#include <unistd.h>

#include "core/dbfaccess.h"
#include "core/files.h"
#include "core/office.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "core/global.h"
#include "xbase/dbf_table.h"
#include "xbase/runtime.h"

namespace core
{

namespace
{

// The log's methods find their table by this alias, looked up anew at each call rather than kept
// as a pointer, so a table closed in between shows up as null.
constexpr const char *kAlias = "errorlog";
// With @R the slashes are inserted and use up no digits: "20240315" is shown as 2024/03/15.
constexpr const char *kDatePicture = "@R 9999/99/99";
constexpr int kHelpTopic = 99;

// A function-local static is built at first use, so an install call works whatever the order of
// static set-up. Until then it is empty, and callers test it.
ErrorsWindowFactory &windowFactory()
{
    static ErrorsWindowFactory factory;
    return factory;
}

std::function<void(long long)> &releveSearch()
{
    static std::function<void(long long)> search;
    return search;
}

std::function<bool()> &qmnVersion()
{
    static std::function<bool()> check;
    return check;
}

const xbase::DbStruct kNormalLayout = {
    {"RELEVE_NR", 'C', 6, 0}, {"MESSAGE", 'C', 200, 0}, {"EXTRA", 'C', 10, 0}};
const xbase::DbStruct kQmnLayout = {{"RELEVE_NR", 'C', 6, 0},
                                    {"PQ_NR", 'C', 15, 0},
                                    {"DATE", 'C', 8, 0},
                                    {"TYPE", 'N', 3, 0},
                                    {"MESSAGE", 'C', 200, 0}};

// The tables of a ".dbf" save. The monitoring-network layout keeps its own columns, so no
// log column lands in another's place.
const xbase::DbStruct kNormalSave = {
    {"Releve_nr", 'N', 6, 0}, {"Remarks", 'C', 120, 0}, {"Extra", 'C', 10, 0}};
const xbase::DbStruct kQmnSave = {{"Releve_nr", 'N', 6, 0},
                                  {"Pq_nr", 'C', 15, 0},
                                  {"Date", 'C', 8, 0},
                                  {"Type", 'N', 3, 0},
                                  {"Remarks", 'C', 120, 0}};

xbase::WorkArea *logArea()
{
    return workspace().find(kAlias);
}

std::string field(const xbase::WorkArea &area, const char *name)
{
    return area.get(name).str();
}

double number(const xbase::WorkArea &area, const char *name)
{
    return area.get(name).num();
}

std::string shortestNumber(double v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A dot counts only after the last slash: "/data/v1.2/log" has no extension, while "/data/Log.DBF"
// gives ".dbf".
std::string extensionOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return platform::asciiLower(path.substr(dot));
}

void cannotCreate(const std::string &file)
{
    prompt().alert("Unable to create " + file);
}

// Opens a table into the program's work areas and leaves the current area as it was.
bool openKeepingSelection(const std::string &file, const char *alias, bool shared)
{
    xbase::Workspace &ws = workspace();
    const std::string previous = ws.current() ? ws.current()->alias() : std::string();
    const bool opened = OPENDBASE(file, alias, true, shared);
    if (!previous.empty()) ws.select(previous);
    return opened;
}

} // namespace

void installErrorsWindow(ErrorsWindowFactory factory)
{
    windowFactory() = std::move(factory);
}

void installReleveSearch(std::function<void(long long)> search)
{
    releveSearch() = std::move(search);
}

void installQmnVersion(std::function<bool()> check)
{
    qmnVersion() = std::move(check);
}

// Asks anew at each call, whereas lQmnVersion keeps the answer from the last Open, to which the
// table's columns belong.
bool isQmnVersion()
{
    return qmnVersion() && qmnVersion()();
}

ERRORS::ERRORS()
{
    // Each running program keeps its own log, so a second one never takes the first one's.
    try {
        cFile = GLOBAL::TempFolder() + "errlog_" + std::to_string(::getpid());
    } catch (const xbase::Error &) {
        cFile.clear(); // Open reports that there is no log
    }
}

ERRORS::~ERRORS()
{
    if (ErrorsView *view = oWnd) {
        // Cleared before orphan runs, so nothing done from there can reach the window through the
        // log, and CloseDatabase below skips detach.
        oWnd = nullptr;
        view->orphan();
    }
    CloseDatabase(false);
}

bool ERRORS::openTable()
{
    if (logArea()) MYHANDLER([] { workspace().close(kAlias); });
    if (cFile.empty()) return false;
    auto failed =
        MYHANDLER([&] { xbase::DbfTable::create(cFile + ".dbf", lQmnVersion ? kQmnLayout : kNormalLayout); });
    return !failed && openKeepingSelection(cFile, kAlias, false);
}

ERRORS &ERRORS::Open()
{
    // Settled before openTable, which picks the columns by it, and kept until the next Open.
    lQmnVersion = qmnVersion() && qmnVersion()();
    nRow = 0;
    // The old window has to end before the new table exists: its closing leads to windowClosed,
    // which erases the file of the same name.
    endWindow();
    lOpen = openTable();
    if (!lOpen) {
        prompt().alert("Unable to create the message log " + (cFile.empty() ? std::string("errlog") : cFile) +
                       ".dbf; the messages of this run are not kept.");
        return *this;
    }
    nErr = 0;
    if (windowFactory()) oWnd = windowFactory()(*this);
    if (oWnd) oWnd->setBarText("Messages: 0");
    return *this;
}

// The actions capture this, so the buttons must not be used after the log is destroyed.
std::vector<ErrorsButton> ERRORS::Bar()
{
    return {
        {"_floppy", "Save message log to a file", [this] { Save2File(); }},
        {"_search", "Search releve", [this] { _Search(); }},
        {"_printer", "Print list", [this] { Print(); }},
        {"_help", "Show help", nullptr, true, kHelpTopic},
        {"_close", "Close message log window", [this] { endWindow(); }},
    };
}

void ERRORS::Write(long long releveNr, std::string_view message, std::optional<std::string_view> extra,
                   std::optional<std::string_view> date, std::optional<int> type)
{
    Write(std::to_string(releveNr), message, extra, date, type);
}

void ERRORS::Write(std::string_view releveNr, std::string_view message, std::optional<std::string_view> extra,
                   std::optional<std::string_view> date, std::optional<int> type)
{
    xbase::WorkArea *area = lOpen ? logArea() : nullptr;
    if (!area) return;
    // Counts the calls that found the log open, before the append is tried; Close decides by this
    // count, not by the number of records.
    ++nErr;
    if (oWnd) oWnd->setBarText("Messages: " + std::to_string(nErr));

    const std::string nr(platform::trimBlanks(releveNr));
    MYHANDLER([&] {
        area->appendBlank();
        area->replace("RELEVE_NR", xbase::Value::character(nr));
        area->replace("MESSAGE", xbase::Value::character(platform::OemToAnsi(message)));
        // The monitoring columns need all three optional values. With extra alone the next branch
        // runs: the normal layout stores it in EXTRA, while the monitoring layout has no such
        // field and drops it.
        if (lQmnVersion && extra && date && type) {
            area->replace("PQ_NR", xbase::Value::character(std::string(*extra)));
            area->replace("DATE", xbase::Value::character(std::string(*date)));
            // A type too wide for its three digits is left blank rather than lose the line.
            MYHANDLER([&] { area->replace("TYPE", xbase::Value::number(*type)); });
        } else if (extra && area->fieldIndex("EXTRA") >= 0) {
            area->replace("EXTRA", xbase::Value::character(std::string(*extra)));
        }
    });
    ++nRow;
    if (oWnd) oWnd->showLast();
    // Events handled here may close the window and with it the log, so nothing after this line
    // uses area or oWnd.
    prompt().processEvents();
}

void ERRORS::Close(bool reset)
{
    // A reset count is zero, so Close(true) always takes the branch that ends the window and
    // erases the log, whatever was written.
    if (reset) nErr = 0;
    if (nErr == 0) {
        endWindow();
        CloseDatabase(false); // also when no window was shown
        return;
    }
    if (xbase::WorkArea *area = lOpen ? logArea() : nullptr) {
        MYHANDLER([&] {
            area->commit();
            area->goTop();
        });
    }
    if (oWnd) oWnd->showFirst();
    prompt().processEvents();
}

bool ERRORS::Reopen()
{
    if (lOpen && logArea()) return true;
    // The file is opened, not created, so this works only while CloseDatabase(true) has left it on
    // disk.
    lOpen = !cFile.empty() && openKeepingSelection(cFile, kAlias, false);
    if (lOpen && oWnd) oWnd->attach();
    return lOpen;
}

void ERRORS::_Search()
{
    xbase::WorkArea *area = lOpen ? logArea() : nullptr;
    if (!area || !releveSearch()) return;
    // The browse's line becomes the table's current record first; a current line of 0 leaves the
    // record where it was.
    if (oWnd && oWnd->currentLine() > 0) goLine(oWnd->currentLine());
    const std::string nr = area->eof() ? std::string() : field(*area, "RELEVE_NR");
    releveSearch()(static_cast<long long>(xbase::Val(xbase::AllTrim(nr)).value));
}

// Walks the table by its own record pointer and leaves it past the last line, so a search without
// a window needs goLine first. The trimmed flag acts on the normal layout; monitoring lines take
// the message as stored.
std::vector<std::string> ERRORS::textLines(bool trimmed)
{
    std::vector<std::string> lines;
    xbase::WorkArea *area = lOpen ? logArea() : nullptr;
    if (!area) return lines;
    for (area->goTop(); !area->eof(); area->skip()) {
        std::string message = field(*area, "MESSAGE");
        if (lQmnVersion) {
            // Str pads the type to three places: type 3 is written as "[  3]" and type 12 as "[
            // 12]".
            lines.push_back(std::string("[").append(field(*area, "RELEVE_NR")) + ", " + field(*area, "PQ_NR") + ", " +
                            xbase::Transform(area->get("DATE"), kDatePicture) + "] [" +
                            xbase::Str(number(*area, "TYPE"), 3) + "] " + message);
        } else {
            lines.push_back(std::string("[").append(field(*area, "RELEVE_NR")).append("] ").append(
                trimmed ? xbase::RTrim(message) : message));
        }
    }
    return lines;
}

bool ERRORS::Save2File()
{
    xbase::WorkArea *area = lOpen ? logArea() : nullptr;
    if (!area) return false;
    // GETFILE takes this for a save dialog because the title contains "as..", so a reworded title
    // must keep that. It also adds the chosen filter's extension to a bare name, and that
    // extension picks the format below.
    const std::string file =
        GETFILE("Text files (*.txt) |*.txt|Dbase files (*.dbf) |*.dbf|Excel files (*.xls) |*.xls|",
                "Save message log as...");
    // The picker does not ask; the one question is asked on the name with its extension.
    if (file.empty() || !overwriteAgreed(file)) return false;
    const std::string ext = extensionOf(file);

    if (ext == ".dbf") {
        // One handler spans creation, every record and the closing, so an error at any point ends
        // the save with a single message.
        auto failed = MYHANDLER([&] {
            xbase::DbfTable::create(file, lQmnVersion ? kQmnSave : kNormalSave);
            auto out = xbase::DbfTable::open(file, {.shared = false});
            for (area->goTop(); !area->eof(); area->skip()) {
                out->appendBlank();
                out->put("Releve_nr",
                         xbase::Value::number(xbase::Val(xbase::AllTrim(field(*area, "RELEVE_NR"))).value));
                // The Remarks column is 120 wide against 200 in the log, so the rest of a longer
                // message is left out.
                out->put("Remarks", xbase::Value::character(field(*area, "MESSAGE").substr(0, 120)));
                if (lQmnVersion) {
                    out->put("Pq_nr", area->get("PQ_NR"));
                    out->put("Date", area->get("DATE"));
                    out->put("Type", xbase::Value::number(number(*area, "TYPE")));
                } else {
                    out->put("Extra", area->get("EXTRA"));
                }
            }
            out->close();
        });
        if (failed) cannotCreate(file);
        return !failed;
    }

    if (ext == ".xls" || ext == ".xlsx") {
        std::string text;
        if (lQmnVersion) text = "Opnamenr.\tPQ-nr.\tDatum\tType fout\tOpmerking\r\n";
        for (area->goTop(); !area->eof(); area->skip()) {
            const std::string message = platform::AnsiToOem(xbase::RTrim(field(*area, "MESSAGE")));
            if (lQmnVersion)
                text += field(*area, "RELEVE_NR") + "\t" + field(*area, "PQ_NR") + "\t" +
                        xbase::Transform(area->get("DATE"), kDatePicture) + "\t" +
                        shortestNumber(number(*area, "TYPE")) + "\t" + message + "\r\n";
            else
                text += field(*area, "RELEVE_NR") + "\t" + message + "\r\n";
        }
        return WRITE2EXCEL(file, text).has_value();
    }

    std::string text;
    for (const std::string &l : textLines(true))
        text += l + "\r\n";
    if (!MEMOWRITE(file, text)) {
        cannotCreate(file);
        return false;
    }
    return true;
}

void ERRORS::Print()
{
    if (!lOpen || !logArea() || !oWnd) return;
    oWnd->print(textLines(false));
}

void ERRORS::CloseDatabase(bool keep)
{
    // The browse has to let go before the table closes, or it would read a table that is gone.
    if (oWnd) oWnd->detach();
    if (logArea()) MYHANDLER([] { workspace().close(kAlias); });
    lOpen = false;
    // Erased only after closing. The result is ignored because several paths call this for the
    // same log and the file may already be gone.
    if (!keep && !cFile.empty()) ::unlink((cFile + ".dbf").c_str());
}

void ERRORS::SetFocus()
{
    if (oWnd) oWnd->toFront();
}

// line returns its texts in this order. TYPE and EXTRA are stored but not shown.
std::vector<ErrorsColumn> ERRORS::columns() const
{
    if (lQmnVersion)
        return {{"Releve nr", 60, "RELEVE_NR"},
                {"PQ-nr", 60, "PQ_NR"},
                {"Datum", 65, "DATE"},
                {"Remarks", 400, "MESSAGE"}};
    return {{"Releve nr", 60, "RELEVE_NR"}, {"Remarks", 400, "MESSAGE", true}};
}

uint32_t ERRORS::lineCount() const
{
    xbase::WorkArea *area = lOpen ? logArea() : nullptr;
    return area ? area->table().recCount() : 0;
}

// Moves the table's current record to the line as a side effect. A number out of range gives an
// empty list, not a list of empty texts.
std::vector<std::string> ERRORS::line(uint32_t number)
{
    std::vector<std::string> texts;
    if (!goLine(number)) return texts;
    const xbase::WorkArea &area = *logArea();
    for (const ErrorsColumn &c : columns()) {
        const xbase::Value v = area.get(c.field);
        texts.push_back(c.field == "DATE" ? xbase::Transform(v, kDatePicture) : xbase::RTrim(v.str()));
    }
    return texts;
}

bool ERRORS::goLine(uint32_t number)
{
    xbase::WorkArea *area = lOpen ? logArea() : nullptr;
    // Records count from 1: with three lines, 1 to 3 are accepted and 0 and 4 refused.
    if (!area || number == 0 || number > area->table().recCount()) return false;
    return !MYHANDLER([&] { area->goTo(number); });
}

void ERRORS::windowClosed(ErrorsView *view)
{
    // A view the log no longer holds must not erase the table of a newer one.
    if (view != oWnd) return;
    // Done before oWnd is cleared, so that detach still reaches the browse.
    CloseDatabase(false);
    oWnd = nullptr;
}

// Unlike windowClosed this touches neither table nor file: the log stays open and goes on without
// a window.
void ERRORS::windowGone(ErrorsView *view)
{
    if (view == oWnd) oWnd = nullptr;
}

void ERRORS::endWindow()
{
    // end leads to windowClosed, which needs oWnd still set to recognise the view, so it is
    // cleared afterwards.
    if (ErrorsView *view = oWnd) view->end(); // the window's valid path erases the log
    oWnd = nullptr;
}

} // namespace core
