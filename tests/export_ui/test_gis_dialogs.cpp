// The GIS export dialogs offscreen: the shapefile dialog's controls, the species check box
// enabled only with species of the last query, the same field refused for X and Y, a run
// through the real writer, Cancel, and the alert of a database without own fields.
#include "core_ui/drive.h"
#include "export/export_env.h"

#include "database/opendb.h"
#include "export/driver/export.h"
#include "export/driver/mode_table.h"
#include "export/ui/gis_dialogs.h"
#include "platform/shapefile.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

using namespace export_test;
using drive::child;
using drive::click;
using drive::whenShown;

namespace
{

// Prepares two selected relevés of which only the first has coordinates, so each export has one
// relevé to write and one to leave out. As the mode's dialog runs inside the EXPORT constructor, a
// test queues its clicks with whenShown first and reads the written files afterwards. The alerts
// and questions of a run collect in the log of env, which a test clears when it needs to see the
// messages of one step alone.
class GisDialogs : public ::testing::Test
{
  protected:
    ExportEnv env;
    void SetUp() override
    {
        database::installDatabaseRoutines();
        exporting::ui::registerGisDialogs();
        env.speciesList({{1, "POA-ANN", "Poa annua"}});
        DbShape shape;
        // Coordinates are text fields of the database's own, added behind the basic ones, which is
        // why the dialogs list them last.
        shape.extraHab = {{"LONGITUDE", 'C', 10, 0}, {"LATITUDE", 'C', 10, 0}};
        env.database("Alpha",
                     {{1,
                       {{1, "r", 6}},
                       {{"LONGITUDE", Value::character("5.5")}, {"LATITUDE", Value::character("52.25")}}},
                      {2, {{1, "r", 6}}}},
                     shape);
        env.select({{1, "Alpha"}, {2, "Alpha"}});
    }
    // Clears the global port again, so that it does not outlast the test.
    void TearDown() override { core::installDatabasePort(nullptr); }
    // The default name without its extension; each test adds the one its format writes.
    std::string base() { return env.out() + "pwexport"; }
};

// Collects the texts of a combo box in order, so that a part of them can be compared as one list.
QStringList items(QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// Goes through the same dialog twice, first without and then with species of a query. Both runs
// write the same file name, so the second also passes the overwrite question.
TEST_F(GisDialogs, ShapefileDialogControlsRulesAndRun)
{
    for (const bool withSpecies : {false, true}) {
        // Cleared on each pass, so the state depends only on withSpecies. An entry is an array
        // that holds the species number, here 1 for Poa annua.
        env.flora.aSelectedSpecies.clear();
        if (withSpecies) env.flora.aSelectedSpecies.push_back(Value::array({Value::number(1)}));
        env.scripted().answers = {true}; // the second run overwrites the first one's set
        whenShown([&](QWidget *d) {
            EXPECT_EQ(d->objectName(), "Dialog_Export_Shapefile_int");
            EXPECT_EQ(d->windowTitle(), "Export to Shape file");
            // The picture is taken on the second pass, where the species check box is enabled.
            if (withSpecies) drive::snapshot(d, "Dialog_Export_Shapefile_int");
            for (const char *id : {"101", "112", "102", "1010", "114", "1001", "1002", "998", "111"})
                child<QWidget>(d, id);
            const std::vector<std::pair<const char *, const char *>> captions = {
                {"113", "&Load"},
                {"115", "&Save"},
                {"117", "Export selected species names "},
                {"1001", "&Export"}};
            for (const auto &[id, caption] : captions)
                EXPECT_EQ(child<QAbstractButton>(d, id)->text(), caption) << id;
            EXPECT_EQ(child<QWidget>(d, "113")->toolTip(), "Load preferences");
            EXPECT_EQ(child<QWidget>(d, "115")->toolTip(), "Save preferences");
            EXPECT_EQ(child<QLineEdit>(d, "102")->text(), "pwexport.shp");
            auto *x = child<QComboBox>(d, "103");
            auto *y = child<QComboBox>(d, "104");
            // Takes the last two entries, since the fields before them are the basic set.
            // LONGITUDE is shown as Longitude.
            EXPECT_EQ(items(x).mid(items(x).size() - 2), (QStringList{"Longitude", "Latitude"}));
            EXPECT_EQ(x->currentIndex(), 0);
            EXPECT_EQ(child<QCheckBox>(d, "117")->isEnabled(), withSpecies);
            // The same field for both is refused and the dialog stays.
            click(d, "1001");
            // Both boxes still stand on their first field, so an Export click without any choice
            // gives this alert.
            EXPECT_EQ(env.scripted().texts("alert"),
                      std::vector<std::string>{"You may not select the same field for X and y-coordinate"});
            EXPECT_TRUE(d->isVisible());
            // Removes the refusal from the log, so that the check after the run sees only what the
            // run itself reported.
            env.scripted().log.clear();
            // Looked up by text, because the position depends on how many basic fields come first.
            x->setCurrentIndex(x->findText("Longitude"));
            y->setCurrentIndex(y->findText("Latitude"));
            auto *list = child<QListWidget>(d, "111");
            // Chooses a field to be written with the shapes.
            list->item(0)->setSelected(true);
            click(d, "1001");
        });
        exporting::EXPORT run(31);
        EXPECT_TRUE(run.dialogResult) << withSpecies;
        const platform::ShapeBoxes read = platform::readShapeBoxes(base() + ".shp");
        // Relevé 2 has no coordinates and is skipped, so one record remains. The check also guards
        // the access to records[0] below.
        ASSERT_EQ(read.records.size(), 1u);
        // The X field was Longitude, and for relevé 1 that is 5.5.
        EXPECT_DOUBLE_EQ(read.records[0].box->xmin, 5.5);
        EXPECT_EQ(env.scripted().texts("alert"),
                  std::vector<std::string>{"1 releves have not been exported (empty XY-coordinates)"});
        // Emptied for the second pass, whose first check expects exactly one alert.
        env.scripted().log.clear();
    }
}

// Cancel leaves the result false and writes no .shp file.
TEST_F(GisDialogs, ShapefileCancelWritesNothing)
{
    whenShown([](QWidget *d) { click(d, "1002"); });
    exporting::EXPORT run(31);
    EXPECT_FALSE(run.dialogResult);
    EXPECT_FALSE(std::filesystem::exists(base() + ".shp"));
}

// Opens the dialog twice. Cancel has to come first, because its check that no .kml exists would
// fail once the Export pass had written one.
TEST_F(GisDialogs, GoogleEarthDialogControlsAndRun)
{
    for (const char *button : {"1002", "1001"}) {
        whenShown([&](QWidget *d) {
            EXPECT_EQ(d->objectName(), "Dialog_Export_GoogleEarth");
            EXPECT_EQ(d->windowTitle(), "Export to Shapefile");
            drive::snapshot(d, "Dialog_Export_GoogleEarth");
            EXPECT_EQ(child<QLineEdit>(d, "102")->text(), "pwexport");
            const std::vector<std::pair<const char *, const char *>> captions = {
                {"103", "Create compressed KMZ file "},
                {"104", "Immediately show distribution in Google Earth"}};
            for (const auto &[id, caption] : captions) {
                EXPECT_EQ(child<QCheckBox>(d, id)->text(), caption) << id;
                EXPECT_TRUE(child<QCheckBox>(d, id)->isChecked()) << id;
            }
            // Unchecking the first box asks for a plain .kml instead of a compressed .kmz;
            // unchecking the second keeps the run from starting a viewer on the test machine.
            child<QCheckBox>(d, "103")->setChecked(false);
            child<QCheckBox>(d, "104")->setChecked(false);
            click(d, button);
        });
        exporting::EXPORT run(33);
        EXPECT_EQ(run.dialogResult, std::string(button) == "1001");
        EXPECT_EQ(std::filesystem::exists(base() + ".kml"), std::string(button) == "1001") << button;
    }
    // Checked after both passes, so neither may have written the compressed form.
    EXPECT_FALSE(std::filesystem::exists(base() + ".kmz"));
}

// Changes the layout and watches the proposed file name follow it, then exports with the layout
// chosen last.
TEST_F(GisDialogs, MapDialogLayoutsNameTheFile)
{
    bool looked = false;
    whenShown([&](QWidget *d) {
        looked = true;
        EXPECT_EQ(d->objectName(), "Dialog_Export_Map");
        EXPECT_EQ(d->windowTitle(), "Export to mapping file");
        drive::snapshot(d, "Dialog_Export_Map");
        const std::vector<std::pair<const char *, const char *>> captions = {
            {"104", "Great-Brittain (GINMAP-format)"},
            {"105", "South-Africa"},
            {"106", "Greece"},
            {"107", "DMAP-format"},
            {"108", "QuickMap data file (Spain only)"}};
        for (const auto &[id, caption] : captions)
            EXPECT_EQ(child<QAbstractButton>(d, id)->text(), caption) << id;
        EXPECT_TRUE(child<QAbstractButton>(d, "104")->isChecked());
        auto *file = child<QLineEdit>(d, "102");
        EXPECT_EQ(file->text(), "pwexport.map");
        // This layout writes a table, so the extension turns to .dbf. The next click must bring
        // .map back, which shows that the name follows each change and not just the first.
        click(d, "108");
        EXPECT_EQ(file->text(), "pwexport.dbf");
        click(d, "106");
        EXPECT_EQ(file->text(), "pwexport.map");
        click(d, "1001");
    });
    exporting::EXPORT run(16);
    EXPECT_TRUE(looked);
    // Greece, from the one relevé with coordinates, read as degree texts ("5.5" is 55 degrees).
    EXPECT_EQ(ExportEnv::slurp(base() + ".map"), ExportEnv::crlf({"1\t55.000000\t52.416667\t\"\""}));
}

// Calls the dialog function directly on an owner whose field list has been cut, to reach the case
// in which no field could hold a coordinate.
TEST_F(GisDialogs, ShapefileWithoutOwnFieldsOnlyAlerts)
{
    // An empty entry for mode 14 lets the constructor fill the owner without opening a dialog.
    exporting::registerModeDialog(14, {});
    exporting::EXPORT owner(14); // the scan alone
    // Makes sure that there is something to cut: the scan must have found fields beyond the first
    // 36, or the case would not be set up by the next line.
    ASSERT_GT(owner.aComHabFlds.size(), 36u);
    // Has to follow the constructor, since its scan fills the list. The coordinate fields stand at
    // the end, so the cut takes them away.
    owner.aComHabFlds.resize(36); // the basic set only
    // No dialog: the call returns without an event loop.
    EXPECT_FALSE(exporting::ui::Shapefile(owner));
    EXPECT_EQ(env.scripted().texts("alert"),
              std::vector<std::string>{"Sorry, there are no fields available to define XY-coordinates"});
}

} // namespace
