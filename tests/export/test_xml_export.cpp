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
    // Only the file name is lower-cased, not the folder.
    const std::string folder = env.out() + "Trip Data/";
    std::filesystem::create_directories(folder);
    info.e1Folder = folder;
    info.e2File = "Field Trip.XML";
    info.e10Mail = true;
    {
        FakeXdgEmail mail(env.out(), 0);
        ASSERT_TRUE(env.run(info));
        const std::string archive = folder + "field trip.zip";
        EXPECT_EQ(mail.arguments(),
                  (std::vector<std::string>{"--utf8", "--subject", "Plotwise for Windows XML file",
                                            "--attach", archive}));
        EXPECT_EQ(shell("xmllint --noout '" + (folder + "field trip.xml") + "'"), "0:");
        const std::string listing = shell("zipinfo '" + archive + "'");
        EXPECT_NE(listing.find("1 file"), std::string::npos) << listing;
        EXPECT_NE(listing.find(" defX "), std::string::npos) << listing;
        EXPECT_NE(listing.find(" field trip.xml\n"), std::string::npos) << listing;
        EXPECT_EQ(shell("unzip -Z1 '" + archive + "'"), "0:field trip.xml\n");
        EXPECT_EQ(shell("unzip -t -qq '" + archive + "'"), "0:");
        EXPECT_EQ(shell("unzip -p '" + archive + "' | cmp - '" + (folder + "field trip.xml") + "'"), "0:");
        EXPECT_TRUE(prompt.scripted.texts("alert").empty());
        EXPECT_EQ(prompt.scripted.texts("wait"), std::vector<std::string>{"Compressing XML file..."});
    }
    FakeXdgEmail failing(env.out(), 3);
    ASSERT_TRUE(env.run(info));
    EXPECT_EQ(prompt.scripted.texts("alert"), std::vector<std::string>{"Unable to send e-mail"});
    EXPECT_TRUE(std::filesystem::exists(folder + "field trip.zip"));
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

namespace
{

// The Plot elements of a file by relevé number, each as its lines.
std::map<std::string, std::vector<std::string>> plotsOf(const std::vector<std::string> &lines)
{
    std::map<std::string, std::vector<std::string>> plots;
    std::vector<std::string> *current = nullptr;
    static const std::regex number(R"~(releve_nr="(\d+)")~");
    for (const auto &l : lines) {
        std::smatch m;
        if (l.starts_with("\t\t<Plot ") && std::regex_search(l, m, number)) current = &plots[m.str(1)];
        if (current) current->push_back(l);
        if (l == "\t\t</Plot>") current = nullptr;
    }
    return plots;
}

std::vector<std::string> linesBetween(const std::vector<std::string> &lines, const std::string &from,
                                      const std::string &to)
{
    const auto a = std::find(lines.begin(), lines.end(), from);
    const auto b = std::find(a, lines.end(), to);
    return b == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(a, b + 1);
}

} // namespace

// Relevés of two databases of different layouts taken in turn reopen the databases as the
// entries alternate; each relevé is written as when its database is exported alone, with
// the extra fields judged against the dictionary for its own table: the dictionary's layout
// (every extra predefined) or one field more (only fields the dictionary defines alike).
TEST(XmlExportLayouts, InterleavedDatabasesAndPredefinedFields)
{
    XmlEnv env;
    env.speciesList({{1, "POA-ANN", "Poa annua"}, {2, "PHRAAUS", "Phragmites australis"}});
    const auto text = [](const char *s) { return Value::character(s); };
    const std::map<std::string, Value> values = {{"E37", text("grass")}, {"E38", Value::number(1.5, 5, 1)}};
    std::map<std::string, Value> local = values;
    local["LOCAL"] = text("here");
    DbShape more;
    more.extraHab = {{"LOCAL", 'C', 8, 0}};
    env.database("Exact", {{1, {{1, "r", 6}}, values}, {4, {{2, "+", 6}}, values}});
    env.database("More", {{2, {{2, "r", 6}}, local}, {5, {}, local}}, more);
    env.database("Other", {{3, {{1, "+", 4}}, values}});
    env.cumHab = database::habStruct(true);
    env.cumHab.push_back({"LOCAL", 'C', 8, 0});
    env.cumAbu = database::abuStruct(true);

    const auto exportOf = [&](const std::vector<std::pair<long, std::string>> &selection) {
        env.select(selection);
        XmlInfo info;
        EXPECT_TRUE(env.run(info));
        return XmlEnv::lines(ExportEnv::slurp(env.out() + "pwexport.xml"));
    };
    const auto all = plotsOf(exportOf({{1, "Exact"}, {2, "More"}, {3, "Other"}, {4, "Exact"}, {5, "More"}}));
    std::map<std::string, std::vector<std::string>> alone;
    for (const char *db : {"Exact", "More", "Other"}) {
        std::vector<std::pair<long, std::string>> selection;
        for (long nr = 1; nr <= 5; ++nr)
            selection.emplace_back(nr, db);
        alone.merge(plotsOf(exportOf(selection)));
    }
    EXPECT_EQ(all, alone);

    const auto udf = [](const char *flag, const char *name, const char *type, int len, int dec,
                        const char *value) {
        return std::string("\t\t\t\t<udf_record ispredefined=\"") + flag + "\" name=\"" + name +
               "\" type=\"" + type + "\" len=\"" + std::to_string(len) + "\" dec=\"" + std::to_string(dec) +
               "\" value=\"" + value + "\"/>";
    };
    // The extra fields of a relevé: the lines after its standard record.
    const auto extras = [&](const std::string &nr) {
        auto lines = linesBetween(all.at(nr), "\t\t\t<header_data>", "\t\t\t</header_data>");
        return std::vector<std::string>(lines.begin() + std::min<long>(2, long(lines.size())), lines.end());
    };
    const std::string tail = "\t\t\t</header_data>";
    EXPECT_EQ(extras("1"), (std::vector<std::string>{udf("true", "e37", "C", 10, 0, "grass"),
                                                     udf("true", "e38", "N", 5, 1, "1.5"),
                                                     udf("true", "e40", "N", 5, 1, "0.0"), tail}));
    EXPECT_EQ(extras("2"), (std::vector<std::string>{udf("true", "e37", "C", 10, 0, "grass"),
                                                     udf("true", "e38", "N", 5, 1, "1.5"),
                                                     udf("true", "e40", "N", 5, 1, "0.0"),
                                                     udf("false", "local", "C", 8, 0, "here"), tail}));
}

