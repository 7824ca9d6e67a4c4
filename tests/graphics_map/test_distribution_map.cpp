// The distribution map: header values to dots through the four transforms, dot sizes by
// magnification, the pen colours of an outline rendered offscreen, a short "europe" table,
// the map chosen over the selection's databases, the window, and printing to a PDF printer
// and saving as SVG and PDF with the magnification kept.
#include "core_ui/drive.h"
#include "export/export_env.h"

#include "graphics/map/distribution_map.h"
#include "graphics/map/ui/map_window.h"
#include "platform/profile_file.h"
#include "support/command_output.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace export_test;
using namespace graphics;
using drive::child;
using drive::click;
using drive::whenShown;
namespace fs = std::filesystem;

namespace
{

// Takes header values through MapLoader::locate and dotPoint to pixel positions, and draws whole
// maps with recordMap and playMap, on screen and in print. The fixture writes the tables the
// loader reads as small DBF files whose pixels can be worked out by hand: 100 map units of the
// nederlnd outline are 140 pixels at magnification 1. Dialog tests hand their checks to whenShown
// before the call that opens the dialog, since that call returns only after it closes. Messages
// and file choices go through the scripted prompt of ExportEnv, whose log the tests read.
const xbase::DbStruct kMapTable = {{"CHANGE", 'N', 2, 0}, {"X", 'N', 10, 3}, {"Y", 'N', 10, 3}};

// Each row is CHANGE, X, Y in field order and goes in by index as numbers, so a structure that
// starts with a character field, like the utm table, can be passed only with no rows. Closing at
// the end leaves a complete table for the loader.
void writeMapTable(const std::string &path, const std::vector<std::array<double, 3>> &rows,
                   const xbase::DbStruct &structure = kMapTable)
{
    xbase::DbfTable::create(path, structure);
    auto t = xbase::DbfTable::open(path, {false, false});
    for (const auto &r : rows) {
        t->appendBlank();
        for (int i = 0; i < 3; ++i)
            t->put(i, Value::number(r[size_t(i)], structure[size_t(i)].width, structure[size_t(i)].decimals));
    }
    t->close();
}

// Makes a header's text and number lookups out of a map. An absent field gives nullopt, while a
// present but empty one gives an empty text; HeaderValuesToDots uses both cases. The map is
// captured by value in both functions, so the result may outlive the argument.
HeaderValues valuesOf(const std::map<std::string, std::string> &fields)
{
    return {[fields](const std::string &name) -> std::optional<std::string> {
                const auto it = fields.find(name);
                if (it == fields.end()) return std::nullopt;
                return it->second;
            },
            [fields](const std::string &name) -> std::optional<double> {
                const auto it = fields.find(name);
                if (it == fields.end()) return std::nullopt;
                return xbase::Val(it->second).value;
            }};
}

QImage render(const MapData &data, double m, QSize size = {600, 600})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    playMap(painter, recordMap(data, m));
    painter.end();
    return image;
}

int count(const QImage &image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) ++n;
    return n;
}

class DistributionMap : public ::testing::Test
{
  protected:
    ExportEnv env;
    // Has to end with a separator, as file names are appended to it directly.
    std::string maps() { return env.access().cMapDir; }
    void SetUp() override
    {
        fs::create_directories(maps());
        // An outline that starts grey (CHANGE 2 before the first CHANGE 1), then turns navy.
        writeMapTable(maps() + "nederlnd.dbf", {{0, 0, 600}, {2, 100, 600}, {1, 100, 500}, {2, 0, 500}});
        writeMapTable(maps() + "utm.dbf", {}, {{"UTM", 'C', 6, 0}, {"X", 'N', 8, 1}, {"Y", 'N', 8, 1}});
        {
            // Filled in by hand because the key is text, which writeMapTable can't write. The one
            // record gives quadrant 31UFT1 the place 400, 300.
            auto t = xbase::DbfTable::open(maps() + "utm.dbf", {false, false});
            t->appendBlank();
            t->put("UTM", Value::character("31UFT1"));
            t->put("X", Value::number(400, 8, 1));
            t->put("Y", Value::number(300, 8, 1));
            t->close();
        }
    }
};

