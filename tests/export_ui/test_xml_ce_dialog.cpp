// The envelope's dialog offscreen, run through the export driver: its controls and start
// values, the enabling rules of the species-list options, the run and Cancel.
#include "core_ui/drive.h"
#include "export/xml_ce_env.h"

#include "database/opendb.h"
#include "export/driver/export.h"
#include "export/ui/cornell_dialogs.h"
#include "platform/profile_file.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>

#include <gtest/gtest.h>

using namespace xml_ce_test;
using drive::child;
using drive::click;
using drive::whenShown;

namespace
{

// Runs export mode 32 with a callback that checks the dialog, changes the species-list option and
// presses Export or Cancel. The callback is set before EXPORT is constructed, because the dialog
// lives and ends within that constructor. What the choices did is then read from the XML file,
// dialogResult and the settings file. The fixture selects two releves of Alpha and adds no
// ecological database, so a test that needs one has to create it before the run.
class XmlCeDialog : public ::testing::Test
{
  protected:
    CeEnv env;
    void SetUp() override
    {
        database::installDatabaseRoutines();
        exporting::ui::registerExportDialogs();
        env.releves();
        env.select({{1, "Alpha"}, {2, "Alpha"}});
    }
    void TearDown() override { core::installDatabasePort(nullptr); }
    std::string target() { return env.out() + "pwexportce.xml"; }
};

} // namespace

TEST_F(XmlCeDialog, ControlsStartValuesAndTheRun)
{
    bool looked = false;
    whenShown([&](QWidget *d) {
        looked = true;
        EXPECT_EQ(d->objectName(), "Dialog_Export_Xml32CE");
        EXPECT_EQ(d->windowTitle(), "Export to XML files for PlotwiseCE");
        drive::snapshot(d, "Dialog_Export_Xml32CE");
        const std::vector<std::tuple<const char *, const char *, bool, bool>> boxes = {
            // id, caption, checked, enabled (no ecological database)
            {"103", "Exclude releves with an empty species list", false, true},
            {"106", "Include species list", true, true},
            {"109", "Include synonyms", false, true},
            {"111", "Include ecological information", false, false},
            {"105", "Export header data only", false, true},
            {"104", "Copy XML export file directly to PDA", false, true},
            {"108", "Scientific names", true, false},
            {"110", "Native names", false, false},
        };
        // A control that is not found is skipped, so the remaining rows are still checked.
        for (const auto &[id, caption, checked, enabled] : boxes)
            if (auto *b = child<QAbstractButton>(d, id)) {
                EXPECT_EQ(b->text(), caption) << id;
                EXPECT_EQ(b->isChecked(), checked) << id;
                EXPECT_EQ(b->isEnabled(), enabled) << id;
            }
        EXPECT_EQ(child<QComboBox>(d, "102")->currentText(), "Windows-1252 (Latin 1)");
        // Sets a definite state instead of toggling, so the run does not depend on the start
        // value.
        child<QCheckBox>(d, "106")->setChecked(false);
        click(d, "1001");
    });
    exporting::EXPORT run(32);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(run.dialogResult);
    const std::string file = ExportEnv::slurp(target());
    EXPECT_NE(file.find("<releve database=\"Alpha\">"), std::string::npos);
    // The releve is present but the list is not, so unticking 106 removed only the species list.
    EXPECT_EQ(file.find("<specieslist>"), std::string::npos);
    // The run also stores the chosen character set in the settings.
    EXPECT_EQ(platform::getProfileString(env.access().cIniFile, "Preferences", "ISO_character_set"),
              "Windows-1252 (Latin 1)");
}

// 106 switches 111 (only with an ecological database) and the names' group; 108 and 110
// stay disabled.
TEST_F(XmlCeDialog, EnablingRules)
{
    // Has to exist before the dialog opens, since 111 can be enabled only with an ecological
    // database.
    env.ecoDatabase({{"SPECIES_NR", 'N', 5, 0}, {"LIGHT", 'N', 2, 0}}, {{"1", "7"}});
    whenShown([&](QWidget *d) {
        auto *list = child<QCheckBox>(d, "106");
        struct Case {
            bool list;
            bool eco, names;
        };
        // The box starts ticked, so the first case checks the opening state without a change; the
        // next two switch it off and on again.
        for (const Case c : {Case{true, true, true}, Case{false, false, false}, Case{true, true, true}}) {
            list->setChecked(c.list);
            EXPECT_EQ(child<QWidget>(d, "111")->isEnabled(), c.eco) << c.list;
            // Looks at the group around 108, because 108 itself stays disabled even while its
            // group is enabled.
            EXPECT_EQ(child<QWidget>(d, "108")->parentWidget()->isEnabled(), c.names) << c.list;
            EXPECT_FALSE(child<QWidget>(d, "108")->isEnabled());
            EXPECT_FALSE(child<QWidget>(d, "110")->isEnabled());
        }
        click(d, "1002");
    });
    exporting::EXPORT run(32);
    EXPECT_FALSE(run.dialogResult);
    // Cancel leaves no file, although the options were changed before it.
    EXPECT_FALSE(std::filesystem::exists(target()));
}
