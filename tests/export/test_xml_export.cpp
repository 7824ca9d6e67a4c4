// The XML interchange writer over real databases, a real species list and the dictionary's
// tables: the golden file typed from the format's layout, the checks of outside tools, the
// order of the walk, and the run's targets (cancel, failed writes, the archive and the mail).
#include "xml_env.h"

#include "core/office_glue.h"
#include "platform/codepage.h"
#include "platform/recording_launcher.h"
#include "support/command_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>

using namespace xml_test;
using exporting::XmlInfo;

namespace
{

class XmlExport : public ::testing::Test
{
  protected:
    XmlEnv env;
    void SetUp() override
    {
        env.releves();
        env.select({{1, "Alpha"}, {2, "Alpha"}, {3, "Beta"}});
    }
    std::string file(const std::string &name = "pwexport.xml") { return env.out() + name; }
};

// The golden file's lines, with the values of the run put in: the user, today, and the
// GUID given to relevé 2 (checked for its form here).
std::vector<std::string> golden(std::vector<std::string> &written)
{
    std::ifstream in(std::string(PLOTDESK_TEST_DIR) + "/export/xml_export_golden.xml", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    static const std::regex guid(R"~(releve_nr="2" guid="(\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\})")~");
    std::smatch fresh;
    for (const auto &l : written)
        if (std::regex_search(l, fresh, guid)) break;
    const std::map<std::string, std::string> values = {{"{USER}", database::networkUserName()},
                                                       {"{TODAY}", xbase::DToC(xbase::Today())},
                                                       {"{GUID}", fresh.empty() ? "no GUID" : fresh.str(1)}};
    for (auto &l : lines)
        for (const auto &[mark, value] : values)
            l = xbase::StrTran(l, mark, value);
    return lines;
}

} // namespace

