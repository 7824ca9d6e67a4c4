// The species-list editor and its record form offscreen: resource names, control numbers,
// captions, which buttons are enabled for whom, the forms chosen by the list's fields, and
// what saving, deleting and closing do to the list.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <fstream>

#include "core_ui/drive.h"
#include "species/species.h"
#include "species/test_species_edit_env.h"
#include "species/ui/species_form.h"
#include "xbase/workarea.h"

using namespace species;

namespace
{

QString caption(QWidget *dialog, const char *id)
{
    auto *b = drive::child<QAbstractButton>(dialog, id);
    return b ? b->text() : QString();
}

// A control that is not found reads as disabled, the same as one that is greyed out.
bool enabled(QWidget *dialog, const char *id)
{
    auto *w = drive::child<QWidget>(dialog, id);
    return w && w->isEnabled();
}

// Returns QLineEdit::text(), the content without display formatting. Where the dash of the letter
// code matters the tests read displayText() instead.
QString text(QWidget *dialog, const char *id)
{
    auto *e = drive::child<QLineEdit>(dialog, id);
    return e ? e->text() : QString();
}

// Makes the browse's current row the one of species `number`.
void selectSpecies(QWidget *dialog, int number)
{
    auto *view = drive::child<QTableView>(dialog, "101");
    if (!view) return;
    // The number column is padded to five characters ("    3"), so the cell is trimmed before it
    // is compared with the plain number.
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, 0).data().toString().trimmed() == QString::number(number)) {
            view->setCurrentIndex(view->model()->index(r, 0));
            return;
        }
    // ADD_FAILURE records the failure without leaving the test, so the dialog handler carries on
    // and can still close its dialog.
    ADD_FAILURE() << "no row of species " << number;
}

// A one-record list with the optional fields asked for.
void makeShapedList(EditEnv &env, const std::string &name, bool native, bool author, bool precis)
{
    const std::string dir = env.speciesDir() + name + "/";
    std::filesystem::create_directories(dir);
    xbase::DbStruct structure{{"SPECIES_NR", 'N', 5, 0},
                              {"LETTERCODE", 'C', 7, 0},
                              {"SHORTNAME", 'C', 22, 0},
                              {"ABBREVIAT", 'C', 56, 0}};
    // The optional fields go in at fixed places: native name and author before SYNONYM, the two
    // precis fields at the end. Their presence in the structure is what decides which form the
    // list gets.
    if (native) structure.push_back({"NATIVENAME", 'C', 56, 0});
    if (author) structure.push_back({"AUTHOR", 'M', 10, 0});
    structure.push_back({"SYNONYM", 'L', 1, 0});
    structure.push_back({"VALID_NR", 'N', 5, 0});
    if (precis) {
        structure.push_back({"PRECIS_GEN", 'C', 7, 0});
        structure.push_back({"PRECIS_SPE", 'C', 5, 0});
    }
    xbase::DbfTable::create(dir + "species.dbf", structure);
    auto table = xbase::DbfTable::open(dir + "species.dbf", {false, false});
    // put writes to the current record, so the blank record must be appended before a field is
    // filled.
    table->appendBlank();
    table->put("SPECIES_NR", xbase::Value::number(1, 5, 0));
    table->put("LETTERCODE", xbase::Value::character("POA-ANN"));
    table->put("SHORTNAME", xbase::Value::character("Poa annua"));
    table->put("ABBREVIAT", xbase::Value::character("Poa annua"));
    table->put("SYNONYM", xbase::Value::logical(false));
    // The record is an accepted name: SYNONYM is false and VALID_NR equals its own SPECIES_NR,
    // both 1.
    table->put("VALID_NR", xbase::Value::number(1, 5, 0));
    if (precis) table->put("PRECIS_GEN", xbase::Value::character("0101"));
    // The table is closed before the scan, so that the list is next opened from the finished file.
    table->close();
    env.flora.Scan();
    // Makes the new list the current one. EditForm is later called without a list name and works
    // on this choice.
    env.flora.Set(name);
}

} // namespace

