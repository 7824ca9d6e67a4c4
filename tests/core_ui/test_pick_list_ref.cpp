// "Popup_Qrncodes32" offscreen over a generated pwrefenc.dbf with two tags (by code, and the
// display order by author and year): where it opens, the order switch, choosing and
// cancelling, what a line edit gets, AFIELDS, and a reference table that is missing.
#include "core/dbfaccess.h"
#include "core/test_popup_tables.h"
#include "core/ui/pick_list.h"
#include "core/ui/ref_code.h"
#include "drive.h"
#include "test_pick_list_form.h"

#include <QLineEdit>
#include <QTableWidget>

#include <filesystem>

using namespace popup_test;

namespace
{

// The field widths show up in the results: REFERENCE is six wide, so a chosen code comes back as
// "R001  " with two blanks. Changing a width means changing the padded texts the tests expect.
const xbase::DbStruct kRefenc = {{"REFERENCE", 'C', 6, 0},
                                 {"AUTHOR", 'C', 30, 0},
                                 {"YEAR", 'C', 4, 0},
                                 {"TITLE", 'C', 60, 0},
                                 {"PUBLISHED", 'C', 60, 0}};

// Code order R001 R003 R005 R010; display order Akker, Bakker, Mol, Zwart.
const std::vector<TableRow> kReferences = {
    {{text("R003"), text("Zwart"), text("1990"), text("Dune slacks"), text("Thesis")}},
    {{text("R001"), text("Bakker"), text("2001"), text("Salt marshes"), text("Journal")}},
    {{text("R010"), text("Akker"), text("1985"), text("Heaths"), text("Book")}},
    {{text("R005"), text("M\x94l"), text("1970"), text("Bogs"), text("Report")}}, // o-umlaut in 850
    {{text("R002"), text("Gone"), text("1960"), text("Deleted"), text("")}, true},
};

QTableWidget *browseOf(QWidget *dialog)
{
    return drive::child<QTableWidget>(dialog, "101");
}

// Author column of the browse, top to bottom.
std::vector<QString> authors(QWidget *dialog)
{
    // Without a browse the result is empty rather than a crash, and the comparison in the test
    // fails.
    std::vector<QString> out;
    QTableWidget *b = browseOf(dialog);
    for (int r = 0; b && r < b->rowCount(); ++r)
        out.push_back(b->item(r, 1)->text());
    return out;
}

QString highlightedAuthor(QWidget *dialog)
{
    QTableWidget *b = browseOf(dialog);
    // No browse and no current row give the same marker, so a picker that opens without a
    // highlight is caught too.
    return b && b->currentRow() >= 0 ? b->item(b->currentRow(), 1)->text() : QString("<none>");
}

void moveTo(QWidget *dialog, int row)
{
    browseOf(dialog)->setCurrentCell(row, 0);
}

// Each test gets its own table and index on disk, written before the picker can open them. The
// last record is flagged as deleted, so its code R002 must not turn up in any expected list.
class RefCodeTest : public ::testing::Test
{
  protected:
    RefCodeTest()
    {
        // The first tag finds a code, the second gives the order in which the browse first shows
        // the rows. The index lands beside the table as pwrefenc.cdx, which one test removes
        // again.
        makeTable(lists.popupDir + "pwrefenc.dbf", kRefenc, kReferences,
                  {{"reference", "reference", ""}, {"display", "upper(author) + year", ""}});
    }
    // The provider set through setFormReference outlives the test that set it, so it is cleared
    // here to keep a later test from starting at its code.
    ~RefCodeTest() override { core::ui::setFormReference(nullptr); }

    std::string refCode(const std::string &value, std::function<void(QWidget *)> step)
    {
        drive::whenShown(std::move(step));
        return core::ui::REF_CODE(value);
    }

