// The identification's tests: a three-relevé database "Marsh" opened as the only open
// database, its relevés selected, a reference-system folder, and the stand-in programs
// installed under the real programs' names in the base folder, started by "python3".
#pragma once

#include "export/export_env.h"

#include "analysis/identify.h"
#include "core/access.h"
#include "core/global.h"
#include "database/catalogue.h"
#include "database/opendb.h"
#include "platform/profile_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace identify_test
{

using export_test::DbShape;
using export_test::Meter;
using export_test::Plot;
using xbase::Value;

// Builds the state an identification run starts from: species list, database, folder settings,
// method number and a selection of all three relevés. The constructor works in order, since the
// database must be written before openMarsh() opens it. installFake() is a separate step for tests
// that start a program. ExecuteAtOnce stands in for the dialogs and drives the run between reading
// and writing the settings.
class IdentifyEnv : public export_test::ExportEnv
{
  public:
    explicit IdentifyEnv(int program = 1, const DbShape &shape = {})
    {
        database::installDatabaseRoutines();
        speciesList({{1, "ZOSTMAR", "Zostera marina"},
                     {2, "SALIEUR", "Salicornia europaea"},
                     {3, "PUCCMAR", "Puccinellia maritima"}});
        // Neighbouring relevés overlap in one species: 1 and 2 share species 2, 2 and 3 share
        // species 3, while 1 and 3 share none.
        marsh = database(
            "Marsh", {{1, {{1, "r", 0}, {2, "+", 0}}}, {2, {{2, "r", 0}, {3, "r", 0}}}, {3, {{3, "+", 0}}}},
            shape);
        // The parts are joined as plain text, so cLocPwDir has to end in a separator for the ".."
        // to name its parent.
        identDir = access().cLocPwDir + "../ident/";
        std::filesystem::create_directories(identDir);
        access().cIdentDir = identDir;
        global().nIdentMethod = program;
        openMarsh();
        select({{1, "Marsh"}, {2, "Marsh"}, {3, "Marsh"}});
        record = access().cLocPwDir + "../fake-record.json";
    }

    void openMarsh()
    {
        global().aDbfSels = {marsh};
        // ASSERT_TRUE returns from the enclosing function, which must be void; that rules it out
        // in the constructor itself. A failure is recorded and the constructor carries on with the
        // selection.
        ASSERT_TRUE(database::_OPENDATABASE(marsh));
    }

    std::string base() const { return core::baseFolder(); }

    // The stand-in program under the real program's name, started through "python3".
    void installFake(int program)
    {
        // Program 1 goes straight into the base folder; another number goes into its syndiat
        // subfolder.
        const std::string dir = program == 1 ? base() : base() + "syndiat/";
        std::filesystem::create_directories(dir);
        const std::string target = dir + (program == 1 ? "associa.exe" : "syndiat.exe");
        // Without overwrite_existing, copy_file would throw when the same program is installed a
        // second time.
        std::filesystem::copy_file(std::string(PLOTDESK_TEST_DIR) + "/analysis/" +
                                       (program == 1 ? "fake_associa.py" : "fake_syndiat.py"),
                                   target, std::filesystem::copy_options::overwrite_existing);
        set(program == 1 ? "ASSOCIA" : "SYNDIAT", "Launcher", "python3");
        env.setVar("FAKE_RECORD", record);
        env.setVar("FAKE_MODE", std::string());
    }

    void set(const std::string &section, const std::string &key, const std::string &value)
    {
        ASSERT_TRUE(platform::writeProfileString(access().cIniFile, section, key, value));
    }

    static void write(const std::string &path, const std::string &bytes)
    {
        // The temporary stream is closed at the end of the statement, so the bytes can be read
        // back on return. Binary mode keeps line ends as given.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    core::DbfEntryPtr marsh;
    std::string identDir;
    std::string record;
};

// The windows of the identification that take what the test set and press Execute at once.
struct ExecuteAtOnce : analysis::IdentifyDialogs {
    // Optional. It runs after readSettings(), so its values replace the stored ones, and before
    // writeSettings(), which follows the run.
    std::function<void(analysis::IDENTIFY &)> prepare;
    int shown = 0;
    Meter meter;
    bool lCancel = false;
    bool associa(analysis::IDENTIFY &identify) override
    {
        ++shown;
        identify.readSettings();
        if (prepare) prepare(identify);
        // The meter and the run share one flag: the meter gets its address, the run gets the flag
        // itself.
        meter.cancelFlag = &lCancel;
        identify.ExecAssocia(meter, lCancel);
        identify.writeSettings();
        return true;
    }
    bool syndiat(analysis::IDENTIFY &identify) override
    {
        ++shown;
        identify.readSettings();
        if (prepare) prepare(identify);
        meter.cancelFlag = &lCancel;
        identify.ExecSyndiat(meter, lCancel);
        identify.writeSettings();
        return true;
    }
};

} // namespace identify_test
