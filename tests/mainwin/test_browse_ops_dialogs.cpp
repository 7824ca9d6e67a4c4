// The dialog "Delete_Releves" offscreen: the count follows the range and list editors, and
// "&Delete" is enabled only with something to delete and closes only after a Yes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "core/prompt.h"
#include "mainwin/browse_delete_dialog.h"

namespace
{

// Searches by object name among the visible top-level windows. The result is null when there is no
// match or the match is not a QDialog.
QDialog *openDialog(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return qobject_cast<QDialog *>(w);
    return nullptr;
}

// Runs `steps` on the dialog once it shows.
void whenShown(const char *name, std::function<void(QDialog &)> steps)
{
    // The zero timer fires only when an event loop runs, here the one inside the dialog's run().
    // So this must be called before run(), and `steps` is copied into the timer's function to live
    // until then.
    QTimer::singleShot(0, [name, steps] {
        QDialog *dialog = openDialog(name);
        if (!dialog) {
            ADD_FAILURE() << name << " is not shown";
            return;
        }
        steps(*dialog);
    });
}

QString label(QDialog &d, const char *id)
{
    // The lookup is not checked for null, so the id must belong to a label of the dialog.
    return d.findChild<QLabel *>(id)->text();
}

QPushButton *button(QDialog &d, const char *id)
{
    return d.findChild<QPushButton *>(id);
}

} // namespace

TEST(DeleteDialog, DeleteIsEnabledByTheCountAndAsksFirst)
{
    core::ScopedPrompt prompt;
    mainwin::DeleteDialog dialog;
    // Both editors are replaced by functions that answer at once, so no second dialog opens while
    // the steps are running.
    dialog.editRange = [](const core::ReleveRange &) { return core::ReleveRange{5, 10}; };
    dialog.editList = [](const std::vector<long> &) { return std::vector<long>{}; };
    mainwin::DeleteForm form;
    bool checked = false;
    // The prompts use these up in order: the first click on Delete gets No, the second gets Yes.
    prompt.scripted.answers = {false, true};
    whenShown("Delete_Releves", [&](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), "Delete releves");
        EXPECT_EQ(label(d, "1102"), "0 releves are");
        EXPECT_FALSE(button(d, "103")->isEnabled());
        // The list editor returns an empty list, so the count stays 0 and Delete stays disabled.
        // The range editor behind button 101 then gives 5-10, which is 6.
        button(d, "102")->click();
        EXPECT_FALSE(button(d, "103")->isEnabled());
        button(d, "101")->click();
        EXPECT_EQ(label(d, "1102"), "6 releves are");
        EXPECT_TRUE(button(d, "103")->isEnabled());
        button(d, "103")->click(); // No: stays open
        EXPECT_TRUE(d.isVisible());
        // Set before the last click, which ends the dialog, so a run that never got through the
        // steps cannot pass.
        checked = true;
        button(d, "103")->click(); // Yes
    });
    EXPECT_TRUE(dialog.run(form));
    EXPECT_TRUE(checked);
    EXPECT_EQ(form.range, (core::ReleveRange{5, 10}));
    EXPECT_EQ(prompt.scripted.texts("noyes"),
              (std::vector<std::string>{"Do you really want to delete 6 releve(s)?",
                                        "Do you really want to delete 6 releve(s)?"}));
}

TEST(DeleteDialog, CancelDeletesNothing)
{
    core::ScopedPrompt prompt;
    mainwin::DeleteDialog dialog;
    mainwin::DeleteForm form;
    // A single mark is enough to enable Delete without opening either editor.
    form.marked = 1;
    whenShown("Delete_Releves", [](QDialog &d) {
        EXPECT_EQ(label(d, "1102"), "1 releve is");
        EXPECT_TRUE(button(d, "103")->isEnabled());
        button(d, "2")->click();
    });
    EXPECT_FALSE(dialog.run(form));
    // Cancel must not ask anything: the prompt's log stays empty.
    EXPECT_TRUE(prompt.scripted.log.empty());
}
