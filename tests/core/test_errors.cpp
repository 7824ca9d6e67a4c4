// The message log without widgets: its table in the private temporary folder, the lines
// written in both layouts, the window driven through a recording view, the states around
// Close, CloseDatabase and Reopen, the search hand-over, saving as text, table and
// spreadsheet, and a second program instance keeping a log of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/prompt.h"
#include "platform/scratch.h"
#include "test_errors_env.h"
#include "test_office_reader.h"
#include "xbase/dbf_table.h"
#include "xbase/runtime.h"

using namespace core;
namespace fs = std::filesystem;

namespace
{

// The window as the log drives it: every call recorded. Ending it runs the valid path, as
// the real window does.
class RecordingView : public ErrorsView
{
  public:
    // The view keeps a reference to the log, so it must not be ended after the log is gone.
    explicit RecordingView(ERRORS &log) : log_(log) {}
    std::vector<std::string> calls;
    std::vector<std::string> printed;

    void setBarText(const std::string &text) override { calls.push_back("bar " + text); }
    void showLast() override { calls.push_back("last"); }
    void showFirst() override { calls.push_back("first"); }
    void detach() override { calls.push_back("detach"); }
    void attach() override { calls.push_back("attach"); }
    void end() override
    {
        calls.push_back("end");
        // The log is told after "end" is recorded, so whatever it calls on the view from here
        // stands later in the list.
        log_.windowClosed(this);
    }
    void toFront() override { calls.push_back("front"); }
    // Printed lines are kept apart from the calls, and a second print replaces them.
    void print(const std::vector<std::string> &lines) override { printed = lines; }
    void orphan() override { calls.push_back("orphan"); }
    uint32_t currentLine() const override { return current; }
    // A test sets this to play the user moving in the browse. While it is 0 the search goes by the
    // line chosen with goLine.
    uint32_t current = 0;

  private:
    ERRORS &log_;
};

// Each test gets a private temporary folder, fresh work areas and a scripted prompt. The logs are
// locals of the test bodies, so they are destroyed while the views and the environment still
// exist.
class MessageLog : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Every window the log asks for becomes a new view. The fixture owns it and the log gets a
        // plain pointer, which stays valid when the vector grows and also after the log has let go
        // of the window.
        installErrorsWindow([this](ERRORS &log) {
            views.push_back(std::make_unique<RecordingView>(log));
            return views.back().get();
        });
        // The flag is read at the time of the call, so a test can change the layout by setting qmn
        // before it makes its log.
        installQmnVersion([this] { return qmn; });
    }

    // The view made last; it needs at least one successful Open before it.
    RecordingView &view() { return *views.back(); }
    // cFile holds the path without its extension.
    std::string table(const ERRORS &log) const { return log.cFile + ".dbf"; }

    // The log's records as "field=value|..." lines, trailing blanks cut.
    static std::vector<std::string> records(const std::string &path)
    {
        // Shared and read-only, so that reading the records neither changes the table nor claims
        // it.
        auto t = xbase::DbfTable::open(path, {.shared = true, .readOnly = true});
        std::vector<std::string> rows;
        for (uint32_t r = 1; r <= t->recCount(); ++r) {
            t->go(r);
            std::string row;
            for (int i = 0; i < t->fieldCount(); ++i) {
                std::string v(t->raw(i));
                // For an all-blank value the search gives npos, and npos + 1 is 0, so the whole
                // value is erased.
                v.erase(v.find_last_not_of(' ') + 1);
                // Numbers stand right-aligned in their field, so their leading blanks go too. For
                // other types nothing is cut in front, which keeps a leading blank of a text
                // visible in the comparison.
                v.erase(0, t->field(i).type == 'N' ? v.find_first_not_of(' ') : 0);
                row += (i ? "|" : "") + t->field(i).name + "=" + v;
            }
            rows.push_back(row);
        }
        return rows;
    }

    // Declared first because the two references below bind to its members. It is also destroyed
    // last, so the hooks that capture this fixture are taken away only after the views have gone.
    MessageLogEnv env;
    const ScratchDir &tmp = env.tmp;
    std::vector<long long> &searched = env.searched;
    ScratchDir out;
    ScopedPrompt prompt;
    std::vector<std::unique_ptr<RecordingView>> views;
    bool qmn = false;
};

} // namespace