TEST(SpeciesEditDialogs, EditorFrameAndClose)
{
    EditEnv env;
    drive::HelpPages help;
    drive::whenShown([&](QWidget *w) {
        EXPECT_EQ(w->objectName(), "Species_Edit");
        EXPECT_EQ(w->windowTitle(), "Modify species list FLORA");
        const std::vector<std::pair<const char *, const char *>> buttons{
            {"102", "&Edit"},      {"103", "Add &new"}, {"104", "Add &synonym"},
            {"105", "&Delete"},    {"107", "Ex&port"},  {"109", "&Create"},
            {"106", "&Configure"}, {"2", "C&lose"},     {"998", "&Help"}};
        for (const auto &[id, text] : buttons)
            EXPECT_EQ(caption(w, id), text) << id;
        EXPECT_EQ(drive::child<QWidget>(w, "107")->toolTip(), "Write species list to file");
        EXPECT_EQ(drive::child<QWidget>(w, "109")->toolTip(), "Create an ecological database");
        auto *view = drive::child<QTableView>(w, "101");
        EXPECT_TRUE(view->showGrid());
        QStringList headers;
        for (int c = 0; c < view->model()->columnCount(); ++c)
            headers << view->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(headers, (QStringList{"Number", "Letter code", "Scientific name"}));
        // Six rows are the whole sample list; the tests that add or delete a species count from
        // here, to 7 and to 5.
        EXPECT_EQ(view->model()->rowCount(), 6);
        // Scientific-name order (tag 3); the number shown in five characters.
        EXPECT_EQ(view->model()->index(0, 0).data().toString(), "    3");
        EXPECT_EQ(view->model()->index(0, 2).data().toString(), "Calluna vulgaris");
        EXPECT_TRUE(drive::child<QWidget>(w, "1010") && drive::child<QWidget>(w, "1000"));
        // Read while the editor is open. The same check after Edit has returned expects the
        // opposite, so the editor must switch the table to writable and back.
        EXPECT_FALSE(env.list().table().readOnly()); // writable for the manager
        drive::click(w, "998");
        drive::click(w, "2");
    });
    SPECIES species;
    species.Edit("Flora");
    // Asserted rather than expected, because the next line indexes pages[0].
    ASSERT_EQ(help.pages.size(), 1u);
    EXPECT_TRUE(help.pages[0].ends_with("topic_54.html"));
    // Handed back read-only, without filter or range, on tag 1.
    xbase::WorkArea &list = env.list();
    EXPECT_TRUE(list.table().readOnly());
    // The browse ran on tag 3, so order 1 here shows that closing restored the order and did not
    // leave the browse's own.
    EXPECT_EQ(list.order(), 1u);
}

TEST(SpeciesEditDialogs, ButtonsByLevelListAndRecord)
{
    struct Case {
        int level;
        bool eco;
        const char *what;
    };
    // Between them the three cases separate the two conditions. The caption of 109 follows the
    // file: the user with an ecological database still reads "&Modify". Whether it is enabled
    // follows the level, so for that user it is greyed. Button 106 needs both, and is enabled in
    // the second case alone.
    for (const Case &c : {Case{0, false, "manager"}, Case{0, true, "manager, eco"}, Case{1, true, "user"}}) {
        SCOPED_TRACE(c.what);
        EditEnv env;
        core::OACCESS()->nLevel = c.level;
        // An empty file will do, because the buttons depend on whether ecodbase.dbf exists, not on
        // what it contains.
        if (c.eco) std::ofstream(env.folder("Flora") + "ecodbase.dbf") << "";
        const bool m = c.level == 0;
        drive::whenShown([&](QWidget *w) {
            // Species 1 is an accepted name, so "Add &synonym" depends on the level alone here.
            // Species 5 below is a synonym and has the button disabled even for the manager.
            selectSpecies(w, 1);
            EXPECT_EQ(enabled(w, "102"), m);
            EXPECT_EQ(enabled(w, "103"), m);
            EXPECT_EQ(enabled(w, "104"), m);
            EXPECT_EQ(enabled(w, "105"), m);
            EXPECT_TRUE(enabled(w, "107"));
            EXPECT_EQ(enabled(w, "109"), m);
            EXPECT_EQ(caption(w, "109"), c.eco ? "&Modify" : "&Create");
            EXPECT_EQ(enabled(w, "106"), m && c.eco);
            EXPECT_TRUE(enabled(w, "2"));
            selectSpecies(w, 5); // a synonym: no synonym of it
            EXPECT_FALSE(enabled(w, "104"));
            EXPECT_EQ(enabled(w, "102"), m);
            drive::click(w, "2");
        });
        SPECIES species;
        species.Edit("Flora");
    }
}