    PopupEnv lists;
};

TEST_F(RefCodeTest, OpensAtTheCodeOrTheNextInDisplayOrder)
{
    struct Case {
        std::string value;
        QString author;
    };
    // The lookup goes by code while the rows stay in display order. R004 is missing, so the next
    // code, R005, is highlighted. Past the last code it wraps to the lowest one, R001, which is
    // the second row shown and not the top. Only an empty value opens on the top row.
    const Case cases[] = {
        {"R003", "Zwart"},  {"R003  ", "Zwart"}, {"R004", "M\u00f6l"}, // not there: the next code
        {"R999", "Bakker"},                                            // nothing follows: the first code
        {"", "Akker"}, // no code: the top of the display order
    };
    for (const Case &c : cases) {
        QString author;
        std::vector<QString> rows;
        EXPECT_EQ(refCode(c.value,
                          [&](QWidget *w) {
                              author = highlightedAuthor(w);
                              rows = authors(w);
                              drive::click(w, "2");
                          }),
                  c.value);
        EXPECT_EQ(author, c.author) << "'" << c.value << "'";
        EXPECT_EQ(rows, (std::vector<QString>{"Akker", "Bakker", QString::fromUtf8("M\u00f6l"), "Zwart"}));
    }
    // The picker works on the alias "ref" and must have closed it by the time it returns, or the
    // table would stay open in the workspace.
    EXPECT_EQ(core::workspace().find("ref"), nullptr);
}

TEST_F(RefCodeTest, DialogAndItsColumns)
{
    refCode("", [](QWidget *w) {
        EXPECT_EQ(w->objectName(), "Popup_Qrncodes32");
        EXPECT_EQ(w->windowTitle(), "Select a biblio reference code");
        QTableWidget *b = browseOf(w);
        const std::pair<const char *, int> columns[] = {
            {"Reference", 75}, {"Author", 150}, {"Year", 50}, {"Title", 185}, {"Published", 285}};
        ASSERT_EQ(b->columnCount(), 5);
        for (int c = 0; c < 5; ++c) {
            EXPECT_EQ(b->horizontalHeaderItem(c)->text(), columns[c].first);
            EXPECT_EQ(b->columnWidth(c), columns[c].second);
        }
        // Row 0 is the first in display order, record R010, so these texts also show that cells
        // are filled from the matching record.
        EXPECT_EQ(b->item(0, 3)->text(), "Heaths");
        EXPECT_EQ(b->item(0, 4)->text(), "Book");
        auto *order = drive::child<QAbstractButton>(w, "102");
        ASSERT_NE(order, nullptr);
        EXPECT_EQ(order->text(), "C&hange order");
        drive::click(w, "2");
    });
}

// The picker opens on R005. The first switch gives code order with R005 still highlighted; moving
// to row 0 picks R001. The second switch returns to display order and keeps R001, now in row 1.
// Row 0 is then R010, which button 1 returns.
TEST_F(RefCodeTest, ChangeOrderKeepsTheReference)
{
    std::vector<std::vector<QString>> orders;
    std::vector<QString> highlighted;
    const std::string chosen = refCode("R005", [&](QWidget *w) {
        for (int i = 0; i < 2; ++i) {
            drive::click(w, "102");
            orders.push_back(authors(w));
            highlighted.push_back(highlightedAuthor(w));
            // Moves off the kept row, so that the next switch has a different reference to keep.
            moveTo(w, 0);
        }
        drive::click(w, "1");
    });
    const QString mol = QString::fromUtf8("M\u00f6l");
    EXPECT_EQ(orders, (std::vector<std::vector<QString>>{{"Bakker", "Zwart", mol, "Akker"},
                                                         {"Akker", "Bakker", mol, "Zwart"}}));
    // Each switch keeps the reference highlighted before it.
    EXPECT_EQ(highlighted, (std::vector<QString>{mol, "Bakker"}));
    EXPECT_EQ(chosen, "R010  ");
}

TEST_F(RefCodeTest, ChooseOrCancel)
{
    struct Case {
        const char *name;
        std::function<void(QWidget *)> act;
        std::string result;
    };
    // Row 1 in display order is R001. A chosen code comes from the table and is padded to six
    // characters, while a cancel returns "R003" as it was passed, without padding.
    const Case cases[] = {
        {"button 1", [](QWidget *w) { drive::click(w, "1"); }, "R001  "},
        {"double click", [](QWidget *w) { emit browseOf(w)->cellDoubleClicked(1, 0); }, "R001  "},
        {"button 2", [](QWidget *w) { drive::click(w, "2"); }, "R003"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(refCode("R003",
                          [&](QWidget *w) {
                              moveTo(w, 1);
                              c.act(w);
                          }),
                  c.result)
            << c.name;
        // The table has to be closed after a cancel as well as after a choice.
        EXPECT_EQ(core::workspace().find("ref"), nullptr) << c.name;
    }
}

// The start position comes from the form's current reference and not from the edit: it holds R001,
// yet the picker first opens on the top row. The edit's text is still what a cancel returns.
TEST_F(RefCodeTest, LineEditStartsFromTheFormsReference)
{
    PickerForm form("R001");
    QLineEdit *edit = form.edit;

    // Without the header form there is no current reference.
    QString author;
    drive::whenShown([&](QWidget *w) {
        author = highlightedAuthor(w);
        drive::click(w, "2");
    });
    EXPECT_EQ(core::ui::REF_CODE(edit), "R001");
    EXPECT_EQ(author, "Akker");
    EXPECT_EQ(form.window.focusWidget(), form.other);

    // With a provider set, the picker opens on R003 although the edit still holds R001. Row 2 in
    // display order is R005, which is then written to the edit with its padding and receives the
    // focus there.
    core::ui::setFormReference([] { return std::optional<std::string>("R003"); });
    drive::whenShown([&](QWidget *w) {
        author = highlightedAuthor(w);
        moveTo(w, 2);
        drive::click(w, "1");
    });
    EXPECT_EQ(core::ui::BUTTONCLICK(-1, edit), "R005  ");
    EXPECT_EQ(author, "Zwart");
    EXPECT_EQ(edit->text(), "R005  ");
    EXPECT_EQ(form.window.focusWidget(), edit);

    drive::whenShown([&](QWidget *w) { drive::click(w, "2"); });
    // The edit was filled by the choice above, so the cancel returns that padded text.
    EXPECT_EQ(core::ui::BUTTONCLICK(-3, edit), "R005  ");
}

TEST_F(RefCodeTest, FieldTextsOfTheVisibleColumns)
{
    std::vector<std::vector<std::string>> texts;
    refCode("R010", [&](QWidget *w) {
        QTableWidget *b = browseOf(w);
        // Has to run inside the step, while the picker has its table open and positioned on the
        // highlighted record.
        texts.push_back(core::ui::AFIELDS(*b));
        moveTo(w, 3);
        // Hiding Title leaves four texts, and those behind it move up: index 3 now holds Published
        // instead of Title.
        b->setColumnHidden(3, true);
        texts.push_back(core::ui::AFIELDS(*b));
        drive::click(w, "2");
    });
    ASSERT_EQ(texts.size(), 2u);
    // Texts keep the full field width: 5 letters and 25 blanks make 30 for the author, 6 and 54
    // make 60 for the title.
    EXPECT_EQ(texts[0],
              (std::vector<std::string>{"R010  ", "Akker" + std::string(25, ' '), "1985",
                                        "Heaths" + std::string(54, ' '), "Book" + std::string(56, ' ')}));
    ASSERT_EQ(texts[1].size(), 4u);
    EXPECT_EQ(texts[1][1].substr(0, 5), "Zwart");
    EXPECT_EQ(texts[1][3].substr(0, 6), "Thesis");
    QTableWidget none;
    EXPECT_TRUE(core::ui::AFIELDS(none).empty());
}

// This table has other fields and no tags, so the test builds it itself instead of using the
// fixture.
TEST(RefCodeFields, LogicalsAsYesOrNo)
{
    PopupEnv lists;
    makeTable(lists.popupDir + "pwrefenc.dbf", {{"REFERENCE", 'C', 4, 0}, {"CHECKED", 'L', 1, 0}},
              {{{text("R1"), xbase::Value::logical(true)}}, {{text("R2"), xbase::Value::logical(false)}}});
    std::vector<std::string> texts;
    drive::whenShown([&](QWidget *w) {
        // This second browse has no cells at all. AFIELDS takes the field names from the header
        // items' user role and the values from the open table, so the texts follow the highlight
        // moved in the picker.
        QTableWidget browse(1, 2);
        for (int c = 0; c < 2; ++c) {
            auto *header = new QTableWidgetItem;
            header->setData(Qt::UserRole, c == 0 ? "REFERENCE" : "CHECKED");
            browse.setHorizontalHeaderItem(c, header);
        }
        for (int r : {0, 1}) {
            moveTo(w, r);
            for (const auto &t : core::ui::AFIELDS(browse))
                texts.push_back(t);
        }
        drive::click(w, "2");
    });
    core::ui::REF_CODE("");
    // The code is padded to its width of four, while a logical becomes a word without padding.
    EXPECT_EQ(texts, (std::vector<std::string>{"R1  ", "Yes", "R2  ", "No"}));
}

// The environment is created without a reference table, so an alert replaces the dialog and the
// value comes back unchanged. No step is registered because no window is expected.
TEST(RefCodeMissing, TableThatWillNotOpen)
{
    PopupEnv lists;
    EXPECT_EQ(core::ui::REF_CODE("R1"), "R1");
    EXPECT_EQ(lists.ui.scripted.texts("alert"),
              std::vector<std::string>{"File " + lists.popupDir + "PWREFENC.DBF could not be opened"});
}

TEST_F(RefCodeTest, WithoutItsIndexInRecordOrder)
{
    // The fixture has already built the index, so it must go before the picker opens. The rows
    // then come in the order they were written, R003, R001, R010, R005, still without the deleted
    // one.
    std::filesystem::remove(lists.popupDir + "pwrefenc.cdx");
    std::vector<QString> rows;
    refCode("R005", [&](QWidget *w) {
        rows = authors(w);
        drive::click(w, "102"); // one order only: nothing to switch
        EXPECT_EQ(authors(w), rows);
        drive::click(w, "2");
    });
    EXPECT_EQ(rows, (std::vector<QString>{"Zwart", "Bakker", "Akker", QString::fromUtf8("M\u00f6l")}));
}

// Visibility is tested before the cancel, as the picker is closed after it.
TEST_F(RefCodeTest, HelpLeavesThePickerOpen)
{
    drive::HelpPages help;
    refCode("", [&](QWidget *w) {
        drive::click(w, "998");
        EXPECT_TRUE(w->isVisible());
        drive::click(w, "2");
    });
    EXPECT_EQ(help.pages, std::vector<std::string>{PLOTDESK_SOURCE_DIR "/resources/help/topic_84.html"});
}

} // namespace