TEST_F(MessageLog, WriteWithoutAnOpenLogChangesNothing)
{
    ERRORS log;
    // A batch may write without having opened a log: the line is dropped, not counted, and makes
    // neither a table nor a window.
    log.Write(12, "lost");
    EXPECT_EQ(log.nErr, 0);
    EXPECT_FALSE(fs::exists(table(log)));
    EXPECT_TRUE(views.empty());

    // A log whose table cannot be made: the user hears of it before the batch runs, and
    // the batch's lines go nowhere.
    log.cFile = out / "no/such/folder/errlog";
    log.Open();
    EXPECT_FALSE(log.lOpen);
    // No window is made for a log without a table, so view() must not be used here.
    EXPECT_TRUE(views.empty());
    ASSERT_EQ(prompt.scripted.texts("alert").size(), 1u);
    EXPECT_EQ(prompt.scripted.texts("alert")[0], "Unable to create the message log " +
                                                     out / "no/such/folder/errlog" +
                                                     ".dbf; the messages of this run are not kept.");
    log.Write(12, "lost");
    EXPECT_EQ(log.nErr, 0);
}

TEST_F(MessageLog, OpenMakesAPerInstanceTableInThePrivateFolderAndShowsTheWindow)
{
    // A table of the batch is open and selected before the log starts, to show that opening the
    // log's own work area does not move the selection.
    xbase::DbfTable::create(out / "hab.dbf", {{"RELEVE_NR", 'N', 6, 0}});
    ASSERT_TRUE(OPENDBASE(out / "hab", "hab"));

    ERRORS log;
    // The user number is in the folder name and the process number in the file name, so two users
    // or two running programs do not meet in one table.
    EXPECT_EQ(log.cFile,
              tmp / ("plotdesk-" + std::to_string(getuid()) + "/errlog_" + std::to_string(getpid())));
    log.Open();
    EXPECT_TRUE(log.lOpen);
    EXPECT_TRUE(fs::exists(table(log)));
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(log.oWnd, &view());
    EXPECT_EQ(view().calls, std::vector<std::string>{"bar Messages: 0"});
    ASSERT_NE(workspace().current(), nullptr);
    EXPECT_EQ(workspace().current()->alias(), "HAB") << "the batch's own area stays selected";
    EXPECT_TRUE(prompt.scripted.log.empty());
}

// The message column takes 200 characters and a longer text is cut. The number may be given as a
// number, as padded text, or empty, which leaves the field blank.
TEST_F(MessageLog, LinesInTheNormalLayout)
{
    ERRORS log;
    log.Open();
    log.Write(12, "Cover \x82 unknown"); // OEM 850 e-acute, kept in ANSI
    log.Write("  345 ", "padded number", "extra");
    log.Write("", std::string(250, 'x')); // longer than the column
    EXPECT_EQ(log.nErr, 3);
    // Each line written updates the count in the bar first and then moves the browse to the last
    // line.
    EXPECT_EQ(view().calls, (std::vector<std::string>{"bar Messages: 0", "bar Messages: 1", "last",
                                                      "bar Messages: 2", "last", "bar Messages: 3", "last"}));
    // The work area is closed but the table stays on disk, which is what lets records() read it.
    log.CloseDatabase(true);
    EXPECT_EQ(records(table(log)),
              (std::vector<std::string>{"RELEVE_NR=12|MESSAGE=Cover \xE9 unknown|EXTRA=",
                                        "RELEVE_NR=345|MESSAGE=padded number|EXTRA=extra",
                                        "RELEVE_NR=|MESSAGE=" + std::string(200, 'x') + "|EXTRA="}));
}

TEST_F(MessageLog, LinesInTheMonitoringNetworkLayout)
{
    // Set before the log is made, since the layout has to be known when the table is created.
    qmn = true;
    ERRORS log;
    log.Open();
    EXPECT_TRUE(log.lQmnVersion);
    log.Write(7, "Fout: datum", "PQ-0012", "20240131", 3);
    // The third argument alone would be the extra text of the normal layout. It is dropped here
    // and does not land in PQ_NR.
    log.Write(8, "only three arguments", "PQ-9"); // no EXTRA column in this layout
    // The number does not fit the TYPE field. That field stays blank while the rest of the line is
    // kept.
    log.Write(9, "type too wide", "PQ-1", "20230101", 1234);
    EXPECT_EQ(log.nErr, 3);
    EXPECT_EQ(log.columns().size(), 4u);
    EXPECT_EQ(log.columns()[2].heading, "Datum");
    // The browse shows four of the five fields: the type is left out, the message comes last, and
    // the stored 20240131 is shown as 2024/01/31.
    EXPECT_EQ(log.line(1), (std::vector<std::string>{"7", "PQ-0012", "2024/01/31", "Fout: datum"}));
    log.CloseDatabase(true);
    EXPECT_EQ(records(table(log)),
              (std::vector<std::string>{"RELEVE_NR=7|PQ_NR=PQ-0012|DATE=20240131|TYPE=3|MESSAGE=Fout: datum",
                                        "RELEVE_NR=8|PQ_NR=|DATE=|TYPE=|MESSAGE=only three arguments",
                                        "RELEVE_NR=9|PQ_NR=PQ-1|DATE=20230101|TYPE=|MESSAGE=type too wide"}));
}