TEST(SpeciesEditDialogs, AddNewSpeciesThroughTheForm)
{
    EditEnv env;
    drive::HelpPages help;
    drive::whenShown([&](QWidget *w) {
        // The inner handler is registered from within the outer one, before button 103 is clicked.
        // The click opens the form and returns once the form is closed, so the lines after it see
        // the list with the new species.
        drive::whenShown([&](QWidget *f) {
            EXPECT_EQ(f->objectName(), "Species_Form_Plus32");
            EXPECT_EQ(f->windowTitle(), "Add a new species");
            EXPECT_EQ(caption(f, "201"), "Synonym");
            EXPECT_FALSE(enabled(f, "201"));
            // The list has six species, so the form proposes 7 as the next number. The valid
            // number starts out the same, which makes the new record an accepted name.
            EXPECT_EQ(text(f, "101"), "7");
            EXPECT_TRUE(drive::child<QLineEdit>(f, "101")->isReadOnly());
            EXPECT_EQ(text(f, "107"), "7");
            EXPECT_EQ(caption(f, "1"), "&Save");
            EXPECT_EQ(caption(f, "2"), "&Cancel");
            EXPECT_EQ(caption(f, "998"), "&Help");
            const QStringList labels = drive::labels(f);
            for (const char *label : {"Species nr (unique)", "Valid nr", "Character code", "Valid name",
                                      "Name (inc. synonyms)", "Common name", "Author name(s)"})
                EXPECT_TRUE(labels.contains(label)) << label;
            EXPECT_EQ(drive::child<QLineEdit>(f, "105")->maxLength(), 56);
            EXPECT_EQ(drive::child<QLineEdit>(f, "104")->maxLength(), 56);
            drive::click(f, "998");
            // An incomplete form stays open.
            drive::click(f, "1");
            EXPECT_TRUE(f->isVisible());
            // The code is set as the seven stored characters, without the dash that the field
            // displays. The record read back at the end holds the same "TESTNOV".
            drive::child<QLineEdit>(f, "102")->setText("TESTNOV");
            drive::type(f, "103", "Testia nova");
            // QLineEdit emits editingFinished on Return or on losing focus, and typing by itself
            // does neither. The signal is therefore sent by hand to make the form copy the valid
            // name into the empty name field 104.
            emit drive::child<QLineEdit>(f, "103")->editingFinished(); // the empty name takes it
            EXPECT_EQ(text(f, "104"), "Testia nova");
            drive::type(f, "106", "Testia nova Auct.");
            drive::click(f, "1");
        });
        // Read before the click that adds the species, so that it holds the text for the species
        // that was current until then.
        const QString before = drive::child<QLabel>(w, "1000")->text();
        drive::click(w, "103");
        EXPECT_EQ(drive::child<QTableView>(w, "101")->model()->rowCount(), 7);
        // The information line names the species just added, no longer the one before.
        EXPECT_NE(before.toStdString(), "Testia nova Auct.");
        EXPECT_EQ(drive::child<QLabel>(w, "1000")->text().toStdString(), "Testia nova Auct.");
        drive::snapshot(w, "species-editor-added");
        drive::click(w, "2");
    });
    SPECIES species;
    species.Edit("Flora");
    // The one message comes from the first, incomplete save; the second save must go through
    // without a question or alert.
    EXPECT_EQ(env.messages(), std::vector<std::string>{"alert:Form not completed"});
    ASSERT_EQ(help.pages.size(), 1u);
    EXPECT_TRUE(help.pages[0].ends_with("topic_76.html"));
    const auto records = env.records();
    ASSERT_EQ(records.size(), 7u);
    // The new record is the last in the table, whatever place the name order gives it in the
    // browse.
    EXPECT_EQ(records.back().number.at("SPECIES_NR"), 7);
    EXPECT_EQ(records.back().text.at("LETTERCODE"), "TESTNOV");
    EXPECT_EQ(records.back().text.at("AUTHOR"), "Testia nova Auct.");
}

