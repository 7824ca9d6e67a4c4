// The identification dialogs, offscreen, over a real database and the stand-in programs:
// captions and controls, what enables what, the options' defaults and limits, the folder
// button, Execute running the identification, Cancel before and during a run.
#include "analysis/identify_env.h"
#include "core_ui/drive.h"

#include "analysis/ui/identify_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <csignal>

using namespace identify_test;
using analysis::IDENTIFY;

namespace
{

// Looks among buttons only, check boxes and radio buttons included; labels are read through
// drive::labels instead.
QString caption(QWidget *d, const char *id)
{
    if (auto *b = d->findChild<QAbstractButton *>(id)) return b->text();
    return "<none>";
}

// The tests call start themselves because the program differs: 1 for ASSOCIA, 2 for SynDiaT. The
// dialogs are installed with the fixture's own widget as parent and are withdrawn before the
// environment goes.
class IdentifyDialogTest : public ::testing::Test
{
  protected:
    void start(int program)
    {
        env = std::make_unique<IdentifyEnv>(program);
        env->installFake(program);
        // The two files become the entries of the ASSOCIA dialog's system list, shown without
        // their extension.
        env->write(env->identDir + "PG-01-43.sys", "s");
        env->write(env->identDir + "pg-2005.sys", "s");
        env->set("ASSOCIA", "Version", "2006");
        analysis::ui::installIdentifyDialogs(&parent);
    }
    void TearDown() override
    {
        analysis::ui::installIdentifyDialogs(nullptr);
        env.reset();
    }
    // Counts the records of a result table beside the database. A table that was never made counts
    // as 0, so a test can ask this after a run that stored nothing.
    size_t stored(const std::string &table)
    {
        const std::string path = env->marsh->path + table;
        return std::filesystem::exists(path) ? xbase::DbfTable::open(path, {true, true})->recCount() : 0;
    }

    QWidget parent;
    std::unique_ptr<IdentifyEnv> env;
};

} // namespace

