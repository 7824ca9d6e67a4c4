// The picker's dialogs offscreen: "Species_Pick", "Species_Select", "Species_Table",
// "Filter_speclist" and the browse's popup menu, driven through their controls and keys.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTableView>

#include <gtest/gtest.h>

#include <fstream>

#include "core_ui/drive.h"
#include "species_ui/test_species_pick_drive.h"
#include "species/species_pick.h"
#include "species/test_species_pick_env.h"
#include "species/ui/species_pick_browse.h"

using namespace species;
using drive::caption;
using drive::enabled;
using drive::label;

namespace
{

// The name column of the chosen rows.
QStringList chosen(QWidget *dialog, int column)
{
    // The column is the caller's choice: 2 and 3 give the minimum and maximum cover in
    // Species_Select, 0 the name in Species_Table.
    QStringList out;
    auto *rows = drive::child<QTableView>(dialog, "102");
    if (!rows) return out;
    for (int r = 0; r < rows->model()->rowCount(); ++r)
        out << rows->model()->index(r, column).data().toString();
    return out;
}

// Takes the species number from the first element of each row. A row without a number there
// becomes -1, which matches no species and makes the comparison fail.
std::vector<int> numbers(const xbase::Array &rows)
{
    std::vector<int> out;
    for (const xbase::Value &v : rows)
        out.push_back(v.arr()[0].isNumber() ? int(v.arr()[0].num()) : -1);
    return out;
}

// Chooses a menu entry as the keyboard does.
void choose(QMenu &menu, int action)
{
    // The index counts separators too, so in the picker's menu entry 2 is the dividing line and
    // not a command.
    menu.setActiveAction(menu.actions()[action]);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&menu, &press);
}

// Checks that a dialog has handed the list back as it found it: on tag 1 and with its 479 keys in
// view, so with no filter, range or number ceiling left behind. It is called after OK as well as
// after Cancel.
void expectPlainList(PickEnv &env)
{
    xbase::WorkArea &list = env.list();
    EXPECT_EQ(list.order(), 1u);
    list.goTop();
    EXPECT_EQ(list.keyCount(), 479u);
}

TEST(SpeciesPick, ControlsSearchAndOk)
{
    PickEnv env;
    env.useExample();
    drive::HelpPages help;
    SPECIES s;
    drive::whenShown([&](QWidget *w) {
        EXPECT_EQ(w->objectName(), "Species_Pick");
        EXPECT_EQ(w->windowTitle(), "Select species");
        EXPECT_EQ(w->pos(), QPoint(0, 0));
        EXPECT_EQ(caption(w, "1"), "&OK");
        EXPECT_EQ(caption(w, "1002"), "&Cancel");
        EXPECT_EQ(caption(w, "120"), "&Filter");
        EXPECT_EQ(caption(w, "998"), "&Help");
        EXPECT_TRUE(enabled(w, "120"));
        // The layer box depends on the call: Pick() without a layer leaves it disabled, while the
        // next test passes layer 6 and finds it enabled.
        EXPECT_FALSE(enabled(w, "102")); // no preset layer
        auto *view = drive::child<QTableView>(w, "101");
        EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(), "Scientific name");
        EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), "Native name");
        EXPECT_EQ(label(w, "1010"), "...-...");
        // The letters fill the code pattern "...-..." and narrow the browse at the same time.
        // After "poaann" the pattern reads POA-ANN and one row is left.
        drive::speciesKeys(w, "poaann");
        EXPECT_EQ(label(w, "1010"), "POA-ANN");
        EXPECT_EQ(view->model()->rowCount(), 1);
        EXPECT_EQ(view->currentIndex().data().toString(), "Poa annua");
        EXPECT_EQ(label(w, "1000"), "Poa annua L.");
        // Return accepts the species found. The line then shows number and name instead of the
        // pattern, the narrowing is lifted so other rows are visible again, and the current row
        // stays on Poa annua.
        drive::speciesKeys(w, "\r");
        EXPECT_EQ(label(w, "1010"), "237 - Poa annua");
        EXPECT_GT(view->model()->rowCount(), 1); // the range is gone
        EXPECT_EQ(view->currentIndex().data().toString(), "Poa annua");
        drive::click(w, "998");
        drive::click(w, "1");
    });
    const auto picked = s.Pick();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->nSpecies, 237);
    EXPECT_EQ(picked->nLayer, 0);
    // The name returned is the scientific name, a blank and the suffix of the layer; without a
    // preset layer that is layer 0.
    EXPECT_EQ(picked->cName, "Poa annua " + layerSuffixes()[0]);
    EXPECT_EQ(help.pages, std::vector<std::string>{core::ui::helpPage(23)});
    expectPlainList(env);
}

