// The ecological-database dialogs offscreen: the configuration browse, the editor with its
// add-column dialog, their controls and captions, and what their buttons do.
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include <gtest/gtest.h>

#include "core/arrayfile.h"
#include "species_ui/test_species_pick_drive.h"
#include "species/test_flora_eco_env.h"
#include "species/ui/eco_dialogs.h"

using namespace species;
using drive::caption;
namespace fs = std::filesystem;

namespace
{

// Asks the model rather than the header widget, so the captions come in column order and a hidden
// column still counts. A whole header row can then be compared in one expectation.
QStringList headers(QTableView *view)
{
    QStringList out;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        out << view->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return out;
}

// Reads the display text of the model's cell, so a flag is compared as the "Yes" or "No" the user
// sees and not as a stored value.
QString cell(QTableView *view, int row, int column)
{
    return view->model()->index(row, column).data().toString();
}

// Delivers the key press directly: sendEvent returns only after the widget has handled it, so the
// next line can check the effect. It does not take ownership, which is why the event may live on
// the stack. The text matters to a handler that looks at the typed letter and not at the key code.
void key(QWidget *target, int code, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
}

// Types into the cell's editor and ends the edit with Enter.
void editCell(QTableView *view, int row, int column, const QString &text)
{
    const QModelIndex index = view->model()->index(row, column);
    view->setCurrentIndex(index);
    view->edit(index);
    // findChild searches all levels, which is needed because an item view parents its editors to
    // the viewport and not to itself.
    auto *editor = view->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setText(text);
    key(editor, Qt::Key_Return);
    // Enter commits through a queued call; the closed editor then goes, so the next edit
    // finds only its own.
    QApplication::processEvents();
    // processEvents leaves a deleteLater from the same event loop level pending, so the deferred
    // deletions are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Puts the real dialogs in place for one test and clears the picker afterwards. The picker is set
// through a free function and not held by the environment, so a picker set by one test would
// otherwise still be there for the next.
class EcoUiEnv : public EcoEnv
{
  public:
    EcoUiEnv() { installEcoDialogs(); }
    ~EcoUiEnv() { setEcoPicker(nullptr); }
};

} // namespace

// Opens the configuration twice over the same two-field table: first to look and cancel, then to
// run into each refusal and save. Each handler is registered before EcoConfigDialog is called,
// because the checks after that call already rely on the clicks made in it.
TEST(EcoDialogs, ConfigurationBrowseTogglesEditsAndSaves)
{
    EcoUiEnv env;
    drive::HelpPages help;
    // The two fields become the two rows of the browse: row 0 is SPECIES_NR, row 1 is EIV_L.
    env.makeEco({{"SPECIES_NR", 'N', 5, 0}, {"EIV_L", 'C', 2, 0}}, {{"1", "7"}});

    // Cancel writes nothing.
    drive::whenShown([](QWidget *w) {
        EXPECT_EQ(w->objectName(), "Config_EcoDbase");
        EXPECT_EQ(w->windowTitle(), "Configuring ecological database");
        EXPECT_EQ(caption(w, "1001"), "&Save");
        EXPECT_EQ(caption(w, "2"), "&Cancel");
        EXPECT_EQ(caption(w, "998"), "&Help");
        auto *browse = drive::child<QTableView>(w, "101");
        EXPECT_EQ(headers(browse), (QStringList{"#", "Field name", "Long alias", "Short alias", "Key field",
                                                "Calculate field"}));
        const int widths[] = {25, 90, 100, 65, 40, 50};
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(browse->columnWidth(c), widths[c]);
        EXPECT_EQ(browse->model()->headerData(0, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
                  QColor(Qt::blue));
        // "#" counts from 1, so model row 1 shows 2. The long alias starts out as the field name
        // with only its first letter in upper case: EIV_L gives Eiv_l.
        EXPECT_EQ(cell(browse, 1, 0), "2");
        EXPECT_EQ(cell(browse, 1, 1), "EIV_L");
        EXPECT_EQ(cell(browse, 1, 2), "Eiv_l");
        EXPECT_EQ(cell(browse, 1, 4), "No");
        drive::click(w, "998");
        // A plain QDialog closes on Escape. This one has to stay, or the Cancel click below would
        // have no open window to act on.
        key(w, Qt::Key_Escape); // Escape does not close it
        EXPECT_TRUE(w->isVisible());
        drive::click(w, "2");
    });
    EcoConfigDialog(env.flora);
    EXPECT_FALSE(fs::exists(env.settings()));
    EXPECT_EQ(help.pages.back(), PLOTDESK_SOURCE_DIR "/resources/help/topic_92.html");

    drive::whenShown([&](QWidget *w) {
        auto *browse = drive::child<QTableView>(w, "101");
        drive::click(w, "1001"); // no key yet: stays open
        EXPECT_TRUE(w->isVisible());
        // Enter toggles the key of row 1; a typed letter tries the calculate flag of the key row.
        browse->setCurrentIndex(browse->model()->index(0, 4));
        key(browse, Qt::Key_Return);
        EXPECT_EQ(cell(browse, 0, 4), "Yes");
        browse->setCurrentIndex(browse->model()->index(0, 5));
        // Row 0 has just become the key, and a key field can not be calculated too, so the flag
        // stays "No" and an alert is logged.
        key(browse, Qt::Key_Y, "y");
        EXPECT_EQ(cell(browse, 0, 5), "No");
        // The signal is emitted directly in place of a mouse double click. Only one row may be the
        // key, and row 0 holds that place, so row 1 is refused here but accepts the calculate flag
        // next.
        browse->doubleClicked(browse->model()->index(1, 4));
        EXPECT_EQ(cell(browse, 1, 4), "No");
        browse->doubleClicked(browse->model()->index(1, 5));
        EXPECT_EQ(cell(browse, 1, 5), "Yes");
        // "#" and "Field name" stay as they are.
        browse->doubleClicked(browse->model()->index(1, 1));
        EXPECT_EQ(browse->findChild<QLineEdit *>(), nullptr);
        drive::click(w, "1001"); // the calculate row has no short alias yet
        EXPECT_TRUE(w->isVisible());
        editCell(browse, 1, 2, "Light");
        editCell(browse, 1, 3, "LIGHT"); // kept to 4 characters
        EXPECT_EQ(cell(browse, 1, 2), "Light");
        EXPECT_EQ(cell(browse, 1, 3), "LIGH");
        drive::click(w, "1001");
    });
    EcoConfigDialog(env.flora);
    // One alert for each refusal, in the order of the steps above: save without a key, calculate
    // on the key row, a second key, save without a short alias. The double click on the field name
    // adds none. "Record 2" is model row 1.
    EXPECT_EQ(env.alerts(), (std::vector<std::string>{"Key field not assigned", "This fields is already used as key field",
                                                      "You have already defined a key field",
                                                      "Record 2: Empty short alias"}));
    const xbase::Value saved = core::CDARESTORE(env.settings());
    ASSERT_TRUE(saved.isArray());
    ASSERT_EQ(saved.arr().size(), 2u);
    const EcoRow light = ecoRow(saved.arr()[1]);
    // The long alias is saved padded to 25 characters, so "Light" is followed by 20 blanks and a
    // comparison with the bare word would fail.
    EXPECT_EQ(light.longAlias, xbase::PadR("Light", 25));
    EXPECT_EQ(light.shortAlias, "LIGH");
    EXPECT_TRUE(light.calculate);
    EXPECT_TRUE(ecoRow(saved.arr()[0]).key);
    ASSERT_TRUE(env.flora.EcoConnect());
    // Of the two saved rows only EIV_L has the calculate flag, so connecting yields one entry; the
    // key row does not count.
    EXPECT_EQ(env.flora.aEcoSub.size(), 1u);
}

// Takes one editor window through its buttons in sequence. The steps build on each other: the
// column added first receives the edit and is deleted last, and the kept table is checked for that
// edit after the dialog has closed.
TEST(EcoDialogs, EditorAddsEditsSearchesAndDeletes)
{
    EcoUiEnv env;
    drive::HelpPages help;
    // Stands in for the picker dialog that Search opens and always chooses species number 4.
    setEcoPicker([](FLORA &f) {
        EXPECT_FALSE(f.lIsLayer());
        return std::optional<int>(4);
    });
    drive::whenShown([&](QWidget *w) {
        EXPECT_EQ(w->objectName(), "Modify_EcoDbase32");
        EXPECT_EQ(w->windowTitle(), "Modify ecological database");
        const std::pair<const char *, const char *> buttons[] = {
            {"107", "&Add column"}, {"108", "De&lete column"}, {"109", "&Search"},
            {"106", "S&ynchronize"}, {"104", "&Close"},        {"998", "&Help"}};
        for (const auto &[id, text] : buttons)
            EXPECT_EQ(caption(w, id), text) << id;
        EXPECT_EQ(drive::child<QPushButton>(w, "109")->toolTip(), "Search a species");
        EXPECT_EQ(drive::child<QPushButton>(w, "106")->toolTip(), "Synchronize species list and ecological database");
        auto *browse = drive::child<QTableView>(w, "105");
        EXPECT_EQ(headers(browse), (QStringList{"Species name", "Species #"}));
        EXPECT_EQ(browse->columnWidth(0), 120);
        EXPECT_EQ(browse->columnWidth(1), 55);
        EXPECT_EQ(browse->verticalHeader()->defaultSectionSize(), 17);
        // The name column stays in place: a view over the first column only lies over it.
        auto *frozen = browse->findChild<QTableView *>();
        ASSERT_NE(frozen, nullptr);
        EXPECT_EQ(frozen->model(), browse->model());
        EXPECT_FALSE(frozen->isColumnHidden(0));
        EXPECT_TRUE(frozen->isColumnHidden(1));
        // The overlay is exactly as wide as the name column beneath it, 120, so it covers that
        // column and nothing of the next.
        EXPECT_EQ(frozen->width(), 120);
        EXPECT_EQ(browse->selectionBehavior(), QAbstractItemView::SelectItems);
        ASSERT_EQ(browse->model()->rowCount(), 5);
        // The species numbers are 1, 2, 3, 4 and 6, so the last row, index 4, holds 6: a row index
        // is not simply the number less one.
        EXPECT_EQ(cell(browse, 0, 0), "Poa annua");
        EXPECT_EQ(cell(browse, 4, 1), "6");

        // The add-column dialog: refused width, then accepted.
        drive::whenShown([](QWidget *add) {
            EXPECT_EQ(add->objectName(), "Modify_Ecodbase_Addcolumn");
            EXPECT_EQ(add->windowTitle(), "Add column to  the ecological database");
            EXPECT_EQ(caption(add, "1"), "&Add");
            EXPECT_EQ(caption(add, "2"), "&Cancel");
            EXPECT_TRUE(drive::labels(add).contains("Field name"));
            EXPECT_TRUE(drive::labels(add).contains("Field width"));
            auto *name = drive::child<QLineEdit>(add, "101");
            auto *width = drive::child<QSpinBox>(add, "102");
            EXPECT_EQ(name->maxLength(), 10);
            EXPECT_EQ(width->minimum(), 0);
            EXPECT_EQ(width->maximum(), 20);
            EXPECT_EQ(width->toolTip(), " 0 < width > 21 ");
            drive::type(add, "101", "eiv_l");
            // The width has not been set yet, so Add is refused with an alert and the dialog
            // stays. The spin box lets 0 through, which leaves the check to the button; 1 to 20
            // are accepted.
            drive::click(add, "1");
            EXPECT_TRUE(add->isVisible());
            width->setValue(2);
            drive::click(add, "1");
        });
        drive::click(w, "107");
        // The name was typed as "eiv_l" but the column appears in upper case.
        EXPECT_EQ(headers(browse), (QStringList{"Species name", "Species #", "EIV_L"}));
        // The overlay shares the model, so a new column turns up there too and has to be hidden,
        // or it would no longer show the name alone.
        EXPECT_TRUE(frozen->isColumnHidden(2));
        EXPECT_TRUE(w->isEnabled() && drive::child<QPushButton>(w, "107")->isEnabled());

        // Cancelled: nothing changes.
        drive::whenShown([](QWidget *add) { drive::click(add, "2"); });
        drive::click(w, "107");
        EXPECT_EQ(headers(browse), (QStringList{"Species name", "Species #", "EIV_L"}));

        // A stored edit moves the cursor down.
        editCell(browse, 1, 2, "7");
        QApplication::processEvents();
        EXPECT_EQ(cell(browse, 1, 2), "7");
        EXPECT_EQ(browse->currentIndex().row(), 2);

        // Starts from the first row so that the jump to species 4, at index 3, can only come from
        // the search.
        browse->setCurrentIndex(browse->model()->index(0, 0));
        drive::click(w, "109");
        EXPECT_EQ(browse->currentIndex().row(), 3); // species 4
        EXPECT_EQ(cell(browse, browse->currentIndex().row(), 1), "4");

        drive::click(w, "106");
        EXPECT_EQ(browse->model()->rowCount(), 5);
        EXPECT_EQ(browse->currentIndex().row(), 0);

        browse->setCurrentIndex(browse->model()->index(0, 1));
        // The alert counts columns from 1, so index 1 is reported as column 2.
        drive::click(w, "108"); // "Species #" stays
        // Deleting EIV_L asks for confirmation, and this is the scripted yes.
        env.prompt.scripted.answers = {true};
        browse->setCurrentIndex(browse->model()->index(0, 2));
        drive::click(w, "108");
        EXPECT_EQ(headers(browse), (QStringList{"Species name", "Species #"}));
        drive::click(w, "998");
        drive::click(w, "104");
    });
    EXPECT_TRUE(EcoEditDialog(env.flora));
    EXPECT_EQ(help.pages, std::vector<std::string>{PLOTDESK_SOURCE_DIR "/resources/help/topic_108.html"});
    EXPECT_EQ(env.alerts(), (std::vector<std::string>{"Width must be > 0 and < 21 ", "You can not delete column 2"}));
    const std::vector<std::string> meters = env.prompt.scripted.texts("meter");
    // Only the presence of each meter text is checked, so their order and number may change.
    EXPECT_NE(std::find(meters.begin(), meters.end(), "Preparing ecological database..."), meters.end());
    EXPECT_NE(std::find(meters.begin(), meters.end(), "Modifying ecological database..."), meters.end());
    EXPECT_NE(std::find(meters.begin(), meters.end(), "Synchronizing lists..."), meters.end());
    // The value stored before the column went is in the kept table.
    EXPECT_EQ(env.dump(env.folder("Alpha") + "ecodbase.old"),
              (std::vector<std::string>{"SPECIES_NR:N:5|EIV_L:C:2", "1|", "2|7", "3|", "4|", "6|"}));
    EXPECT_EQ(core::workspace().find(kEcoAlias), nullptr);
}
