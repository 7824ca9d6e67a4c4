// The import command and its dialog "Import_Specieslist", offscreen: who may import, the
// file picker, the controls and their captions, the valid rules that keep the dialog open,
// and the accept and cancel paths.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/dbfaccess.h"
#include "core/globals.h"
#include "core_ui/drive.h"
#include "platform/ascii.h"
#include "species/test_import_env.h"
#include "species/ui/import_dialog.h"

namespace fs = std::filesystem;

namespace
{

// Gives each test a fresh species environment with the manager signed in. The environment is a
// member, so it is built before the constructor body sets the level.
class ImportDialogTest : public ::testing::Test
{
  protected:
    ImportDialogTest() { core::OACCESS()->nLevel = 0; }

    core::ScriptedPrompt &prompt() { return fe.prompt.scripted; }
    std::string listFolder(const std::string &name) const { return fe.speciesDir() + name + "/"; }

    FloraEnv fe;
};

// Levels other than the manager's 0 get one stop message. As it is the only log entry, the refusal
// comes before the file picker, which would log an "open".
TEST_F(ImportDialogTest, OnlyTheManagerImports)
{
    for (int level : {1, 3}) {
        // Cleared in each round, so the single entry expected below belongs to this level alone.
        prompt().log.clear();
        core::OACCESS()->nLevel = level;
        species::ImportDlg(fe.flora);
        ASSERT_EQ(prompt().log.size(), 1u);
        EXPECT_EQ(prompt().log[0].kind, "stop");
        EXPECT_EQ(prompt().log[0].text, "Only the manager is allowed to import a species list");
    }
}

TEST_F(ImportDialogTest, NoFileChosenOrNoTableShowsNoDialog)
{
    // One scripted path for each call: the empty one is a picker left without a choice, the other
    // names a file that does not exist.
    prompt().paths = {"", fe.env.root.path() + "missing.dbf"};
    species::ImportDlg(fe.flora);
    species::ImportDlg(fe.flora);
    // The first call logs only its "open"; the second logs an "open" and then the message. That
    // makes three entries, with the message at index 2.
    ASSERT_EQ(prompt().log.size(), 3u);
    EXPECT_EQ(prompt().log[0].kind, "open");
    EXPECT_EQ(prompt().log[0].title, "Select import file");
    EXPECT_EQ(prompt().log[2].text, fe.env.root.path() + "missing.dbf" +
                                        " is not a proper file!\nThe format of the file must be dBaseIII");
    // "sou" is the alias of the import source, which must not stay open after a failed attempt.
    EXPECT_EQ(core::workspace().find("sou"), nullptr);
}

QStringList comboItems(QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Checks the dialog as it first appears, then leaves by Cancel and makes sure that no list, open
// source table or scan remains.
TEST_F(ImportDialogTest, ControlsAndCancel)
{
    prompt().paths = {importSource(fe, "full")};
    drive::HelpPages help;
    const QStringList fields{"NAME", "SYN", "NR", "CODE", "COMMON"};
    drive::whenShown([&](QWidget *w) {
        EXPECT_EQ(w->objectName(), "Import_Specieslist");
        EXPECT_EQ(w->windowTitle(), "Import species list full");
        EXPECT_TRUE(drive::labels(w).contains("Name for new species list"));
        EXPECT_TRUE(drive::labels(w).contains("Species names"));
        drive::child<QLineEdit>(w, "24");
        auto *names = drive::child<QComboBox>(w, "30");
        if (names) {
            EXPECT_EQ(comboItems(names), fields);
            EXPECT_EQ(names->currentIndex(), 0);
        }
        struct Pair {
            const char *box, *caption, *combo;
        };
        // Ties each check box to the combo that names its source field. The combo has entries only
        // while its box is ticked, so each pair is tested in both states.
        for (const Pair &p :
             {Pair{"16", "Synonyms included", "17"}, Pair{"18", "Species numbers included", "21"},
              Pair{"19", "7 character abbreviation included", "22"},
              Pair{"20", "Common names included", "23"}}) {
            auto *box = drive::child<QCheckBox>(w, p.box);
            auto *combo = drive::child<QComboBox>(w, p.combo);
            if (!box || !combo) return;
            EXPECT_EQ(box->text(), p.caption);
            EXPECT_FALSE(combo->isEnabled());
            EXPECT_EQ(combo->count(), 0);
            box->click(); // ticked: the field names, the first selected
            EXPECT_TRUE(combo->isEnabled());
            EXPECT_EQ(comboItems(combo), fields);
            EXPECT_EQ(combo->currentIndex(), 0);
            box->click(); // unticked: emptied and disabled
            EXPECT_FALSE(combo->isEnabled());
            EXPECT_EQ(combo->count(), 0);
        }
        for (auto [id, caption] :
             {std::pair{"27", "Genus names included"}, std::pair{"29", "Author citation included"},
              std::pair{"32", "Create protected  list"}})
            if (auto *box = drive::child<QCheckBox>(w, id)) {
                EXPECT_EQ(box->text(), caption);
            }
        if (auto *browse = drive::child<QTableView>(w, "31")) {
            EXPECT_EQ(browse->model()->rowCount(), 7); // the deleted record is not shown
            EXPECT_EQ(browse->model()->columnCount(), 5);
            EXPECT_EQ(browse->model()->headerData(4, Qt::Horizontal).toString(), "COMMON");
            EXPECT_EQ(browse->model()->index(0, 4).data().toString(), "Annual meadow-grass");
        }
        if (auto *bar = drive::child<QProgressBar>(w, "28")) {
            EXPECT_FALSE(bar->isTextVisible());
        }
        drive::child<QLabel>(w, "1010");
        for (auto [id, caption] :
             {std::pair{"1", "&Import"}, std::pair{"2", "&Cancel"}, std::pair{"998", "&Help"}})
            if (auto *b = drive::child<QPushButton>(w, id)) {
                EXPECT_EQ(b->text(), caption);
            }
        // Help comes before Cancel because Cancel ends the dialog.
        drive::click(w, "998");
        drive::click(w, "2");
    });
    species::ImportDlg(fe.flora);
    EXPECT_EQ(help.pages, std::vector<std::string>{core::ui::helpPage(121)});
    EXPECT_TRUE(fs::is_empty(fe.speciesDir()));
    EXPECT_EQ(core::workspace().find("sou"), nullptr);
    // An import shows wait messages while it finishes, so an empty list of them means that nothing
    // was scanned.
    EXPECT_TRUE(prompt().texts("wait").empty());
}

// The name's valid rules and the field types keep the dialog open with their messages.
TEST_F(ImportDialogTest, RefusedInputKeepsTheDialogOpen)
{
    // The list exists on disk and is entered in aFloras, so its name counts as taken.
    fe.makeList("Example", sampleRows());
    fe.flora.aFloras = {"Example"};
    prompt().paths = {importSource(fe, "full")};
    size_t alertsBefore = 0;
    drive::whenShown([&](QWidget *w) {
        // One refused attempt: type the name, press Import, and expect the dialog still open with
        // exactly one alert more than before. Comparing with the count taken just before the click
        // keeps the attempts independent of each other.
        const auto tryImport = [&](const QString &name) {
            drive::type(w, "24", name);
            alertsBefore = prompt().texts("alert").size();
            drive::click(w, "1");
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(prompt().texts("alert").size(), alertsBefore + 1) << name.toStdString();
        };
        // Differs from "Example" only in case and is still refused, so names are compared without
        // regard to case.
        tryImport("EXAMPLE");
        EXPECT_EQ(prompt().texts("alert").back(), "Name species list already in use");
        tryImport("bad/name");
        // Index 2 is NR in the field order NAME, SYN, NR, CODE, COMMON. The name "Fine" is
        // acceptable, so the next refusal can only come from the field's type.
        if (auto *names = drive::child<QComboBox>(w, "30")) names->setCurrentIndex(2);
        tryImport("Fine");
        EXPECT_EQ(prompt().texts("alert").back(), "Field 'NR' can not hold species names!");
        drive::click(w, "2");
    });
    species::ImportDlg(fe.flora);
    // Refused attempts leave no folder behind, not even for the valid name "Fine".
    EXPECT_FALSE(fs::exists(listFolder("Fine")));
    EXPECT_FALSE(fs::exists(listFolder("EXAMPLE")));
}

// Imports with all four optional fields and the author citation, then looks for the resulting
// records in the new table.
TEST_F(ImportDialogTest, ImportCreatesTheListAndScans)
{
    prompt().paths = {importSource(fe, "full")};
    drive::whenShown([&](QWidget *w) {
        // The blanks around the name are dropped: the table is later read from the folder
        // "Imported".
        drive::type(w, "24", " Imported ");
        // Each tuple is check box, combo and field index: 1 is SYN, 2 NR, 3 CODE and 4 COMMON. The
        // species names combo keeps its preset 0, NAME.
        for (auto [box, combo, field] : {std::tuple{"16", "17", 1}, std::tuple{"18", "21", 2},
                                         std::tuple{"19", "22", 3}, std::tuple{"20", "23", 4}}) {
            // The box has to be ticked first, since an unticked combo is empty and would ignore
            // the index.
            drive::click(w, box);
            if (auto *c = drive::child<QComboBox>(w, combo)) c->setCurrentIndex(field);
        }
        drive::click(w, "29");
        drive::click(w, "1");
    });
    species::ImportDlg(fe.flora);
    EXPECT_TRUE(prompt().texts("alert").empty());
    // The list is scanned afterwards (a list without VALID_NR is then upgraded).
    ASSERT_FALSE(prompt().texts("wait").empty());
    EXPECT_EQ(prompt().texts("wait")[0], "Finishing...");
    EXPECT_EQ(core::workspace().find("sou"), nullptr);
    const auto dump = dumpTable(listFolder("Imported") + "species.dbf");
    // Looks for the part in any line of the dump, so the checks depend neither on the record order
    // nor on the columns around it.
    const auto has = [&](const std::string &part) {
        return std::any_of(dump.begin(), dump.end(),
                           [&](const std::string &l) { return l.find(part) != l.npos; });
    };
    // With the author citation ticked, the name is stored without its author, "Poa annua", and the
    // full form "Poa annua L." goes into a column of its own.
    EXPECT_TRUE(has("|POA ANN|Poa annua|Poa annua|Annual meadow-grass|Poa annua L.|"));
    // A synonym's full form carries both names with their authors, joined by " = " with the valid
    // name on the right.
    EXPECT_TRUE(has("|Deschampsia flexuosa (L.) Trin. = Avenella flexuosa (L.) Drejer|"));
    // A species without a common name keeps that column empty, hence the two bars side by side.
    EXPECT_TRUE(has("|Poa species|Poa species||Poa species|"));
}

} // namespace
