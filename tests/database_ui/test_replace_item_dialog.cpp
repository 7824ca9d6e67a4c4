// "Replace_Item" offscreen: the controls and captions, the enabling of the automatic
// conversion, the popup button, the other item and the match for each kind of field, the
// options handed to the run, and "&Cancel".
#include "core_ui/drive.h"

#include "database/ui/replace_item_dialog.h"

#include <cctype>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace
{

using database::ui::QtReplaceWindow;

// Makes a form on field 1, which is "Author" in the labels, with the range 1 to 4 that rangeOk
// accepts. The four flags describe the kind of field and are what the enabling rules react to.
database::ReplaceForm formFor(bool popup, bool matchable, bool remarks, bool convertible)
{
    database::ReplaceForm form;
    form.labels = {"Date", "Author", "Remarks", "Latitude"};
    form.field = 1;
    form.range = {"1", "4"};
    form.newWidth = 8;
    form.popup = popup;
    form.matchable = matchable;
    form.remarks = remarks;
    form.convertible = convertible;
    return form;
}

// Stands in for the range check: it accepts just the untouched range of 1 to 4, so changing either
// end, for example to 9, is enough to cause a refusal.
bool rangeOk(database::ReplaceForm &f)
{
    return f.range.min == "1" && f.range.max == "4";
}

bool enabled(QWidget *d, const char *id)
{
    auto *w = drive::child<QWidget>(d, id);
    return w && w->isEnabled();
}

// The first four flags go into the form and the next four are the states expected from it,
// followed by the caption expected on 113. The table fills the members by position, so their order
// must not change without it.
struct EnablingCase {
    const char *name;
    bool popup, matchable, remarks, convertible;
    // 104, 111, 113, 115 as shown, then 109/110/111/113/114/115 with 104 set and 113 set.
    bool automatic, popupButton, other, match;
    const char *otherCaption;
};

// Has no content of its own; TEST_P needs a class that carries the parameter type.
class ReplaceEnabling : public ::testing::TestWithParam<EnablingCase>
{
};

TEST_P(ReplaceEnabling, ControlsFollowTheField)
{
    const EnablingCase &c = GetParam();
    QtReplaceWindow window;
    auto form = formFor(c.popup, c.matchable, c.remarks, c.convertible);
    drive::whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Replace_Item");
        drive::snapshot(d, "Replace_Item");
        EXPECT_EQ(d->windowTitle(), "Replace item");
        // The field is shown by its label but cannot be changed here; it is fixed by the form's
        // field index.
        EXPECT_FALSE(enabled(d, "101"));
        EXPECT_EQ(drive::child<QComboBox>(d, "101")->currentText().toStdString(), "Author");
        EXPECT_EQ(enabled(d, "104"), c.automatic);
        EXPECT_EQ(enabled(d, "111"), c.popupButton);
        EXPECT_EQ(enabled(d, "113"), c.other);
        EXPECT_EQ(enabled(d, "115"), c.match);
        EXPECT_FALSE(enabled(d, "114"));
        EXPECT_EQ(drive::child<QAbstractButton>(d, "113")->text().toStdString(), c.otherCaption);
        EXPECT_EQ(drive::child<QWidget>(d, "111")->toolTip().toStdString(), "Popup list");
        EXPECT_EQ(drive::child<QAbstractButton>(d, "111")->text().toStdString(), "...");
        // The other item can be used in each case of the table, so this tick is possible for all
        // of them and must open the box 114.
        drive::child<QCheckBox>(d, "113")->setChecked(true);
        EXPECT_TRUE(enabled(d, "114"));
        // Reached by the Coordinate case alone. The automatic conversion takes over completely: it
        // also shuts 113 and 114, although 113 is ticked and had just enabled 114.
        if (c.automatic) {
            drive::child<QCheckBox>(d, "104")->setChecked(true);
            for (const char *id : {"109", "110", "111", "113", "114", "115"})
                EXPECT_FALSE(enabled(d, id)) << id;
        }
        drive::click(d, "103");
    });
    // The check and the run would both succeed, so the false result can only come from the cancel
    // button. No pick function is needed because 111 is not pressed.
    EXPECT_FALSE(window.replace(form, rangeOk, {}, [](const auto &, core::Progress &) { return true; }));
}

// The three rows differ in what they allow: popup and match for a character field, adding instead
// of replacing for remarks, conversion for a coordinate. The names become part of the test names,
// so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, ReplaceEnabling,
                         ::testing::Values(EnablingCase{"CharacterWithPopup", true, true, false, false, false,
                                                        true, true, true,
                                                        "Replace with data from other item"},
                                           EnablingCase{"Remarks", false, false, true, false, false, false,
                                                        true, false, "Add data from other item"},
                                           EnablingCase{"Coordinate", false, false, false, true, true, false,
                                                        true, false, "Replace with data from other item"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ReplaceDialog, CaptionsPickAndTheChosenOptions)
{
    QtReplaceWindow window;
    auto form = formFor(true, true, false, false);
    // Keeps a copy of the form for each run, so its size tells how often the run was started and
    // its content what it was given.
    std::vector<database::ReplaceForm> runs;
    drive::whenShown([](QWidget *d) {
        for (const auto &[id, text] : std::vector<std::pair<const char *, const char *>>{
                 {"102", "&Replace"}, {"103", "&Cancel"}, {"998", "&Help"}})
            EXPECT_EQ(drive::child<QAbstractButton>(d, id)->text().toStdString(), text) << id;
        drive::child<QProgressBar>(d, "112");
        auto *match = drive::child<QComboBox>(d, "115");
        ASSERT_EQ(match->count(), 3);
        EXPECT_EQ(match->currentText().toStdString(), "whole field");
        // The second entry, index 1, arrives in the form as match 2, so the form does not hold the
        // plain index of the box.
        match->setCurrentIndex(1);
        drive::child<QLineEdit>(d, "109")->setText("ab");
        drive::click(d, "111"); // the pick list answers "xy"
        EXPECT_EQ(drive::child<QLineEdit>(d, "110")->text().toStdString(), "xy");
        // A range the check refuses keeps the dialog open.
        drive::child<QLineEdit>(d, "107")->setText("9");
        // Replace is pressed twice in all, but the refused range must stop this first press before
        // the run; otherwise runs would hold two forms.
        drive::click(d, "102");
        drive::child<QLineEdit>(d, "107")->setText("4");
        drive::click(d, "102");
        // The check put the value into the field's form, and the control shows it.
        EXPECT_EQ(drive::child<QLineEdit>(d, "110")->text().toStdString(), "XY");
    });
    // The check stands for the range and the field's rule, which writes capitals here.
    const auto check = [](database::ReplaceForm &f) {
        // The range comes first, so a refused form goes back with its new value unaltered.
        if (!rangeOk(f)) return false;
        for (char &ch : f.newValue)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        return true;
    };
    EXPECT_TRUE(window.replace(
        form, check, [](const std::string &) { return std::optional<std::string>("xy"); },
        [&](const database::ReplaceForm &f, core::Progress &) {
            runs.push_back(f);
            return true;
        }));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].oldValue, "ab");
    // The pick gave "xy" and the check wrote "XY", so the run works on the form as the check left
    // it and not on the text picked.
    EXPECT_EQ(runs[0].newValue, "XY");
    EXPECT_EQ(runs[0].match, 2);
    EXPECT_FALSE(runs[0].other);
    EXPECT_FALSE(runs[0].automatic);
}

} // namespace
