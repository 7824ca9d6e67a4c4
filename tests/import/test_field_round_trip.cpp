// The field edition's round trip through the built pdalink over a temporary device: the
// envelope of a relevé reaches the device's import folder, and a file recorded there comes
// back into the database, as python3-dbfread reads the tables.
#include "field_import_env.h"

#include "export/driver/walk.h"
#include "export/xml_ce.h"
#include "platform/profile_file.h"
#include "support/selection_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

using namespace field_import_test;
namespace fs = std::filesystem;

namespace
{

struct Quiet : core::Progress {
    void setTotal(long long) override {}
    void set(long long) override {}
    void setText(const std::string &) override {}
    bool cancelled() override { return false; }
};

std::vector<std::string> crlfLines(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        out.push_back(end == std::string::npos ? text.substr(at) + "<no CR LF>" : text.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 2;
    }
    return out;
}

std::vector<std::string> golden()
{
    std::ifstream in(std::string(PLOTDESK_TEST_DIR) + "/import/field_round_trip_envelope.xml", std::ios::binary);
    std::string dictionary = xbase::Lower(core::OGLOBAL()->cDefDict);
    if (dictionary.empty()) dictionary = "default";
    const std::map<std::string, std::string> values = {{"{USER}", database::networkUserName()},
                                                       {"{TODAY}", xbase::DToC(xbase::Today())},
                                                       {"{DICT}", dictionary}};
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        for (const auto &[mark, value] : values)
            line = xbase::StrTran(line, mark, value);
        lines.push_back(line);
    }
    return lines;
}

// The records of a dumped table that hold `releve` in RELEVE_NR.
std::vector<std::string> of(const std::vector<std::string> &dump, long releve)
{
    std::vector<std::string> out;
    for (size_t i = 1; i < dump.size(); ++i)
        if (opendb_test::OpenEnv::value(dump[i], "RELEVE_NR") == std::to_string(releve)) out.push_back(dump[i]);
    return out;
}

} // namespace