TEST(SpeciesEditDialogs, LockedRecordInAProtectedList)
{
    ListShape shape;
    // The shape is passed to the EditEnv constructor, so the protection has to be set before the
    // environment is made.
    shape.isProtected = true;
    EditEnv env(sampleRows(), shape);
    drive::whenShown([&](QWidget *w) {
        selectSpecies(w, 1);
        drive::whenShown([&](QWidget *f) {
            EXPECT_EQ(f->windowTitle(), "Edit Poa annua (ReadOnly permission)");
            // In a locked record the code and the author are read-only, but the name and the
            // synonym box can be changed. Save starts disabled and becomes available once the box
            // is ticked, since turning the name into a synonym is a permitted change.
            EXPECT_TRUE(enabled(f, "201"));
            EXPECT_FALSE(enabled(f, "1"));
            EXPECT_TRUE(drive::child<QLineEdit>(f, "102")->isReadOnly());
            EXPECT_TRUE(drive::child<QLineEdit>(f, "106")->isReadOnly());
            EXPECT_FALSE(drive::child<QLineEdit>(f, "104")->isReadOnly());
            drive::child<QCheckBox>(f, "201")->setChecked(true);
            EXPECT_TRUE(enabled(f, "1"));
            // Cancelled, so the ticked box is not stored and species 1 is still an accepted name
            // when its deletion is tried next.
            drive::click(f, "2");
        });
        drive::click(w, "102");
        // Refused for a fixed accepted name, asked for a synonym.
        drive::click(w, "105");
        selectSpecies(w, 5);
        // Queued after the refused deletion, which puts no question, so the answer goes to the
        // deletion of species 5.
        env.prompt.scripted.answers = {true};
        drive::click(w, "105");
        EXPECT_EQ(drive::child<QTableView>(w, "101")->model()->rowCount(), 5);
        drive::click(w, "2");
    });
    SPECIES species;
    species.Edit("Flora");
    EXPECT_EQ(env.messages(), (std::vector<std::string>{"stop:You have NO permission to delete this species",
                                                        "noyes:Delete POA ANNUA VAR. REPTANS ?   ",
                                                        "wait:Packing species list..."}));
    // Packed on close.
    EXPECT_EQ(env.records().size(), 5u);
}

TEST(SpeciesEditDialogs, EnterAfterASearchOpensTheRecord)
{
    EditEnv env;
    drive::whenShown([&](QWidget *w) {
        auto *view = drive::child<QTableView>(w, "101");
        // Must be registered before the keys are sent. sendEvent is synchronous, so the form opens
        // and closes within the loop, at the Return key.
        drive::whenShown([&](QWidget *f) {
            EXPECT_EQ(f->windowTitle(), "Edit Phragmites australis");
            EXPECT_EQ(text(f, "101"), "2");
            // The display puts a dash after the fourth character of the seven-character code:
            // PHRAAUS is shown as PHRA-AUS.
            EXPECT_EQ(drive::child<QLineEdit>(f, "102")->displayText(), "PHRA-AUS");
            drive::click(f, "2");
        });
        // The letters p, h, r move the browse to Phragmites australis, and Return opens the record
        // found. For letters the Qt key value equals the capital's character code, so the event
        // text is derived from it in lower case; Return carries "\r".
        for (int key : {Qt::Key_P, Qt::Key_H, Qt::Key_R, Qt::Key_Return}) {
            const QString t = key == Qt::Key_Return ? QString("\r") : QString(QChar(key)).toLower();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, t);
            QApplication::sendEvent(view, &press);
        }
        drive::click(w, "2");
    });
    SPECIES species;
    species.Edit("Flora");
}

