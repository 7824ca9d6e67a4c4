// "Merge_Releves" offscreen: the caption given, the layer check box returned on "&Combine", and
// cancel.
#include "core_ui/drive.h"

#include "database/ui/merge_dialog.h"

#include <QCheckBox>

namespace
{

// Runs one window object through both ways of closing it: accepting with the box ticked hands true
// back through the reference argument, and cancelling returns false. Each handler is set before
// the show call it has to answer.
TEST(MergeDialog, CombineReturnsTheLayerChoice)
{
    database::ui::QtMergeWindow window;
    drive::whenShown([](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Merge_Releves");
        EXPECT_EQ(d->windowTitle(), "Combine 3 selected releves into one");
        auto *layers = drive::child<QCheckBox>(d, "101");
        EXPECT_EQ(layers->text(), "Preserve layer differentiation");
        EXPECT_FALSE(layers->isChecked());
        layers->setChecked(true);
        EXPECT_EQ(drive::child<QWidget>(d, "998")->property("text").toString(), "&Help");
        drive::snapshot(d, "Merge_Releves");
        drive::click(d, "1");
    });
    bool preserve = false;
    ASSERT_TRUE(window.show("Combine 3 selected releves into one", preserve));
    EXPECT_TRUE(preserve);

    drive::whenShown([](QWidget *d) {
        drive::child<QCheckBox>(d, "101")->setChecked(false);
        drive::click(d, "2");
    });
    EXPECT_FALSE(window.show("Combine 2 selected releves into one", preserve));
    // The box was cleared before the cancel, so preserve still being true shows that a cancelled
    // dialog does not write the state of the box back to the caller.
    EXPECT_TRUE(preserve);
}

} // namespace
