// The management dialogs offscreen: resource names, control numbers and captions, and what
// accepting and cancelling each one does.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "core_ui/drive.h"
#include "species/list_manage.h"
#include "species/test_list_env.h"
#include "species/ui/list_dialogs.h"

using namespace species;
namespace fs = std::filesystem;

namespace
{

// Looks the control up as a QAbstractButton, so push buttons and radio buttons are read the same
// way. A control that is not found gives an empty string, and the comparison with the wanted
// caption then fails without a null being dereferenced.
QString caption(QWidget *dialog, const char *id)
{
    auto *b = drive::child<QAbstractButton>(dialog, id);
    return b ? b->text() : QString();
}

// Checks the frame every management dialog shares.
void expectFrame(QWidget *w, const char *resource, const char *title, const char *accept, bool help)
{
    EXPECT_EQ(w->objectName(), resource);
    EXPECT_EQ(w->windowTitle(), title);
    EXPECT_EQ(caption(w, "1"), accept);
    EXPECT_EQ(caption(w, "2"), "&Cancel");
    // Compared in both directions: with help true the Help button must exist, with help false it
    // must be absent. Create, delete and re-index pass true; rename, encrypt, decrypt and export
    // pass false.
    EXPECT_EQ(w->findChild<QPushButton *>("998") != nullptr, help);
}

TEST(ListDialogs, CreateCancelsOrMakesTheListAndScans)
{
    ListEnv env;
    env.makeList("Alpha", sampleRows());
    env.flora.Scan();
    // The handler is registered before CreateDlg is called because the dialog is opened, driven
    // and closed inside that call. The expectations after the call see the finished result.
    drive::whenShown([](QWidget *w) {
        expectFrame(w, "New_Species_List", "Create a new species list", "C&reate", true);
        EXPECT_EQ(drive::child<QLineEdit>(w, "101")->maxLength(), 255);
        drive::click(w, "2");
    });
    CreateDlg(env.flora, nullptr);
    EXPECT_EQ(env.flora.aFloras, std::vector<std::string>{"Alpha"});

    drive::whenShown([](QWidget *w) {
        // "ALPHA" differs from the existing "Alpha" in case alone, so the refusal shows that names
        // are compared without regard to case. The dialog stays open, which lets the same handler
        // go on with "Beta".
        drive::type(w, "101", "ALPHA");
        drive::click(w, "1"); // refused: the dialog stays
        EXPECT_TRUE(w->isVisible());
        drive::type(w, "101", "Beta");
        drive::click(w, "1");
    });
    CreateDlg(env.flora, nullptr);
    // The test does not call Scan again, so "Beta" can be in aFloras only if CreateDlg rescanned
    // after making the list.
    EXPECT_EQ(env.flora.aFloras, (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(env.logged().front(), "alert:Name species list already in use");
}

TEST(ListDialogs, DeleteReindexAndTheirLists)
{
    ListEnv env;
    env.makeList("Alpha", sampleRows());
    env.makeList("Beta", sampleRows());
    env.flora.Scan();
    drive::whenShown([](QWidget *w) {
        expectFrame(w, "Delete_Species_List", "Delete a species list", "&Delete", true);
        auto *box = drive::child<QListWidget>(w, "101");
        EXPECT_EQ(box->count(), 2);
        // The first list is preselected, so accepting at once acts on row 0. The re-index step
        // below relies on this and sets no row.
        EXPECT_EQ(box->currentRow(), 0);
        drive::click(w, "2");
    });
    DeleteDlg(env.flora, nullptr);
    EXPECT_TRUE(fs::exists(env.table("Alpha")));

    drive::whenShown([](QWidget *w) {
        // Row 1 is Beta, the second of the two lists. Picking it rather than the preselected row
        // shows that the deletion follows the selection.
        drive::child<QListWidget>(w, "101")->setCurrentRow(1);
        drive::click(w, "1");
    });
    // Deleting asks for confirmation inside DeleteDlg, so the answer has to be queued before the
    // call. The cancelled run above needed none.
    env.prompt.scripted.answers = {true};
    DeleteDlg(env.flora, nullptr);
    // The whole folder of the list must be gone, not just its table.
    EXPECT_FALSE(fs::exists(env.folder("Beta")));
    EXPECT_EQ(env.flora.aFloras, std::vector<std::string>{"Alpha"});

    // The index file is removed first, so finding it afterwards proves that re-indexing rebuilt
    // it. Alpha is the one list left and therefore the preselected row.
    fs::remove(env.folder("Alpha") + "species.cdx");
    drive::whenShown([](QWidget *w) {
        expectFrame(w, "REINDEX_Species_List", "Re-index a species list", "&Re-index", true);
        drive::click(w, "1");
    });
    ReindexDlg(env.flora);
    EXPECT_TRUE(fs::exists(env.folder("Alpha") + "species.cdx"));
}

TEST(ListDialogs, RenameNeedsClosedDatabasesAndMovesTheList)
{
    ListEnv env;
    env.makeList("Alpha", sampleRows());
    env.flora.Scan();
    core::GLOBAL &global = env.env.newGlobal();
    // A default-constructed entry is enough to count as an open database; the check looks at
    // whether aDbfSels holds something.
    global.aDbfSels.push_back(std::make_shared<core::DbfEntry>());
    // No handler is registered for this call, because the refusal comes as an alert before a
    // dialog is opened.
    RenameDlg(env.flora, nullptr);
    EXPECT_EQ(env.logged().back(), "alert:Close database first");
    // Without emptying the selection again the second RenameDlg would be refused as well.
    global.aDbfSels.clear();

    drive::whenShown([](QWidget *w) {
        expectFrame(w, "Rename_Species_List", "Rename a species list", "&Rename", false);
        EXPECT_TRUE(drive::labels(w).contains("Select an old name"));
        EXPECT_TRUE(drive::labels(w).contains("New name"));
        // Just the new name is typed. The old name is the preselected one, Alpha, the sole list
        // here.
        drive::type(w, "102", "Gamma");
        drive::click(w, "1");
    });
    env.prompt.scripted.answers = {true};
    RenameDlg(env.flora, nullptr);
    EXPECT_TRUE(fs::exists(env.table("Gamma")));
    EXPECT_EQ(env.flora.aFloras, std::vector<std::string>{"Gamma"});
}

TEST(ListDialogs, DecryptAndEncryptHaveTheirOwnResources)
{
    ListEnv env;
    env.makeList("Alpha", sampleRows());
    env.flora.Scan();
    drive::whenShown([](QWidget *w) {
        expectFrame(w, "encrypt_species_list", "Encrypt a species list", "&Encrypt", false);
        drive::click(w, "1");
    });
    // The second argument picks the direction: 2 opens the encrypt dialog, 1 the decrypt dialog.
    EnDecryptDlg(env.flora, 2);
    drive::whenShown([](QWidget *w) {
        expectFrame(w, "decrypt_species_list", "Decrypt a species list", "&Decrypt", false);
        drive::click(w, "2");
    });
    EnDecryptDlg(env.flora, 1);
    // Encrypting was accepted and decrypting cancelled, so a single wait message is expected.
    EXPECT_EQ(env.prompt.scripted.texts("wait"), std::vector<std::string>{"Encrypting species list..."});

    // At level 2 the user is not the manager. The three calls that follow are stopped before a
    // dialog appears, which is why they have no handlers, and the messages come in the order of
    // the calls.
    core::OACCESS()->nLevel = 2;
    EnDecryptDlg(env.flora, 1);
    SynchroLists(env.flora);
    CreateDlg(env.flora, nullptr);
    EXPECT_EQ(env.prompt.scripted.texts("stop"),
              (std::vector<std::string>{"Only the manager is allowed to decrypt a species list",
                                        "Only the manager is allowed to synchronise species lists",
                                        "Only the manager is allowed to create a new species list"}));
}

TEST(ListDialogs, SynchroniseWarnsOnTheSameListThenCopies)
{
    ListEnv env;
    env.makeList("Alpha", sampleRows());
    // Beta holds one of Alpha's rows and is protected, which brings in the lower limit of 90000
    // for species numbers added to it.
    env.makeList("Beta", {sampleRows()[0]}, {.isProtected = true});
    env.flora.Scan();
    drive::whenShown([](QWidget *w) {
        EXPECT_EQ(w->objectName(), "Synchronise");
        EXPECT_EQ(w->windowTitle(), "Synchronise two species lists");
        EXPECT_EQ(caption(w, "1"), "&Synchronise");
        EXPECT_EQ(drive::child<QLineEdit>(w, "103")->text().trimmed(), "90000");
        for (const char *label : {"Copy from source", "to target", "Only copy species numbers >="})
            EXPECT_TRUE(drive::labels(w).contains(label)) << label;
        drive::click(w, "1"); // both combos on Alpha
        EXPECT_TRUE(w->isVisible());
        // Index 1 makes Beta the target while the source stays Alpha. The number 3 typed next is
        // below 90000, so this attempt ends in the second alert and copies nothing.
        drive::child<QComboBox>(w, "102")->setCurrentIndex(1);
        drive::type(w, "103", "3");
        drive::click(w, "1");
    });
    SynchroLists(env.flora);
    drive::whenShown([](QWidget *w) {
        // The direction is turned round: Beta is now the source and the target stays on Alpha.
        // Alpha is not protected, so the low number 2 is accepted. Beta's one row is already in
        // Alpha, hence "0 species" in the message.
        drive::child<QComboBox>(w, "101")->setCurrentIndex(1);
        drive::type(w, "103", "2");
        drive::click(w, "1");
    });
    SynchroLists(env.flora);
    EXPECT_EQ(env.logged(), (std::vector<std::string>{
                                "alert:Source and target species list are the same",
                                "alert:It is not allowed to add species numbers < 90000 to a protected species list",
                                "wait:Synchronising species lists...",
                                "info:0 species have been copied from species list BETA to ALPHA"}));
    EXPECT_EQ(env.flora.cAlias, "Alpha");
}

TEST(ListDialogs, ExportAsksTheLayoutAndTheFile)
{
    ListEnv env;
    env.makeList("Alpha", sampleRows());
    env.flora.Scan();
    // Export takes no list name and works on the current list, so one must be set first. The
    // assertion stops the test here if that fails.
    ASSERT_TRUE(env.flora.Set("Alpha"));
    drive::whenShown([](QWidget *w) {
        expectFrame(w, "Export_specieslist", "Export of species list", "&OK", false);
        EXPECT_TRUE(drive::child<QRadioButton>(w, "101")->isChecked());
        EXPECT_EQ(caption(w, "102"), "Limited list for JUICE");
        EXPECT_EQ(caption(w, "103"), "Limited list for TABWIN");
        drive::click(w, "2");
    });
    Export(env.flora);
    // Cancelling the layout dialog must end the export before a file name is asked for.
    EXPECT_TRUE(env.prompt.scripted.texts("save").empty());

    const std::string out = env.env.root.path() + "tabwin.txt";
    env.prompt.scripted.paths = {out};
    drive::whenShown([](QWidget *w) {
        drive::click(w, "103");
        drive::click(w, "1");
    });
    Export(env.flora);
    std::vector<std::string> saves;
    // Title and text are joined so that the check holds whichever of the two fields carries the
    // caption.
    for (const auto &e : env.prompt.scripted.log)
        if (e.kind == "save") saves.push_back(e.title + e.text);
    EXPECT_EQ(saves, std::vector<std::string>{"Save species list as..."});
    // The 22 characters are eight of code, two blanks and the first twelve of the name: 8 + 2 +
    // 12. The file is read back from the folder, so this checks what was written to disk.
    EXPECT_EQ(folderBytes(env.env.root.path()).at("tabwin.txt").substr(0, 22), "CALL.VUL  Calluna vulg");
}

} // namespace