TEST(FieldRoundTrip, ThroughTheRealPdalink)
{
    FieldEnv t;
    database::installDatabaseRoutines();
    struct Uninstall {
        ~Uninstall() { core::installDatabasePort(nullptr); }
    } uninstall;
    const auto db = t.target();
    // The device: its settings file, its export and import folders.
    const std::string dev = t.env.root.path() + "device/";
    fs::create_directories(dev + "My Documents/PlotwiseCE/Export");
    fs::create_directories(dev + "My Documents/PlotwiseCE/Import");
    std::ofstream(dev + "My Documents/PlotwiseCE.xml", std::ios::binary)
        << "<settings>\r\n<add key=\"exportDirectory\" value=\"\\My Documents\\PlotwiseCE\\Export\\\" />\r\n"
           "<add key=\"importDirectory\" value=\"\\My Documents\\PlotwiseCE\\Import\\\" />\r\n</settings>";
    ASSERT_TRUE(platform::writeProfileString(t.access().cIniFile, "PDA", "DeviceFolder", dev));
    t.g().cProgDir = PDALINK_FOLDER;
    t.g().GetTempDir();
    const std::string temp = t.g().cTempDir;
    ASSERT_FALSE(temp.empty());

    // Export, copying directly to the device.
    ASSERT_TRUE(test_support::openSelection(t.access().cLocPwDir, {{5, "Target"}}));
    {
        Quiet quiet;
        bool cancel = false;
        exporting::ExportRun run(quiet, cancel);
        exporting::XmlCeInfo info;
        info.e5Encoding = "Windows-1252 (Latin 1)";
        info.e11Device = true;
        ASSERT_TRUE(exporting::EXP_XML_CE(run, info));
    }
    EXPECT_TRUE(t.alerts().empty()) << t.alerts().front();
    const std::string envelope = dev + "My Documents/PlotwiseCE/Import/pwexportce.xml";
    ASSERT_TRUE(fs::exists(envelope));
    const auto written = crlfLines(FieldEnv::slurpFile(envelope));
    const auto expected = golden();
    for (size_t i = 0; i < std::min(written.size(), expected.size()); ++i)
        EXPECT_EQ(written[i], expected[i]) << "line " << i + 1;
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_FALSE(fs::exists(temp + "pwexportce.xml"));
    core::workspace().close("sel");
    // The export driver opens the user's database again afterwards.
    ASSERT_TRUE(database::_OPENDATABASE(db));
    t.g().aDbfSels = {db};

    // The device records relevé 5 again and a new one, with a new field.
    const std::string recorded = dev + "My Documents/PlotwiseCE/Export/releves_0001.xml";
    FieldEnv::Recorded r;
    r.header = {{"soil_ph", "float", "4"}};
    r.plots = {{"<releve_nr>5</releve_nr>", "<coverscale>00</coverscale>", "<remarks>seen again</remarks>"},
               {"<releve_nr>30</releve_nr>", "<coverscale>00</coverscale>", "<soil_ph>5.5</soil_ph>",
                "<x_coord>155000.5</x_coord>", "<y_coord>463000.25</y_coord>",
                "<remarks>" + std::string(60, 'n') + "</remarks>"}};
    r.rows = {{"<releve_nr>5</releve_nr>", "<species_nr>103</species_nr>", "<cover>0.03</cover>", "<layer>6</layer>"},
              {"<releve_nr>30</releve_nr>", "<species_nr>104</species_nr>", "<cover>120</cover>", "<layer>1</layer>"}};
    fs::copy_file(t.recorded(r), recorded);
    const std::string device = FieldEnv::slurpFile(recorded);

    // Import, scanning the device; a stale hand-over file does not take part.
    std::ofstream(temp + "releves_0000.xml") << "stale";
    importing::installXmlCeDialog([](importing::XmlCeOptions &o) {
        o.overwrite = true;
        o.scan = true;
        o.addXY = true;
        return true;
    });
    importing::IMP_XML_CE();
    importing::installXmlCeDialog({});
    EXPECT_TRUE(t.alerts().empty()) << t.alerts().front();
    EXPECT_TRUE(t.stops().empty()) << t.stops().front();
    const auto waits = t.scripted().texts("wait");
    EXPECT_NE(std::find(waits.begin(), waits.end(), "Importing PlotwiseCE file..."), waits.end());

    database::CLOSEDATABASE();
    const auto hab = opendb_test::OpenEnv::dump(db->path + "pwhabita.dbf");
    const auto abu = opendb_test::OpenEnv::dump(db->path + "pwabund.dbf");
    const auto rem = opendb_test::OpenEnv::dump(db->path + "remarks.dbf");
    ASSERT_FALSE(hab.empty());
    EXPECT_NE(hab[0].find("|SOIL_PH N 11 6|X_COORD N 12 3|Y_COORD N 12 3"), std::string::npos) << hab[0];
    ASSERT_EQ(of(hab, 5).size(), 1u);
    ASSERT_EQ(of(hab, 30).size(), 1u);
    const auto field = [&](long nr, const char *name) { return opendb_test::OpenEnv::value(of(hab, nr)[0], name); };
    EXPECT_EQ(field(5, "COVERSCALE"), "00");
    EXPECT_EQ(field(5, "REMARKS"), "seen again");
    EXPECT_EQ(field(30, "SOIL_PH"), "5.5");
    EXPECT_EQ(field(30, "X_COORD"), "155000.5");
    EXPECT_EQ(field(30, "Y_COORD"), "463000.25");
    EXPECT_EQ(field(30, "REMARKS"), std::string(56, 'n'));
    // Species rows: relevé 5's old rows gone, the file's with their stored cover bytes.
    ASSERT_EQ(of(abu, 5).size(), 1u);
    EXPECT_EQ(opendb_test::OpenEnv::value(of(abu, 5)[0], "SPECIES_NR"), "103");
    EXPECT_EQ(opendb_test::OpenEnv::value(of(abu, 5)[0], "COVER_CODE"), "%3");
    ASSERT_EQ(of(abu, 30).size(), 1u);
    EXPECT_EQ(opendb_test::OpenEnv::value(of(abu, 30)[0], "COVER_CODE"), "9X");
    EXPECT_EQ(opendb_test::OpenEnv::value(of(abu, 30)[0], "LAYER"), "1");
    // Remarks pieces: relevé 5's old ones gone, relevé 30's rest.
    EXPECT_TRUE(of(rem, 5).empty());
    ASSERT_EQ(of(rem, 30).size(), 1u);
    EXPECT_EQ(opendb_test::OpenEnv::value(of(rem, 30)[0], "REMARKS"), "nnnn");
    // A provenance record for the new relevé; the overwritten one keeps its own.
    const auto admin = opendb_test::OpenEnv::dump(db->path + "PwAdmin.dbf");
    EXPECT_EQ(of(admin, 30).size(), 1u);
    EXPECT_EQ(of(admin, 5).size(), 1u);
    // The hand-over folder is left clean; the device keeps its file.
    for (const auto &e : fs::directory_iterator(temp))
        EXPECT_FALSE(e.path().filename().string().starts_with("releves_")) << e.path();
    EXPECT_EQ(FieldEnv::slurpFile(recorded), device);
}