TEST(SpeciesPick, PresetNumberAndLayerAndCancel)
{
    PickEnv env;
    env.useExample();
    SPECIES s;
    drive::whenShown([&](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), "Replace species");
        auto *layer = drive::child<QComboBox>(w, "102");
        EXPECT_TRUE(layer->isEnabled());
        EXPECT_EQ(layer->currentIndex(), 6);
        EXPECT_EQ(layer->count(), 10);
        EXPECT_EQ(drive::child<QTableView>(w, "101")->currentIndex().data().toString(), "Plantago major");
        // The layer is changed from the preset 6 to 1, so the result shows that Pick reads the box
        // on OK and does not return the preset.
        layer->setCurrentIndex(1);
        drive::click(w, "1");
    });
    const auto picked = s.Pick(std::string("Replace species"), 234, 6);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->nSpecies, 234);
    EXPECT_EQ(picked->nLayer, 1);
    EXPECT_EQ(picked->cName, "Plantago major " + layerSuffixes()[1]);

    SPECIES again;
    // Cancel gives an empty result, and the list must be put back in order on this path too.
    drive::whenShown([](QWidget *w) { drive::click(w, "1002"); });
    EXPECT_FALSE(again.Pick());
    expectPlainList(env);
}

TEST(SpeciesPick, NumberCeilingHidesHigherNumbersWhileOpen)
{
    PickEnv env;
    env.useExample();
    SPECIES s;
    drive::whenShown([&](QWidget *w) {
        EXPECT_EQ(drive::child<QTableView>(w, "101")->currentIndex().data().toString(), "Plantago major");
        xbase::WorkArea &list = env.list();
        // The loop walks the same work area that the browse shows. The record number is kept and
        // restored, because OK would otherwise act on wherever the walk ended.
        const uint32_t at = list.recNo();
        int shown = 0, highest = 0;
        for (list.goTop(); !list.eof(); list.skip()) {
            ++shown;
            highest = std::max(highest, int(list.get("SPECIES_NR").num()));
        }
        list.goTo(at);
        // Exactly 234 and not less: the ceiling is inclusive, so the species that is itself the
        // limit can still be chosen.
        EXPECT_EQ(highest, 234);
        // The bounds show that the ceiling hides part of the 479 records without emptying the
        // list.
        EXPECT_GT(shown, 100);
        EXPECT_LT(shown, 479);
        EXPECT_EQ(drive::child<QTableView>(w, "101")->model()->rowCount(), shown);
        drive::click(w, "1");
    });
    // The empty third argument means no preset layer; the fourth is the highest number offered.
    const auto picked = s.Pick(std::string("Replace 'Poa annua' with..."), 234, {}, 234);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->nSpecies, 234);
    // The ceiling belongs to a single call. If it stayed set, a later Pick on the same object
    // would be limited too.
    EXPECT_FALSE(s.nNumberCeiling);
    expectPlainList(env);
}

TEST(SpeciesPick, UnknownNumberSaysSo)
{
    PickEnv env;
    env.useExample();
    SPECIES s;
    drive::whenShown([&](QWidget *w) {
        // Digits search by species number instead of by code. No record has 99990, so Return
        // raises the alert and chooses nothing.
        drive::speciesKeys(w, "99990\r");
        EXPECT_EQ(env.t.prompt.scripted.texts("alert"), std::vector<std::string>{"Number code unknown"});
        drive::speciesKeys(w, "\x1b"); // handled by the search: the dialog stays
        EXPECT_TRUE(w->isVisible());
        drive::click(w, "1002");
    });
    EXPECT_FALSE(s.Pick());
}

