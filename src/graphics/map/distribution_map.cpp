// The distribution map's transforms, locations, loading and drawing.
#include "graphics/map/distribution_map.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/degree_text.h"
#include "core/geo.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "export/driver/walk.h"
#include "platform/ascii.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "xbase/dbf_table.h"
#include "xbase/error.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace graphics
{

namespace
{

// Device units, truncated; values from the tables are kept within what a device can take.
int unit(double v)
{
    // This test comes first because clamp passes a NaN through, and converting that to int is
    // undefined. The bound of 1e9 fits a 32-bit int. Truncation goes towards zero, so -0.5 gives
    // 0.
    if (!std::isfinite(v)) return 0;
    return int(std::trunc(std::clamp(v, -1e9, 1e9)));
}

const QColor kGrey(128, 128, 128);
const QColor kNavy(0, 0, 128);
const QColor kRed(255, 0, 0);

} // namespace

MapKind mapKind(std::string_view name)
{
    // Table fields are padded with blanks, so trailing ones go before the comparison.
    const std::string n = platform::asciiLower(xbase::RTrim(name));
    if (n == "nederlnd") return MapKind::Nederland;
    if (n == "europe") return MapKind::Europe;
    if (n == "southafr") return MapKind::SouthAfrica;
    if (n == "greece") return MapKind::Greece;
    return MapKind::None;
}

// Device y grows downwards, so Y is subtracted from a base line. The offsets are scaled with the
// rest, which makes the whole drawing grow from the origin. For Nederland, X 100 and Y 400 at m 1
// give (215, 340).
QPoint outlinePoint(MapKind kind, double X, double Y, double m)
{
    switch (kind) {
    case MapKind::Nederland:
        return {unit((1.4 * X + 75) * m), unit((900 - 1.4 * Y) * m)};
    case MapKind::Europe:
        return {unit((0.5 * X - 100) * m), unit((550 - 0.5 * Y) * m)};
    case MapKind::SouthAfrica:
        // The absolute value lets latitudes be stored with or without a minus: X 25 with Y 30 or
        // -30 gives (272, 294) at m 1.
        return {unit((78 * X - 1270) / 2.5 * m), unit((450 - (2730 - 78 * std::abs(Y)) / 2.5) * m)};
    case MapKind::Greece:
        return {unit((X / 12 - 70) * m), unit((800 - Y / 12) * m)};
    case MapKind::None:
        break;
    }
    return {};
}

// Nederland dots sit 2 units right of and 1 above the outline transform. Greece needs its own
// formula because its dots come in degrees while its outline uses other units: longitude 24,
// latitude 38 gives (270, 274) at m 1. The remaining kinds share the outline's transform.
QPoint dotPoint(MapKind kind, MapLocation loc, double m)
{
    switch (kind) {
    case MapKind::Nederland:
        return {unit((1.4 * loc.x + 75 + 2) * m), unit((900 - 1.4 * loc.y - 1) * m)};
    case MapKind::Greece:
        return {unit((56 * loc.x - 1074) * m), unit((2820 - 67 * loc.y) * m)};
    default:
        return outlinePoint(kind, loc.x, loc.y, m);
    }
}

OutlineRange outlineRange(MapKind kind)
{
    // Europe starts at record 908 and runs to the end of the table; Greece draws records 1 to
    // 8657, since stop is exclusive.
    if (kind == MapKind::Europe) return {908, 0};
    if (kind == MapKind::Greece) return {1, 8658};
    return {};
}

std::optional<MapLocation> nederlandLocation(std::string_view blok, double kmX, double kmY)
{
    const std::string code = xbase::RTrim(blok);
    // A long enough code decides alone: when it can't be converted the result is empty, even if
    // usable kilometre values were passed.
    if (code.size() >= 4) {
        const auto xy = core::UH2AMERSFRT(code.substr(0, 4));
        if (xy) return MapLocation{xy->x, xy->y};
        return std::nullopt;
    }
    // Zero stands for a missing field here, so both values must be positive. 123.7 becomes 123.
    if (kmX > 0 && kmY > 0) return MapLocation{std::trunc(kmX), std::trunc(kmY)};
    return std::nullopt;
}

std::string utmQuadrantKey(std::string_view utm)
{
    const std::string value = xbase::RTrim(utm);
    // Up to six characters the value is taken as a finished key and looked up as it stands.
    if (value.size() <= 6) return value;
    const auto km = [&](size_t from) {
        // Five digits of metres become kilometres. Blanks inside them count as zeros, and a
        // reference too short to reach this part yields an empty text instead of an out-of-range
        // substr.
        std::string digits = from < value.size() ? value.substr(from, 5) : std::string();
        for (char &c : digits)
            if (c == ' ') c = '0';
        return xbase::Val(digits).value / 1000;
    };
    const double east = km(5), north = km(10);
    // The 100-km square is split at 50 km, and a value of exactly 50 belongs to the east or north
    // half: 1 is north-west, 2 south-west, 3 north-east, 4 south-east. "31UFT5000049999" has east
    // 50 and north 49.999, so it becomes "31UFT4".
    const char quadrant = east < 50 ? (north >= 50 ? '1' : '2') : (north >= 50 ? '3' : '4');
    return value.substr(0, 5) + quadrant;
}

std::optional<MapLocation> degreeLocation(std::string_view lon, std::string_view lat)
{
    if (xbase::RTrim(lon).empty() || xbase::RTrim(lat).empty()) return std::nullopt;
    return MapLocation{core::degreeValue(lon), core::degreeValue(lat)};
}

int dotSize(double m)
{
    // The small addition keeps a product that rounding left just under a whole number from losing
    // a unit. m 1.5 gives 10; below one seventh the size is 0 and drawMap draws no dots.
    return int(std::floor(7 * m + 1e-9));
}

// The kind is taken from the member name_, because the parameter has been moved from by then. This
// relies on name_ being declared before kind_.
MapLoader::MapLoader(std::string folder, std::string name)
    : folder_(std::move(folder)), name_(std::move(name)), kind_(mapKind(name_))
{
}

bool MapLoader::readOutline(MapData &data) const
{
    data.kind = kind_;
    const std::string file = platform::asciiLower(xbase::RTrim(name_)) + ".dbf";
    const std::string path = platform::resolveFile(folder_, file);
    std::unique_ptr<xbase::DbfTable> table;
    try {
        table = xbase::DbfTable::open(path, {true, true});
    } catch (const xbase::Error &) {
        core::prompt().alert("Can not open " + xbase::Upper(folder_ + xbase::RTrim(name_)) + ".DBF");
        return false;
    }
    const int change = table->fieldIndex("CHANGE"), x = table->fieldIndex("X"), y = table->fieldIndex("Y");
    const OutlineRange range = outlineRange(kind_);
    // Turns the exclusive stop into an inclusive last record and cuts it at the table's length, so
    // a shorter table is never read past its end.
    const uint32_t end = range.stop ? std::min(range.stop - 1, table->recCount()) : table->recCount();
    // A table without one of these fields leaves the outline empty but still counts as read.
    if (change >= 0 && x >= 0 && y >= 0)
        for (uint32_t r = range.first; r <= end; ++r) {
            table->go(r);
            data.outline.push_back({int(table->get(change).num()), table->get(x).num(), table->get(y).num()});
        }
    data.outlineRead = true;
    return true;
}

void MapLoader::loadUtm()
{
    // Set before the attempt, so a failed load isn't repeated for each record and its stop box
    // appears once.
    utmLoaded_ = true;
    const auto path = platform::findFile(folder_, "utm.dbf");
    try {
        // A missing file, missing fields and a failed open all end in the handler below.
        if (!path) throw xbase::Error(xbase::ErrorKind::NotFound, "utm.dbf");
        auto table = xbase::DbfTable::open(*path, {true, true});
        const int key = table->fieldIndex("UTM"), x = table->fieldIndex("X"), y = table->fieldIndex("Y");
        if (key < 0 || x < 0 || y < 0) throw xbase::Error(xbase::ErrorKind::CorruptFile, *path);
        for (uint32_t r = 1; r <= table->recCount(); ++r) {
            table->go(r);
            // The first row of a key wins, as a seek finds it.
            utm_.emplace(xbase::RTrim(table->get(key).str()),
                         MapLocation{table->get(x).num(), table->get(y).num()});
        }
    } catch (const xbase::Error &) {
        // From here on locate gives no location for Europe, even if some rows were stored before
        // the error.
        utmUsable_ = false;
        core::prompt().stop("Unable to open " + xbase::Upper(folder_ + "utm") + ".DBF");
    }
}

std::optional<MapLocation> MapLoader::locate(const HeaderValues &values)
{
    switch (kind_) {
    case MapKind::Nederland: {
        // Missing fields turn into an empty text and zeros, which nederlandLocation treats as not
        // filled in.
        const std::string blok = values.text("BLOK").value_or("");
        return nederlandLocation(blok, values.number("KM_HOK_X").value_or(0),
                                 values.number("KM_HOK_Y").value_or(0));
    }
    case MapKind::Europe: {
        if (!utmLoaded_) loadUtm();
        const auto utm = values.text("UTM");
        if (!utmUsable_ || !utm || xbase::RTrim(*utm).empty()) return std::nullopt;
        // The reference is first reduced to its quadrant key; a square absent from the table gives
        // no dot.
        const auto it = utm_.find(utmQuadrantKey(*utm));
        if (it == utm_.end()) return std::nullopt;
        return it->second;
    }
    case MapKind::SouthAfrica:
    case MapKind::Greece: {
        const auto lon = values.text("LONGITUDE"), lat = values.text("LATITUDE");
        if (!lon || !lat) return std::nullopt;
        return degreeLocation(*lon, *lat);
    }
    case MapKind::None:
        break;
    }
    return std::nullopt;
}

void MapLoader::addDot(MapData &data, MapLocation loc)
{
    // Duplicates are judged at magnification 1, so two locations sharing a point there stay one
    // dot at larger magnifications too. data.kind must be set before the first call, as it selects
    // the transform.
    const QPoint p = dotPoint(data.kind, loc, 1);
    // Packs x into the upper and y into the lower 32 bits. The cast to uint32_t stops a negative y
    // from spreading its sign over x: (1, -1) gives 0x00000001FFFFFFFF.
    const uint64_t key = uint64_t(uint32_t(p.x())) << 32 | uint32_t(p.y());
    if (data.dotPoints.insert(key).second) data.dots.push_back(loc);
}

namespace
{

std::optional<std::string> textOf(const xbase::Value &v)
{
    // A numeric field is formatted and loses its leading blanks, so callers can handle it like a
    // character field.
    if (v.isNumber()) return xbase::LTrim(xbase::Str(v.numShape()));
    if (v.isString()) return v.str();
    return std::nullopt;
}

std::optional<double> numberOf(const xbase::Value &v)
{
    if (v.isNumber()) return v.num();
    if (v.isString()) return xbase::Val(v.str()).value;
    return std::nullopt;
}

} // namespace

HeaderValues areaValues(const xbase::WorkArea &hab)
{
    // Both functions hold a reference to the work area and read it when called, so it must outlive
    // them and stay on the wanted record.
    return {[&hab](const std::string &name) -> std::optional<std::string> {
                if (hab.fieldIndex(name) < 0) return std::nullopt;
                return textOf(hab.get(name));
            },
            [&hab](const std::string &name) -> std::optional<double> {
                if (hab.fieldIndex(name) < 0) return std::nullopt;
                return numberOf(hab.get(name));
            }};
}

void drawMap(QPainter &painter, const MapData &data, double m)
{
    if (data.kind == MapKind::None) return;
    painter.save();
    QPen pen(kGrey, 1, Qt::SolidLine);
    painter.setPen(pen);
    // Once a vertex with change 1 is met, the pen stays navy for the rest of the outline; other
    // nonzero codes draw in the current colour.
    bool navy = false;
    QPoint last;
    for (const MapData::Vertex &v : data.outline) {
        const QPoint p = outlinePoint(data.kind, v.x, v.y, m);
        // Change 0 only moves to the point and so starts a new line. A first vertex with another
        // code would draw from (0, 0), the initial value of last.
        if (v.change != 0) {
            if (v.change == 1 && !navy) {
                navy = true;
                pen.setColor(kNavy);
                painter.setPen(pen);
            }
            painter.drawLine(last, p);
        }
        last = p;
    }
    // DRAWDOT: an n-by-n square whose bottom row is y and whose left column is x - 1.
    const int n = dotSize(m);
    // Dots come after the outline and so lie on top of it. With n 7 and p (100, 200) the square
    // covers x 99 to 105 and y 194 to 200.
    if (n > 0)
        for (const MapLocation &d : data.dots) {
            const QPoint p = dotPoint(data.kind, d, m);
            painter.fillRect(QRect(p.x() - 1, p.y() - n + 1, n, n), kRed);
        }
    painter.restore();
}

QPicture recordMap(const MapData &data, double m)
{
    QPicture picture;
    QPainter painter(&picture);
    drawMap(painter, data, m);
    // The recording has to be finished before the picture is handed out.
    painter.end();
    return picture;
}

void playMap(QPainter &painter, QPicture picture)
{
    painter.save();
    // Cancels the factor that play applies: for a 96 dpi recording on a 600 dpi device, play
    // enlarges 6.25 times and this scale of 0.16 brings it back to 1.
    if (const QPaintDevice *device = painter.device(); device && device->logicalDpiX() > 0)
        painter.scale(double(picture.logicalDpiX()) / device->logicalDpiX(),
                      double(picture.logicalDpiY()) / device->logicalDpiY());
    picture.play(&painter);
    painter.restore();
}

QSize mapExtent(const MapData &data, double m)
{
    // Starting at 1 gives even an empty map a valid size. A point at x needs x + 1 columns, and
    // negative coordinates don't enlarge anything.
    int w = 1, h = 1;
    const auto grow = [&](QPoint p) {
        w = std::max(w, p.x() + 1);
        h = std::max(h, p.y() + 1);
    };
    for (const MapData::Vertex &v : data.outline)
        grow(outlinePoint(data.kind, v.x, v.y, m));
    // A dot reaches right and upwards from its point, so just the width needs room for it.
    for (const MapLocation &d : data.dots)
        grow(dotPoint(data.kind, d, m) + QPoint(dotSize(m), 0));
    // A stray value far off the map does not make the page or the window endless.
    constexpr int kLargest = 1 << 16;
    return {std::min(w, kLargest), std::min(h, kLargest)};
}

namespace
{

std::string mapFolder()
{
    const core::ACCESS *access = core::OACCESS();
    return access ? platform::withSlash(access->cMapDir) : std::string();
}

// The selection walk without a meter: the map reads its dots while the window opens.
struct Quiet : core::Progress {
    void setTotal(long long) override {}
    void set(long long) override {}
    void setText(const std::string &) override {}
    bool cancelled() override { return false; }
};

} // namespace

std::optional<MapData> loadCurrentMap(const std::string &mapName)
{
    MapData data;
    MapLoader loader(mapFolder(), mapName);
    data.kind = mapKind(mapName);
    // An unknown name gives an empty map rather than nothing, and no file is opened.
    if (data.kind == MapKind::None) return data;
    // The result is not needed here: the dot is still added without an outline, and outlineRead
    // records the failure.
    loader.readOutline(data);
    if (const xbase::WorkArea *hab = core::workspace().find("hab"); hab && !hab->eof())
        if (const auto loc = loader.locate(areaValues(*hab))) MapLoader::addDot(data, *loc);
    return data;
}

std::string selectionMapName()
{
    xbase::WorkArea *sel = core::workspace().find("sel");
    core::GLOBAL *g = core::OGLOBAL();
    if (!sel || !g || sel->keyCount() == 0) {
        core::prompt().stop("No releves have been selected");
        return {};
    }
    // The walk below moves the record pointer, so the position is kept and restored after the
    // order is set to "all_fields".
    const uint32_t at = sel->recNo();
    std::vector<std::string> names;
    sel->setOrder("databases");
    for (sel->goTop(); !sel->eof(); sel->skip(1)) {
        const core::DbfEntryPtr entry = g->DbfInfo();
        // Databases without a map are passed over and don't conflict with those that have one.
        if (!entry || xbase::RTrim(entry->map).empty()) continue;
        const std::string name = platform::asciiLower(xbase::RTrim(entry->map));
        // Names are compared in lower case without trailing blanks, so "Europe" and "EUROPE "
        // count as one map.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    sel->setOrder("all_fields");
    sel->goTo(at);
    if (names.size() > 1) {
        core::prompt().stop("Different maps are associated to the database(s)");
        for (const std::string &n : names)
            core::prompt().info(n);
        return {};
    }
    if (names.empty()) {
        core::prompt().stop("No map is associated to the database(s)");
        return {};
    }
    return names.front();
}

std::optional<MapData> loadSelectionMap(std::string *mapName)
{
    const std::string name = selectionMapName();
    // The user has already been told why by selectionMapName.
    if (name.empty()) return std::nullopt;
    // Filled in before the kind is checked, so the caller also gets the name of a map that draws
    // nothing.
    if (mapName) *mapName = name;
    MapData data;
    MapLoader loader(mapFolder(), name);
    data.kind = mapKind(name);
    if (data.kind == MapKind::None) return data;
    loader.readOutline(data);
    // Needs no null test: selectionMapName returns an empty name when this object is absent.
    core::GLOBAL *g = core::OGLOBAL();
    // Reading the dots opens the selection's databases.
    g->SaveDbStatus();
    Quiet quiet;
    bool cancel = false;
    exporting::ExportRun run(quiet, cancel);
    exporting::SelectionWalk walk(run, {.progress = false, .openLog = false});
    walk.run([&](exporting::ReleveView &r) {
        // Once utm.dbf has failed, the remaining relevés are skipped without reading their fields.
        if (!loader.usable()) return;
        const HeaderValues values{[&r](const std::string &name) -> std::optional<std::string> {
                                      const xbase::Value v = r.field(name);
                                      // A name the table lacks comes back as an empty text.
                                      if (v.isString() && v.str().empty()) return std::nullopt;
                                      return textOf(v);
                                  },
                                  [&r](const std::string &name) -> std::optional<double> {
                                      const xbase::Value v = r.field(name);
                                      if (v.isString() && v.str().empty()) return std::nullopt;
                                      return numberOf(v);
                                  }};
        if (const auto loc = loader.locate(values)) MapLoader::addDot(data, *loc);
    });
    g->RestDbStatus();
    return data;
}

QString positionText(MapKind kind, int row, int column)
{
    if (kind == MapKind::Nederland) {
        // Inverts the outline transform at magnification 1, so row and column must be in those
        // units: column 215 and row 340 give x 100 and y 400.
        const double x = std::trunc((column - 75) / 1.4), y = std::trunc((900 - row) / 1.4);
        // Padding to four characters keeps the two substr calls in range when the code is short.
        const std::string code = xbase::PadR(core::HOKNUMMER(x, y), 4);
        return QString::fromLatin1((code.substr(0, 2) + "-" + code.substr(2, 2)).c_str());
    }
    if (kind == MapKind::SouthAfrica) {
        // Also the inverse at magnification 1: column 272 and row 294 give longitude 25 and
        // latitude 30. The latitude comes out positive because the outline uses its absolute
        // value.
        const double lat = (2730 - (450 - row) * 2.5) / 78, lon = (column * 2.5 + 1270) / 78;
        return QString::fromLatin1(("+" + core::DEC2LONG(lon) + "\r\n" + core::DEC2LAT(lat)).c_str());
    }
    return {};
}

bool saveMap(const MapData &data, double m, const std::string &path)
{
    const std::string ext = platform::asciiLower(std::filesystem::path(path).extension().string());
    const QSize size = mapExtent(data, m);
    // The document is built in memory, so the target file isn't touched until the drawing is
    // complete.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QPicture picture = recordMap(data, m);
    if (ext == ".svg") {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        // With equal size and view box, one map unit is one unit of the SVG.
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setResolution(600);
        svg.setTitle("Distribution map");
        // Declared after the generator, so it is destroyed first and completes the document before
        // the buffer is closed.
        QPainter painter(&svg);
        playMap(painter, picture);
    } else if (ext == ".pdf") {
        QPdfWriter pdf(&buffer);
        pdf.setResolution(600);
        // Dividing by the resolution makes one map unit one device unit: a map 900 units wide gets
        // a page of 1.5 inches.
        pdf.setPageSize(
            QPageSize(QSizeF(size) / 600.0, QPageSize::Inch, "Distribution map", QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle("Distribution map");
        QPainter painter(&pdf);
        playMap(painter, picture);
    } else {
        // Any other extension, or none, ends here before the target is written.
        core::prompt().alert("Unable to save " + path + ": choose an .svg or .pdf file");
        return false;
    }
    buffer.close();
    try {
        platform::replaceFile(path, std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (const xbase::Error &e) {
        core::prompt().alert("Unable to save " + path + " (" + e.what() + ")");
        return false;
    }
    return true;
}

} // namespace graphics