TEST_F(MessageLog, CloseKeepsTheWindowOnlyWhenThereAreLines)
{
    struct Case {
        const char *name;
        int lines;
        bool reset;
        bool windowStays;
    };
    // Only a log that has lines and is not reset stays open, with its window and its table. In the
    // other two cases all three go together.
    const Case cases[] = {
        {"nothing found", 0, false, false},
        {"lines kept", 2, false, true},
        {"reset by the caller", 2, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ERRORS log;
        log.Open();
        for (int i = 0; i < c.lines; ++i)
            log.Write(i + 1, "line");
        // Taken before Close, which may clear the log's own pointer. The view itself lives on in
        // the fixture.
        RecordingView &v = view();
        log.Close(c.reset);
        EXPECT_EQ(log.oWnd != nullptr, c.windowStays);
        EXPECT_EQ(log.lOpen, c.windowStays);
        EXPECT_EQ(fs::exists(table(log)), c.windowStays);
        // A window that stays is moved to the first line for reading; one that goes is detached
        // from the table as its last call.
        EXPECT_EQ(v.calls.back(), c.windowStays ? "first" : "detach");
        EXPECT_EQ(log.lineCount(), c.windowStays ? 2u : 0u);
    }
}

TEST_F(MessageLog, ClosingTheWindowErasesTheLog)
{
    ERRORS log;
    log.Open();
    log.Write(1, "a");
    log.Close();
    RecordingView &v = view();
    // The last button of the bar runs the same path as a user closing the window.
    log.Bar().back().action(); // "Close message log window"
    EXPECT_EQ(log.oWnd, nullptr);
    EXPECT_FALSE(log.lOpen);
    EXPECT_FALSE(fs::exists(table(log)));
    // The work area has to be released as well, or its alias would still be taken at the next
    // Open.
    EXPECT_EQ(workspace().find("errorlog"), nullptr);
    log.Write(2, "after the window went");
    // The count of the closed log stays at 1: the late line is neither written nor counted.
    EXPECT_EQ(log.nErr, 1);
    EXPECT_EQ(v.calls.back(), "detach");

    // A new Open ends the old window first and starts empty.
    log.Open();
    log.Write(3, "b");
    log.Open();
    // One view for each of the three calls of Open. The second was still showing a line when the
    // third began, and it is detached, not reused.
    EXPECT_EQ(views.size(), 3u);
    EXPECT_EQ(views[1]->calls.back(), "detach");
    EXPECT_EQ(log.nErr, 0);
    EXPECT_EQ(log.lineCount(), 0u);
}

// CloseDatabase frees the work area but leaves the window and the file, so that Reopen can attach
// the same window to the same lines.
TEST_F(MessageLog, CloseDatabaseAndReopenBracketAnOperationThatClosesEveryTable)
{
    ERRORS log;
    log.Open();
    log.Write(5, "kept across");
    log.Close();
    log.CloseDatabase(true);
    EXPECT_FALSE(log.lOpen);
    EXPECT_TRUE(fs::exists(table(log)));
    // Stands for the operation in between, which closes every work area.
    workspace().closeAll();
    EXPECT_TRUE(log.Reopen());
    EXPECT_EQ(view().calls.back(), "attach");
    // The new line follows the old one; reopening does not empty the table.
    log.Write(6, "after");
    EXPECT_EQ(log.lineCount(), 2u);
    EXPECT_EQ(log.line(2), (std::vector<std::string>{"6", "after"}));

    // Destroying the log tells the window and erases the table.
    const std::string file = table(log);
    // Both the file name and the view are noted before the swaps take them out of the log.
    RecordingView *v = &view();
    {
        // This log takes over the window, the file and the open state, so that its destructor runs
        // at the end of the block while the test goes on.
        ERRORS gone;
        std::swap(gone.oWnd, log.oWnd);
        std::swap(gone.cFile, log.cFile);
        std::swap(gone.lOpen, log.lOpen);
    }
    // The window outlives its log here, so it is told that the log is gone.
    EXPECT_EQ(v->calls.back(), "orphan");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(workspace().find("errorlog"), nullptr);
}

TEST_F(MessageLog, SearchHandsTheLinesReleveNumberOver)
{
    ERRORS log;
    log.Open();
    log.Write(1234, "a");
    log.Write(202, "b");
    log.Write("", "no number");
    log.Close(); // written out, the browse on the first line
    // Lines in any order: one after the other, back, and forward again.
    for (uint32_t line : {2u, 3u, 1u, 3u}) {
        ASSERT_TRUE(log.goLine(line));
        log._Search();
    }
    // The browse's current line decides, wherever the table stands.
    view().current = 2;
    ASSERT_TRUE(log.goLine(3));
    log.Bar()[1].action(); // "Search releve"
    EXPECT_EQ(searched, (std::vector<long long>{202, 0, 1234, 0, 202}));
    // There are three lines, so a fourth cannot be reached.
    EXPECT_FALSE(log.goLine(4));
}

TEST_F(MessageLog, ToolBarAndColumns)
{
    ERRORS log;
    const auto bar = log.Bar();
    std::vector<std::string> buttons;
    // A button becomes bitmap, tooltip, a bar when it is set apart, and its help topic when that
    // is not 0.
    for (const auto &b : bar)
        buttons.push_back(b.bitmap + " " + b.tooltip + (b.separated ? " |" : "") +
                          (b.helpTopic ? " " + std::to_string(b.helpTopic) : ""));
    EXPECT_EQ(buttons, (std::vector<std::string>{"_floppy Save message log to a file",
                                                 "_search Search releve", "_printer Print list",
                                                 "_help Show help | 99", "_close Close message log window"}));
    const auto cols = log.columns();
    // The extra text is stored in the table but has no column in the browse.
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_EQ(cols[0].heading, "Releve nr");
    EXPECT_EQ(cols[0].width, 60);
    EXPECT_EQ(cols[1].heading, "Remarks");
    EXPECT_TRUE(cols[1].stretch);
}

TEST_F(MessageLog, SaveAsTextTableAndSpreadsheetInBothLayouts)
{
    struct Case {
        bool qmn;
        const char *file;
        std::vector<std::string> expected; // text lines, table records, or spreadsheet cells
    };
    // In the text file the normal layout drops the trailing blanks, while the network layout keeps
    // the message at 200 characters: 5 + 195 for the first line, 8 + 192 for the second. A saved
    // table has 0 where the log has a blank number. Only the network layout puts headings into the
    // spreadsheet, so its data begin in row 2.
    const Case cases[] = {
        {false, "log.txt", {"[12    ] first", "[      ] second \xE9"}},
        {true,
         "log.txt",
         {"[12    , PQ-1           , 2024/01/31] [  3] first" + std::string(195, ' '),
          "[      ,                , 2023/02/01] [ 11] second \xE9" + std::string(192, ' ')}},
        {false, "log.dbf", {"RELEVE_NR=12|REMARKS=first|EXTRA=x", "RELEVE_NR=0|REMARKS=second \xE9|EXTRA="}},
        {true,
         "log.dbf",
         {"RELEVE_NR=12|PQ_NR=PQ-1|DATE=20240131|TYPE=3|REMARKS=first",
          "RELEVE_NR=0|PQ_NR=|DATE=20230201|TYPE=11|REMARKS=second \xE9"}},
        {false,
         "log.xls",
         {"A1 s @ '12    '", "B1 s @ 'first'", "A2 s @ '      '", "B2 s @ 'second \xC3\xA9'"}},
        {true,
         "log.xlsx",
         {"A1 s @ 'Opnamenr.'", "B1 s @ 'PQ-nr.'", "C1 s @ 'Datum'", "D1 s @ 'Type fout'",
          "E1 s @ 'Opmerking'", "A2 s @ '12    '", "B2 s @ 'PQ-1           '",
          "C2 s @ '2024/01/31'", "D2 s @ '3'", "E2 s @ 'first'", "E3 s @ 'second \xC3\xA9'"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.qmn ? " monitoring network" : ""));
        qmn = c.qmn;
        ERRORS log;
        log.Open();
        if (c.qmn) {
            log.Write(12, "first", "PQ-1", "20240131", 3);
            log.Write("", "second \x82", "", "20230201", 11);
        } else {
            log.Write(12, "first", "x");
            log.Write("", "second \x82");
        }
        prompt.scripted.paths.push_back(out / c.file);
        // The text and table names occur twice in the cases. The second time the file exists and
        // the question about overwriting needs an answer.
        if (fs::exists(out / c.file)) prompt.scripted.answers.push_back(true); // written by the case before
        ASSERT_TRUE(log.Save2File());
        const std::string ext = fs::path(c.file).extension();
        if (ext == ".txt") {
            std::string text;
            for (const auto &l : c.expected)
                text += l + "\r\n";
            EXPECT_EQ(out.read(c.file), text);
        } else if (ext == ".dbf") {
            EXPECT_EQ(records(out / c.file), c.expected);
        } else if (fs::exists("/usr/bin/python3")) {
            // The cells are compared only where python3 is installed; elsewhere the case checks no
            // more than that the save succeeds. A name ending in .xls is also read back from
            // log.xlsx.
            const auto cells = xlsxCells(readXlsx(out / "log.xlsx"));
            EXPECT_EQ(cells.at("sheet"), "Plotwise export");
            for (const auto &cell : c.expected)
                EXPECT_EQ(cells.at(cell.substr(0, 2)), cell.substr(3));
        }
        // Removed so that the next spreadsheet case reads its own file. Removing a file that does
        // not exist is no error.
        fs::remove(out / "log.xlsx");
    }
    const auto saves = prompt.scripted.log;
    ASSERT_FALSE(saves.empty());
    EXPECT_EQ(saves[0].kind, "save");
    EXPECT_EQ(saves[0].title, "Save message log as...");
}

TEST_F(MessageLog, OverwritingIsAskedOnceOnTheNameWithItsExtension)
{
    ERRORS log;
    log.Open();
    log.Write(1, "a");
    out.write("log.txt", "keep");
    struct Case {
        bool yes;
        // The refusal comes first, because the second case replaces the text that the first one
        // must find untouched.
        bool saved;
    } cases[] = {{false, false}, {true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.yes ? "yes" : "no");
        prompt.scripted.log.clear();
        prompt.scripted.paths.push_back(out / "log"); // the extension of the chosen pattern follows
        // Pattern 0 adds .txt to the chosen name. The question must come after that, or the
        // existing log.txt would be missed.
        prompt.scripted.filterChoices.push_back(0);
        prompt.scripted.answers.push_back(c.yes);
        EXPECT_EQ(log.Save2File(), c.saved);
        EXPECT_EQ(prompt.scripted.texts("yesno"),
                  std::vector<std::string>{"File '" + (out / "log.txt") + "' exists. Overwrite ?"});
        EXPECT_EQ(out.read("log.txt") == "keep", !c.saved);
    }
}

TEST_F(MessageLog, AFileThatCannotBeWrittenIsReported)
{
    ERRORS log;
    log.Open();
    log.Write(1, "a");
    // The folder does not exist, so both the text and the table writer fail to create their file.
    for (const char *name : {"none/log.txt", "none/log.dbf"}) {
        prompt.scripted.paths.push_back(out / name);
        EXPECT_FALSE(log.Save2File()) << name;
        EXPECT_EQ(prompt.scripted.texts("alert").back(), "Unable to create " + (out / name));
    }
    // An empty path is how the prompt reports a cancelled dialog.
    prompt.scripted.paths.push_back("");
    EXPECT_FALSE(log.Save2File()) << "cancelled";
}

TEST_F(MessageLog, PrintHandsTheUntrimmedLinesToTheWindow)
{
    ERRORS log;
    // Printing a log that is not open has no window to go to and must do nothing.
    log.Print();
    log.Open();
    log.Write(3, "x");
    log.Print();
    // The number is padded to six characters and the message to the full 200, here 1 + 199.
    EXPECT_EQ(view().printed, std::vector<std::string>{"[3     ] x" + std::string(199, ' ')});
}

TEST_F(MessageLog, ASecondInstanceKeepsItsOwnLog)
{
    ERRORS first;
    first.Open();
    first.Write(1, "first instance");
    first.Close(); // written out, so the child's copy of the work areas holds nothing pending

    // The child starts with a copy of this process's memory, including the open work areas, but
    // has a process number of its own and so another log file.
    const pid_t pid = fork();
    if (pid == 0) {
        // The other program: its own work areas and its own log beside the first one's.
        installErrorsWindow(nullptr);
        // The child gives up the copied work areas before it opens its log.
        resetWorkspace();
        ScopedPrompt quiet;
        ERRORS second;
        second.Open();
        second.Write(2, "second instance");
        // A failed expectation in the child would not reach the parent's test result, so the
        // outcome is gathered in one value and passed on as the exit code.
        const bool ok = second.lOpen && second.cFile != first.cFile && second.lineCount() == 1 &&
                        fs::exists(first.cFile + ".dbf") && quiet.scripted.log.empty();
        // Leaves without running destructors. The child holds copies of the first log and of the
        // scratch folders, and destroying them would erase files the parent still uses.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The first log must still accept lines after the second program has come and gone.
    first.Write(3, "still writing");
    EXPECT_TRUE(first.lOpen);
    EXPECT_EQ(first.lineCount(), 2u);
}
