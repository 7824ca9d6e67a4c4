// The XML reader's dialogs offscreen: "Import_xml" with its check (each question answered
// No keeps the dialog open, Yes closes it with the chosen names) and Cancel, and
// "Import_Xml_Replacespecies" with its actions, "Replace all" and the saved species list.
#include "core/program_env.h"
#include "core/prompt.h"
#include "core_ui/drive.h"
#include "import/ui/xml_dialogs.h"
#include "import/xml_parser.h"
#include "support/command_output.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

#include <gtest/gtest.h>

using drive::child;
using drive::click;
using drive::whenShown;

namespace
{

// The windows are reached through xmlImportWindows, which needs the registration made in SetUp.
// The two calls take a form and a mapping by reference, and the tests read the user's choices from
// those afterwards.
class XmlDialogs : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        env.newAccess().nLevel = 0;
        env.newGlobal();
        importing::ui::registerImporters(nullptr);
    }
    void TearDown() override { importing::ui::removeImporters(); }

    // Makes a form as a file would fill it: the file names "floraned" while the known list is
    // "Floraned", so comparing names without regard to case is part of each test.
    importing::ImportXmlForm form()
    {
        importing::ImportXmlForm f;
        f.fileList = "floraned";
        f.fileDict = "Vegdict";
        f.lists = {"Floraned", "Heukels"};
        f.dicts = {importing::kDefaultDictionary, "Vegdict"};
        f.targetList = f.fileList;
        f.targetDict = f.fileDict;
        // The real check is plugged in, so the questions and refusals come from VALIDATE while the
        // window is still open and can stay open on a No.
        f.validate = [](importing::ImportXmlForm &chosen) { return importing::VALIDATE(chosen); };
        return f;
    }

    ProgramEnv env;
    core::ScopedPrompt prompt;
};

TEST_F(XmlDialogs, ImportXmlAsksItsQuestionsAndNoKeepsItOpen)
{
    struct Case {
        const char *list;
        const char *dict;
        bool updateList;
        bool updatePopups;
        const char *question;   // "" none
        const char *targetList; // after Yes
        const char *targetDict;
    };
    // "heukels" and "vegdict" differ from the known names only in case and do not count as new,
    // yet the typed spelling is what comes back. The default dictionary comes back as an empty
    // name, and updating it raises no question.
    const Case cases[] = {
        {"Newlist", "Vegdict", false, false,
         "Are you sure you want to create a new species list called 'Newlist'?", "Newlist", "Vegdict"},
        {"Floraned", "Vegdict", true, false, "Are you sure you want to update the species list 'Floraned'?",
         "Floraned", "Vegdict"},
        {"heukels", "Newdict", false, false,
         "Are you sure you want to create a new database dictionary called 'Newdict'?", "heukels", "Newdict"},
        {"Floraned", "vegdict", false, true,
         "Are you sure you want to update the database dictionary 'vegdict'?", "Floraned", "vegdict"},
        {"Floraned", "Default dictionary", false, true, "", "Floraned", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list + std::string(" ") + c.dict);
        for (const bool yes : {false, true}) {
            // Without a question there is nothing to answer No to, so that pass is left out.
            if (!*c.question && !yes) continue;
            prompt.scripted.log.clear();
            prompt.scripted.answers = {yes};
            importing::ImportXmlForm f = form();
            bool stayedOpen = false;
            whenShown([&](QWidget *d) {
                EXPECT_EQ(d->objectName(), "Import_xml");
                EXPECT_EQ(d->windowTitle(), "Import Standard Plotwise XML file");
                EXPECT_EQ(child<QLineEdit>(d, "102")->text(), "floraned");
                EXPECT_TRUE(child<QLineEdit>(d, "107")->isReadOnly());
                // The dialog opens on the first field the user can change.
                QWidget *focused = d->focusWidget();
                // An editable combo box hands the focus to the line edit inside it, so either of
                // the two counts as being on 101.
                EXPECT_TRUE(focused == child<QComboBox>(d, "101") ||
                            child<QComboBox>(d, "101")->isAncestorOf(focused))
                    << (focused ? focused->objectName().toStdString() : "none");
                child<QComboBox>(d, "101")->setEditText(c.list);
                child<QComboBox>(d, "106")->setEditText(c.dict);
                child<QCheckBox>(d, "109")->setChecked(c.updateList);
                child<QCheckBox>(d, "110")->setChecked(c.updatePopups);
                drive::snapshot(d, "Import_xml");
                click(d, "1");
                // Noted straight after the click, since the next line closes a window that stayed
                // open.
                stayedOpen = d->isVisible();
                // importXml returns only when the window closes, so after a No the test has to
                // cancel.
                if (stayedOpen) click(d, "2");
            });
            const bool accepted = importing::xmlImportWindows()->importXml(f);
            // Accepted on Yes, or when nothing had to be asked.
            EXPECT_EQ(accepted, yes || !*c.question);
            EXPECT_EQ(stayedOpen, !accepted);
            // Compares the whole list, so a second question, say about the dictionary when only
            // the list changes, would fail as well.
            EXPECT_EQ(prompt.scripted.texts("noyes"),
                      *c.question ? std::vector<std::string>{c.question} : std::vector<std::string>{});
            // The targets are compared only after acceptance; a cancelled form is not looked at
            // further.
            if (accepted) {
                EXPECT_EQ(f.targetList, c.targetList);
                EXPECT_EQ(f.targetDict, c.targetDict);
                EXPECT_EQ(f.updatePopupLists, c.updatePopups);
            }
        }
    }
}

