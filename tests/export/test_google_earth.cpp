// The KML document for Google Earth: its bytes with decimal and degrees-minutes-seconds
// coordinates, which field pair decides, the .kmz with one deflated entry and no .kml left,
// outside readers (xmllint, ogrinfo) of both, no placemark keeping the earlier file, a failed
// zip keeping the .kml, and the file handed to the desktop's opener.
#include "export_env.h"

#include "core/files.h"
#include "export/google_earth.h"
#include "platform/profile_file.h"
#include "platform/recording_launcher.h"
#include "support/command_output.h"
#include "xbase/workspace.h"

#include <gtest/gtest.h>

using namespace export_test;
using exporting::GoogleEarthInfo;
namespace fs = std::filesystem;

namespace
{

// Error output is merged into the result and the exit status is dropped, so an empty string means
// the tool printed nothing, not even a complaint.
std::string tool(const std::string &command)
{
    return test_support::runCommand(command + " 2>&1").out;
}

// Accented letters are written as character references, which keeps the text plain ASCII and valid
// under the UTF-8 declaration.
const std::string kHead = "<?xml version='1.0' encoding='UTF-8'?>\r\n"
                          "<kml xmlns='http://earth.google.com/kml/2.0'>\r\n"
                          "<Document>\r\n"
                          "<name>Plotwise relev&#233;(s)</name>\r\n"
                          "<open>1</open>\r\n";

// The coordinates are expected as longitude, then latitude, the order KML prescribes.
std::string placemark(const std::string &nr, const std::string &coordinates)
{
    return "<Placemark>\r\n<name>relev&#233; " + nr + "</name>\r\n<Point>\r\n<coordinates>" + coordinates +
           "</coordinates>\r\n</Point>\r\n</Placemark>\r\n";
}

// Holds three relevés in database Alpha, of which the middle one, 1235, has a latitude but no
// longitude and must never become a placemark. Tests either use this selection or replace it.
class GoogleEarthExport : public ::testing::Test
{
  protected:
    ExportEnv env;

    void SetUp() override
    {
        env.speciesList({{1, "POA-ANN", "Poa annua"}});
        DbShape shape;
        shape.extraHab = {{"LONG", 'C', 10, 0}, {"LAT", 'C', 10, 0}};
        env.database("Alpha",
                     {{1234, {}, {{"LONG", Value::character("5.5")}, {"LAT", Value::character("52.25")}}},
                      {1235, {}, {{"LONG", Value::character("")}, {"LAT", Value::character("52.25")}}},
                      {1236, {}, {{"LONG", Value::character("6.125")}, {"LAT", Value::character("51.0")}}}},
                     shape);
        env.select({{1234, "Alpha"}, {1235, "Alpha"}, {1236, "Alpha"}});
    }