TEST_F(DistributionMap, HeaderValuesToDots)
{
    struct Case {
        const char *name;
        const char *map;
        std::map<std::string, std::string> fields;
        // Both are empty where no dot may appear. The place is scaled before it is cut to whole
        // pixels: the second case has y 250 at magnification 1 but 1254, not 1250, at 5, which
        // fits a place of 250.8.
        std::optional<QPoint> at1, at5;
    };
    // Both southafr notations mean 24 + 45/60 + 30/3600 = 24.758 degrees, and the latitude gives
    // the same dot with or without its minus sign. A BLOK that is too short, such as "32 ", is
    // passed over for the km fields, and a 0 in one of those means no place even if the other is
    // filled in.
    const std::vector<Case> cases = {
        {"blok of four",
         "nederlnd",
         {{"BLOK", "3215"}, {"KM_HOK_X", "1"}, {"KM_HOK_Y", "1"}},
         QPoint(301, 241),
         QPoint(1505, 1205)},
        {"short blok falls back",
         "nederlnd",
         {{"BLOK", "32 "}, {"KM_HOK_X", "155.7"}, {"KM_HOK_Y", "463.2"}},
         QPoint(294, 250),
         QPoint(1470, 1254)},
        {"zero km",
         "nederlnd",
         {{"BLOK", ""}, {"KM_HOK_X", "0"}, {"KM_HOK_Y", "463"}},
         std::nullopt,
         std::nullopt},
        {"utm quadrant", "europe", {{"UTM", "31UFT4999950000"}}, QPoint(100, 400), QPoint(500, 2000)},
        {"utm unknown", "europe", {{"UTM", "31UFT9"}}, std::nullopt, std::nullopt},
        {"dms with hyphens",
         "southafr",
         {{"LONGITUDE", "24-45-30"}, {"LATITUDE", "-28-30-15"}},
         QPoint(264, 247),
         QPoint(1322, 1236)},
        {"dms with a point",
         "southafr",
         {{"LONGITUDE", "24.4530"}, {"LATITUDE", "28.3015"}},
         QPoint(264, 247),
         QPoint(1322, 1236)},
        {"no latitude field", "greece", {{"LONGITUDE", "24-45-30"}}, std::nullopt, std::nullopt},
        {"greece",
         "greece",
         {{"LONGITUDE", "22-30-00"}, {"LATITUDE", "38-00-00"}},
         QPoint(186, 274),
         QPoint(930, 1370)},
    };
    for (const Case &c : cases) {
        MapLoader loader(maps(), c.map);
        const auto loc = loader.locate(valuesOf(c.fields));
        ASSERT_EQ(loc.has_value(), c.at1.has_value()) << c.name;
        if (!loc) continue;
        EXPECT_EQ(dotPoint(mapKind(c.map), *loc, 1), *c.at1) << c.name;
        EXPECT_EQ(dotPoint(mapKind(c.map), *loc, 5), *c.at5) << c.name;
    }
    // The ten digits are two coordinates of five. 49999 lies just under the middle of the square
    // and 50000 just on it, so this pins down the edge between quadrants. A key that already has
    // its quadrant only loses its trailing blank.
    EXPECT_EQ(utmQuadrantKey("31UFT4999950000"), "31UFT1");
    EXPECT_EQ(utmQuadrantKey("31UFT2 "), "31UFT2");
}

TEST_F(DistributionMap, DotSizesAndPenColours)
{
    MapData data;
    ASSERT_TRUE(MapLoader(maps(), "NEDERLND").readOutline(data));
    MapLoader::addDot(data, {100, 400});
    MapLoader::addDot(data, {100.1, 400}); // the same screen point: one dot
    struct Size {
        double m;
        int side;
    };
    // The side is 7 * m cut to a whole number: 3.5 gives 3 and 1.4 gives 1. The image is 2000 wide
    // because at 5 the dot lies near 1085, 1695, outside the usual 600.
    for (const Size s : std::vector<Size>{{1, 7}, {0.5, 3}, {0.2, 1}, {5, 35}}) {
        MapData dots = data;
        dots.outline.clear();
        EXPECT_EQ(count(render(dots, s.m, {2000, 2000}), QColor(255, 0, 0)), s.side * s.side) << s.m;
    }
    const QImage image = render(data, 1);
    // The bottom row of the dot is its y, its left column x - 1.
    EXPECT_EQ(image.pixelColor(216, 339), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(222, 333), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(223, 339), QColor(Qt::white));
    // The outline runs from 0,600 to 100,600, 100,500 and 0,500. Map y 600 falls on row 60 and 500
    // on row 200, and each of the three samples is the middle of one side.
    EXPECT_EQ(image.pixelColor(145, 60), QColor(128, 128, 128)) << "CHANGE 2 before the first CHANGE 1";
    EXPECT_EQ(image.pixelColor(215, 130), QColor(0, 0, 128));
    EXPECT_EQ(image.pixelColor(145, 200), QColor(0, 0, 128)) << "CHANGE 2 after it";

    // A "europe" table shorter than its first drawn record draws no outline.
    writeMapTable(maps() + "europe.dbf", {{0, 300, 300}, {1, 500, 300}});
    MapData europe;
    // True says only that the table could be read; the outline itself stays empty. An absent table
    // gives false and an alert.
    ASSERT_TRUE(MapLoader(maps(), "europe").readOutline(europe));
    EXPECT_TRUE(europe.outline.empty());
    EXPECT_EQ(count(render(europe, 1), QColor(Qt::white)), 600 * 600);

    MapData missing;
    EXPECT_FALSE(MapLoader(maps(), "greece").readOutline(missing));
    EXPECT_EQ(env.scripted().texts("alert"),
              std::vector<std::string>{"Can not open " + xbase::Upper(maps()) + "GREECE.DBF"});
}

