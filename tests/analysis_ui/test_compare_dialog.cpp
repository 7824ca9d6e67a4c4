// The comparison's windows, offscreen: the controls and captions of "Compare_Dialog", a run
// with its button turning from "&Execute" to "&Stop" to "E&xit", Stop in the middle of a run,
// the side-by-side view "Compare_Releves", saving, and closing without a run.
#include "analysis/compare_env.h"
#include "core_ui/drive.h"
#include "core/ui/column_fit.h"

#include "analysis/ui/compare_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTimer>

#include <gtest/gtest.h>

using namespace compare_test;

namespace
{

// Species 1 and 2 are the same in each relevé and the third species, i + 2, is its own. Two
// relevés are therefore alike but never identical: relevé 1 has species 3 and relevé 2 has species
// 4.
std::vector<Releve> releves(int n)
{
    std::vector<Releve> out;
    for (int i = 1; i <= n; ++i)
        out.push_back({i, "19950601", "01", {{1, 0, "3 "}, {2, 0, "2a"}, {long(i + 2), 0, "+ "}}});
    return out;
}

// The windows are installed before a comparison opens its dialog and removed after each test, so
// that no later test finds them still in place.
class CompareDialogTest : public ::testing::Test
{
  protected:
    void SetUp() override { analysis::ui::installCompareWindows(nullptr); }
    void TearDown() override { analysis::ui::removeCompareWindows(); }

    core::DbfEntryPtr openDunes(int n)
    {
        auto entry = env.database("Dunes", releves(n));
        env.open(entry);
        return entry;
    }

    CompareEnv env;
};

QString text(QWidget *d, const char *id)
{
    if (auto *b = d->findChild<QAbstractButton *>(id)) return b->text();
    if (auto *l = d->findChild<QLabel *>(id)) return l->text();
    return "<none>";
}

TEST_F(CompareDialogTest, RunsViewsAndSaves)
{
    analysis::TCOMPARE compare(openDunes(4));
    const std::string saved = env.env.root.path() + "saved.txt";
    // The path is queued now and used up when Save is clicked near the end of the run.
    env.ui.scripted.paths.push_back(saved);
    bool reached = false;
    // The steps must be registered before Dialog() is called, because Dialog() returns only when
    // the window closes; they run inside that call.
    drive::whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Compare_Dialog");
        drive::snapshot(d, "Compare_Dialog");
        EXPECT_EQ(d->windowTitle(), "Compare database 'Dunes' with 'Dunes'");
        // Every column of the results shows its caption whole.
        auto *results = drive::child<QTableWidget>(d, "111");
        for (int column = 0; column < results->columnCount(); ++column)
            EXPECT_GE(results->columnWidth(column), core::ui::captionWidth(*results, column)) << column;
        const std::vector<std::pair<const char *, const char *>> captions = {
            {"103", "Qua&ntitative"},
            {"104", "Qua&litative"},
            {"106", "&Year"},
            {"107", "&Locality"},
            {"109", "Take vegetation &layers into account"},
            {"110", "&Save"},
            {"1", "&Execute"},
            {"2", "&Close"},
            {"998", "&Help"}};
        for (const auto &[id, caption] : captions)
            EXPECT_EQ(text(d, id).toStdString(), caption) << id;
        EXPECT_TRUE(drive::child<QRadioButton>(d, "103")->isChecked());
        EXPECT_FALSE(drive::child<QCheckBox>(d, "107")->isEnabled());
        EXPECT_FALSE(drive::child<QPushButton>(d, "110")->isEnabled());
        EXPECT_EQ(drive::child<QPushButton>(d, "110")->toolTip(), "Save index values to a file");
        auto *browse = drive::child<QTableWidget>(d, "111");
        EXPECT_EQ(browse->horizontalHeaderItem(0)->text(), "Source releve");
        EXPECT_EQ(browse->horizontalHeaderItem(4)->text(), "Target releve 4");
        EXPECT_NE(drive::child<QProgressBar>(d, "108"), nullptr);

        drive::click(d, "1");
        EXPECT_EQ(text(d, "2"), "E&xit");
        EXPECT_TRUE(drive::child<QPushButton>(d, "1")->isEnabled());
        EXPECT_TRUE(drive::child<QPushButton>(d, "110")->isEnabled());
        // The database is compared with itself, and four relevés give three rows. The count is
        // asserted first, since item() gives null for a row that does not exist.
        ASSERT_EQ(browse->rowCount(), 3);
        EXPECT_EQ(browse->item(0, 0)->text(), "     1");
        EXPECT_EQ(browse->item(0, 1)->text().left(6), "     2");

        // Registered before the double click that opens the view, for the same reason as the outer
        // steps. The view closes itself at the end, so that control comes back to the signal
        // below.
        drive::whenShown([&](QWidget *view) {
            EXPECT_EQ(view->objectName(), "Compare_Releves");
            drive::snapshot(view, "Compare_Releves");
            EXPECT_EQ(view->windowTitle(), "Comparing most likely releves");
            EXPECT_EQ(text(view, "1001"), "Releve:      1");
            EXPECT_EQ(text(view, "1102"), "Releve:      2");
            EXPECT_EQ(drive::child<QTreeWidget>(view, "101")->topLevelItemCount(), 3);
            // The cover in a column of its own, after the whole name.
            auto *target = drive::child<QTreeWidget>(view, "102");
            EXPECT_EQ(target->topLevelItem(2)->text(0), "4: code unknown");
            EXPECT_EQ(target->topLevelItem(2)->text(1), "+");
            EXPECT_GE(target->columnWidth(0), target->fontMetrics().horizontalAdvance("4: code unknown"));
            EXPECT_EQ(text(view, "1"), "&Close");
            reached = true;
            drive::click(view, "1");
        });
        // Row 0, column 1 pairs source relevé 1 with target relevé 2, the two numbers the view's
        // labels must show. The signal is emitted directly, without a mouse event.
        emit browse->cellDoubleClicked(0, 1);
        EXPECT_TRUE(reached);
        // The source column names no target.
        emit browse->cellDoubleClicked(0, 0);
        EXPECT_EQ(env.ui.scripted.texts("info").back(), analysis::kSelectTarget);

        drive::click(d, "110");
        drive::click(d, "2");
    });
    EXPECT_TRUE(compare.Dialog());
    // Checked again outside, because the expectations in the steps count for nothing if the window
    // was never shown.
    EXPECT_TRUE(reached);
    // Eighteen characters cover both padded numbers, the arrow and the opening bracket; the index
    // value after them is left open.
    EXPECT_EQ(fileBytes(saved).substr(0, 18), "     1 ->      2 (");
}