// The file of three relevés against the golden file typed from the format's layout. Relevé
// 1: provenance, quotes and "&" in header fields, remarks with a line break and blank runs,
// a basic number holding 0 (left out), extra numbers holding 0 (written), a code the
// Braun-Blanquet scale lacks ("x": its first code), a missing species (99: "?") and a
// synonym (5) that brings its accepted species (3) into the list. Relevé 2: a relevé
// without a GUID gets one, an OEM character ANSI lacks, percentage codes the scale does not
// list and an invalid one, and "A", whose description "AB" must not lend. Relevé 3: another
// database, the numbers scale, no species rows. Popup list 6 is never collected.
TEST_F(XmlExport, GoldenFile)
{
    XmlInfo info;
    info.e7MembersOnly = true;
    info.e8Description = "Two & three   ";
    info.e9Email = "  me@example.org ";
    ASSERT_TRUE(env.run(info));
    std::vector<std::string> written = XmlEnv::lines(ExportEnv::slurp(file()));
    const std::vector<std::string> expected = golden(written);
    ASSERT_GT(expected.size(), 100u);
    ASSERT_GE(written.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(written[i], expected[i]) << "line " << i + 1;
    // The rest of dbasedic.dbf's rows, then the ends.
    const size_t rest = expected.size() + env.dictionary.dic.size() - 1;
    const std::vector<std::string> tail = {"\t\t</Dbasedic>", "\t</Template>", "</Plot_package>"};
    EXPECT_EQ(std::vector<std::string>(written.begin() + long(std::min(rest, written.size())), written.end()),
              tail);

    // The GUID is kept in the provenance table: the next file carries the same.
    ASSERT_TRUE(env.run(info));
    std::vector<std::string> again = XmlEnv::lines(ExportEnv::slurp(file()));
    EXPECT_EQ(golden(again), expected);
}

namespace
{

// An xdg-email of our own first on PATH while it lives: it writes its arguments, one per
// line, to `record` and ends with `exitCode`.
struct FakeXdgEmail {
    std::string folder, record;
    std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    FakeXdgEmail(const std::string &scratch, int exitCode)
        : folder(scratch + "bin/"), record(scratch + "mail-args.txt")
    {
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "xdg-email")
            << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record << "'\nexit " << exitCode << "\n";
        std::filesystem::permissions(folder + "xdg-email", std::filesystem::perms::owner_all);
        ::setenv("PATH", (folder + ":" + savedPath).c_str(), 1);
    }
    ~FakeXdgEmail() { ::setenv("PATH", savedPath.c_str(), 1); }
    std::vector<std::string> arguments() const
    {
        std::vector<std::string> out;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
};

std::string shell(const std::string &command)
{
    const auto r = test_support::runCommand(command + " 2>&1");
    return std::to_string(r.status) + ":" + r.out;
}

} // namespace

// The file is well-formed XML by the outside parser, the archive holds it alone, deflated
// and without a folder, and the mail program is started with the archive attached; a mail
// program that fails is reported, and the archive stays for it either way.
TEST_F(XmlExport, OutsideToolsAndTheMailProgram)
{
    core::ScopedPrompt prompt;
    XmlInfo info;
    info.e2File = "Field Trip.XML";
    info.e10Mail = true;
    {
        FakeXdgEmail mail(env.out(), 0);
        ASSERT_TRUE(env.run(info));
        const std::string archive = env.out() + "field trip.zip";
        EXPECT_EQ(mail.arguments(),
                  (std::vector<std::string>{"--utf8", "--subject", "Plotwise for Windows XML file",
                                            "--attach", archive}));
        EXPECT_EQ(shell("xmllint --noout '" + file("field trip.xml") + "'"), "0:");
        const std::string listing = shell("zipinfo '" + archive + "'");
        EXPECT_NE(listing.find("1 file"), std::string::npos) << listing;
        EXPECT_NE(listing.find(" defX "), std::string::npos) << listing;
        EXPECT_NE(listing.find(" field trip.xml\n"), std::string::npos) << listing;
        EXPECT_EQ(shell("unzip -Z1 '" + archive + "'"), "0:field trip.xml\n");
        EXPECT_EQ(shell("unzip -t -qq '" + archive + "'"), "0:");
        EXPECT_EQ(shell("unzip -p '" + archive + "' | cmp - '" + file("field trip.xml") + "'"), "0:");
        EXPECT_TRUE(prompt.scripted.texts("alert").empty());
        EXPECT_EQ(prompt.scripted.texts("wait"), std::vector<std::string>{"Compressing XML file..."});
    }
    FakeXdgEmail failing(env.out(), 3);
    ASSERT_TRUE(env.run(info));
    EXPECT_EQ(prompt.scripted.texts("alert"), std::vector<std::string>{"Unable to send e-mail"});
    EXPECT_TRUE(std::filesystem::exists(env.out() + "field trip.zip"));
}

// Cancel during the walk and a disk that fails leave the earlier file as it was, and no
// archive, no mail and no temporary file behind.
TEST_F(XmlExport, CancelAndFailedWritesKeepTheOldFile)
{
    core::ScopedPrompt prompt;
    RecordingLauncher launcher;
    std::ofstream(file()) << "old file";
    XmlInfo info;
    info.e10Mail = true;
    Meter meter;
    meter.cancelAt = 2;
    EXPECT_FALSE(env.run(info, &meter));
    exporting::setTextWriteHook([](const char *, size_t size, std::FILE *) { return size / 2; });
    EXPECT_FALSE(env.run(info));
    exporting::setTextWriteHook({});
    EXPECT_EQ(prompt.scripted.texts("alert"), std::vector<std::string>{"Unable to write " + file()});
    EXPECT_EQ(ExportEnv::slurp(file()), "old file");
    std::vector<std::string> left;
    for (const auto &e : std::filesystem::directory_iterator(env.out()))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"pwexport.xml"});
    EXPECT_TRUE(launcher.commands.empty());
}

// The declaration must name the code page the bytes are in: any other label is refused
// before a file is made, naming the one to choose.
TEST_F(XmlExport, CharacterSetOtherThanTheAnsiPageIsRefused)
{
    const struct {
        int oem;
        const char *label;
        bool refused;
    } cases[] = {
        {850, "Windows-1252 (Latin 1)", false},       {850, "ISO-8859-1 (Western)", true},
        {850, "Windows-1250 (Central Europe)", true}, {852, "Windows-1250 (Central Europe)", false},
        {852, "Windows-1252 (Latin 1)", true},
    };
    const int saved = platform::oemCodePage();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        core::ScopedPrompt prompt;
        platform::setOemCodePage(c.oem);
        XmlInfo info;
        info.e5Encoding = c.label;
        std::filesystem::remove(file());
        EXPECT_EQ(env.run(info), !c.refused);
        EXPECT_EQ(std::filesystem::exists(file()), !c.refused);
        if (c.refused) {
            const std::string right = core::DEFAULTENCODING();
            EXPECT_EQ(prompt.scripted.texts("alert"),
                      std::vector<std::string>{"The XML file is written in the character set " + right +
                                               ", not in " + c.label + ".\r\nPlease choose " + right + "."});
        } else {
            EXPECT_NE(
                ExportEnv::slurp(file()).find(std::string("encoding=\"") + exporting::encodingName(c.label)),
                std::string::npos);
        }
    }
    platform::setOemCodePage(saved);
}
