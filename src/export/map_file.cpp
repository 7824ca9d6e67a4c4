// The mapping files of the five layouts.
#include "export/map_file.h"

#include <array>
#include <set>
#include <vector>

#include "core/degree_text.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "export/driver/walk.h"
#include "xbase/dbf_table.h"
#include "xbase/runtime.h"

namespace exporting
{

namespace
{

// Writes one location per usable relevé, as a line of text or, for QuickMap, as a table row.
// EXP_MAP opens the output, then walks the selection once; a database lacking a field the layout
// needs is passed over, and so is a relevé whose location is not filled in. The text layouts get
// their line from the line function, while QuickMap rows take their coordinates from TRANSFORMUTM.
// The outputs are committed only after a complete walk that wrote something.
enum Layout { GinMap = 1, SouthAfrica = 2, Greece = 3, Dmap = 4, QuickMap = 5 };

constexpr const char *kNoData = "No distribution data found";

// The same list serves two tests in EXP_MAP: whether a database has the fields, and whether a
// relevé of a text layout has them filled. A layout number other than GinMap or QuickMap gets the
// two degree fields.
const std::vector<std::string> &layoutFields(int layout)
{
    static const std::vector<std::string> gin = {"GRIDREF_SQ", "GRID_EAST", "GRID_NORTH"};
    static const std::vector<std::string> degrees = {"LATITUDE", "LONGITUDE"};
    static const std::vector<std::string> utm = {"UTM"};
    return layout == GinMap ? gin : layout == QuickMap ? utm : degrees;
}

const xbase::DbStruct &quickMapStructure()
{
    static const xbase::DbStruct s = {
        {"DATA_TYPE", 'C', 1, 0},   {"KEY", 'C', 10, 0},        {"MN_LETDES", 'C', 1, 0},
        {"MN_ZONE", 'N', 4, 0},     {"MN_NORTH", 'N', 10, 2},   {"MN_EAST", 'N', 9, 2},
        {"SYM_LN_TYP", 'N', 4, 0},  {"SIZE_THICK", 'N', 9, 0},  {"SYM_SIZEQV", 'N', 9, 0},
        {"DATA_COLOR", 'N', 11, 0}, {"SYM_ANGLE", 'N', 4, 0},   {"HATCH_PATT", 'N', 4, 0},
        {"LBL_TEXT", 'C', 60, 0},   {"LBL_SIZE", 'N', 9, 0},    {"LBL_SIZEQV", 'N', 9, 0},
        {"LBL_COLOR", 'N', 11, 0},  {"LBL_FONT", 'C', 30, 0},   {"LBL_ANGLE", 'N', 4, 1},
        {"PLY_AREA", 'N', 13, 3},   {"LN_PLY_LEN", 'N', 12, 3}, {"HIDN_LEN", 'N', 12, 3},
        {"VIS_LEN", 'N', 12, 3},    {"OPERATION", 'C', 3, 0}};
    return s;
}

// A numeric zero counts as not filled, just like a blank text, so a coordinate of exactly 0 leaves
// the relevé out.
bool filled(const xbase::Value &v)
{
    if (v.isString()) return !xbase::RTrim(v.str()).empty();
    if (v.isNumber()) return v.num() != 0;
    return false;
}

// Right-aligned in `width` with leading zeros.
std::string zeroPadded(const xbase::Value &v, int width)
{
    if (v.isNumber()) return xbase::StrZero(v.num(), width);
    return xbase::PadL(xbase::StrTran(xbase::RTrim(v.str()), " "), width, '0');
}

// Six decimals with the leading blanks removed: 5.5 gives "5.500000".
std::string degrees(double value)
{
    return xbase::LTrim(xbase::Str(value, 9, 6));
}

// The line of a text layout.
std::string line(int layout, const ReleveView &r)
{
    // Square 7, east 45 and north 8 give "07 045 008 0".
    if (layout == GinMap)
        return zeroPadded(r.field("GRIDREF_SQ"), 2) + " " + zeroPadded(r.field("GRID_EAST"), 3) + " " +
               zeroPadded(r.field("GRID_NORTH"), 3) + " 0";
    const std::string lat = core::degreeText(r.field("LATITUDE"));
    const std::string lon = core::degreeText(r.field("LONGITUDE"));
    if (layout == Dmap) {
        const auto la = core::degreeParts(lat), lo = core::degreeParts(lon);
        return la[0] + ";" + la[1] + ";" + la[2] + "+" + lo[0] + ";" + lo[1] + ";" + lo[2];
    }
    // These lists put longitude before latitude, the reverse of the DMAP line above. A syntaxon
    // that is not text leaves an empty pair of quotes.
    const xbase::Value syntaxon = r.field("SYNTAXON");
    // Greece lies north of the equator: only the South-African list marks its latitudes south.
    return xbase::LTrim(xbase::Str(double(r.nr), 10)) + "\t" + degrees(core::degreeValue(lon)) + "\t" +
           (layout == SouthAfrica ? "-" : "") + degrees(core::degreeValue(lat)) + "\t\"" +
           xbase::RTrim(syntaxon.isString() ? syntaxon.str() : "") + "\"";
}

} // namespace

// For "34TVN1234" the zone is 34 and the letter T. Column V stands at index 2, so east is (2 + 2)
// * 100000 + 12 * 1000 = 412000; row N stands at index 1, so north is (48 - 1) * 100000 + 34 *
// 1000 = 4734000. A column or row letter that is not in the tables leaves its coordinate at 0.
UtmSquare TRANSFORMUTM(std::string_view cUtm)
{
    const std::string utm = xbase::Upper(xbase::LTrim(xbase::RTrim(cUtm)));
    // Guards substr, which throws when the start lies past the end; a short code gives empty parts
    // instead.
    const auto at = [&](size_t from, size_t count) {
        return from < utm.size() ? utm.substr(from, count) : std::string();
    };
    UtmSquare s;
    s.letter = at(2, 1);
    s.zone = int(xbase::Val(at(0, 2)).value);
    // The digits after the two letters: easting then northing, of equal length ("1234" or
    // "1234567890"); the first two of each half count.
    const std::string digits = at(5, std::string::npos);
    // Finds where the northing starts. Ten digits "1234567890" give half = 5, so east takes 12 and
    // north 67; an odd or too short run falls back to 2.
    const size_t half = digits.size() >= 4 && digits.size() % 2 == 0 ? digits.size() / 2 : 2;
    const double eastDigits = xbase::Val(at(5, 2)).value;
    const double northDigits = xbase::Val(at(5 + half, 2)).value;
    const char column = utm.size() > 3 ? utm[3] : ' ';
    const char row = utm.size() > 4 ? utm[4] : ' ';
    static const std::string_view kColumns = "TUVWXYBCDE";
    // Read by position and counting down: Q is 7, P is 6 and N is 5. These columns also choose the
    // other row table below.
    static const std::string_view kWestColumns = "QPN";
    if (const size_t c = kColumns.find(column); c != std::string_view::npos && column != ' ')
        s.east = double(2 + c) * 100000 + eastDigits * 1000;
    else if (const size_t w = kWestColumns.find(column); w != std::string_view::npos && column != ' ')
        s.east = double(7 - w) * 100000 + eastDigits * 1000;
    const bool west = column != ' ' && kWestColumns.find(column) != std::string_view::npos;
    const std::string_view rows = west ? "JHGFEDCBA" : "PNMLKJHGF";
    if (const size_t k = rows.find(row); k != std::string_view::npos && row != ' ')
        s.north = double(48 - k) * 100000 + northDigits * 1000;
    return s;
}

bool EXP_MAP(ExportRun &run, MapInfo &aInfo)
{
    const int layout = aInfo.e3Layout;
    const std::string folder = core::PROPERDIR(aInfo.e1Folder);
    std::string file = xbase::RTrim(aInfo.e2File);
    std::unique_ptr<xbase::DbfTable> table;
    TextOut *out = nullptr;
    if (layout == QuickMap) {
        // The table has its own extension, so "pwexport.map" is written as "pwexport.dbf".
        const size_t dot = file.rfind('.');
        if (dot != std::string::npos) file.resize(dot);
        const std::string temp = run.outputs.reserve(folder + file + ".dbf");
        try {
            xbase::DbfTable::create(temp, quickMapStructure());
            table = xbase::DbfTable::open(temp, {false, false});
        } catch (const std::exception &) {
            run.outputs.abandon();
            core::prompt().alert("Unable to create " + xbase::Upper(folder + file + ".dbf"));
            return false;
        }
    } else {
        out = run.outputs.text(folder + file);
        if (!out) return false;
        // A DMAP file has a "-1" line at both ends; the closing one is written after the walk.
        // Neither adds to the written count.
        if (layout == Dmap) out->ansiLine("-1");
    }
    run.progress.setText("Writing data...");
    const std::vector<std::string> &needed = layoutFields(layout);
    long written = 0;
    core::DbfEntryPtr lastDb;
    bool dbUsable = true;
    std::set<std::string> alerted;
    SelectionWalk walk(run);
    const bool complete = walk.run([&](ReleveView &r) {
        // Fields are checked once per change of database, not per relevé. The selection may come
        // back to a database later, which repeats the check but, thanks to the alerted set, not
        // the message.
        if (r.database != lastDb) {
            lastDb = r.database;
            dbUsable = true;
            for (const std::string &f : needed) {
                const xbase::Value v = r.field(f);
                // Only a text of length zero is taken as an absent field. A field holding blanks
                // or a zero passes here and is judged per relevé further down.
                if (!(v.isString() && v.str().empty())) continue;
                dbUsable = false;
                const std::string db = xbase::Upper(r.database ? r.database->name : std::string());
                // One alert per database and run; the log keeps it as well.
                if (!alerted.insert(db).second) break;
                const std::string message = "Field '" + f + "' not found in database " + db;
                core::prompt().alert(message);
                if (core::ERRORS *log = core::OERRORS()) log->Write("", message);
                break;
            }
        }
        if (!dbUsable) return;
        if (layout == QuickMap) {
            const std::string utm = xbase::RTrim(xbase::LTrim(r.field("UTM").str()));
            // Two zone digits, a band letter, two square letters and at least four digits make
            // nine characters.
            if (utm.size() < 9) return;
            const UtmSquare s = TRANSFORMUTM(utm);
            table->appendBlank();
            // The first five columns are the same in every row, and the four MN_ columns hold the
            // converted square. The other columns stay as appendBlank left them.
            table->put("DATA_TYPE", xbase::Value::character("S"));
            table->put("SIZE_THICK", xbase::Value::number(10, 9));
            table->put("SYM_SIZEQV", xbase::Value::number(500, 9));
            table->put("SYM_LN_TYP", xbase::Value::number(13, 4));
            table->put("DATA_COLOR", xbase::Value::number(3223016, 11));
            table->put("MN_LETDES", xbase::Value::character(s.letter));
            table->put("MN_ZONE", xbase::Value::number(s.zone, 4));
            table->put("MN_EAST", xbase::Value::number(s.east, 9, 2));
            table->put("MN_NORTH", xbase::Value::number(s.north, 10, 2));
            ++written;
            return;
        }
        for (const std::string &f : needed)
            if (!filled(r.field(f))) return;
        out->line(line(layout, r));
        ++written;
    });
    // The table is closed before its file is abandoned or committed, since neither should meet a
    // file that is still open.
    if (table) table->close();
    if (out && layout == Dmap) out->ansiLine("-1");
    // Tested before the count, so that a walk broken off early is not reported as a lack of data.
    if (!complete) {
        run.outputs.abandon();
        return false;
    }
    if (written == 0) {
        run.outputs.abandon();
        core::prompt().alert(kNoData);
        return false;
    }
    return run.commitOutputs();
}

} // namespace exporting
