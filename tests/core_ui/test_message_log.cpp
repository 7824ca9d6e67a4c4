// The window "Message log" in an MDI area, offscreen: its place, tool bar, message bar and
// lazy browse; the search from a line; closing it by the tool bar or by the user; the print
// job on pages of 60 lines (printed to PDF); the help page.
#include "core/errors.h"
#include "core/prompt.h"
#include "core/test_errors_env.h"
#include "core/ui/message_log_window.h"
#include "drive.h"
#include "platform/scratch.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QTableView>
#include <QToolBar>

#include <filesystem>

using namespace core;
using core::ui::MessageLogWindow;
namespace fs = std::filesystem;

namespace
{

// Each test gets a fresh MDI area, log environment, scratch folder and scripted prompt. The tests
// create their own ERRORS object, whose Open puts the window into this area.
class MessageLogWindowTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The fixed size and the showing come before any log is opened, because the window's place
        // is worked out from the height of the area's viewport.
        area.resize(800, 600);
        area.show();
        core::ui::installMessageLogWindow(area);
    }

    // Null when the log has no window or one of another class, so the tests assert on the result
    // before they use it.
    MessageLogWindow *window(const ERRORS &log) const { return dynamic_cast<MessageLogWindow *>(log.oWnd); }
    // Reads through the model, as the view does, so the text is what the user would see and not
    // the raw bytes in the log.
    static QString cell(MessageLogWindow *w, int row, int column)
    {
        return w->browse()->model()->index(row, column).data().toString();
    }
    // Lets deferred deletions run, as the event loop would.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    MessageLogEnv env;
    // A reference to the environment's list of searched numbers. It must stay declared after env,
    // since members are initialised in the order of declaration.
    std::vector<long long> &searched = env.searched;
    ScratchDir out;
    ScopedPrompt prompt;
    QMdiArea area;
};

} // namespace

TEST_F(MessageLogWindowTest, OpensAtTheBottomLeftWithItsBarAndBrowse)
{
    ERRORS log;
    log.Open();
    MessageLogWindow *w = window(log);
    ASSERT_NE(w, nullptr);
    // The log window is the content of an MDI subwindow; title and geometry belong to that outer
    // frame.
    auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->windowTitle(), "Message log");
    // The expected top edge is derived from the viewport, not from the 600 pixels of the area: a
    // height of 200 placed at h - 200 ends exactly at the bottom.
    const int h = area.viewport()->height();
    EXPECT_EQ(sub->geometry(), QRect(5, h - 200, 470, 200));

    // Folds the tool bar into one list, with "|" for a separator, so that a single comparison
    // covers order, names and tips.
    QStringList tips;
    for (QAction *a : w->toolBar()->actions())
        tips << (a->isSeparator() ? QString("|") : a->objectName() + " " + a->toolTip());
    EXPECT_EQ(tips, (QStringList{"_floppy Save message log to a file", "_search Search releve",
                                 "_printer Print list", "|", "_help Show help",
                                 "_close Close message log window"}));
    EXPECT_EQ(w->barItem()->text(), "Messages: 0");
    EXPECT_EQ(w->barItem()->width(), 100);

    QTableView *list = w->browse();
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), "Releve nr");
    EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), "Remarks");
    EXPECT_EQ(list->columnWidth(0), 60);
    EXPECT_EQ(list->verticalHeader()->defaultSectionSize(), 18);
    EXPECT_EQ(list->model()->rowCount(), 0);
}

