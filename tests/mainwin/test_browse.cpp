// The header browse's orders and marks: the temporary sort and the filter on the selection
// as a state machine, their survival across closing and opening the database, Cancel, the
// selection marks against other databases, deletion marks and the counter.
#include "mainwin/test_browse_env.h"

#include <QIcon>

#include "database/quiet_meter.h"
#include "database/replace_item.h"
#include "xbase/cdx_tag.h"

#include <set>

using namespace browse_test;

namespace
{

// Joins the Google Test fixture with the browse environment, so tests call its helpers (select,
// sortOn, go, rows, current) directly. They work on one open database and one browse at a time, so
// a test that needs a new one closes the old one first.
struct Browse : ::testing::Test, BrowseEnv {
    // Relevés 1..12 in record order 12, 11, ..., 1; F3 = "x<n % 7>".
    mainwin::BROWSE *dozen()
    {
        std::vector<Releve> releves;
        // Records are written from high to low so that record order and number order differ; rows
        // that merely came in record order would fail the checks.
        for (long n = 12; n >= 1; --n) releves.push_back({n});
        return show(releves);
    }
};

// Relevé numbers ordered by F3 ("x<n % 7>"), then by record order (12 first).
std::vector<long> byF3(const std::vector<long> &numbers)
{
    std::vector<long> out;
    for (long k = 0; k < 7; ++k)
        for (long n = 12; n >= 1; --n)
            if (n % 7 == k && std::find(numbers.begin(), numbers.end(), n) != numbers.end()) out.push_back(n);
    return out;
}

} // namespace

TEST_F(Browse, SortAndFilterStateMachine)
{
    mainwin::BROWSE *b = dozen();
    select({{3, "Ops", ""}, {5, "Ops", ""}, {8, "Ops", ""}, {10, "Ops", ""}});
    const std::vector<long> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(rows(*b), all);
    // The starting point: the database's own number order, with no temporary tag in force.
    EXPECT_EQ(std::get<0>(tagInForce()), "releve_nr");

    // Each step starts from the state the one before it left, so the steps can't be reordered or
    // run alone. An empty key means that the key is not checked.
    struct Step {
        const char *name;
        std::function<void()> act;
        std::string tag, key, forText;
        std::vector<long> rows;
        bool filterItem;
    };
    const std::string filterFor = mainwin::kFilterCondition;
    // The tag tells which action came last: "filter" after Filter and after a return to number
    // order under a filter, "order" after any other sort. A sort made under a filter must carry
    // the filter's condition, and filter off must drop it. On F2 the rows come as 10, 3, 5, 8,
    // which is the order of those numbers as text.
    const std::vector<Step> steps = {
        {"sort on F3", [&] { sortOn(*b, "F3 label"); }, "order", "F3", "", byF3(all), false},
        {"filter on the sort", [&] { b->Filter(); }, "filter", "F3", filterFor, byF3({3, 5, 8, 10}), true},
        {"filter off rebuilds the sort without FOR", [&] { b->Filter(); }, "order", "F3", "", byF3(all), false},
        {"filter in the first order", [&] { sortOn(*b, "RELEVE_NR label"); b->Filter(); }, "filter",
         "Str(RELEVE_NR,6,0)", filterFor, {3, 5, 8, 10}, true},
        {"a sort keeps the filter", [&] { sortOn(*b, "F3 label"); }, "order", "F3", filterFor, byF3({3, 5, 8, 10}),
         true},
        {"a second sort keeps it too", [&] { sortOn(*b, "F2 label"); }, "order", "F2", filterFor, {10, 3, 5, 8}, true},
        {"the first item rebuilds the filter in number order", [&] { sortOn(*b, "RELEVE_NR label"); }, "filter",
         "Str(RELEVE_NR,6,0)", filterFor, {3, 5, 8, 10}, true},
        {"filter off in the first order", [&] { b->Filter(); }, "releve_nr", "", "! Deleted()", all, false},
    };
    for (const Step &s : steps) {
        s.act();
        const auto [tag, key, forText] = tagInForce();
        EXPECT_EQ(tag, s.tag) << s.name;
        if (!s.key.empty()) {
            // Compared without regard to case, since the spelling of an index expression's letters
            // has no meaning.
            EXPECT_TRUE(platform::equalsNoCase(key, s.key)) << s.name << ": " << key;
        }
        EXPECT_TRUE(platform::equalsNoCase(forText, s.forText)) << s.name << ": " << forText;
        EXPECT_EQ(rows(*b), s.rows) << s.name;
        // The filter's object and the filterOn state must change together.
        EXPECT_EQ(b->oFilter != nullptr, s.filterItem) << s.name;
        EXPECT_EQ(b->filterOn(), s.filterItem) << s.name;
        EXPECT_EQ(current(), s.rows.front()) << s.name << ": the browse goes to the top";
    }
}

