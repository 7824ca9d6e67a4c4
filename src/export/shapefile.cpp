// The shapefile export and its edition variant.
#include "export/shapefile.h"

#include <filesystem>
#include <optional>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/geo.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "export/driver/export.h"
#include "export/driver/walk.h"
#include "platform/codepage.h"
#include "platform/profile_file.h"
#include "species/flora.h"
#include "species/species.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace exporting
{

namespace fs = std::filesystem;

// Until this succeeds the other methods return false without touching a file, because each tests
// the writer first.
bool TSHAPEFILE::Create(const std::string &cFile, platform::ShapeType nShapeType)
{
    shapes_ = platform::ShapeWriter::create(cFile, nShapeType);
    return shapes_ != nullptr;
}

bool TSHAPEFILE::AppendPoint(double x, double y)
{
    return shapes_ && shapes_->point(x, y);
}

bool TSHAPEFILE::AppendPolygon(const std::vector<platform::ShapePoint> &aPoints)
{
    return shapes_ && shapes_->polygon(aPoints);
}

bool TSHAPEFILE::Close()
{
    return shapes_ && shapes_->close();
}

// The order matters: the x field must be the longitude. Case and trailing blanks do not. The
// answer decides both how coordinates are converted and whether the set gets a projection text.
bool isLongLatPair(std::string_view xField, std::string_view yField)
{
    const std::string x = xbase::Upper(xbase::RTrim(xField));
    const std::string y = xbase::Upper(xbase::RTrim(yField));
    return (x == "LONGITUDE" || x == "LONG" || x == "LON") && (y == "LATITUDE" || y == "LAT");
}

// Builds the grid cell around a centre. A DU centre at 10, 50 gives 9.9167 to 10.0833 by 49.95 to
// 50.05; as an hour square in quadrant 1 it shrinks to 9.9167 to 10 by 50 to 50.05.
EditionCell editionCell(double x, double y, std::string_view country, bool hourSquare, char quadrant)
{
    const std::string land = xbase::Upper(xbase::RTrim(country));
    // Half sizes: the cell reaches this far to both sides of the centre, so it is twice as wide
    // and high.
    double dx = 0.0730915, dy = 0.0434835;
    // An empty text would be found in any string, so it is ruled out first and keeps the default
    // size.
    if (!land.empty() && std::string_view("DK DU").find(land) != std::string_view::npos) {
        dx = 1.0 / 12;
        dy = 0.05;
    } else if (land == "NL" && hourSquare) {
        dx /= 2;
        dy /= 2;
    }
    double x1 = x - dx, x2 = x + dx, y1 = y - dy, y2 = y + dy;
    EditionCell cell;
    if (land == "DU" && hourSquare) {
        // Quadrants 1 and 2 are the upper left and right, 3 and 4 the lower left and right. Each
        // moves two edges of the full cell to its centre.
        switch (quadrant) {
        case '1':
            x2 = x, y1 = y;
            break;
        case '2':
            x1 = x, y1 = y;
            break;
        case '3':
            x2 = x, y2 = y;
            break;
        case '4':
            x1 = x, y2 = y;
            break;
        default:
            cell.quadrantKnown = false; // the full cell, so the row keeps a shape
        }
    }
    // Runs clockwise from the lower left corner and repeats it at the end, as the shapefile format
    // asks of an outer ring.
    cell.ring = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
    return cell;
}

namespace
{

constexpr const char *kCollecting = "Collecting data...";
constexpr const char *kWriting = "Writing data to Shapefile...";

// The files of one set: the geometry and the attribute table under the run's temporary
// names, renamed into place together.
class ShapeSet
{
  public:
    ShapeSet(ExportRun &run, const ShapefileInfo &info) : run_(run)
    {
        std::string file = xbase::RTrim(info.e2File);
        // Only the last extension goes: plots.shp becomes plots, and a.b.shp becomes a.b. The set
        // adds its own extensions to this base.
        const size_t dot = file.rfind('.');
        if (dot != std::string::npos) file.resize(dot);
        name_ = file;
        base_ = core::PROPERDIR(info.e1Folder) + file;
    }

    // An old set that cannot be replaced stops the export with the in-use text, and is kept.
    bool replaceable() const
    {
        std::error_code ec;
        for (const char *ext : {".shp", ".dbf", ".shx"}) {
            const fs::path p = base_ + ext;
            // Looks at the link itself first, so a link to nowhere counts as present and is
            // refused. A file that does not exist passes.
            if (fs::exists(fs::symlink_status(p, ec)) && !fs::is_regular_file(p, ec)) {
                core::prompt().stop("Shapefile '" + name_ + "' is currently in use!");
                return false;
            }
        }
        return true;
    }

    bool create(const std::vector<platform::AttributeField> &fields, platform::ShapeType type)
    {
        const std::string shp = run_.outputs.reserve(base_ + ".shp");
        run_.outputs.reserve(base_ + ".shx");
        const std::string dbf = run_.outputs.reserve(base_ + ".dbf");
        table = platform::AttributeWriter::create(dbf, fields);
        // The shape writer takes a name without extension and makes both .shp and .shx from it, so
        // the last four characters of the reserved name are cut off.
        if (!table || !shapes.Create(shp.substr(0, shp.size() - 4), type)) {
            // The writer is let go before its output is abandoned.
            table.reset();
            run_.outputs.abandon();
            core::prompt().stop("Unable to create Shapefile!");
            return false;
        }
        return true;
    }

    // Closes the files, adds the projection text (none: an old one is removed with the set)
    // and renames the set into place.
    bool commit(std::string_view projection)
    {
        // Closed in a statement of its own, so that both writers are closed even when one of them
        // fails.
        const bool shapesWritten = shapes.Close();
        if (!table->close() || !shapesWritten) {
            run_.outputs.abandon();
            core::prompt().stop("Unable to create Shapefile!");
            return false;
        }
        // A projection file that cannot be made does not stop the set; it is then committed
        // without one.
        if (!projection.empty())
            if (TextOut *prj = run_.outputs.text(base_ + ".prj")) prj->raw(projection);
        if (!run_.commitOutputs()) return false;
        std::error_code ec;
        // Old side files go only after the new set is in place, so a failed export leaves the
        // earlier set whole. The error code keeps a missing file from throwing.
        if (projection.empty()) fs::remove(base_ + ".prj", ec);
        // An index of an earlier table of that name would not fit the new one.
        fs::remove(base_ + ".cdx", ec);
        fs::remove(base_ + ".CDX", ec);
        return true;
    }

    TSHAPEFILE shapes;
    // Null until create() succeeds; callers return on its false result before they write or
    // commit.
    std::unique_ptr<platform::AttributeWriter> table;

  private:
    ExportRun &run_;
    std::string name_;
    std::string base_;
};

std::string label(const core::DictRow &e)
{
    return xbase::RTrim(e.size() > core::kDicDesc ? e[core::kDicDesc].str() : "");
}

// The field name of the entry whose label is `wanted`; "" when none has it.
std::string fieldOfLabel(const std::vector<core::DictRow> &fields, const std::string &wanted)
{
    // Blanks at the end are ignored on both sides, and the first matching entry gives the name.
    for (const auto &e : fields)
        if (label(e) == xbase::RTrim(wanted)) return xbase::Upper(xbase::RTrim(entryName(e)));
    return {};
}

// A species of the last query as the filter keeps it.
struct Wanted {
    int species = 0;
    // 0 accepts every layer.
    int layer = 0;
    // Cover percentages, both bounds included.
    double min = 0, max = 0;
    std::string name;   // OEM
    std::string native; // OEM: native name + " " + layer suffix
};

// One matching species row: {scientific name, native-name text, cover percentage}.
struct Match {
    std::string name;
    std::string native;
    double cover = 0;
};

// Empty when there is no species list, no NATIVENAME field or no such number; wantedSpecies then
// falls back on the scientific name.
std::string nativeName(species::FLORA *flora, int nr)
{
    xbase::WorkArea *list = flora ? flora->area() : nullptr;
    if (!list || list->fieldIndex("NATIVENAME") < 0) return {};
    // The list is in use elsewhere too, so its order and record are kept here and put back after
    // the seek.
    const size_t order = list->order();
    const uint32_t at = list->recNo();
    list->setOrder(size_t(1));
    std::string name;
    if (list->seek(xbase::Value::character(xbase::Str(nr, 5, 0))))
        name = xbase::RTrim(list->get("NATIVENAME").str());
    list->setOrder(order);
    list->goTo(at);
    return name;
}

std::vector<Wanted> wantedSpecies()
{
    std::vector<Wanted> out;
    species::FLORA *flora = core::OFLORA() ? dynamic_cast<species::FLORA *>(core::OFLORA()) : nullptr;
    if (!flora) return out;
    namespace row = species::select_row;
    // The two readers accept short rows and values of another type, giving an empty text or 0, so
    // an incomplete row is no error.
    const auto text = [](const xbase::Array &a, size_t i) {
        return i < a.size() && a[i].isString() ? a[i].str() : std::string();
    };
    const auto number = [](const xbase::Array &a, size_t i) {
        if (i >= a.size()) return 0.0;
        return a[i].isNumber() ? a[i].num() : a[i].isString() ? xbase::Val(a[i].str()).value : 0.0;
    };
    for (const xbase::Value &v : flora->aSelectedSpecies) {
        if (!v.isArray()) continue;
        const xbase::Array &a = v.arr();
        Wanted w;
        w.species = int(number(a, row::kNumber));
        // A row without a usable species number cannot match anything and is left out.
        if (w.species <= 0) continue;
        w.layer = int(number(a, row::kLayer));
        w.min = number(a, row::kMin);
        w.max = number(a, row::kMax);
        w.name = xbase::RTrim(text(a, row::kName));
        std::string native = nativeName(flora, w.species);
        if (native.empty()) native = w.name;
        w.native = native + " " + xbase::RTrim(text(a, row::kSuffix));
        out.push_back(std::move(w));
    }
    return out;
}

// CHECKSPECIES: the relevé's species rows that a filter entry accepts, in row order.
std::vector<Match> CHECKSPECIES(const ReleveView &r, core::TCOVER &oCover,
                                const std::vector<Wanted> &aSpecies)
{
    std::vector<Match> out;
    for (const SpeciesRow &s : r.species()) {
        const auto w = std::find_if(aSpecies.begin(), aSpecies.end(),
                                    [&](const Wanted &e) { return e.species == s.species; });
        if (w == aSpecies.end()) continue;
        if (w->layer != 0 && w->layer != s.layer) continue;
        // The code has a percentage only under a known cover scale, so EXP_SHAPEFILE calls this
        // only when the scale is known.
        const double cover = oCover.Code2Num(s.coverCode);
        // With bounds of 5 and 25, covers of 5 and 25 are kept and 26 is not.
        if (cover < w->min || cover > w->max) continue;
        out.push_back({w->name, w->native, cover});
    }
    return out;
}

// How the x and y fields are read: geographic fields by the long/lat format of the settings,
// read once per export.
struct CoordinateFields {
    std::string x, y;
    bool longLat = false;
    int format = 1;
    std::string picture;

    CoordinateFields(std::string xField, std::string yField) : x(std::move(xField)), y(std::move(yField))
    {
        // Uses the members, since the parameters have been moved from by now.
        longLat = isLongLatPair(x, y);
        // Without global settings the format stays 1.
        if (const core::GLOBAL *g = core::OGLOBAL()) format = g->nFormatLongLat;
        if (const core::ACCESS *access = core::OACCESS(); access && !access->cIniFile.empty())
            picture = platform::getProfileString(access->cIniFile, "User", "Formatstring long/lat");
    }
};

// The point of the relevé; nothing when x or y is missing, empty or zero.
std::optional<platform::ShapePoint> pointOf(const ReleveView &r, const CoordinateFields &f)
{
    if (f.x.empty() || f.y.empty()) return std::nullopt;
    const xbase::Value xv = r.field(f.x), yv = r.field(f.y);
    if (f.longLat) {
        // Geographic values go through the conversion with the user's format; other coordinates
        // are taken as they stand.
        const auto p = core::LONGLATCONVERSION(xv, yv, f.format, f.picture);
        if (!p || p->lng == 0 || p->lat == 0) return std::nullopt;
        return platform::ShapePoint{p->lng, p->lat};
    }
    // Coordinates stored as text are accepted and read as numbers; any other type counts as 0 and
    // so as empty.
    const auto number = [](const xbase::Value &v) {
        return v.isNumber() ? v.num() : v.isString() ? xbase::Val(v.str()).value : 0.0;
    };
    const double x = number(xv), y = number(yv);
    if (x == 0 || y == 0) return std::nullopt;
    return platform::ShapePoint{x, y};
}

// A value into its column; a number that does not fit is left empty and logged.
void putValue(platform::AttributeWriter &t, int column, const xbase::Value &v, const std::string &key)
{
    const platform::AttributeField &f = t.fields()[size_t(column)];
    if (f.type == 'N') {
        // An empty text leaves the numeric column blank, so it can be told from a real 0.
        if (!v.isNumber() && !(v.isString() && !xbase::RTrim(v.str()).empty())) return;
        const double d = v.isNumber() ? v.num() : xbase::Val(v.str()).value;
        if (!t.number(column, d))
            if (core::ERRORS *log = core::OERRORS())
                log->Write(key, f.name + " " + xbase::LTrim(xbase::Str(d, 20, f.decimals)) +
                                    " does not fit its column, left empty");
    } else if (v.isLogical()) {
        t.text(column, v.logical() ? "T" : "F");
    } else if (v.isDate()) {
        t.text(column, xbase::DToS(v.dateValue()));
    } else if (v.isNumber()) {
        t.text(column, xbase::LTrim(xbase::Str(v.numShape())));
    } else if (v.isString()) {
        // The tables hold OEM text while the attribute table is written in ANSI.
        t.text(column, platform::OemToAnsi(v.str()));
    }
}

// The attribute columns of the chosen entries, as they go into the table.
std::vector<platform::AttributeField> attributeColumns(const std::vector<core::DictRow> &fields,
                                                       const std::vector<int> &chosen, bool withSpecies)
{
    std::vector<platform::AttributeField> out;
    for (int at : chosen) {
        // The chosen positions count from 1; one outside the list is skipped.
        if (at < 1 || size_t(at) > fields.size()) continue;
        const core::DictRow &e = fields[size_t(at - 1)];
        platform::AttributeField f{xbase::Upper(xbase::RTrim(entryName(e))), entryType(e), entryWidth(e),
                                   entryDecimals(e)};
        // Renamed so that WRITEATTRIBUTES fills the column from the computed point instead of the
        // stored field.
        if (f.name == "KM_HOK_X" || f.name == "KM_HOK_Y")
            f = {f.name == "KM_HOK_X" ? "X_COORD" : "Y_COORD", 'N', 10, 3};
        if (!f.name.empty() && f.name[0] == '_') f.name.erase(0, 1);
        // The table holds plain columns: memo text is cut to a character column.
        if (f.type == 'M') f = {f.name, 'C', 254, 0};
        // putValue tests for N alone; left as F, the column would be filled as text.
        if (f.type == 'F') f.type = 'N';
        out.push_back(f);
    }
    // With nothing chosen, the relevé number serves as the single column, so each shape can still
    // be traced to its relevé.
    if (out.empty()) out.push_back({"RELEVE_NR", 'N', 6, 0});
    // These names are the ones WRITEATTRIBUTES looks for when it fills in a match.
    if (withSpecies) {
        out.push_back({"SCI_NAME", 'C', 56, 0});
        out.push_back({"NAT_NAME", 'C', 56, 0});
        out.push_back({"PERC_COVER", 'N', 6, 2});
    }
    return out;
}

// WRITEATTRIBUTES: one row, every column by its name.
void WRITEATTRIBUTES(platform::AttributeWriter &t, const ReleveView &r, const Match *species,
                     platform::ShapePoint xy)
{
    // Starts the row that the calls below fill. The column names decide where each value comes
    // from, so a name changed in attributeColumns has to change here too.
    t.append();
    std::string date; // DATE, read once for the date parts
    const auto datePart = [&](size_t from, size_t count) {
        if (date.empty()) {
            const xbase::Value v = r.field("DATE");
            // Padded to eight characters so that the parts can be cut from a short or missing
            // date: year from 0, month from 4, day from 6. A missing date gives blanks.
            date = xbase::PadR(v.isString() ? v.str() : std::string(), 8);
        }
        return date.substr(from, count);
    };
    for (int i = 0; i < int(t.fields().size()); ++i) {
        const std::string &name = t.fields()[size_t(i)].name;
        if (name == "YEAR_" || name == "MONTH_" || name == "DAY_") {
            t.text(i, name == "YEAR_" ? datePart(0, 4) : datePart(name == "MONTH_" ? 4 : 6, 2));
        } else if (name == "NR_OF_SPEC") {
            putValue(t, i, r.field("NR_OF_SPEC"), r.key);
        } else if (name == "X_COORD" || name == "Y_COORD") {
            putValue(t, i, xbase::Value::number(name == "X_COORD" ? xy.x : xy.y), r.key);
        } else if (name == "WET_NAAM" || name == "SCI_NAME" || name == "NED_NAAM" || name == "NAT_NAME") {
            if (species)
                t.text(i, platform::OemToAnsi(name == "WET_NAAM" || name == "SCI_NAME" ? species->name
                                                                                       : species->native));
        } else if (name == "BEDEKKING" || name == "PERC_COVER") {
            if (species) putValue(t, i, xbase::Value::number(species->cover), r.key);
        } else {
            const xbase::Value v = r.field(name);
            // A name the header table lacks comes back as an empty text: the column stays empty.
            if (!(v.isString() && v.str().empty())) putValue(t, i, v, r.key);
        }
    }
}

} // namespace

// Makes the empty set first, then adds rows and shapes during the walk and renames everything into
// place at the end. With the species option a relevé yields one row and one identical point per
// match: two matches give two rows, no match gives none.
bool EXP_SHAPEFILE(ExportRun &run, ShapefileInfo &aInfo, const std::vector<core::DictRow> &aComHabFlds,
                   const std::vector<int> &aChosen)
{
    if (const core::GLOBAL *g = core::OGLOBAL(); g && g->lCoraliaVersion) return EXP_CORALIENSE(run, aInfo);
    // The last query is read once, before the walk, and applied to each relevé.
    const std::vector<Wanted> wanted = aInfo.e6Species ? wantedSpecies() : std::vector<Wanted>{};
    run.progress.setText(kCollecting);
    ShapeSet set(run, aInfo);
    // Tested before any file is made, so a set that is blocked costs no work.
    if (!set.replaceable()) return false;
    if (!set.create(attributeColumns(aComHabFlds, aChosen, aInfo.e6Species), platform::ShapeType::Point))
        return false;
    // The user picks the coordinates by label; the walk needs field names.
    const CoordinateFields coordinates(fieldOfLabel(aComHabFlds, aInfo.e8XLabel),
                                       fieldOfLabel(aComHabFlds, aInfo.e9YLabel));
    long notExported = 0;
    SelectionWalk walk(run);
    walk.run([&](ReleveView &r) {
        std::vector<Match> matches;
        // With an unknown cover scale no range can be tested, so `matches` stays empty and the
        // relevé adds no rows.
        if (aInfo.e6Species && r.coverKnown) matches = CHECKSPECIES(r, r.cover, wanted);
        const auto xy = pointOf(r, coordinates);
        if (!xy) {
            // Counted whether or not the relevé had matching species.
            ++notExported;
            return;
        }
        // A row and its shape go together, so the counts agree wherever the run stops.
        if (aInfo.e6Species) {
            for (const Match &m : matches) {
                WRITEATTRIBUTES(*set.table, r, &m, *xy);
                set.shapes.AppendPoint(xy->x, xy->y);
            }
        } else {
            WRITEATTRIBUTES(*set.table, r, nullptr, *xy);
            set.shapes.AppendPoint(xy->x, xy->y);
        }
    });
    run.progress.setText(kWriting);
    // Only a longitude and latitude pair has a known projection. An empty text makes commit remove
    // an older .prj, which would no longer describe the data.
    const bool committed = set.commit(coordinates.longLat ? kWgs84Projection : std::string_view());
    if (notExported > 0)
        core::prompt().alert(std::to_string(notExported) +
                             " releves have not been exported (empty XY-coordinates)");
    return committed;
}

// The edition variant writes a polygon for each relevé instead of a point, with three fixed
// columns. The numbers 0, 1 and 2 used below are their positions in this list.
bool EXP_CORALIENSE(ExportRun &run, ShapefileInfo &aInfo)
{
    ShapeSet set(run, aInfo);
    if (!set.replaceable()) return false;
    if (!set.create({{"ID", 'N', 6, 0}, {"RELEVE_NR", 'N', 6, 0}, {"NR_OF_SPEC", 'N', 4, 0}},
                    platform::ShapeType::Polygon))
        return false;
    run.progress.setText(kCollecting);
    int id = 0;
    SelectionWalk walk(run);
    walk.run([&](ReleveView &r) {
        const double x = r.field("LONGITUDE", 'N').num(), y = r.field("LATITUDE", 'N').num();
        // Left before the row is begun and the ID raised, so rows and shapes stay paired and the
        // IDs run on without gaps.
        if (x == 0 || y == 0) return;
        set.table->append();
        set.table->number(0, ++id);
        set.table->number(1, double(r.nr));
        set.table->number(2, double(r.species().size()));
        const std::string grid =
            xbase::RTrim(r.field("GRIDCODE").isString() ? r.field("GRIDCODE").str() : "");
        const xbase::Value hour = r.field("UURHOK");
        // Accepts a text field holding J in either case as well as a logical field.
        const bool hourSquare = hour.isString() ? xbase::Upper(xbase::RTrim(hour.str())) == "J"
                                                : hour.isLogical() && hour.logical();
        const xbase::Value country = r.field("COUNTRY");
        // The fifth character of the grid code is the quadrant. A shorter code passes 0, which
        // matters only for DU hour squares, where it gives the full cell and the alert below.
        const EditionCell cell = editionCell(x, y, country.isString() ? country.str() : "", hourSquare,
                                             grid.size() >= 5 ? grid[4] : 0);
        if (!cell.quadrantKnown) core::prompt().alert("Fout DU quadrant");
        // Added also when the quadrant was unknown, since the row already exists and needs its
        // shape.
        set.shapes.AppendPolygon(cell.ring);
    });
    run.progress.setText(kWriting);
    return set.commit(kEditionProjection);
}

} // namespace exporting
