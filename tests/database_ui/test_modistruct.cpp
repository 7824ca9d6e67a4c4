// "Modify_Structure32" offscreen: resource name, tab and page controls with their ids, button
// captions, the enabling rules of the showing page, Add and Replace through the controls, a
// refused field, and the "&Rebuild" and "&Cancel" paths.
#include "core_ui/drive.h"

#include "core/prompt.h"
#include "database/ui/modistruct_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

namespace
{

using database::StructureForm;
using database::ui::QtStructureWindow;

// The numbers set up the edge cases. The header page has five fields, three of them fixed, and a
// limit of six: rows 3 and 4 can be edited and exactly one more field fits. The species page has
// four fields, all fixed, and a limit of nineteen, so it can grow but offers nothing to edit. Both
// start on row 0, a fixed field.
StructureForm form()
{
    StructureForm f;
    f.caption = "Modify database structure - DEMO";
    // Fields are kept as the text made by fieldLine, so the tests build their expected list lines
    // with the same function instead of spelling out the columns.
    for (int i = 0; i < 5; ++i) f.pages[0].lines.push_back(database::fieldLine({"H" + std::to_string(i + 1), 'C', 8, 0}));
    f.pages[0].fixed = 3;
    f.pages[0].limit = 6;
    f.pages[0].current = 0;
    for (const char *name : {"RELEVE_NR", "SPECIES_NR", "COVER_CODE", "LAYER"})
        f.pages[1].lines.push_back(database::fieldLine({name, 'N', 6, 0}));
    f.pages[1].fixed = 4;
    f.pages[1].limit = 19;
    f.pages[1].current = 0;
    return f;
}

// The two pages carry the same control ids, so 110 or 170 must be looked up below the page and not
// below the dialog, where either page could answer. An index without a tab gives null.
QWidget *page(QWidget *dialog, int index)
{
    auto *tabs = drive::child<QTabWidget>(dialog, "151");
    return tabs ? tabs->widget(index) : nullptr;
}

// A missing button gives false just as a disabled one does; that the ids exist is checked through
// their captions in the first test.
bool enabled(QWidget *dialog, const char *id)
{
    auto *b = drive::child<QPushButton>(dialog, id);
    return b && b->isEnabled();
}

std::string text(QWidget *dialog, const char *id)
{
    auto *b = drive::child<QPushButton>(dialog, id);
    return b ? b->text().toStdString() : "";
}

// Rows count from zero, so row 3 is the fourth field, the first one after the fixed fields of the
// header page.
void select(QWidget *pageWidget, int row)
{
    drive::child<QListWidget>(pageWidget, "170")->setCurrentRow(row);
}

// Only sets the controls; the list changes when button 150 is pressed. The type has to be one the
// box offers, since findText gives -1 for others and that would clear the selection.
void fill(QWidget *pageWidget, const QString &name, const QString &type, const QString &width, const QString &decimals)
{
    drive::child<QLineEdit>(pageWidget, "110")->setText(name);
    auto *combo = drive::child<QComboBox>(pageWidget, "120");
    combo->setCurrentIndex(combo->findText(type));
    drive::child<QLineEdit>(pageWidget, "130")->setText(width);
    drive::child<QLineEdit>(pageWidget, "140")->setText(decimals);
}

QStringList lines(QWidget *pageWidget)
{
    QStringList out;
    auto *list = drive::child<QListWidget>(pageWidget, "170");
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

TEST(StructureDialog, ControlsIdsAndCaptions)
{
    QtStructureWindow window;
    StructureForm f = form();
    drive::whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Modify_Structure32");
        EXPECT_EQ(d->windowTitle(), "Modify database structure - DEMO");
        auto *tabs = drive::child<QTabWidget>(d, "151");
        ASSERT_EQ(tabs->count(), 2);
        EXPECT_EQ(tabs->tabText(0), "Header file");
        EXPECT_EQ(tabs->tabText(1), "Species file");
        for (int i = 0; i < 2; ++i) {
            QWidget *p = page(d, i);
            EXPECT_EQ(p->objectName(), "Modi_Struct");
            for (const char *id : {"110", "130", "140"}) drive::child<QLineEdit>(p, id);
            auto *type = drive::child<QComboBox>(p, "120");
            EXPECT_EQ(type->count(), 2);
            EXPECT_EQ(type->itemText(0), "C");
            EXPECT_EQ(type->itemText(1), "N");
            EXPECT_EQ(drive::child<QLineEdit>(p, "110")->maxLength(), 10);
        }
        EXPECT_EQ(lines(page(d, 1)).size(), 4);
        EXPECT_EQ(lines(page(d, 0)).front().toStdString(), database::fieldLine({"H1", 'C', 8, 0}));
        for (const auto &[id, caption] : std::vector<std::pair<const char *, const char *>>{
                 {"150", "&Add"}, {"180", "&Edit"}, {"190", "&Delete"}, {"220", "&Rebuild"}, {"160", "&Cancel"},
                 {"998", "&Help"}})
            EXPECT_EQ(text(d, id), caption) << id;
        drive::click(d, "160");
    });
    EXPECT_FALSE(window.modify(f));
}