TEST_F(Browse, SortAndFilterSurviveClosingAndOpeningTheDatabase)
{
    // The same four relevés end up in the same order both ways; what differs is which tag holds
    // them, and that tag must come back after opening.
    struct Case {
        const char *name;
        bool sortFirst; // sort, then filter; else filter, then sort
        std::string tag;
        std::vector<long> rows;
    } cases[] = {
        {"sort then filter", true, "filter", byF3({3, 5, 8, 10})},
        {"filter then sort", false, "order", byF3({3, 5, 8, 10})},
    };
    for (const Case &c : cases) {
        mainwin::BROWSE *b = dozen();
        select({{3, "Ops", ""}, {5, "Ops", ""}, {8, "Ops", ""}, {10, "Ops", ""}});
        if (c.sortFirst) {
            sortOn(*b, "F3 label");
            b->Filter();
        } else {
            b->Filter();
            sortOn(*b, "F3 label");
        }
        ASSERT_EQ(std::get<0>(tagInForce()), c.tag) << c.name;
        // Moves off the top on purpose. In 8, 10, 3, 5 the second key is relevé 10, so a browse
        // that simply went to the top after opening would be noticed.
        core::workspace().area("hab").goToKeyNo(2);
        const long at = current();
        g().SaveDbStatus(true);
        // Shows that the area was really closed, without which the restore would prove nothing.
        EXPECT_EQ(core::workspace().find("hab"), nullptr) << c.name;
        g().RestDbStatus(true);
        EXPECT_EQ(std::get<0>(tagInForce()), c.tag) << c.name;
        EXPECT_EQ(rows(*b), c.rows) << c.name;
        EXPECT_EQ(current(), at) << c.name;
        EXPECT_TRUE(b->filterOn()) << c.name;
        // The sort box must agree with the order that was restored, not just the index.
        EXPECT_EQ(b->oSort->currentText().toStdString(), "F3 label") << c.name;
        // The next case opens a browse of its own.
        closeBrowse();
    }
}

TEST_F(Browse, CancelAndAnEmptySelectionKeepTheOrderInForce)
{
    mainwin::BROWSE *b = dozen();
    select({{3, "Ops", ""}, {5, "Ops", ""}});
    sortOn(*b, "F3 label");
    ASSERT_EQ(std::get<0>(tagInForce()), "order");

    // Makes the progress report a cancel after one step, so the index for the new sort is never
    // finished.
    scripted().cancelAfterSteps = 1;
    sortOn(*b, "F2 label");
    EXPECT_EQ(std::get<0>(tagInForce()), "order");
    EXPECT_TRUE(platform::equalsNoCase(std::get<1>(tagInForce()), "F3"));
    // The box goes back to the sort still in force instead of showing the one that was cancelled.
    EXPECT_EQ(b->oSort->currentText().toStdString(), "F3 label");
    EXPECT_EQ(b->cOrder, "F3 label");
    // The cancel setting still holds, so building the filter is broken off too: the filter stays
    // off and the order has no condition.
    b->Filter();
    EXPECT_FALSE(b->filterOn());
    EXPECT_TRUE(std::get<2>(tagInForce()).empty());
    // Turns cancelling off again, so that the empty selection below is the only reason for a
    // refusal.
    scripted().cancelAfterSteps = -1;

    select({});
    b->Filter();
    EXPECT_EQ(scripted().texts("alert"), std::vector<std::string>{mainwin::kNothingToFilter});
    EXPECT_FALSE(b->filterOn());
    // The F3 sort has outlasted both cancels and the refused filter.
    EXPECT_EQ(std::get<0>(tagInForce()), "order");
}

TEST_F(Browse, SelectionMarksBelongToTheOpenDatabase)
{
    mainwin::BROWSE *b = dozen();
    // Relevé 12 of another database, relevé 5 of this one in Windows spelling.
    select({{12, "Other", ""}, {5, "OPS", ""}});
    // Asks by number alone; the browse itself has to set the open database against the one in the
    // selection entry.
    auto marked = [&](long releve) { return b->seekSelFor(releve); };
    EXPECT_FALSE(marked(12));
    EXPECT_TRUE(marked(5));
    mainwin::BrowseModel *m = b->model();
    // Rows count from 0 in number order, so relevé 12 is row 11 and relevé 5 is row 4.
    const int row12 = 11, row5 = 4;
    EXPECT_FALSE(m->data(m->index(row12, 2), mainwin::BrowseModel::MarkRole).toBool());
    // A selected relevé also colours its data cells yellow, so a relevé selected in another
    // database must not be coloured.
    EXPECT_NE(m->data(m->index(row12, 3), Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 255, 0));
    EXPECT_TRUE(m->data(m->index(row5, 2), mainwin::BrowseModel::MarkRole).toBool());
    EXPECT_EQ(m->data(m->index(row5, 3), Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 255, 0));

    // Marking 12 replaces the other database's entry; the browse moves down (at the end it stays).
    go(12);
    b->MarkSel();
    // The old entry for 12 is gone and the new one stands at the end, with this database's name.
    EXPECT_EQ(selection(), (std::vector<SelEntry>{{5, "OPS", ""}, {12, "Ops", ""}}));
    EXPECT_TRUE(marked(12));
    EXPECT_EQ(current(), 12);
    // Marking again removes it.
    b->MarkSel();
    EXPECT_EQ(selection(), (std::vector<SelEntry>{{5, "OPS", ""}}));
    go(3);
    b->MarkSel();
    // From relevé 3 there is a next row, so marking moves on to 4.
    EXPECT_EQ(current(), 4);
    EXPECT_TRUE(marked(3));
}

