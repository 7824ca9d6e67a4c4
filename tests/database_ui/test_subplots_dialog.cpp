// "Subplot2Plot" offscreen: "&Combine" only with two different fields, the choices returned, and
// cancel.
#include "core_ui/drive.h"

#include "database/ui/subplots_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace
{

// Runs the window twice on one form. A handler registered with `whenShown` before each `show`
// works the controls while the window is up; the first run picks two fields and accepts, the
// second cancels. The return value tells the two apart, and accepted choices are read back from
// the form.
TEST(SubplotsDialog, TwoDifferentFieldsCombine)
{
    database::SubplotsForm form;
    form.labels = {"Date", "Plot number", "Subplot"};
    form.names = {"DATE", "E37", "AUTHOR"};
    database::ui::QtSubplotsWindow window;
    drive::whenShown([](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Subplot2Plot");
        EXPECT_EQ(d->windowTitle(), "Combine subplots into plots");
        EXPECT_EQ(drive::child<QLineEdit>(d, "107")->text(), "-999");
        EXPECT_TRUE(drive::child<QRadioButton>(d, "105")->isChecked());
        EXPECT_FALSE(drive::child<QWidget>(d, "1")->isEnabled());
        drive::child<QComboBox>(d, "101")->setCurrentIndex(1);
        drive::child<QComboBox>(d, "102")->setCurrentIndex(1);
        EXPECT_FALSE(drive::child<QWidget>(d, "1")->isEnabled()); // the same field twice
        drive::child<QComboBox>(d, "102")->setCurrentIndex(2);
        EXPECT_TRUE(drive::child<QWidget>(d, "1")->isEnabled());
        drive::child<QRadioButton>(d, "103")->setChecked(true);
        drive::type(d, "107", "-99");
        drive::snapshot(d, "Subplot2Plot");
        drive::click(d, "1");
    });
    ASSERT_TRUE(window.show(form));
    // Positions count from 0 in the form's lists: 1 is "E37" and 2 is "AUTHOR".
    EXPECT_EQ(form.plot, 1);
    EXPECT_EQ(form.subplot, 2);
    EXPECT_TRUE(form.sum);
    // Kept as the typed text, not as a number.
    EXPECT_EQ(form.missing, "-99");

    drive::whenShown([](QWidget *d) { drive::click(d, "2"); });
    EXPECT_FALSE(window.show(form));
}

} // namespace
