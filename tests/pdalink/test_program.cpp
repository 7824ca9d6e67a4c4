// The built pdalink: started as plotdesk starts it, it hands the envelope to a temporary
// device and brings the recorded files back; it carries none of plotdesk's logic, and it is
// installed in plotdesk's folder.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "pdalink/field_device.h"
#include "platform/run_program.h"

namespace fs = std::filesystem;

namespace
{

platform::RunResult runPdalink(const FieldDevice &d, const std::string &mode)
{
    return platform::launchProgram(
        {PDALINK_PROGRAM, mode, "--ini-dir=" + d.ini.path(), "--temp-dir=" + d.temp.path()},
        std::chrono::seconds(30));
}

std::string output(const std::string &command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::array<char, 4096> buf{};
    while (pipe && std::fgets(buf.data(), buf.size(), pipe.get()))
        out += buf.data();
    return out;
}

} // namespace

TEST(PdalinkProgram, HandsTheFilesOverBothWays)
{
    FieldDevice d;
    d.settings("My Documents/PlotwiseCE.xml", "\\My Documents\\PlotwiseCE\\Export\\",
               "\\My Documents\\PlotwiseCE\\Import\\");
    d.temp.write("pwexportce.xml", "envelope");
    d.dev.write("My Documents/PlotwiseCE/Export/releves_0001.xml", "recorded");

    auto exported = runPdalink(d, "export");
    EXPECT_EQ(exported.status, platform::RunResult::Status::Exited) << exported.error;
    EXPECT_EQ(exported.exitCode, 0);
    EXPECT_EQ(d.dev.read("My Documents/PlotwiseCE/Import/pwexportce.xml"), "envelope");
    EXPECT_FALSE(fs::exists(d.temp / "pwexportce.xml"));

    auto imported = runPdalink(d, "import");
    EXPECT_EQ(imported.exitCode, 0);
    EXPECT_EQ(d.temp.read("releves_0001.xml"), "recorded");
    EXPECT_EQ(d.dev.read("My Documents/PlotwiseCE/Export/releves_0001.xml"), "recorded");
}

TEST(PdalinkProgram, CarriesNoneOfPlotdesksLogic)
{
    std::string symbols = output("nm -C --defined-only '" PDALINK_PROGRAM "'");
    ASSERT_NE(symbols.find("pdalink::runJob"), std::string::npos);
    for (const char *ns : {" core::", " species::", " database::", " exporting::", " importing::",
                           " analysis::", " graphics::", " mainwin::"})
        EXPECT_EQ(symbols.find(ns), std::string::npos) << ns;
}

TEST(PdalinkProgram, InstalledBesidePlotdesk)
{
    ScratchDir prefix;
    // The programs' own install script: the top one would write its manifest into the build
    // folder, which a test run as another user may not change.
    std::string log = output("cmake -DCMAKE_INSTALL_PREFIX='" + prefix.path() +
                             "' -P '" PLOTDESK_BUILD_DIR "/src/cmake_install.cmake' 2>&1");
    EXPECT_TRUE(fs::is_regular_file(prefix / "bin/plotdesk")) << log;
    EXPECT_TRUE(fs::is_regular_file(prefix / "bin/pdalink")) << log;
    // In the build tree too, plotdesk finds it in its own folder.
    EXPECT_EQ(fs::path(PDALINK_PROGRAM).parent_path(), fs::path(PLOTDESK_PROGRAM).parent_path());
}