TEST(StructureDialog, ButtonsFollowTheShowingPage)
{
    QtStructureWindow window;
    StructureForm f = form();
    drive::whenShown([&](QWidget *d) {
        // A fixed field highlighted: no edit or delete.
        EXPECT_TRUE(enabled(d, "150"));
        EXPECT_FALSE(enabled(d, "180"));
        EXPECT_FALSE(enabled(d, "190"));
        // Row 3 is H4, the first field past the three fixed ones, so both buttons come on.
        select(page(d, 0), 3);
        EXPECT_TRUE(enabled(d, "180"));
        EXPECT_TRUE(enabled(d, "190"));
        // The species page holds only its fixed fields.
        drive::child<QTabWidget>(d, "151")->setCurrentIndex(1);
        EXPECT_FALSE(enabled(d, "180"));
        EXPECT_FALSE(enabled(d, "190"));
        // Add depends on the limit and not on the highlighted row: four fields out of nineteen
        // leave room although none of them can be edited.
        EXPECT_TRUE(enabled(d, "150"));
        // Back on the header page: one more field reaches its limit of six.
        drive::child<QTabWidget>(d, "151")->setCurrentIndex(0);
        // Nothing was selected again after the switch, so the header page has kept row 3 while the
        // other page was showing, and the buttons follow it.
        EXPECT_TRUE(enabled(d, "180"));
        fill(page(d, 0), "H6", "C", "4", "0");
        drive::click(d, "150");
        EXPECT_EQ(lines(page(d, 0)).size(), 6);
        // Five fields plus H6 make six, which is the limit, so a further Add is blocked.
        EXPECT_FALSE(enabled(d, "150"));
        EXPECT_EQ(drive::child<QLineEdit>(page(d, 0), "110")->text(), "");
        // Deleting one enables it again.
        select(page(d, 0), 5);
        // Row 5 is the H6 added above. Removing it brings the page back to five fields, one below
        // the limit.
        drive::click(d, "190");
        EXPECT_EQ(lines(page(d, 0)).size(), 5);
        EXPECT_TRUE(enabled(d, "150"));
        drive::click(d, "160");
    });
    EXPECT_FALSE(window.modify(f));
}