TEST_F(DistributionMap, TheMapIsChosenOverTheSelectionsDatabases)
{
    DbShape shape;
    shape.extraHab = {{"BLOK", 'C', 8, 0}, {"KM_HOK_X", 'N', 8, 3}, {"KM_HOK_Y", 'N', 8, 3}};
    const auto plot = [](long nr, double x, double y) {
        return Plot{nr, {}, {{"KM_HOK_X", Value::number(x, 8, 3)}, {"KM_HOK_Y", Value::number(y, 8, 3)}}};
    };
    env.database("Alpha", {plot(1, 100, 400), plot(3, 100, 400)}, shape)->map = "Nederlnd";
    auto beta = env.database("Beta", {plot(2, 120, 410)}, shape);
    beta->map = "southafr";
    env.select({{1, "Alpha"}, {2, "Beta"}, {3, "Alpha"}});
    bool shown = false;
    graphics::ui::DRAWMAP();
    EXPECT_EQ(env.scripted().texts("stop"),
              std::vector<std::string>{"Different maps are associated to the database(s)"});
    // Alpha's map is spelt "Nederlnd" and two of its relevés are selected, yet it is listed once
    // and in lower case.
    EXPECT_EQ(env.scripted().texts("info"), (std::vector<std::string>{"nederlnd", "southafr"}));

    env.scripted().log.clear();
    beta->map = "NEDERLND";
    whenShown([&](QWidget *d) {
        // Without this flag the test would pass if the dialog never opened, as none of the checks
        // in here would run.
        shown = true;
        EXPECT_EQ(d->objectName(), "Show_Map");
        EXPECT_EQ(d->windowTitle(), "Distribution map of selected releves");
        drive::snapshot(d, "Show_Map");
        const auto &data = static_cast<graphics::ui::MapWindow *>(d)->data();
        EXPECT_EQ(data.dots.size(), 2u) << "relevés 1 and 3 share their place";
        EXPECT_EQ(child<QAbstractButton>(d, "103")->text(), "&Print");
        QWidget *map = d->findChild<QWidget *>("map");
        ASSERT_NE(map, nullptr);
        QMouseEvent move(QEvent::MouseMove, QPointF(215, 60), map->mapToGlobal(QPointF(215, 60)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(map, &move);
        EXPECT_FALSE(child<QLabel>(d, "1010")->text().isEmpty());
        click(d, "2");
    });
    graphics::ui::DRAWMAP();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(env.scripted().texts("stop").empty());

    env.select({});
    graphics::ui::DRAWMAP();
    EXPECT_EQ(env.scripted().texts("stop"), std::vector<std::string>{"No releves have been selected"});
}

TEST_F(DistributionMap, PrintAndSaveAtTheChosenMagnification)
{
    MapData data;
    ASSERT_TRUE(MapLoader(maps(), "nederlnd").readOutline(data));
    MapLoader::addDot(data, {100, 400});
    MapLoader::addDot(data, {110, 420});
    const std::string pdfPrinter = env.out() + "printed.pdf";
    // Takes over the setup of the printer; true means go on. It refers to the local pdfPrinter, so
    // it has to be taken out again at the end of the test.
    graphics::ui::setPrintSetup([&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdfPrinter));
        return true;
    });
    struct Case {
        const char *name;
        std::string file;   // "" the printer
        std::string chosen; // what the file picker answers
        double m;
    };
    const std::vector<Case> cases = {
        {"svg", env.out() + "Map.svg", env.out() + "Map.svg", 0.5},
        {"pdf", env.out() + "map.pdf", env.out() + "map.pdf", 2},
        {"picker cancelled", "", "", 1.5},
    };
    for (const Case &c : cases) {
        env.scripted().paths = {c.chosen};
        whenShown([&](QWidget *d) {
            EXPECT_EQ(d->objectName(), "Print_Distribution_Map");
            EXPECT_EQ(d->windowTitle(), "Print a distribution map");
            if (c.file.empty()) drive::snapshot(d, "Print_Distribution_Map");
            auto *printer = child<QRadioButton>(d, "102");
            EXPECT_TRUE(printer->isChecked());
            // Choosing a file opens the picker at once; an empty answer has to put the choice back
            // to the printer and leave the label empty.
            child<QRadioButton>(d, "103")->click();
            EXPECT_EQ(printer->isChecked(), c.file.empty()) << c.name;
            EXPECT_EQ(child<QLabel>(d, "1010")->text().toStdString(), xbase::Lower(c.file)) << c.name;
            child<QDoubleSpinBox>(d, "101")->setValue(c.m);
            click(d, "1");
        });
        EXPECT_TRUE(graphics::ui::PRINTMAP(nullptr, data)) << c.name;
        EXPECT_EQ(platform::getProfileString(env.access().cIniFile, "Distribution_Map", "Magnification"),
                  xbase::LTrim(xbase::Str(c.m, 10, c.m == 2 ? 0 : 1)))
            << c.name;
    }
    // The SVG holds the map in its own units: one red square per dot, where the drawing puts it.
    const std::string svg = ExportEnv::slurp(env.out() + "Map.svg");
    EXPECT_EQ(test_support::runCommand("/usr/bin/xmllint --noout '" + env.out() + "Map.svg' 2>&1").out, "");
    size_t reds = 0;
    for (size_t at = svg.find("fill=\"#ff0000\""); at != std::string::npos;
         at = svg.find("fill=\"#ff0000\"", at + 1))
        ++reds;
    EXPECT_EQ(reds, 2u) << svg;
    // At 0.5 a dot is 3 wide. The second lies 10 units right of and 20 above the first, which at
    // 1.4 pixels per unit and half size is 7 and 14 pixels: 107 to 114, and 170 to 156.
    EXPECT_NE(svg.find("d=\"M107,167 L110,167 L110,170 L107,170 L107,167\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("d=\"M114,153 L117,153 L117,156 L114,156 L114,153\""), std::string::npos) << svg;
    // The PDFs rendered at 300 dpi, half their 600: the saved one has the dot where the
    // drawing at magnification 2 puts it; the printed one has red in it.
    struct Pdf {
        std::string file;
        std::optional<QPoint> red;
    };
    // At magnification 2 a dot is 14 wide at 600 dpi, so 7 at 300: the first covers about 216 to
    // 222 by 333 to 339, with 220, 336 inside. The printed page has no expected point, only the
    // search for red.
    for (const Pdf &pdf : {Pdf{env.out() + "map.pdf", QPoint(220, 336)}, Pdf{pdfPrinter, std::nullopt}}) {
        const auto ppm = test_support::runCommand("/usr/bin/pdftoppm -r 300 -singlefile -png '" + pdf.file +
                                                  "' '" + env.out() + "page' 2>&1");
        ASSERT_EQ(ppm.status, 0) << ppm.out;
        const QImage page(QString::fromStdString(env.out() + "page.png"));
        ASSERT_FALSE(page.isNull()) << pdf.file;
        if (pdf.red) {
            EXPECT_EQ(page.pixelColor(*pdf.red), QColor(255, 0, 0)) << pdf.file;
        }
        EXPECT_GT(count(page.convertToFormat(QImage::Format_RGB32), QColor(255, 0, 0)), 0) << pdf.file;
        // Removed so that the next round can't read this picture again.
        fs::remove(env.out() + "page.png");
    }
    graphics::ui::setPrintSetup({});
}

TEST_F(DistributionMap, MagnificationMustBeAboveZero)
{
    MapData data;
    whenShown([&](QWidget *d) {
        auto *m = child<QDoubleSpinBox>(d, "101");
        m->setValue(0.5);
        m->stepDown();
        EXPECT_DOUBLE_EQ(m->value(), 0.5) << "the spinner stops at 0.5";
        // Stepping stops at 0.5, but a lower value can still be set, so the dialog itself has to
        // refuse 0 when accepted. It then stays open until 2 cancels it.
        m->setValue(0);
        click(d, "1");
        EXPECT_EQ(env.scripted().texts("alert"), std::vector<std::string>{"Magnification must be > 0"});
        EXPECT_TRUE(d->isVisible());
        click(d, "2");
    });
    EXPECT_FALSE(graphics::ui::PRINTMAP(nullptr, data));
}

} // namespace
