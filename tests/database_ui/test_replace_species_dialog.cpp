// "Renumber_Species_OneDbf" and "Renumber_Species_ManyDbf" offscreen: "&Replace" enabled only
// when something would change, the names shown for typed and picked numbers, a proper
// conversion file taking the dialog over, an improper one not taken, and accept and cancel.
#include "core_ui/drive.h"

#include "core/prompt.h"
#include "database/ui/replace_species_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace
{

using database::ReplaceSpeciesForm;

ReplaceSpeciesForm formFor(bool oneDb, std::vector<std::string> &checked)
{
    ReplaceSpeciesForm form;
    form.caption = oneDb ? "Replace species" : "Replace species in 2 databases";
    form.oneDb = oneDb;
    form.min = "1";
    form.max = "9";
    form.proper = [&checked](const std::string &file) {
        checked.push_back(file);
        return file.ends_with("good.dbf");
    };
    form.name = [](const std::string &nr) { return nr == "123" ? std::string("Poa annua") : "Code unknown"; };
    form.pick = [](const std::string &) { return ReplaceSpeciesForm::Picked{456, 2, "Poa trivialis 2"}; };
    return form;
}

bool enabled(QWidget *d, const char *id)
{
    return drive::child<QWidget>(d, id)->isEnabled();
}

TEST(ReplaceSpeciesDialog, OneDatabaseSingleChange)
{
    core::ScopedPrompt prompt;
    std::vector<std::string> checked;
    ReplaceSpeciesForm form = formFor(true, checked);
    database::ui::QtReplaceSpeciesWindow window;
    int accepts = 0;
    drive::whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Renumber_Species_OneDbf");
        EXPECT_EQ(d->windowTitle(), "Replace species");
        EXPECT_EQ(drive::child<QAbstractButton>(d, "110")->toolTip(), "Select a file");
        EXPECT_EQ(drive::child<QAbstractButton>(d, "107")->toolTip(), "Select a species");
        EXPECT_EQ(drive::child<QLineEdit>(d, "101")->text(), "1");
        EXPECT_FALSE(enabled(d, "10")); // nothing would change yet
        drive::type(d, "105", "123");
        // Qt sends this signal on Return or when the field loses focus. Neither is simulated here,
        // so it is emitted by hand to have the name looked up.
        emit drive::child<QLineEdit>(d, "105")->editingFinished();
        EXPECT_EQ(drive::child<QLabel>(d, "1010")->text(), "Poa annua");
        EXPECT_TRUE(enabled(d, "10"));
        // One pick fills three controls from the Picked value: the number 456, the layer 2 and the
        // name, which is taken as given and not looked up through the name callback.
        drive::click(d, "108");
        EXPECT_EQ(drive::child<QLineEdit>(d, "106")->text(), "456");
        EXPECT_EQ(drive::child<QLineEdit>(d, "13")->text(), "2");
        EXPECT_EQ(drive::child<QLabel>(d, "1011")->text(), "Poa trivialis 2");
        drive::snapshot(d, "Renumber_Species_OneDbf");
        drive::click(d, "10"); // refused by the check: stays open
        EXPECT_TRUE(d->isVisible());
        drive::click(d, "10");
    });
    // The counter makes the check refuse the first press and accept the second, so one handler
    // covers both the dialog staying open and its closing.
    ASSERT_TRUE(window.show(form, [&](const ReplaceSpeciesForm &) { return ++accepts == 2; }));
    EXPECT_EQ(form.oldNr, "123");
    EXPECT_EQ(form.newNr, "456");
    EXPECT_EQ(form.newLayer, "2");
    EXPECT_EQ(form.file, "");

    // The check would accept, so the false result is due to button 11 alone.
    drive::whenShown([](QWidget *d) { drive::click(d, "11"); });
    EXPECT_FALSE(window.show(form, [](const ReplaceSpeciesForm &) { return true; }));
}

TEST(ReplaceSpeciesDialog, ManyDatabasesConversionFile)
{
    core::ScopedPrompt prompt;
    // The paths answer the file dialog in order: the first press of 110 gets the improper file,
    // the second the proper one.
    prompt.scripted.paths = {"/tmp/bad.dbf", "/tmp/good.dbf"};
    std::vector<std::string> checked;
    ReplaceSpeciesForm form = formFor(false, checked);
    database::ui::QtReplaceSpeciesWindow window;
    drive::whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Renumber_Species_ManyDbf");
        EXPECT_EQ(d->windowTitle(), "Replace species in 2 databases");
        // Uses Qt's own findChild, since null is the expected answer here: the range field of the
        // single database is absent from this form.
        EXPECT_EQ(d->findChild<QWidget *>("101"), nullptr);
        drive::click(d, "110"); // not proper: not taken
        EXPECT_EQ(drive::child<QLineEdit>(d, "15")->text(), "");
        EXPECT_FALSE(enabled(d, "10"));
        drive::click(d, "110");
        EXPECT_EQ(drive::child<QLineEdit>(d, "15")->text(), "/tmp/good.dbf");
        // A taken file replaces the single change, so the number, layer and pick controls are
        // shut, while 110 stays usable for choosing another file. Replace is enabled without any
        // species number, as the file alone is enough.
        for (const char *id : {"105", "106", "12", "13", "107", "108"})
            EXPECT_FALSE(enabled(d, id)) << id;
        for (const char *id : {"110", "10", "11", "998"})
            EXPECT_TRUE(enabled(d, id)) << id;
        drive::click(d, "10");
    });
    ASSERT_TRUE(window.show(form, [](const ReplaceSpeciesForm &) { return true; }));
    EXPECT_EQ(form.file, "/tmp/good.dbf");
    // Both files went through the check once and in the order chosen, the refused one included.
    EXPECT_EQ(checked, (std::vector<std::string>{"/tmp/bad.dbf", "/tmp/good.dbf"}));
    // Two entries for two presses, both of them file dialogs, show that the refused file raised no
    // further message through the prompt.
    ASSERT_EQ(prompt.scripted.log.size(), 2u);
    for (const auto &entry : prompt.scripted.log)
        EXPECT_EQ(entry.kind + " " + entry.title, "open Select a conversion file");
}

} // namespace