TEST(SpeciesSelect, AddMarkRemoveAndSave)
{
    PickEnv env;
    env.useExample();
    SPECIES s;
    drive::whenShown([&](QWidget *w) {
        EXPECT_EQ(w->objectName(), "Species_Select");
        EXPECT_EQ(w->windowTitle(), "Select species");
        for (const auto &[id, text] : std::vector<std::pair<const char *, const char *>>{
                 {"105", "&Add >>"}, {"106", "&Remove <<"}, {"111", "&Mark"}, {"112", "&Demark"},
                 {"110", "&Load"}, {"108", "&Save"}, {"109", "&Cancel"}, {"120", "&Filter"},
                 {"115", "Include related species"}})
            EXPECT_EQ(caption(w, id), text) << id;
        EXPECT_EQ(drive::child<QWidget>(w, "111")->toolTip(), "Mark obligatory species");
        EXPECT_EQ(drive::child<QWidget>(w, "112")->toolTip(), "Demark obligatory species");
        EXPECT_EQ(drive::child<QWidget>(w, "110")->toolTip(), "Load species from file");
        EXPECT_EQ(drive::child<QLineEdit>(w, "103")->text(), "0");
        EXPECT_EQ(drive::child<QLineEdit>(w, "104")->text(), "100");
        EXPECT_TRUE(enabled(w, "107"));
        EXPECT_FALSE(enabled(w, "111")); // empty list
        EXPECT_EQ(label(w, "1011"), "0");
        auto *rows = drive::child<QTableView>(w, "102");
        EXPECT_EQ(rows->model()->headerData(1, Qt::Horizontal).toString(), "Species name");
        EXPECT_EQ(rows->model()->headerData(2, Qt::Horizontal).toString(), "Min");
        EXPECT_EQ(rows->model()->headerData(3, Qt::Horizontal).toString(), "Max");
        EXPECT_EQ(rows->columnWidth(1), 145);

        drive::speciesKeys(w, "poaann\r");
        // The row to be added is species 237 in layer 6 with a cover from 5 to 50. After Add the
        // code pattern is blank and the maximum is back at 100, ready for the next species.
        drive::child<QComboBox>(w, "107")->setCurrentIndex(6);
        drive::type(w, "103", "5");
        drive::type(w, "104", "50");
        drive::click(w, "105");
        EXPECT_EQ(label(w, "1011"), "1");
        EXPECT_EQ(label(w, "1010"), "...-...");
        EXPECT_EQ(drive::child<QLineEdit>(w, "104")->text(), "100");
        EXPECT_TRUE(enabled(w, "111"));

        // The same species in the same layer is refused; a minimum above the maximum too.
        drive::speciesKeys(w, "poaann\r");
        drive::click(w, "105");
        drive::type(w, "103", "60");
        drive::type(w, "104", "50");
        // Another layer is chosen so that the attempt is not turned down as a duplicate of 237 in
        // layer 6. What remains to refuse is the minimum of 60 above the maximum of 50.
        drive::child<QComboBox>(w, "107")->setCurrentIndex(1);
        drive::click(w, "105");
        drive::type(w, "103", "0");
        // 30000 lies above the limit of 24000. With the minimum back at 0 this is the single
        // reason for the refusal.
        drive::type(w, "104", "30000");
        drive::click(w, "105");
        EXPECT_EQ(label(w, "1011"), "1");
        // The maximum is put back to 100 by hand, as the refused value would otherwise be used for
        // species 234.
        drive::type(w, "104", "100");
        drive::speciesKeys(w, "234\r");
        drive::click(w, "105");
        EXPECT_EQ(label(w, "1011"), "2");
        // The rows keep the cover limits they were added with: 5 to 50 for the first, 0 to 100 for
        // the second.
        EXPECT_EQ(chosen(w, 2), (QStringList{"5", "0"}));
        EXPECT_EQ(chosen(w, 3), (QStringList{"50", "100"}));

        // Marks: the bitmap follows the flag.
        rows->setCurrentIndex(rows->model()->index(1, 0));
        drive::click(w, "111");
        // The pictures are compared as images, since two pixmaps with the same content need not be
        // the same object.
        const QPixmap on = rows->model()->index(1, 0).data(Qt::DecorationRole).value<QPixmap>();
        const QPixmap off = rows->model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>();
        EXPECT_FALSE(on.isNull());
        EXPECT_NE(on.toImage(), off.toImage());
        // The signal is emitted directly in place of a mouse double click. Row 0 was not marked,
        // so the toggle marks it and its picture must now equal the one row 1 has.
        emit rows->doubleClicked(rows->model()->index(0, 0)); // toggles
        EXPECT_EQ(rows->model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().toImage(), on.toImage());
        rows->setCurrentIndex(rows->model()->index(1, 0));
        // Row 1 is demarked again, which leaves row 0 marked and row 1 not. The flags checked
        // after Select are these.
        drive::click(w, "112");

        // Escape and the close box do nothing while rows are chosen.
        qobject_cast<QDialog *>(w)->reject();
        EXPECT_TRUE(w->isVisible());
        drive::click(w, "108");
    });
    // The null pointer means no rows to start from; true makes this a selection in which species
    // can be marked as obligatory.
    const auto rows = s.Select(nullptr, true);
    ASSERT_TRUE(rows);
    EXPECT_EQ(numbers(*rows), (std::vector<int>{237, 234}));
    EXPECT_EQ((*rows)[0].arr()[select_row::kLayer].num(), 6);
    // The mark is read from the returned rows, so the flag travels with the result and is not just
    // a picture in the dialog.
    EXPECT_TRUE((*rows)[0].arr()[select_row::kMark].logical());
    EXPECT_FALSE((*rows)[1].arr()[select_row::kMark].logical());
    EXPECT_EQ(env.t.prompt.scripted.texts("alert"),
              (std::vector<std::string>{"Species already selected", "The minimum cover is above the maximum",
                                        "The maximum cover must be from 0 to 24000"}));
    expectPlainList(env);
}