// A replacement over the header table shows in the browse at once, not the rows it read before.
TEST_F(Browse, AReplacementShowsInTheRows)
{
    mainwin::BROWSE *b = dozen();
    mainwin::BrowseModel *m = b->model();
    // The column is looked up by name because the mark columns come before the fields. It stays -1
    // if F3 is not shown, which the assertion catches.
    int column = -1;
    for (size_t c = 0; c < m->columns().size(); ++c)
        if (m->columns()[c].name == "F3") column = int(c);
    ASSERT_GE(column, 0);
    // Collects the different texts in the column, so one set tells whether any row still shows an
    // old value.
    const auto shown = [&] {
        std::set<std::string> texts;
        for (int r = 0; r < m->rowCount(); ++r)
            texts.insert(m->data(m->index(r, column), Qt::DisplayRole).toString().trimmed().toStdString());
        return texts;
    };
    // Reads every row before the replacement, so the model has had the old values in hand when the
    // data changes under it.
    ASSERT_EQ(shown().count("x1"), 1u);
    QuietMeter meter;
    // fieldIndex counts from 0 and the replacement counts fields from 1.
    const int field = core::workspace().area("hab").fieldIndex("F3") + 1;
    ASSERT_TRUE(database::_REPLACEITEM({1, 12, "*", "y", field, false, false, 0, 1}, meter));
    // A single value is left, so all twelve rows have been read again.
    EXPECT_EQ(shown(), std::set<std::string>{"y"});
}

TEST_F(Browse, DeletionMarksCounterAndColumns)
{
    mainwin::BROWSE *b = dozen();
    go(2);
    // Marking moves down one, so two calls in a row mark 2 and then 3.
    b->MarkDel();
    EXPECT_EQ(current(), 3);
    b->MarkDel();
    EXPECT_EQ(b->aDeleted, (std::vector<long>{2, 3}));
    go(2);
    // Marking a marked relevé takes the mark off again, which leaves 3 alone in the list.
    b->MarkDel();
    EXPECT_EQ(b->aDeleted, (std::vector<long>{3}));
    // Row 2 is relevé 3, and column 1 holds the deletion mark.
    EXPECT_TRUE(b->model()->data(b->model()->index(2, 1), mainwin::BrowseModel::MarkRole).toBool());
    // Removing the mark also moved down, from 2 to 3, so the counter stands at 3 of 12.
    EXPECT_EQ(b->counterText().toStdString(), "3/12");
    closeBrowse();

    // An empty database shows "1/0".
    open({}, {}, {1, 1000}, "empty");
    b = showOpen();
    EXPECT_EQ(b->counterText().toStdString(), "1/0");
    EXPECT_EQ(b->oRecordHab->text().toStdString(), "1/0");
    EXPECT_EQ(b->model()->rowCount(), 0);
    closeBrowse();

    // A form field beyond the dictionary is skipped.
    const auto columns = mainwin::browseColumns({1, 3, 999, 2});
    std::vector<int> fields;
    for (const auto &c : columns) fields.push_back(c.field);
    EXPECT_EQ(fields, (std::vector<int>{0, 0, 0, 1, 3, 2}));
}

// The mark columns show their mark as an image from the bitmap table, never as text, and an
// unmarked row shows nothing there.
TEST_F(Browse, MarkColumnsShowImages)
{
    mainwin::BROWSE *b = dozen();
    select({{5, "OPS", ""}});
    // Relevé 2 gets the deletion mark and relevé 5 the selection mark, so each row also serves as
    // the unmarked case for the other column.
    go(2);
    b->MarkDel();
    mainwin::BrowseModel *m = b->model();
    struct Case {
        const char *what;
        int column;
        int row;
        bool marked;
    };
    const Case cases[] = {
        {"deleted", 1, 1, true},
        {"not deleted", 1, 4, false},
        {"selected", 2, 4, true},
        {"not selected", 2, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QModelIndex at = m->index(c.row, c.column);
        // The mark itself is settled first; without it a missing image would not tell a wrong mark
        // from a wrong picture.
        ASSERT_EQ(m->data(at, mainwin::BrowseModel::MarkRole).toBool(), c.marked);
        const QVariant image = m->data(at, Qt::DecorationRole);
        EXPECT_EQ(image.isValid(), c.marked);
        if (c.marked) {
            ASSERT_EQ(image.userType(), QMetaType::QIcon) << image.typeName();
            EXPECT_FALSE(image.value<QIcon>().isNull());
            // A QIcon can be non-null and still have nothing to draw, so a real 16 by 16 picture
            // is asked for.
            EXPECT_FALSE(image.value<QIcon>().pixmap(16, 16).isNull());
        }
        // Holds for marked and unmarked rows alike.
        EXPECT_TRUE(m->data(at, Qt::DisplayRole).toString().isEmpty());
    }
}
