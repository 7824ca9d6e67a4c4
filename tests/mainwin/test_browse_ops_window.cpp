// The species child beside a shown header browse, its multi-column view, and the right-click
// menu's items, offscreen.
#include "mainwin/test_browse_env.h"

#include <QListWidget>
#include <QPrinter>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "export/sheets.h"
#include "export/ui/sheet_dialogs.h"
#include "mainwin/browse_abu.h"

using namespace browse_test;

namespace
{

// Finds a visible top-level dialog by its object name; null when it is not shown, which the
// callers must test.
QDialog *shownDialog(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return qobject_cast<QDialog *>(w);
    return nullptr;
}

// Reads the lines from top to bottom as displayed, so comparing the result also checks the order.
std::vector<QString> listed(QDialog &d)
{
    std::vector<QString> out;
    auto *list = d.findChild<QListWidget *>("101");
    for (int i = 0; i < list->count(); ++i)
        out.push_back(list->item(i)->text());
    return out;
}

// The model column of a header field, -1 when it is not shown.
int columnOf(int field)
{
    const auto &cols = core::OGLOBAL()->aBrwCols;
    // The entries hold the field number plus 3, so field 6 is found as the entry 9. The result is
    // the position in the list, not the entry itself.
    for (size_t c = 0; c < cols.size(); ++c)
        if (cols[c] == field + 3) return int(c);
    return -1;
}

// The first item with this text decides. The result is false both for a missing item and for one
// in the other state, so EXPECT_FALSE with `true` means "absent or disabled".
bool hasItem(const std::vector<std::pair<std::string, bool>> &items, const std::string &text, bool enabled)
{
    for (const auto &[t, e] : items)
        if (t == text) return e == enabled;
    return false;
}

} // namespace

struct SpeciesWindow : ::testing::Test, BrowseEnv {
};

TEST_F(SpeciesWindow, TheChildFollowsTheHeaderRowAndShowsUnknownSpeciesByNumber)
{
    // Relevé 7 gets two species rows and relevé 8 one, so the row count alone tells which relevé
    // the child is showing.
    mainwin::BROWSE *b = show({{7}, {8}}, {{7, 10, "r ", 1}, {7, 99, "+ ", 1}, {8, 10, "r ", 1}});
    ASSERT_TRUE(b->oWndAbu);
    ASSERT_TRUE(b->oBrwAbu);
    EXPECT_EQ(b->oWndAbu->windowTitle(), "Releve: 7");
    QAbstractItemModel *m = b->oBrwAbu->model();
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), "10"); // no species list open: numbers
    EXPECT_EQ(m->data(m->index(1, 0)).toString(), "99");
    EXPECT_EQ(b->oRecordAbu->text(), "Rec: 1/2");

    // Moves the header browse from relevé 7 to 8. The title changes and `m`, fetched before the
    // move, now reports one row: the model is refilled, not replaced.
    b->KeyDown(mainwin::kKeyCtrlPgDn);
    EXPECT_EQ(b->oWndAbu->windowTitle(), "Releve: 8");
    EXPECT_EQ(m->rowCount(), 1);

    b->oWndAbu->close(); // the child closes only with the header window
    // Events still pending from the close are handled first, so the check sees its final outcome.
    QApplication::processEvents();
    EXPECT_TRUE(b->oWndAbu);
}

TEST_F(SpeciesWindow, TheMultiViewOffersThreeOrders)
{
    mainwin::BROWSE *b = show({{7}}, {{7, 12, "r ", 1}, {7, 10, "+ ", 2}});
    bool seen = false;
    // Must be queued before MultiView(), which does not return until the dialog is closed; the
    // steps run from inside that call.
    QTimer::singleShot(0, [&] {
        QDialog *d = shownDialog("View_Species");
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), "View species of releve 7");
        EXPECT_EQ(listed(*d), (std::vector<QString>{"12: code unknown\tr", "10: code unknown\t+"}));
        // The button of the order in use is disabled: 102 for record order at the start, then 103
        // once the names are sorted.
        EXPECT_FALSE(d->findChild<QPushButton *>("102")->isEnabled());
        d->findChild<QPushButton *>("103")->click();
        EXPECT_EQ(listed(*d), (std::vector<QString>{"10: code unknown\t+", "12: code unknown\tr"}));
        EXPECT_FALSE(d->findChild<QPushButton *>("103")->isEnabled());
        EXPECT_TRUE(d->findChild<QPushButton *>("102")->isEnabled());
        d->findChild<QPushButton *>("104")->click();
        // Cover order looks like record order here because species 12 is in layer 1 and species 10
        // in layer 2, so the r comes before the +.
        EXPECT_EQ(listed(*d), (std::vector<QString>{"12: code unknown\tr", "10: code unknown\t+"}));
        // Shows after the call that the steps got this far; the next click closes the dialog and
        // lets MultiView() return.
        seen = true;
        d->findChild<QPushButton *>("1")->click();
    });
    b->MultiView();
    EXPECT_TRUE(seen);
}