// Every caption of the list and of the chosen rows whole, a chosen name whole, and names
// that must be cut cut in the middle, so rows that begin alike stay apart.
TEST(SpeciesSelect, ColumnsAsWideAsTheirCaptionsAndNames)
{
    PickEnv env;
    env.useExample();
    SPECIES s;
    drive::whenShown([&](QWidget *w) {
        const auto captionsFit = [](QTableView *view, const char *which) {
            const QFontMetrics metrics = view->horizontalHeader()->fontMetrics();
            for (int c = 0; c < view->model()->columnCount(); ++c) {
                const QString caption = view->model()->headerData(c, Qt::Horizontal).toString();
                // Hidden columns and columns without a caption, such as one that holds just the
                // mark, have no text that could be cut off.
                if (view->isColumnHidden(c) || caption.isEmpty()) continue;
                // The caption and the header's margins either side of it.
                const int margins = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin);
                // A caption 60 pixels wide with a header margin of 4 needs a column of at least 60
                // + 2 * 4 = 68 pixels.
                EXPECT_GE(view->columnWidth(c), metrics.horizontalAdvance(caption) + margins)
                    << which << ": " << caption.toStdString();
            }
            EXPECT_EQ(view->textElideMode(), Qt::ElideMiddle) << which;
        };
        auto *list = drive::child<QTableView>(w, "101");
        auto *rows = drive::child<QTableView>(w, "102");
        captionsFit(list, "list");
        captionsFit(rows, "chosen rows");
        drive::speciesKeys(w, "poaann\r");
        drive::click(w, "105");
        const QString name = rows->model()->index(0, 1).data().toString();
        // An empty name has no width, and the check on the column below would then pass without
        // proving anything.
        ASSERT_FALSE(name.isEmpty());
        EXPECT_GE(rows->columnWidth(1), rows->fontMetrics().horizontalAdvance(name));
        // Checked a second time because adding a row can change the column widths; fitting the
        // name must not squeeze a caption.
        captionsFit(rows, "chosen rows with a row");
        drive::snapshot(w, "species-select");
        drive::click(w, "108");
    });
    EXPECT_TRUE(s.Select(nullptr, true));
}