TEST(StructureDialog, AddReplaceAndARefusedField)
{
    // The scripted prompt collects the alert texts, so a refusal can be read back while the dialog
    // is still open.
    core::ScopedPrompt prompt;
    QtStructureWindow window;
    StructureForm f = form();
    drive::whenShown([&](QWidget *d) {
        QWidget *p = page(d, 0);
        // Refused: the message is shown and the list stays as it was.
        fill(p, "h2", "C", "5", "0");
        drive::click(d, "150");
        // The name was typed as h2 and is still found to clash with H2, so letter case does not
        // make a name different; the message shows it in capitals.
        EXPECT_EQ(prompt.scripted.texts("alert"), std::vector<std::string>{"Fieldname H2 already in use"});
        // With two decimals the width has to be greater than 3. The 3 given here just misses that,
        // while the 6 used further down passes.
        fill(p, "COUNT", "N", "3", "2");
        drive::click(d, "150");
        EXPECT_EQ(prompt.scripted.texts("alert").back(), "Field length must be > 3");
        EXPECT_EQ(lines(p).size(), 5);
        // Added as typed, in upper case.
        fill(p, "count", "N", "6", "2");
        drive::click(d, "150");
        ASSERT_EQ(lines(p).size(), 6);
        EXPECT_EQ(lines(p).back().toStdString(), database::fieldLine({"COUNT", 'N', 6, 2}));
        // Edit: the values come into the controls, the button reads "&Replace".
        select(p, 4);
        // From here until the next press, button 150 writes to the row being edited instead of
        // adding a line.
        drive::click(d, "180");
        EXPECT_EQ(drive::child<QLineEdit>(p, "110")->text(), "H5");
        EXPECT_EQ(drive::child<QComboBox>(p, "120")->currentText(), "C");
        EXPECT_EQ(drive::child<QLineEdit>(p, "130")->text(), "8");
        EXPECT_EQ(text(d, "150"), "&Replace");
        // Edit is off while a field is being edited and comes back once the replacement is made.
        EXPECT_FALSE(enabled(d, "180"));
        fill(p, "H5", "N", "7", "1");
        // The page already holds six fields, its limit, but a replacement does not change the
        // count, so the button must work here although an Add would be blocked.
        drive::click(d, "150");
        EXPECT_EQ(lines(p).at(4).toStdString(), database::fieldLine({"H5", 'N', 7, 1}));
        EXPECT_EQ(lines(p).size(), 6);
        EXPECT_EQ(text(d, "150"), "&Add");
        EXPECT_TRUE(enabled(d, "180"));
        drive::click(d, "220");
    });
    ASSERT_TRUE(window.modify(f));
    EXPECT_EQ(f.page, 0);
    // structure() turns the list lines back into field definitions, so these checks cover the way
    // from typed text to line to definition, including the change of H5 from C 8 to N 7 with one
    // decimal.
    EXPECT_EQ(f.pages[0].structure().back(), (xbase::FieldDef{"COUNT", 'N', 6, 2}));
    EXPECT_EQ(f.pages[0].structure().at(4), (xbase::FieldDef{"H5", 'N', 7, 1}));
}

// A memo field taken over from the table keeps its type when it is replaced.
TEST(StructureDialog, AFieldOfAnotherTypeKeepsIt)
{
    QtStructureWindow window;
    StructureForm f = form();
    // Row 4 lies past the fixed fields, so it can be edited. Its type M is not among the C and N
    // that the type box offers by itself, so Edit has to bring it in.
    f.pages[0].lines[4] = database::fieldLine({"NOTES", 'M', 10, 0});
    drive::whenShown([&](QWidget *d) {
        QWidget *p = page(d, 0);
        select(p, 4);
        drive::click(d, "180");
        EXPECT_EQ(drive::child<QComboBox>(p, "120")->currentText(), "M");
        // Only the name is changed; type, width and decimals must come through the controls
        // unaltered, giving M, 10 and 0 in the result.
        drive::child<QLineEdit>(p, "110")->setText("REMARKS2");
        drive::click(d, "150");
        drive::click(d, "220");
    });
    ASSERT_TRUE(window.modify(f));
    EXPECT_EQ(f.pages[0].structure().at(4), (xbase::FieldDef{"REMARKS2", 'M', 10, 0}));
}

// Both pages get a new field, but the page number handed back is that of the tab showing when
// Rebuild is pressed: here 1, although the first addition was made on page 0.
TEST(StructureDialog, RebuildReportsTheShowingPage)
{
    QtStructureWindow window;
    StructureForm f = form();
    drive::whenShown([&](QWidget *d) {
        fill(page(d, 0), "LOST", "C", "5", "0");
        drive::click(d, "150");
        drive::child<QTabWidget>(d, "151")->setCurrentIndex(1);
        fill(page(d, 1), "ABUNDANCE", "N", "6", "1");
        drive::click(d, "150");
        drive::click(d, "220");
    });
    ASSERT_TRUE(window.modify(f));
    EXPECT_EQ(f.page, 1);
    EXPECT_EQ(f.pages[1].structure().back(), (xbase::FieldDef{"ABUNDANCE", 'N', 6, 1}));
}

} // namespace