    // Meter and cancel flag are local and nothing raises the flag, so a false result comes from
    // the export itself.
    bool run(bool compress, bool show = false)
    {
        GoogleEarthInfo info;
        info.e1Folder = env.out();
        info.e3Compress = compress;
        info.e4Show = show;
        Meter meter;
        bool cancel = false;
        exporting::ExportRun r(meter, cancel);
        return exporting::EXP_GOOGLEEARTH(r, info);
    }
    // Path without extension, since the same base serves for the .kml and the .kmz.
    std::string base() { return env.out() + "pwexport"; }
};

TEST_F(GoogleEarthExport, DocumentBytesAndWhatOutsideReadersSee)
{
    ASSERT_TRUE(run(false));
    const std::string kml = ExportEnv::slurp(base() + ".kml");
    // Decimal coordinates are copied as typed, so "51.0" keeps its zero. Relevé 1235 is left out
    // without failing the run, and no line end follows the closing tag.
    EXPECT_EQ(kml,
              kHead + placemark("1234", "5.5,52.25") + placemark("1236", "6.125,51.0") + "</Document></kml>");
    EXPECT_EQ(tool("/usr/bin/xmllint --noout '" + base() + ".kml'"), "");
    // Shows that another reader resolves the character reference to a real é, two bytes in UTF-8,
    // and takes the first number as x.
    const std::string ogr = tool("/usr/bin/ogrinfo -al -q '" + base() + ".kml'");
    EXPECT_NE(ogr.find("Name (String) = relev\xc3\xa9 1234"), std::string::npos) << ogr;
    EXPECT_NE(ogr.find("POINT (5.5 52.25)"), std::string::npos) << ogr;

    // The archive replaces the .kml of the same base and holds the document alone, deflated.
    ASSERT_TRUE(run(true));
    EXPECT_FALSE(fs::exists(base() + ".kml"));
    const std::string info = tool("/usr/bin/zipinfo '" + base() + ".kmz'");
    EXPECT_NE(info.find("1 file"), std::string::npos) << info;
    EXPECT_NE(info.find(" defX "), std::string::npos) << info;
    // The blank before the name and the line end after it rule out a folder prefix inside the
    // archive.
    EXPECT_NE(info.find(" pwexport.kml\n"), std::string::npos) << info;
    EXPECT_EQ(tool("/usr/bin/unzip -p '" + base() + ".kmz' pwexport.kml"), kml);
    const std::string ogrKmz = tool("/usr/bin/ogrinfo -al -q '" + base() + ".kmz'");
    EXPECT_NE(ogrKmz.find("Name (String) = relev\xc3\xa9 1236"), std::string::npos) << ogrKmz;
    // Lists the whole output folder, so a forgotten intermediate file would be noticed as well as
    // a surviving .kml.
    std::vector<std::string> names;
    for (const auto &f : fs::directory_iterator(env.out()))
        names.push_back(f.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"pwexport.kmz"});
}

// Degrees, minutes and seconds are computed into decimals: 05-30-00 is 5 + 30/60 = 5.5 and
// 52-15-00 is 52 + 15/60 = 52.25. Such results are written with seven decimals, whereas decimal
// input keeps its own.
TEST_F(GoogleEarthExport, DegreesMinutesSecondsCarrySevenDecimals)
{
    // The notation is set in two places, the global format number and the format string in the ini
    // file; both are in place before the run.
    env.global().nFormatLongLat = 2;
    ASSERT_TRUE(
        platform::writeProfileString(env.access().cIniFile, "User", "Formatstring long/lat", "DD-MM-SS"));
    DbShape shape;
    shape.extraHab = {{"LONG", 'C', 10, 0}, {"LAT", 'C', 10, 0}};
    env.database("Beta",
                 {{7, {}, {{"LONG", Value::character("05-30-00")}, {"LAT", Value::character("52-15-00")}}}},
                 shape);
    env.select({{7, "Beta"}});
    ASSERT_TRUE(run(false));
    EXPECT_EQ(ExportEnv::slurp(base() + ".kml"),
              kHead + placemark("7", "5.5000000,52.2500000") + "</Document></kml>");
}

// Needs no database: placemarkCoordinates() asks for fields through a callback, so a map can play
// the table.
TEST(PlacemarkCoordinates, TheFirstPairTheTableHasDecides)
{
    using Fields = std::map<std::string, Value>;
    struct Case {
        const char *name;
        Fields fields;
        std::optional<std::string> expected; // "lon,lat"
    };
    // A pair is chosen by which fields exist, not by whether they are filled. In the first case
    // DEG_LAT is 0, which counts as empty, and the usable LONGITUDE pair is still not tried.
    // Numeric fields are written with their declared decimals, 5.25 with three becoming 5.250.
    const std::vector<Case> cases = {
        {"deg lat empty",
         {{"DEG_LON", Value::number(5.25, 8, 2)},
          {"DEG_LAT", Value::number(0, 8, 2)},
          {"LONGITUDE", Value::character("6")},
          {"LATITUDE", Value::character("51")}},
         std::nullopt},
        {"deg pair keeps its decimals",
         {{"DEG_LON", Value::number(5.25, 8, 3)}, {"DEG_LAT", Value::number(52, 8, 3)}},
         "5.250,52.000"},
        {"lng only", {{"LNG", Value::character("4.75")}, {"LAT", Value::character("52.5")}}, "4.75,52.5"},
        {"lon before lng",
         {{"LON", Value::character("3.5")},
          {"LNG", Value::character("4.75")},
          {"LAT", Value::character("52.5")}},
         "3.5,52.5"},
        {"longitude last",
         {{"LONGITUDE", Value::character("6.10")}, {"LATITUDE", Value::character("51")}},
         "6.10,51"},
        {"none", {{"X", Value::character("1")}}, std::nullopt},
    };
    for (const Case &c : cases) {
        // Returning nullopt says the table lacks the field; an empty or zero field is returned as
        // a value. The choice of pair depends on that difference.
        const auto xy = exporting::placemarkCoordinates([&](const std::string &name) -> std::optional<Value> {
            const auto it = c.fields.find(name);
            if (it == c.fields.end()) return std::nullopt;
            return it->second;
        });
        EXPECT_EQ(xy ? std::optional<std::string>(xy->lon + "," + xy->lat) : std::nullopt, c.expected)
            << c.name;
    }
}