TEST(SpeciesSelect, LoadedRowsWithRelatedSpeciesAndCancel)
{
    PickEnv env;
    env.useExample();
    // 237 Poa annua; the example's synonyms point at accepted names with VALID_NR.
    xbase::WorkArea &list = env.list();
    // Finds the first synonym in the list and the accepted name it points to. The file will name
    // the accepted species alone, so the synonym can get into the result through "Include related
    // species" and in no other way.
    int synonym = 0, accepted = 0;
    for (list.goTop(); !list.eof(); list.skip(1))
        if (list.get("SYNONYM").logical()) {
            synonym = int(list.get("SPECIES_NR").num());
            accepted = int(list.get("VALID_NR").num());
            break;
        }
    ASSERT_GT(synonym, 0);
    const std::string file = env.t.env.root.path() + "chosen.txt";
    // One species number per line. Binary mode writes the line ends as given, where text mode on
    // Windows would turn "\r\n" into "\r\r\n".
    std::ofstream(file, std::ios::binary) << "237\r\n" << accepted << "\r\n";
    // The Load button asks for a file, and this path is what the scripted prompt replies.
    env.t.prompt.scripted.paths = {file};
    SPECIES s;
    drive::whenShown([&](QWidget *w) {
        drive::click(w, "110");
        EXPECT_EQ(label(w, "1011"), "2");
        EXPECT_FALSE(enabled(w, "111")); // not a marking selection
        // Ticking adds the synonym to the two loaded rows, 2 + 1 = 3. Unticking takes out just the
        // added row, and ticking again brings it back before the dialog is cancelled.
        drive::child<QCheckBox>(w, "115")->setChecked(true);
        EXPECT_EQ(label(w, "1011"), "3");
        drive::child<QCheckBox>(w, "115")->setChecked(false);
        EXPECT_EQ(label(w, "1011"), "2");
        drive::child<QCheckBox>(w, "115")->setChecked(true);
        drive::click(w, "109");
    });
    // Cancel with rows in the list asks whether to save. Yes returns the rows as Save would, so
    // the result here is not empty.
    env.t.prompt.scripted.answers = {true};
    const auto rows = s.Select(nullptr, false);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    // Sorted by VALID_NR, descending.
    for (size_t i = 1; i < rows->size(); ++i)
        EXPECT_GE((*rows)[i - 1].arr()[select_row::kValidNr].num(), (*rows)[i].arr()[select_row::kValidNr].num());
    std::vector<int> got = numbers(*rows);
    EXPECT_NE(std::find(got.begin(), got.end(), synonym), got.end());
    EXPECT_EQ(env.t.prompt.scripted.texts("yesno"), std::vector<std::string>{"Save changings ?"});

    // No: the rows are dropped. An empty list closes without a question.
    SPECIES no;
    // The second run starts from the rows of the first, so that Cancel has something to ask about.
    // Answering no gives an empty result.
    const xbase::Array initial = *rows;
    drive::whenShown([](QWidget *w) { drive::click(w, "109"); });
    env.t.prompt.scripted.answers = {false};
    EXPECT_FALSE(no.Select(&initial, true));
    SPECIES empty;
    drive::whenShown([](QWidget *w) { drive::click(w, "109"); });
    EXPECT_FALSE(empty.Select(nullptr, true));
    // Two questions in all, from the first and second runs; the third had an empty list and closed
    // without one.
    EXPECT_EQ(env.t.prompt.scripted.texts("yesno").size(), 2u);
}

