// The header-column dialogs offscreen: names, captions, the enabling of "&Add", the options
// they hand to the run, the range check that keeps them open, and "&Cancel" before and
// during a run.
#include "core_ui/drive.h"

#include "database/ui/header_columns_dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace
{

using database::ui::QtHeaderColumnWindows;

// Compares the limits as text, just as the form carries them. The forms below start with "1" and
// "5", so they pass until a script changes a limit.
bool rangeOk(const database::ReleveRangeForm &r)
{
    return r.min == "1" && r.max == "5";
}

std::string caption(QWidget *d, const char *id)
{
    auto *b = drive::child<QAbstractButton>(d, id);
    return b ? b->text().toStdString() : "<none>";
}

// Control "1" is the "&Add" button. The tests call this after a change to see whether the dialog
// has updated the button right away.
bool addEnabled(QWidget *d)
{
    return drive::child<QPushButton>(d, "1")->isEnabled();
}

// Covers the way from an empty choice to one finished run: no index ticked, one ticked, a refused
// range, then an accepted one.
TEST(DiversityDialog, CaptionsEnablingAndAccept)
{
    QtHeaderColumnWindows windows;
    database::DiversityForm form;
    form.range = {"1", "5"};
    std::vector<database::DiversityForm> runs;
    std::vector<std::string> meterTexts;
    drive::whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "add_diversity");
        drive::snapshot(d, "add_diversity");
        EXPECT_EQ(d->windowTitle(), "Add diversity index values");
        for (const auto &[id, text] :
             std::vector<std::pair<const char *, const char *>>{{"118", "Richness"},
                                                                {"119", "Shannon diversity"},
                                                                {"120", "Evenness"},
                                                                {"121", "Simpson's index of diversity"},
                                                                {"1", "&Add"},
                                                                {"2", "&Cancel"},
                                                                {"998", "&Help"}})
            EXPECT_EQ(caption(d, id), text) << id;
        drive::child<QProgressBar>(d, "110");
        drive::child<QLabel>(d, "1010");
        EXPECT_FALSE(addEnabled(d));
        // One ticked index is enough to enable "&Add"; nothing else was changed since it was found
        // disabled.
        drive::child<QCheckBox>(d, "119")->setChecked(true);
        EXPECT_TRUE(addEnabled(d));
        // A range the check refuses keeps the dialog open.
        drive::child<QLineEdit>(d, "129")->setText("9");
        // With "9" as upper limit rangeOk returns false. The run callback must not have been
        // called, which the empty list confirms, and the dialog remains usable for the correction.
        drive::click(d, "1");
        EXPECT_TRUE(runs.empty());
        drive::child<QLineEdit>(d, "129")->setText("5");
        drive::child<QCheckBox>(d, "121")->setChecked(true);
        drive::click(d, "1");
    });
    // The run takes place inside addDiversity, after the range check has passed, and receives the
    // chosen options with a progress meter. Its options are copied into the list so that they can
    // be compared afterwards.
    EXPECT_TRUE(
        windows.addDiversity(form, rangeOk, [&](const database::DiversityForm &f, core::Progress &meter) {
            runs.push_back(f);
            meter.setText("Adding diversity index values...");
            return true;
        }));
    ASSERT_EQ(runs.size(), 1u);
    // Boxes 118 to 121 map to positions 0 to 3. Ticking 119 and 121 gives false, true, false,
    // true, and the caller's form must hold the same choice.
    EXPECT_EQ(runs[0].columns, (std::array<bool, 4>{false, true, false, true}));
    EXPECT_EQ(form.columns, runs[0].columns);
}

// Two cancels with different results: before the run nothing is executed and the call returns
// false; during the run the callback ends early and its own result is returned.
TEST(DiversityDialog, CancelBeforeAndDuringTheRun)
{
    QtHeaderColumnWindows windows;
    database::DiversityForm form;
    form.range = {"1", "5"};
    int runs = 0;
    // The loop handles no events itself, so the click on "&Cancel" can arrive only if the meter's
    // calls let events through. The limit of 1000000 steps ends the loop should the cancel not
    // arrive, and the check on steps then fails.
    const auto run = [&](const database::DiversityForm &, core::Progress &meter) {
        ++runs;
        // The run goes on until "&Cancel" reaches it through the meter.
        long long steps = 0;
        meter.setTotal(1000000);
        while (!meter.cancelled() && steps < 1000000)
            meter.set(++steps);
        EXPECT_LT(steps, 1000000);
        // Returns true although the run was cancelled, which is why the second addDiversity call
        // below is expected to give true.
        return true;
    };
    drive::whenShown([](QWidget *d) { drive::click(d, "2"); });
    EXPECT_FALSE(windows.addDiversity(form, rangeOk, run));
    EXPECT_EQ(runs, 0);

    drive::whenShown([](QWidget *d) {
        drive::child<QCheckBox>(d, "118")->setChecked(true);
        // The timer has to be started before "&Add" is clicked, because that click does not return
        // until the run has ended. With the dialog as context object, the timer's call is dropped
        // if the dialog is destroyed first.
        QTimer::singleShot(20, d, [d] { drive::click(d, "2"); });
        drive::click(d, "1");
    });
    EXPECT_TRUE(windows.addDiversity(form, rangeOk, run));
    EXPECT_EQ(runs, 1);
}