TEST_F(IdentifyDialogTest, AssociaDialogAndItsOptions)
{
    start(1);
    const std::string kept = env->out() + "kept/";
    std::filesystem::create_directories(kept);
    // The folder button takes one path per click: the empty one acts as a cancelled folder dialog,
    // the second as a choice.
    env->scripted().paths = {"", kept};
    bool reached = false;
    drive::whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "_classify_associa");
        EXPECT_EQ(d->windowTitle(), "Synsystematical identification of releves using ASSOCIA");
        drive::snapshot(d, "_classify_associa");
        for (const auto &[id, text] : std::vector<std::pair<const char *, const char *>>{
                 {"110", "Save"},
                 {"105", "Include comprehensive diagnostic report"},
                 {"103", "ASSOCIA options >>"},
                 {"1", "&Execute"},
                 {"2", "&Cancel"},
                 {"998", "&Help"}})
            EXPECT_EQ(caption(d, id), text) << id;
        EXPECT_EQ(drive::child<QPushButton>(d, "114")->toolTip(), "Select a directory");
        EXPECT_TRUE(drive::labels(d).contains("Max. number of alternatives to store in database"));
        auto *systems = drive::child<QComboBox>(d, "102");
        EXPECT_EQ(systems->count(), 2);
        // The name of "PG-01-43.sys" is shown in another letter case, and it comes before
        // "pg-2005".
        EXPECT_EQ(systems->currentText(), "Pg-01-43");
        auto *store = drive::child<QSpinBox>(d, "104");
        EXPECT_TRUE(store->isEnabled());
        EXPECT_EQ(store->value(), 2);
        EXPECT_EQ(store->maximum(), 10);
        // Save enables the folder button and, for a program of 2005 or later, diagnostics.
        auto *save = drive::child<QCheckBox>(d, "110");
        EXPECT_FALSE(drive::child<QPushButton>(d, "114")->isEnabled());
        EXPECT_FALSE(drive::child<QCheckBox>(d, "105")->isEnabled());
        // Save is off at the start, so both dependent controls are checked in their disabled state
        // first. The version set in start is 2006, which is late enough for diagnostics.
        save->setChecked(true);
        EXPECT_TRUE(drive::child<QPushButton>(d, "114")->isEnabled());
        EXPECT_TRUE(drive::child<QCheckBox>(d, "105")->isEnabled());
        // A cancelled folder dialog changes nothing; a chosen folder is shown and used.
        auto *folder = drive::child<QLineEdit>(d, "113");
        const QString before = folder->text();
        drive::click(d, "114");
        EXPECT_EQ(folder->text(), before);
        drive::click(d, "114");
        EXPECT_EQ(folder->text().toStdString(), kept);

        // Registered before button "103" is clicked, since that click opens the options window and
        // the steps run inside it.
        drive::whenShown([&](QWidget *o) {
            EXPECT_EQ(o->objectName(), "_Classify_associa_options");
            EXPECT_EQ(o->windowTitle(), "ASSOCIA options");
            drive::snapshot(o, "_Classify_associa_options");
            EXPECT_EQ(drive::child<QComboBox>(o, "111")->currentIndex(), 2);
            EXPECT_EQ(drive::child<QDoubleSpinBox>(o, "107")->value(), 0.6);
            // Button "112" puts the default values in place: field "107" goes from 0.6 to 0.4,
            // which is the value found under "Power" after the run.
            drive::click(o, "112");
            EXPECT_EQ(drive::child<QComboBox>(o, "111")->currentText(),
                      "3 Combined, normalised incompl. & weird species");
            EXPECT_TRUE(drive::child<QCheckBox>(o, "104")->isChecked());
            EXPECT_EQ(drive::child<QDoubleSpinBox>(o, "103")->value(), 0.5);
            EXPECT_EQ(drive::child<QDoubleSpinBox>(o, "106")->value(), 0.5);
            EXPECT_EQ(drive::child<QDoubleSpinBox>(o, "107")->value(), 0.4);
            EXPECT_EQ(drive::child<QSpinBox>(o, "108")->value(), 20);
            EXPECT_EQ(drive::child<QSpinBox>(o, "109")->value(), 5);
            for (const char *id : {"103", "106", "107"}) {
                auto *spin = drive::child<QDoubleSpinBox>(o, id);
                EXPECT_EQ(spin->minimum(), 0);
                EXPECT_EQ(spin->maximum(), 1);
                EXPECT_EQ(spin->singleStep(), 0.05);
            }
            EXPECT_EQ(drive::child<QSpinBox>(o, "108")->minimum(), 4);
            EXPECT_EQ(drive::child<QSpinBox>(o, "108")->maximum(), 100);
            EXPECT_EQ(drive::child<QSpinBox>(o, "109")->minimum(), 1);
            EXPECT_EQ(drive::child<QSpinBox>(o, "109")->maximum(), 10);
            // Here button "2" closes the window with the new values kept, as the store limit and
            // the saved settings show; in the main dialog the same number cancels.
            drive::click(o, "2");
        });
        drive::click(d, "103");
        // The store limit follows the new number of alternatives.
        EXPECT_EQ(store->maximum(), 5);
        reached = true;
        drive::click(d, "1");
    });
    // Run returns after the dialog has closed, so what follows looks at the finished run: the
    // stored records, the settings written to the ini file and the output in the chosen folder.
    IDENTIFY().Run();
    EXPECT_TRUE(reached);
    EXPECT_EQ(stored("associa.dbf"), 36u); // three relevés, the three syntaxa the program gives each
    const std::string ini = env->access().cIniFile;
    EXPECT_EQ(core::readSetting(ini, "ASSOCIA", "Opslaan"), "1");
    EXPECT_EQ(core::readSetting(ini, "ASSOCIA", "Altern"), "5");
    EXPECT_EQ(core::readSetting(ini, "ASSOCIA", "Power"), "0.4");
    EXPECT_EQ(core::readSetting(ini, "ASSOCIA", "Directory"), kept);
    EXPECT_TRUE(std::filesystem::exists(kept + "typall.out"));
}

TEST_F(IdentifyDialogTest, StoreNeedsEditRightAndDiagnosticsNeed2005)
{
    start(1);
    // Replaces the 2006 of start and must come before Run, which looks up the program's year.
    env->set("ASSOCIA", "Version", "2004");
    env->access().nLevel = 3;
    IDENTIFY identify;
    // Without installed dialogs Run shows no window, so the dialog can be built directly below and
    // examined without being shown. The settings are read first, because it is built from the
    // identify object.
    analysis::setIdentifyDialogs(nullptr);
    identify.Run(); // finds the program and its year; no dialog
    identify.readSettings();
    analysis::ui::AssociaDialog dialog(identify, identify.associaSystems());
    EXPECT_FALSE(drive::child<QSpinBox>(&dialog, "104")->isEnabled());
    // Save is switched on to show that the year alone keeps diagnostics disabled: 2004 is one year
    // too early.
    drive::child<QCheckBox>(&dialog, "110")->setChecked(true);
    EXPECT_FALSE(drive::child<QCheckBox>(&dialog, "105")->isEnabled());
}