TEST_F(CompareDialogTest, StopMidRunKeepsTheFinishedRows)
{
    analysis::TCOMPARE compare(openDunes(12));
    drive::whenShown([&](QWidget *d) {
        // Runs at the first moment the run lets events through, after one source relevé.
        QTimer::singleShot(0, d, [d] {
            EXPECT_EQ(text(d, "2"), "&Stop");
            EXPECT_FALSE(drive::child<QPushButton>(d, "1")->isEnabled());
            EXPECT_FALSE(drive::child<QTableWidget>(d, "111")->isEnabled());
            EXPECT_TRUE(drive::child<QPushButton>(d, "2")->isEnabled());
            drive::click(d, "2");
        });
        drive::click(d, "1");
        // Twelve relevés would give more rows; the one finished before Stop is kept. The same
        // button now reads "E&xit", and the next click on it closes the window.
        EXPECT_EQ(drive::child<QTableWidget>(d, "111")->rowCount(), 1);
        EXPECT_EQ(text(d, "2"), "E&xit");
        drive::click(d, "2");
    });
    EXPECT_TRUE(compare.Dialog());
    EXPECT_TRUE(compare.lEnd);
}

TEST_F(CompareDialogTest, CloseWithoutARun)
{
    analysis::TCOMPARE compare(openDunes(3));
    drive::whenShown([](QWidget *d) {
        EXPECT_EQ(drive::child<QTableWidget>(d, "111")->rowCount(), 0);
        drive::click(d, "2");
    });
    EXPECT_TRUE(compare.Dialog());
    EXPECT_TRUE(compare.Rows().empty());
    // Close leaves no table of results on disk, even when nothing was compared.
    compare.Close();
    EXPECT_FALSE(std::filesystem::exists(compare.cFile + ".dbf"));
}

} // namespace