// Checks the defaults first, then the two conditions of "&Add" one at a time, and last the way
// control ids turn into option values.
TEST(IndicatorDialog, ControlsDefaultsAndChosenOptions)
{
    QtHeaderColumnWindows windows;
    database::IndicatorForm form;
    form.range = {"1", "5"};
    // The names carry trailing blanks, while the list must show them trimmed, as the check on
    // "Nitrogen" demands.
    form.items = {"Moisture                 ", "Nitrogen                 ", "Acidity                  "};
    std::vector<database::IndicatorForm> runs;
    drive::whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "_Replace_Item_Extra");
        drive::snapshot(d, "_Replace_Item_Extra");
        EXPECT_EQ(d->windowTitle(), "Add indicator values");
        for (const auto &[id, text] :
             std::vector<std::pair<const char *, const char *>>{{"114", "Absence/Presence"},
                                                                {"115", "Ordinal (0-9)"},
                                                                {"122", "Percentages (0-100)"},
                                                                {"118", "Mean"},
                                                                {"119", "Standard deviation"},
                                                                {"120", "Median"},
                                                                {"121", "# of observations"},
                                                                {"103", "Combine vegetation layers"},
                                                                {"301", "0 No layer"},
                                                                {"310", "9 Moss layer"},
                                                                {"105", "Vascular plants"},
                                                                {"110", "Algae"}})
            EXPECT_EQ(caption(d, id), text) << id;
        // The form sets no method, statistic or layer option, so these checks pin the defaults:
        // absence/presence, the mean, and combined layers with none of them excluded at 305.
        EXPECT_TRUE(drive::child<QRadioButton>(d, "114")->isChecked());
        EXPECT_TRUE(drive::child<QCheckBox>(d, "118")->isChecked());
        EXPECT_TRUE(drive::child<QCheckBox>(d, "103")->isChecked());
        EXPECT_FALSE(drive::child<QCheckBox>(d, "305")->isChecked());
        // Without species groups in the list the group boxes are off.
        EXPECT_FALSE(drive::child<QCheckBox>(d, "107")->isEnabled());
        auto *items = drive::child<QListWidget>(d, "116");
        ASSERT_EQ(items->count(), 3);
        EXPECT_EQ(items->item(1)->text().toStdString(), "Nitrogen");
        // An item and a statistic are needed.
        EXPECT_FALSE(addEnabled(d));
        // The mean is ticked by default, so the selected item was the one thing lacking and "&Add"
        // comes on.
        items->item(2)->setSelected(true);
        EXPECT_TRUE(addEnabled(d));
        // The item stays selected, yet without a statistic the button goes off again. Ticking the
        // median at 120 afterwards makes the later click on "&Add" possible.
        drive::child<QCheckBox>(d, "118")->setChecked(false);
        EXPECT_FALSE(addEnabled(d));
        drive::child<QCheckBox>(d, "120")->setChecked(true);
        drive::child<QRadioButton>(d, "122")->setChecked(true);
        drive::child<QCheckBox>(d, "103")->setChecked(false);
        drive::child<QCheckBox>(d, "310")->setChecked(true);
        drive::click(d, "1");
    });
    EXPECT_TRUE(windows.addIndicators(form, rangeOk, [&](const database::IndicatorForm &f, core::Progress &) {
        runs.push_back(f);
        return true;
    }));
    ASSERT_EQ(runs.size(), 1u);
    // Button 122 is the third method, hence 3: methods count from 1, whereas the chosen items
    // count from 0, so the third item, "Acidity", is 2.
    EXPECT_EQ(runs[0].method, 3);
    EXPECT_EQ(runs[0].chosen, std::vector<int>{2});
    EXPECT_EQ(runs[0].statistics, (std::array<bool, 4>{false, false, true, false}));
    EXPECT_FALSE(runs[0].combine);
    // Boxes 301 to 310 map to positions 0 to 9. Ticking 310 excludes layer 9 and leaves layer 0
    // in.
    EXPECT_TRUE(runs[0].excluded[9]);
    EXPECT_FALSE(runs[0].excluded[0]);

    drive::whenShown([](QWidget *d) { drive::click(d, "2"); });
    EXPECT_FALSE(
        windows.addIndicators(form, rangeOk, [&](const database::IndicatorForm &f, core::Progress &) {
            runs.push_back(f);
            return true;
        }));
    // Still the one run from the accepted dialog; the cancelled one must not have added another.
    EXPECT_EQ(runs.size(), 1u);
}

TEST(SpeciesGroupsDialog, AcceptAndCancel)
{
    QtHeaderColumnWindows windows;
    database::SpeciesGroupsForm form;
    form.range = {"1", "5"};
    form.groups = {"SG_Vocht", "SG_Trofie", "SG_Zuurgraad", "SG_Zout"};
    std::vector<std::vector<int>> runs;
    // Keeps the chosen positions of a run, so one comparison at the end shows both what was chosen
    // and how often the callback ran.
    const auto run = [&](const database::SpeciesGroupsForm &f, core::Progress &) {
        runs.push_back(f.chosen);
        return true;
    };
    drive::whenShown([](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Add_Species_Groups");
        drive::snapshot(d, "Add_Species_Groups");
        EXPECT_FALSE(addEnabled(d));
        auto *groups = drive::child<QListWidget>(d, "116");
        ASSERT_EQ(groups->count(), 4);
        // Selects two rows that are not adjacent, which needs a list with multiple selection.
        // Positions count from 0, so the result is {1, 3}, for "SG_Trofie" and "SG_Zout".
        groups->item(1)->setSelected(true);
        groups->item(3)->setSelected(true);
        drive::click(d, "1");
    });
    EXPECT_TRUE(windows.addSpeciesGroups(form, rangeOk, run));
    drive::whenShown([](QWidget *d) { drive::click(d, "2"); });
    EXPECT_FALSE(windows.addSpeciesGroups(form, rangeOk, run));
    // A single entry means that the accepted dialog ran once and the cancelled one not at all.
    EXPECT_EQ(runs, (std::vector<std::vector<int>>{{1, 3}}));
}

} // namespace