TEST(SpeciesEditDialogs, FormsByTheListsFields)
{
    struct Case {
        bool native, author, precis;
        const char *resource;
        std::vector<const char *> present, absent;
    };
    // A list with precis fields gets the Southafr32 form whatever else it has. Without them the
    // number of optional fields decides: both give Plus32, one gives General_Int32, none gives
    // Basic32. Where both controls have a place, 105 is the common name and 106 the author.
    // General_Int32 has a single control 105 that serves either field.
    const std::vector<Case> cases{
        {true, true, true, "Species_Form_Southafr32", {"105", "106", "117", "108", "107"}, {}},
        {false, true, true, "Species_Form_Southafr32", {"106", "117", "108"}, {"105"}},
        {false, false, false, "Species_Form_Basic32", {"101", "102", "103", "104"}, {"105", "106", "117"}},
        {true, true, false, "Species_Form_Plus32", {"105", "106"}, {"117", "108"}},
        {false, true, false, "Species_Form_General_Int32", {"105"}, {"106"}},
        {true, false, false, "Species_Form_General_Int32", {"105"}, {"106"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.resource);
        EditEnv env;
        makeShapedList(env, "Shaped", c.native, c.author, c.precis);
        drive::whenShown([&](QWidget *f) {
            EXPECT_EQ(f->objectName(), c.resource);
            for (const char *id : c.present)
                EXPECT_NE(f->findChild<QWidget *>(id), nullptr) << id;
            for (const char *id : c.absent)
                EXPECT_EQ(f->findChild<QWidget *>(id), nullptr) << id;
            const QStringList labels = drive::labels(f);
            // The labels tell the two General_Int32 cases apart, because there the control number
            // is the same for a common name and for an author.
            EXPECT_EQ(labels.contains("Common name"), c.native);
            EXPECT_EQ(labels.contains("Author name(s)"), c.author);
            if (c.precis) {
                // Searched by type without a name, since what matters is the title of the box
                // around the precis fields.
                auto *group = f->findChild<QGroupBox *>();
                ASSERT_NE(group, nullptr);
                EXPECT_EQ(group->title(), "Precis code");
                EXPECT_TRUE(labels.contains("Genus") && labels.contains("Species"));
                EXPECT_EQ(text(f, "117"), "0101");
            }
            drive::click(f, "2");
        });
        SPECIES species;
        // With 1 the form shows the stored record, as the precis value "0101" above confirms. With
        // 2, used in the next test, it opens blank.
        species.EditForm(1);
    }
}

TEST(SpeciesEditDialogs, LetterCodeCheckedOnLeavingAndShownWithItsDash)
{
    EditEnv env;
    drive::whenShown([&](QWidget *f) {
        auto *code = drive::child<QLineEdit>(f, "102");
        // A blank code still shows its dash: four blanks, the dash, three blanks.
        EXPECT_EQ(code->displayText(), "    -   ");
        // PHRAAUS belongs to Phragmites australis in the sample list, so leaving the field with it
        // must raise the alert. The second signal comes with the code unchanged and must not raise
        // it again; the single message expected below checks that.
        code->setText("PHRAAUS");
        emit code->editingFinished();
        emit code->editingFinished(); // unchanged: asked once
        drive::click(f, "2");
    });
    SPECIES species;
    species.EditForm(2);
    EXPECT_EQ(env.messages(), std::vector<std::string>{"alert:Letter code already in use"});

    using ui::SpeciesFormDialog;
    // For width 7 the dash is inserted after four characters: "POA-" + "-" + "ANN". The dash that
    // is part of the code itself is kept.
    EXPECT_EQ(SpeciesFormDialog::shownCode("POA-ANN", 7), "POA--ANN");
    // The reverse removes the one character at the dash's position and not dashes in general, so
    // "POA-" + "ANN" comes back intact.
    EXPECT_EQ(SpeciesFormDialog::codeOf("POA--ANN", 7), "POA-ANN");
    // Blanks are part of the code and survive, the trailing one too: "POA " + "SP " is again seven
    // characters.
    EXPECT_EQ(SpeciesFormDialog::codeOf("POA -SP ", 7), "POA SP ");
    // For width 8 the dash comes after five characters. In both widths three characters follow it.
    EXPECT_EQ(SpeciesFormDialog::shownCode("ABCDEFGH", 8), "ABCDE-FGH");
    EXPECT_EQ(SpeciesFormDialog::codeOf("ABCDE-FGH", 8), "ABCDEFGH");
}

TEST(SpeciesEditDialogs, EcologicalDatabaseButtonsOpenItsDialogs)
{
    EditEnv env;
    std::vector<QString> opened;
    // Notes the dialog's object name and closes it, with its button 2 if it has one and through
    // reject() otherwise. It takes `opened` by reference and is registered anew before each click
    // that opens a dialog.
    const auto closeIt = [&](QWidget *d) {
        opened.push_back(d->objectName());
        if (auto *close = d->findChild<QPushButton *>("2"))
            close->click();
        else if (auto *dialog = qobject_cast<QDialog *>(d))
            dialog->reject();
    };
    env.prompt.scripted.answers = {false}; // when the new table counts as a changed structure
    drive::whenShown([&](QWidget *w) {
        EXPECT_EQ(caption(w, "109"), "&Create");
        EXPECT_FALSE(enabled(w, "106"));
        drive::whenShown(closeIt);
        drive::click(w, "109");
        // The table exists now: modify and configure.
        EXPECT_EQ(caption(w, "109"), "&Modify");
        EXPECT_TRUE(drive::child<QWidget>(w, "109")->toolTip().isEmpty());
        EXPECT_TRUE(enabled(w, "106"));
        drive::whenShown(closeIt);
        drive::click(w, "106");
        drive::whenShown(closeIt);
        drive::click(w, "107");
        drive::click(w, "2");
    });
    SPECIES species;
    species.Edit("Flora");
    // The names are in the order of the clicks: 109, 106, 107.
    EXPECT_EQ(opened, (std::vector<QString>{"Modify_EcoDbase32", "Config_EcoDbase", "Export_specieslist"}));
    EXPECT_TRUE(std::filesystem::exists(env.folder("Flora") + "ecodbase.dbf"));
    // The loop accepts that the question is asked or not, but if there is one it must have this
    // text.
    for (const std::string &question : env.prompt.scripted.texts("yesno"))
        EXPECT_EQ(question, "The ecological database has been changed. Re-configure?");
}