TEST_F(IdentifyDialogTest, CancelBeforeAndDuringARun)
{
    start(1);
    // Before: nothing runs, nothing is written.
    drive::whenShown([](QWidget *d) { drive::click(d, "2"); });
    IDENTIFY().Run();
    EXPECT_FALSE(std::filesystem::exists(env->record));
    // readSetting answers "0" for a key that is not there, so it cannot tell an unwritten setting
    // from a stored "0". The raw profile string is empty, which shows that Cancel wrote nothing.
    EXPECT_EQ(core::readSetting(env->access().cIniFile, "ASSOCIA", "Opslaan"), "0");
    EXPECT_TRUE(platform::getProfileString(env->access().cIniFile, "ASSOCIA", "Opslaan").empty());

    // During: the program is ended and nothing is stored.
    env->env.setVar("FAKE_MODE", std::string("hang"));
    // The hanging program leaves its process number in this file. The steps wait for the file, so
    // that Cancel is clicked while the program is really running.
    const std::string pidFile = env->record + ".pid";
    drive::whenShown([&](QWidget *d) {
        auto *poll = new QTimer(d);
        QObject::connect(poll, &QTimer::timeout, d, [d, pidFile, poll] {
            if (!std::filesystem::exists(pidFile)) return;
            // Stopped first, so that a later tick cannot click Cancel a second time.
            poll->stop();
            EXPECT_FALSE(drive::child<QPushButton>(d, "1")->isEnabled());
            EXPECT_TRUE(drive::child<QPushButton>(d, "2")->isEnabled());
            drive::snapshot(d, "_classify_associa_running");
            drive::click(d, "2");
        });
        // The timer is started before Execute is clicked, because its ticks have to arrive while
        // the run is under way. As a child of the dialog it ends with it.
        poll->start(10);
        drive::click(d, "1");
    });
    IDENTIFY().Run();
    const pid_t pid = std::stoi(IdentifyEnv::slurp(pidFile));
    bool gone = false;
    // Signal 0 sends nothing and only asks whether the process exists. An ended process still
    // exists until its parent has collected it, hence the repeated question: at most 100 rounds of
    // 20 ms, about two seconds.
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = ::kill(pid, 0) != 0;
        if (!gone) { // let the event loop reap the ended program meanwhile
            QEventLoop pause;
            QTimer::singleShot(20, &pause, &QEventLoop::quit);
            pause.exec();
        }
    }
    EXPECT_TRUE(gone);
    EXPECT_EQ(stored("associa.dbf"), 0u);
}

TEST_F(IdentifyDialogTest, SyndiatDialog)
{
    start(2);
    const std::string dir = env->base() + "syndiat/";
    // Systems come from the .sts files and options from the .sop files. They are written in mixed
    // order, yet both lists must start with "Qrn_veg".
    for (const char *f : {"Qrn_veg.sts", "Torbalin.sts", "Torbalin.sop", "Qrn_veg.sop"})
        env->write(dir + f, "x");
    bool reached = false;
    drive::whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "_classify_syndiat");
        EXPECT_EQ(d->windowTitle(), "Synsystematische identificatie met SynDiaT");
        drive::snapshot(d, "_classify_syndiat");
        for (const auto &[id, text] :
             std::vector<std::pair<const char *, const char *>>{{"110", "Bewaren"},
                                                                {"105", "Batch"},
                                                                {"106", "Interactief"},
                                                                {"1", "&Uitvoeren"},
                                                                {"2", "&Afbreken"},
                                                                {"998", "&Help"}})
            EXPECT_EQ(caption(d, id), text) << id;
        EXPECT_EQ(drive::child<QPushButton>(d, "117")->toolTip(), "Selecteer een directory");
        auto *systems = drive::child<QComboBox>(d, "102");
        auto *options = drive::child<QComboBox>(d, "107");
        EXPECT_EQ(systems->currentText(), "Qrn_veg");
        EXPECT_EQ(options->currentText(), "Qrn_veg");
        // Choosing a system also selects the options of the same name; the test never touches the
        // options list itself.
        systems->setCurrentIndex(1);
        EXPECT_EQ(options->currentText(), "Torbalin");
        EXPECT_EQ(drive::child<QSpinBox>(d, "104")->maximum(), 10);
        EXPECT_TRUE(drive::child<QRadioButton>(d, "105")->isChecked());
        reached = true;
        drive::click(d, "1");
    });
    IDENTIFY().Run();
    EXPECT_TRUE(reached);
    EXPECT_EQ(stored("syndiat.dbf"), 6u);
    const std::string ini = env->access().cIniFile;
    // Both choices are saved by their name without extension, as the lists show them.
    EXPECT_EQ(core::readSetting(ini, "SYNDIAT", "Systeem"), "Torbalin");
    EXPECT_EQ(core::readSetting(ini, "SYNDIAT", "Opties"), "Torbalin");
}