TEST(SpeciesTable, AddWithLayerResetAndRemove)
{
    PickEnv env;
    // The setting has to be written before the SPECIES object is made, because lResetLayer is
    // already expected to be true straight after construction.
    env.setting("Format", "Static layer", ".T.");
    env.useExample();
    drive::HelpPages help;
    SPECIES s;
    EXPECT_TRUE(s.lResetLayer);
    drive::whenShown([&](QWidget *w) {
        EXPECT_EQ(w->objectName(), "Species_Table");
        EXPECT_EQ(caption(w, "998"), "&Help");
        EXPECT_EQ(w->findChild<QWidget *>("111"), nullptr);
        auto *rows = drive::child<QTableView>(w, "102");
        EXPECT_EQ(rows->model()->columnCount(), 1);
        EXPECT_EQ(rows->model()->headerData(0, Qt::Horizontal).toString(), "Species name");
        EXPECT_EQ(rows->columnWidth(0), 350);
        auto *layer = drive::child<QComboBox>(w, "107");
        drive::speciesKeys(w, "234\r");
        // After Return the focus should move on to the layer box. hasFocus() can be true only in
        // the active window, which an offscreen run does not guarantee, so an inactive window is
        // accepted as well.
        EXPECT_TRUE(layer->hasFocus() || !w->isActiveWindow());
        layer->setCurrentIndex(4);
        drive::click(w, "105");
        EXPECT_EQ(layer->currentIndex(), 0); // "Static layer"
        drive::speciesKeys(w, "poaann\r");
        drive::click(w, "105");
        EXPECT_EQ(label(w, "1011"), "2");
        // Removes the row of species 234. Poa annua remains, and it carries layer 0 although 234
        // was added in layer 4, because the box was reset in between.
        rows->setCurrentIndex(rows->model()->index(0, 0));
        drive::click(w, "106");
        EXPECT_EQ(chosen(w, 0), QStringList{QString::fromStdString("Poa annua " + layerSuffixes()[0]).trimmed()});
        drive::click(w, "998");
        drive::click(w, "108");
    });
    const auto rows = s.Table();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    // A row of Table starts with the species number, followed by the layer.
    EXPECT_EQ((*rows)[0].arr()[0].num(), 237);
    EXPECT_EQ((*rows)[0].arr()[1].num(), 0);
    EXPECT_EQ(help.pages, std::vector<std::string>{core::ui::helpPage(17)});
}

TEST(SpeciesTable, CancelAsksAndDropsOnNo)
{
    PickEnv env;
    // This list has no layers, which leaves the layer box disabled. The species alone then decides
    // what counts as a duplicate.
    env.useList("Nolayer", sampleRows(), {.codeWidth = 8});
    SPECIES s;
    drive::whenShown([&](QWidget *w) {
        EXPECT_FALSE(enabled(w, "107")); // no layers
        drive::speciesKeys(w, "poaann\r");
        drive::click(w, "105");
        drive::click(w, "105"); // the same species again, whatever the layer box shows
        EXPECT_EQ(label(w, "1011"), "1");
        drive::click(w, "109");
    });
    // No to the question drops the chosen row, so Table returns an empty result just as for a
    // cancelled Pick.
    env.t.prompt.scripted.answers = {false};
    EXPECT_FALSE(s.Table());
    EXPECT_EQ(env.t.prompt.scripted.texts("yesno"), std::vector<std::string>{"Save changings ?"});
    EXPECT_EQ(env.t.prompt.scripted.texts("alert"), std::vector<std::string>{"Species already selected"});
}

TEST(SpeciesFilter, CancelledDialogKeepsTheSettings)
{
    PickEnv env;
    // The setting is a row of ten flags, one per species group by position. The third is set,
    // which ticks box 104 and gives the filter "03".
    env.setting("SpeciesGroups", "Groups", "0,0,1,0,0,0,0,0,0,0");
    env.useExample();
    SPECIES s;
    s.SetFlora();
    drive::whenShown([](QWidget *w) {
        EXPECT_TRUE(drive::child<QCheckBox>(w, "104")->isChecked());
        // A box is ticked before the dialog is rejected, so that there is a change to be thrown
        // away. Neither the file nor cFilter2 may show it.
        drive::child<QCheckBox>(w, "101")->setChecked(true);
        qobject_cast<QDialog *>(w)->reject();
    });
    s.FilterDlg(true);
    // The file is loaded into a new object, so the check is on what is on disk and not on values
    // held in memory.
    platform::ProfileFile ini(env.iniFile());
    ini.load();
    EXPECT_EQ(ini.getString("SpeciesGroups", "Groups"), "0,0,1,0,0,0,0,0,0,0");
    EXPECT_EQ(s.cFilter2, "03");
    s.ResetFlora();
}