TEST_F(SpeciesWindow, RightClickItemsFollowTheColumnAndTheClipboard)
{
    mainwin::BROWSE *b = show({{7}, {8}});
    const int scale = columnOf(6);
    ASSERT_GE(scale, 3);
    // The clipboard's text is passed in as an argument, so the test does not depend on the real
    // clipboard. This text is what makes the paste item for the column appear.
    auto items = b->rightClickItems(scale, "PlotwiseLongLat_5,1:52,2");
    ASSERT_FALSE(items.empty());
    // The first item is a disabled heading that shows the column's name, the current value and its
    // meaning.
    EXPECT_EQ(items.front(), (std::pair<std::string, bool>{"COVERSCALE label 02 =  Braun-Blanquet", false}));
    EXPECT_TRUE(hasItem(items, "Past Longitude from Google Maps into column 'COVERSCALE label'", true));
    EXPECT_TRUE(hasItem(items, "Sort header data on 'COVERSCALE label'", true));
    EXPECT_TRUE(hasItem(items, "Copy header data", true));
    EXPECT_TRUE(hasItem(items, "Paste header data", false));
    EXPECT_TRUE(hasItem(items, "Copy current releve", true));
    EXPECT_TRUE(hasItem(items, "Filter selected releves", false));
    EXPECT_FALSE(hasItem(items, "Add CEBA grid code", true));
    EXPECT_TRUE(hasItem(items, "Select font", true));
    EXPECT_TRUE(hasItem(items, "Row separators", true));
    EXPECT_TRUE(hasItem(items, "Print releve", false)); // no sheet text without start-up
    // Copying the header is what enables "Paste header data", which was disabled above. The
    // clipboard text is empty this time, so the item does not depend on it.
    b->CopyHeader();
    EXPECT_TRUE(hasItem(b->rightClickItems(scale, ""), "Paste header data", true));

    // A mark column is no form field: no paste, no sort.
    items = b->rightClickItems(1, "PlotwiseLongLat_5,1:52,2");
    // Looks at every item by its beginning, since the full text contains the column's name. The
    // same clipboard text as before is used, so only the column can make the difference.
    for (const auto &[text, enabled] : items) {
        EXPECT_FALSE(text.starts_with("Past ")) << text;
        EXPECT_FALSE(text.starts_with("Sort header data")) << text;
    }
}

TEST_F(SpeciesWindow, PrintReleveSendsTheSheetOfTheCurrentReleveToThePrinter)
{
    // Start-up's text of the sheet: the relevé the header table stands on.
    mainwin::browseCommands().releveText = [] { return exporting::CURRENTRELEVESHEET(true); };
    // With a function for the sheet's text in place, "Print releve" becomes enabled; without one
    // the item is disabled.
    mainwin::BROWSE *b = show({{7}, {8}}, {{7, 10, "r ", 1}});
    EXPECT_TRUE(hasItem(b->rightClickItems(columnOf(6), ""), "Print releve", true));
    const std::string pdf = std::string(std::getenv("HOME")) + "/releve.pdf";
    // A PDF left by an earlier run would satisfy the checks below, so it is removed first.
    std::filesystem::remove(pdf);
    // Takes the place of the printer setup and directs the output to a PDF file. The setter
    // returns the previous function, which is put back after printing.
    const auto previous = exporting::ui::setPrintReleveSetup([&](QPrinter &printer, QWidget *) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    });
    b->KeyDown(mainwin::kKeyCtrlPgDn);
    b->PrintReleve();
    exporting::ui::setPrintReleveSetup(previous);
    // The commands are shared by all tests in the process, and the menu test expects the print
    // item to be disabled, so the function is taken out again.
    mainwin::browseCommands().releveText = {};
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(bytes.starts_with("%PDF"));
    int pages = 0;
    for (size_t at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1))
        pages += bytes.compare(at, 12, "/Type /Pages") != 0;
    EXPECT_EQ(pages, 1);
}