// Follows one log from writing to searching: rows appear while the log is open, Close returns to
// the first row, and a search uses the number on the current row.
TEST_F(MessageLogWindowTest, LinesShowAsTheyAreWrittenAndTheSearchFollowsTheLine)
{
    ERRORS log;
    log.Open();
    log.Write(101, "Unknown cover code");
    log.Write(202, "Caf\x82"); // OEM e-acute
    // A line may have no releve number. It still counts as a message, and searching from it later
    // reports 0.
    log.Write("", "no releve");
    MessageLogWindow *w = window(log);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->barItem()->text(), "Messages: 3");
    QTableView *list = w->browse();
    ASSERT_EQ(list->model()->rowCount(), 3);
    EXPECT_EQ(cell(w, 0, 0), "101");
    EXPECT_EQ(cell(w, 1, 1), QString::fromUtf8("Caf\xC3\xA9"));
    EXPECT_EQ(list->currentIndex().row(), 2) << "the browse follows the last line";

    // Close without an argument ends the writing but leaves the window up for reading;
    // Close(true), used in a later test, removes the window too.
    log.Close();
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_NE(log.oWnd, nullptr);

    // Enter on the second line, then the tool bar's search on the third.
    list->setCurrentIndex(list->model()->index(1, 0));
    // The Enter key is sent straight to the browse, so the test does not depend on which window
    // the platform has made active.
    list->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(list, &enter);
    // The current cell is in the remarks column this time: the search goes by the row, not by the
    // column.
    list->setCurrentIndex(list->model()->index(2, 1));
    w->toolBar()->findChild<QAction *>("_search")->trigger();
    EXPECT_EQ(searched, (std::vector<long long>{202, 0}));
}

TEST_F(MessageLogWindowTest, TheMonitoringNetworkLayoutShowsPlotAndDate)
{
    // Switched on before the log is opened, so that Open already builds the layout with four
    // columns instead of two.
    installQmnVersion([] { return true; });
    ERRORS log;
    log.Open();
    log.Write(5, "Fout: jaar", "PQ12", "19991231", 2);
    MessageLogWindow *w = window(log);
    ASSERT_NE(w, nullptr);
    QStringList headings;
    for (int c = 0; c < w->browse()->model()->columnCount(); ++c)
        headings << w->browse()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headings, (QStringList{"Releve nr", "PQ-nr", "Datum", "Remarks"}));
    EXPECT_EQ(cell(w, 0, 1), "PQ12");
    // The date is passed as eight digits and shown with slashes: "19991231" becomes "1999/12/31".
    EXPECT_EQ(cell(w, 0, 2), "1999/12/31");
    EXPECT_EQ(w->browse()->columnWidth(2), 65);
}