// Cover codes of the numbers scale, of a scale with minimum and maximum columns (written as
// code and mean), and of a scale the list does not hold: the file never carries a code its
// scale lacks.
TEST(XmlExportLayouts, CoverCodesOfEveryKindOfScale)
{
    XmlEnv env;
    env.speciesList({{1, "POA-ANN", "Poa annua"}});
    auto &scales = env.global().aHelpLst.front();
    const auto numbers =
        std::find_if(scales.begin(), scales.end(), [](const auto &row) { return row[0].str() == "98"; });
    scales.insert(numbers, {Value::character("05"), Value::character("Min & max"),
                            Value::character("Min & max"), Value::character("a "), Value::number(2.5, 5, 1),
                            Value::number(1, 5, 1), Value::number(4, 5, 1), Value::character("b "),
                            Value::number(10, 5, 1), Value::number(5, 5, 1), Value::number(15, 5, 1)});
    env.database("Alpha", {{1, {{1, core::WORD2BIN(300), 1}, {1, core::WORD2BIN(0), 2}}, {}, "98"},
                           {2, {{1, "b", 1}, {1, "zz", 2}}, {}, "05"},
                           {3, {{1, "r", 1}}, {}, "77"}});
    env.cumHab = database::habStruct(true);
    env.cumAbu = database::abuStruct(true);
    env.select({{1, "Alpha"}, {2, "Alpha"}, {3, "Alpha"}});
    XmlInfo info;
    ASSERT_TRUE(env.run(info));
    const auto lines = XmlEnv::lines(ExportEnv::slurp(env.out() + "pwexport.xml"));
    std::vector<std::string> covers;
    static const std::regex cover(R"~(cover="([^"]*)")~");
    for (const auto &l : lines) {
        std::smatch m;
        if (std::regex_search(l, m, cover)) covers.push_back(m.str(1));
    }
    EXPECT_EQ(covers, (std::vector<std::string>{"300", "1", "b", "a", "1"}));
    EXPECT_EQ(linesBetween(lines, "\t\t<Coverscale_list>", "\t\t</Coverscale_list>"),
              (std::vector<std::string>{
                  "\t\t<Coverscale_list>", "\t\t\t<coverscale_record>", "\t\t\t\t<code>05</code>",
                  "\t\t\t\t<description>Min &amp; max</description>",
                  "\t\t\t\t<data_record code=\"a\" percentage=\"2.5\"/>",
                  "\t\t\t\t<data_record code=\"b\" percentage=\"10.0\"/>", "\t\t\t</coverscale_record>",
                  "\t\t\t<coverscale_record>", "\t\t\t\t<code>98</code>",
                  "\t\t\t\t<description>Numbers (&lt; 65025)</description>", "\t\t\t</coverscale_record>",
                  "\t\t</Coverscale_list>"}));
}

// An archive that cannot be made is reported with the file's path in capitals; the file is
// put in place all the same, and no mail goes.
TEST_F(XmlExport, FailedArchiveKeepsTheFileAndSendsNoMail)
{
    core::ScopedPrompt prompt;
    RecordingLauncher launcher;
    // A folder where the archive's temporary file would go.
    const std::string blocked = env.out() + ".pwexport.part" + std::to_string(::getpid()) + ".zip";
    std::filesystem::create_directories(blocked + "/taken");
    XmlInfo info;
    info.e10Mail = true;
    EXPECT_TRUE(env.run(info));
    EXPECT_EQ(prompt.scripted.texts("alert"),
              std::vector<std::string>{"Unable to compress " + xbase::Upper(file())});
    EXPECT_EQ(shell("xmllint --noout '" + file() + "'"), "0:");
    EXPECT_FALSE(std::filesystem::exists(env.out() + "pwexport.zip"));
    EXPECT_TRUE(launcher.commands.empty());
}