TEST_F(XmlDialogs, ImportXmlRefusesNamesAndCancels)
{
    // Each name holds a path part or a character that doesn't belong in a plain name: a parent
    // folder, a separator, an absolute path, a colon.
    for (const char *name : {"..", "../x", "/tmp/x", "a:b"}) {
        SCOPED_TRACE(name);
        prompt.scripted.log.clear();
        importing::ImportXmlForm f = form();
        whenShown([&](QWidget *d) {
            child<QComboBox>(d, "101")->setEditText(name);
            click(d, "1");
            EXPECT_TRUE(d->isVisible());
            click(d, "2");
        });
        EXPECT_FALSE(importing::xmlImportWindows()->importXml(f));
        // Exactly one message must appear, but it may be an alert or a stop.
        EXPECT_EQ(prompt.scripted.texts("alert").size() + prompt.scripted.texts("stop").size(), 1u);
        // The refusal comes before the question about creating a new list, which these unknown
        // names would otherwise raise.
        EXPECT_TRUE(prompt.scripted.texts("noyes").empty());
    }
}

TEST_F(XmlDialogs, ReplaceSpeciesActionsReplaceAllAndSave)
{
    const std::string sheet = env.root.path() + "unmatched.xls";
    // allowNew adds a third action to each row's choice; the rest must behave the same in both
    // passes.
    for (const bool allowNew : {false, true}) {
        SCOPED_TRACE(allowNew ? "with update" : "without update");
        prompt.scripted.log.clear();
        importing::SpeciesMapping mapping;
        mapping.listName = "floraned";
        mapping.allowNew = allowNew;
        mapping.rows = {{160, "Unknown plant"}, {170, "Other plant"}};
        // One answer for each use of "Replace all" below: No for "ignore", then Yes for "replace".
        prompt.scripted.answers = {false, true};
        prompt.scripted.paths = {sheet};
        whenShown([&](QWidget *d) {
            EXPECT_EQ(d->objectName(), "Import_Xml_Replacespecies");
            EXPECT_EQ(d->windowTitle(), "Map taxa from XML file with taxa from species list 'floraned'");
            auto *table = child<QTableWidget>(d, "101");
            EXPECT_EQ(table->rowCount(), 2);
            EXPECT_EQ(table->item(1, 1)->text(), "Other plant");
            // The action is a combo box placed in column 3 of the table, so it is fetched as a
            // cell widget and not as an item.
            auto *action = qobject_cast<QComboBox *>(table->cellWidget(0, 3));
            ASSERT_NE(action, nullptr);
            EXPECT_EQ(action->count(), allowNew ? 3 : 2);
            EXPECT_EQ(action->currentText(), "ignore");
            drive::snapshot(d, "Import_Xml_Replacespecies");
            // "Replace all": No leaves the rows and empties the box, Yes sets every row.
            auto *all = child<QComboBox>(d, "102");
            all->setCurrentIndex(2);
            emit all->activated(2);
            // The box goes back to its blank first entry, ready to be used again.
            EXPECT_EQ(all->currentIndex(), 0);
            // The mapping is read while the window is open, because choices are written to it at
            // once and not on OK.
            EXPECT_EQ(mapping.rows[0].action, "ignore");
            all->setCurrentIndex(1);
            emit all->activated(1);
            EXPECT_EQ(mapping.rows[0].action, "replace");
            EXPECT_EQ(mapping.rows[1].action, "replace");
            // Saves the list to the scripted path after the actions were changed, so the sheet
            // must show "replace".
            click(d, "1002");
            // Escape does not close it; only OK does.
            d->close();
            EXPECT_TRUE(d->isVisible());
            click(d, "1001");
        });
        importing::xmlImportWindows()->replaceSpecies(mapping);
        EXPECT_EQ(prompt.scripted.texts("yesno"),
                  (std::vector<std::string>{"Are you sure to replace all actions with 'ignore'",
                                            "Are you sure to replace all actions with 'replace'"}));
    }
    // Another program reads the sheet, so the check does not lean on the code that wrote it. The
    // file is read as .xlsx although the chosen name ends in .xls. Error output is joined to the
    // normal output, so the assertion below can show why reading failed.
    const auto read =
        test_support::runCommand("/usr/bin/python3 -c \"import sys, openpyxl\n"
                                 "for row in openpyxl.load_workbook(sys.argv[1]).active.iter_rows("
                                 "values_only=True):\n"
                                 "    print('|'.join(str(v) for v in row))\" '" +
                                 env.root.path() + "unmatched.xlsx' 2>&1");
    ASSERT_EQ(read.status, 0) << read.out;
    // One line for each taxon with its number and name, ending in the action that the Yes answer
    // set.
    EXPECT_EQ(read.out, "160|Unknown plant|0|replace\n170|Other plant|0|replace\n");
}

} // namespace