// Whichever way the window goes, the log must end in the same state: no window pointer, not open,
// and its file deleted.
TEST_F(MessageLogWindowTest, ClosingTheWindowErasesTheLog)
{
    struct Case {
        const char *how;
        std::function<void(ERRORS &, MessageLogWindow *)> close;
    };
    const Case cases[] = {
        {"tool bar",
         [](ERRORS &, MessageLogWindow *w) { w->toolBar()->findChild<QAction *>("_close")->trigger(); }},
        {"user",
         [](ERRORS &, MessageLogWindow *w) { qobject_cast<QMdiSubWindow *>(w->parentWidget())->close(); }},
        {"nothing found", [](ERRORS &log, MessageLogWindow *) { log.Close(true); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        ERRORS log;
        log.Open();
        log.Write(1, "line");
        // The file name is copied while the log is still open, so that the check after closing
        // does not depend on what closing does to cFile.
        const std::string file = log.cFile + ".dbf";
        // A QPointer turns null when its object is destroyed, so it can be tested after the close,
        // where a plain pointer would dangle.
        QPointer<MessageLogWindow> w = window(log);
        ASSERT_TRUE(w);
        c.close(log, w);
        // The window is destroyed by deferred deletion. Without this call no event loop would run
        // it, and the checks below would still find the window.
        settle();
        EXPECT_FALSE(w) << "the window is gone";
        EXPECT_TRUE(area.subWindowList().isEmpty());
        EXPECT_EQ(log.oWnd, nullptr);
        EXPECT_FALSE(log.lOpen);
        EXPECT_FALSE(fs::exists(file));
    }
}

// Here nobody closes the log: it goes out of scope at the inner brace while its window is open,
// and its destruction must take the window along.
TEST_F(MessageLogWindowTest, AWindowOutlivingItsLogLetsGo)
{
    QPointer<MessageLogWindow> w;
    {
        ERRORS log;
        log.Open();
        log.Write(1, "line");
        w = window(log);
    }
    settle();
    EXPECT_FALSE(w);
    EXPECT_TRUE(area.subWindowList().isEmpty());
}

TEST_F(MessageLogWindowTest, SavingFromTheToolBar)
{
    ERRORS log;
    log.Open();
    log.Write(17, "saved");
    prompt.scripted.paths.push_back(out / "log"); // typed without extension: the text filter's
    window(log)->toolBar()->findChild<QAction *>("_floppy")->trigger();
    // The releve number is padded with blanks to six places inside the brackets, and each line
    // ends in CR LF. The file name has gained ".txt".
    EXPECT_EQ(out.read("log.txt"), "[17    ] saved\r\n");
}

// Three print jobs run in turn: one that succeeds, one that cannot start and one cancelled in the
// set-up. The order matters, as the last check counts the alert left by the second.
TEST_F(MessageLogWindowTest, PrintsSixtyLinesAPageAsNotes)
{
    ERRORS log;
    log.Open();
    for (int i = 1; i <= 61; ++i)
        log.Write(i, "line " + std::to_string(i));
    const std::string pdf = out / "notes.pdf";
    QString docName;
    // Replaces the printer set-up by one that prints to a PDF file and returns true to go on. The
    // earlier set-up is kept and put back at the end, since the setting is static and would
    // otherwise reach other tests.
    auto previous = MessageLogWindow::setPrintSetup([&](QPrinter &printer, QWidget *) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    });
    window(log)->toolBar()->findChild<QAction *>("_printer")->trigger();
    const std::string bytes = out.read("notes.pdf");
    size_t pages = 0;
    // The line feed in the search text keeps the "/Type /Pages" node from being counted. With 61
    // lines at 60 a page, two page objects are expected.
    for (size_t at = bytes.find("/Type /Page\n"); at != std::string::npos;
         at = bytes.find("/Type /Page\n", at + 1))
        ++pages;
    EXPECT_EQ(pages, 2u);
    // The job's title, as the PDF's document title in UTF-16.
    EXPECT_NE(bytes.find(std::string("/Title (\xFE\xFF\0N\0o\0t\0e\0s)", 20)), std::string::npos);
    EXPECT_TRUE(prompt.scripted.log.empty());

    // A printer that cannot start the job.
    MessageLogWindow::setPrintSetup([&](QPrinter &printer, QWidget *) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(out / "no/such/folder/notes.pdf"));
        return true;
    });
    // Print is called directly this time; the set-up installed above is used just as it is from
    // the tool bar.
    log.Print();
    EXPECT_EQ(prompt.scripted.texts("alert"), std::vector<std::string>{"Printer not ready!"});

    // Set-up cancelled: nothing printed, nothing said.
    MessageLogWindow::setPrintSetup([](QPrinter &, QWidget *) { return false; });
    log.Print();
    // Still one entry, the "Printer not ready!" alert of the job before, so cancelling has added
    // nothing.
    EXPECT_EQ(prompt.scripted.log.size(), 1u);
    MessageLogWindow::setPrintSetup(previous);
}

TEST_F(MessageLogWindowTest, HelpOpensTopic99)
{
    drive::HelpPages help;
    ERRORS log;
    log.Open();
    window(log)->toolBar()->findChild<QAction *>("_help")->trigger();
    ASSERT_EQ(help.pages.size(), 1u);
    // Only the file name is compared, which leaves the test independent of the folder the help
    // pages are found in.
    EXPECT_EQ(fs::path(help.pages[0]).filename(), "topic_99.html");
    EXPECT_TRUE(prompt.scripted.log.empty());
}