TEST(SpeciesFilter, DialogWritesTheGroupsAndFilters)
{
    PickEnv env;
    env.useExample();
    SPECIES s;
    s.SetFlora();
    drive::whenShown([](QWidget *w) {
        EXPECT_EQ(w->objectName(), "Filter_speclist");
        EXPECT_EQ(w->windowTitle(), "Filter soortenlijst");
        for (const auto &[id, text] : std::vector<std::pair<const char *, const char *>>{
                 {"101", "Vaatplanten"}, {"103", "Kranswieren"}, {"104", "Mossen"}, {"105", "Korstmossen"},
                 {"106", "Paddestoelen"}, {"107", "Wieren"}, {"109", "Toon synoniemen"}, {"1", "&OK"}})
            EXPECT_EQ(caption(w, id), text) << id;
        EXPECT_TRUE(drive::child<QCheckBox>(w, "101")->isChecked());
        EXPECT_FALSE(drive::child<QCheckBox>(w, "106")->isChecked());
        // Unticks the groups and the synonyms. Box 106 is left out because it was just seen to be
        // off.
        for (const char *id : {"101", "103", "104", "105", "109"})
            drive::child<QCheckBox>(w, id)->setChecked(false);
        drive::click(w, "1");
    });
    s.FilterDlg(true);
    platform::ProfileFile ini(env.iniFile());
    ini.load();
    // With no group ticked the filter would hide the whole list. Group 1 is therefore written
    // instead, as the first of the ten flags.
    EXPECT_EQ(ini.getString("SpeciesGroups", "Groups"), "1,0,0,0,0,0,0,0,0,0"); // none ticked: group 1
    EXPECT_EQ(ini.getString("SpeciesGroups", "Synonyms"), "0");
    xbase::WorkArea &list = env.list();
    size_t shown = 0;
    // Walks the list as filtered. The counter rises with each record, and the lower bound
    // afterwards keeps an empty walk from passing as a success.
    for (list.goTop(); !list.eof(); list.skip(1), ++shown) {
        EXPECT_EQ(list.get("GROUP").num(), 1);
        EXPECT_FALSE(list.get("SYNONYM").logical());
    }
    EXPECT_GT(shown, 200u);
    s.ResetFlora();
}

TEST(SpeciesMenu, AcousticWarningsAndResetLayerAreWritten)
{
    PickEnv env;
    env.useExample();
    SPECIES s;
    drive::whenShown([&](QWidget *w) {
        drive::whenShown(
            [](QWidget *popup) {
                auto *menu = qobject_cast<QMenu *>(popup);
                ASSERT_NE(menu, nullptr);
                QStringList texts;
                // The separator has an empty text, which is the "" in third place.
                for (QAction *a : menu->actions())
                    texts << a->text();
                EXPECT_EQ(texts, (QStringList{"Acoustic warnings", "Reset layer", "", "Select font", "Select color"}));
                EXPECT_FALSE(menu->actions()[0]->isChecked());
                choose(*menu, 0);
            },
            true);
        // RightClick shows the menu and returns once an entry has been chosen, so the handler for
        // the popup must be registered first, and again for the second call.
        s.RightClick(1, 1);
        drive::whenShown(
            [](QWidget *popup) {
                auto *menu = qobject_cast<QMenu *>(popup);
                ASSERT_NE(menu, nullptr);
                // The menu is opened a second time to see that the first choice is remembered and
                // shown as a tick.
                EXPECT_TRUE(menu->actions()[0]->isChecked());
                choose(*menu, 1);
            },
            true);
        s.RightClick(1, 1);
        // The picker is cancelled on purpose: the menu's settings must be written all the same, as
        // they do not depend on a species being picked.
        drive::click(w, "1002");
    });
    s.Pick();
    platform::ProfileFile ini(env.iniFile());
    ini.load();
    // The switches are stored in the file as xBase logicals, ".T." for on.
    EXPECT_EQ(ini.getString("Format", "Beep"), ".T.");
    EXPECT_EQ(ini.getString("Format", "Static layer"), ".T.");
    // The choice must also reach the object itself, not just the file.
    EXPECT_TRUE(s.lResetLayer);
}

} // namespace