// The only relevé selected has no longitude, so there is nothing to write: the run returns false
// with an alert, and the earlier document stays byte for byte.
TEST_F(GoogleEarthExport, NoPlacemarkKeepsTheEarlierFile)
{
    std::ofstream(base() + ".kml", std::ios::binary) << "earlier";
    env.select({{1235, "Alpha"}});
    EXPECT_FALSE(run(false, true));
    EXPECT_EQ(ExportEnv::slurp(base() + ".kml"), "earlier");
    EXPECT_EQ(env.scripted().texts("alert"),
              std::vector<std::string>{"Geografical coordinates (Longitude/Latitude) not available"});
}

TEST_F(GoogleEarthExport, AFailedZipKeepsTheKml)
{
    // An archive name taken by a folder that is not empty cannot be replaced.
    fs::create_directories(base() + ".kmz/held");
    // Must exist before the run, since it records the commands that the export launches.
    RecordingLauncher launcher;
    ASSERT_TRUE(run(true, true));
    EXPECT_EQ(env.scripted().texts("alert"),
              std::vector<std::string>{"Unable to create input for Google Earth"});
    EXPECT_NE(ExportEnv::slurp(base() + ".kml").find(placemark("1234", "5.5,52.25")), std::string::npos);
    EXPECT_EQ(launcher.commands, (std::vector<std::vector<std::string>>{{"xdg-open", base() + ".kml"}}));
}

TEST_F(GoogleEarthExport, ShowHandsTheFileToTheDesktop)
{
    RecordingLauncher launcher;
    ASSERT_TRUE(run(true, true));
    // Exactly one command is expected, with the archive as its argument, because the .kml is gone
    // by then.
    EXPECT_EQ(launcher.commands, (std::vector<std::vector<std::string>>{{"xdg-open", base() + ".kmz"}}));
}

} // namespace

namespace
{

// Works from the current record of an open table instead of the selection, and writes to the
// temporary folder under a fixed name.
TEST_F(GoogleEarthExport, TheCurrentRecordIsShownFromTheTemporaryFolder)
{
    RecordingLauncher launcher;
    xbase::Workspace &ws = core::workspace();
    ws.open(env.access().cLocPwDir + "alpha/pwhabita.dbf", "hab", {true, true});
    xbase::WorkArea &hab = ws.area("hab");
    // Records stand in the order they were given to env.database(), so 3 is relevé 1236 and 2 is
    // relevé 1235.
    hab.goTo(3);
    ASSERT_TRUE(exporting::SHOWGOOGLEEARTH(hab));
    const std::string file = core::PROPERDIR(core::GLOBAL::TempFolder()) + "pwgoogleearth.kml";
    EXPECT_EQ(ExportEnv::slurp(file), kHead + placemark("1236", "6.125,51.0") + "</Document></kml>");
    EXPECT_EQ(launcher.commands, (std::vector<std::vector<std::string>>{{"xdg-open", file}}));
    // A record without coordinates: the alert, and nothing is opened.
    hab.goTo(2);
    EXPECT_FALSE(exporting::SHOWGOOGLEEARTH(hab));
    // Still the one command of the first call; the refused record added none.
    EXPECT_EQ(launcher.commands.size(), 1u);
    // The workspace is obtained by reference from a shared accessor and the temporary file lies
    // outside env.out(), so both are tidied up here.
    ws.close("hab");
    fs::remove(file);
}

} // namespace
