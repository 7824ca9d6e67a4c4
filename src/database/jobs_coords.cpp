// The coordinate jobs: decimal degrees from degree texts of a header table, longitude and
// latitude from kilometre squares of the open header table, and the extents of the shapes
// of a folder of shapefiles.
#include "database/jobs.h"
#include "database/jobs_common.h"

#include "core/dbfaccess.h"
#include "core/geo.h"
#include "core/office.h"
#include "core/prompt.h"
#include "database/dbfolder.h"
#include "platform/ascii.h"
#include "platform/shapefile.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

#include <algorithm>
#include <filesystem>

namespace database
{

namespace
{

// Fills coordinate fields in place and lists shape edges. RSA opens its own table under this alias
// and closes it again, whereas KMSQUARE2LONGLAT works on the header table that is already open and
// leaves it open at its top. Both check the fields and take the file lock before the first write,
// return -1 when a step fails, and count just the records they filled. KLUSJE reads the boxes of
// each shapefile and writes them as tab-separated text to a sheet beside it.
constexpr const char *kRsaAlias = "rsa";

double part(const std::string &digits, size_t from)
{
    // A text that ends before this part counts as 0 for it, so "52:30" gives 52.5.
    return from < digits.size() ? xbase::Val(std::string_view(digits).substr(from, 2)).value : 0;
}

} // namespace

double degreesOfText(std::string_view text)
{
    std::string digits;
    for (char c : text)
        if (c != ':') digits += c;
    // The parts are found by position, so each needs two digits: "05:30:36" becomes "053036" and
    // gives 5 + 30/60 + 36/3600 = 5.51.
    return part(digits, 0) + part(digits, 2) / 60 + part(digits, 4) / 3600;
}

long RSA()
{
    const std::string file = jobs::pathSetting(kJobRsa);
    if (!jobs::requireSetting(file, kJobRsa)) return -1;
    xbase::Workspace &ws = core::workspace();
    if (ws.find(kRsaAlias)) ws.close(kRsaAlias);
    if (!core::OPENDBASE(file, kRsaAlias)) {
        jobs::cannotOpen(file);
        return -1;
    }
    xbase::WorkArea &table = ws.area(kRsaAlias);
    // Stays -1 when a field is missing or the lock is refused, so both cases still reach the close
    // below.
    long count = -1;
    if (jobs::requireFields(table, file, {"LONGITUDE", "LATITUDE", "__LNG", "__LAT"}) &&
        core::NETLOCK(table, core::kLockFile)) {
        try {
            count = 0;
            for (table.goTop(); !table.eof(); table.skip()) {
                const xbase::Value longitude = table.get("LONGITUDE");
                // A record without a longitude keeps its old values and is not counted.
                if (xbase::Empty(longitude)) continue;
                jobs::putNumber(table, "__LNG", degreesOfText(longitude.str()));
                jobs::putNumber(table, "__LAT", -degreesOfText(table.get("LATITUDE").str()));
                ++count;
            }
        } catch (const xbase::Error &e) {
            core::prompt().stop(e.what());
            count = -1;
        }
        // Errors are caught inside the locked part, so the lock is released after a failure too.
        table.unlock();
    }
    ws.close(kRsaAlias);
    return count;
}

long KMSQUARE2LONGLAT()
{
    xbase::WorkArea *hab = core::workspace().find(kHabAlias);
    if (!hab) {
        core::prompt().stop("No database is open");
        return -1;
    }
    if (!jobs::requireFields(*hab, kHeaderTable, {"KM_HOK_X", "KM_HOK_Y", "LONGITUDE", "LATITUDE"}))
        return -1;
    if (!core::NETLOCK(*hab, core::kLockFile)) return -1;
    long count = 0;
    try {
        for (hab->goTop(); !hab->eof(); hab->skip()) {
            const double x = hab->get("KM_HOK_X").num(), y = hab->get("KM_HOK_Y").num();
            // Zero or negative squares count as not filled in; the record keeps the longitude and
            // latitude it has.
            if (x <= 0 || y <= 0) continue;
            // The fields hold kilometres and the conversion gets metres: 155 and 463 go in as
            // 155000 and 463000.
            const core::LngLat point = core::RDLONGLATEX(x * 1000, y * 1000);
            jobs::putNumber(*hab, "LONGITUDE", point.lng);
            jobs::putNumber(*hab, "LATITUDE", point.lat);
            ++count;
        }
    } catch (const xbase::Error &e) {
        core::prompt().stop(e.what());
        count = -1;
    }
    hab->unlock();
    hab->goTop();
    return count;
}

int KLUSJE()
{
    const std::string folder = jobs::folderSetting(kJobKlusje);
    if (!jobs::requireSetting(folder, kJobKlusje)) return 0;
    std::vector<std::filesystem::path> shapes;
    std::error_code ec;
    // With an error code, a folder that cannot be opened yields no entries instead of an
    // exception; the job then ends with 0 sheets.
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && platform::equalsNoCase(entry.path().extension().string(), ".shp"))
            shapes.push_back(entry.path());
    // The directory gives its entries in no fixed order; sorting makes the order of sheets and
    // messages repeatable.
    std::sort(shapes.begin(), shapes.end());
    int written = 0;
    for (const auto &shape : shapes) {
        const platform::ShapeBoxes extents = platform::readShapeBoxes(shape.string());
        if (!extents.error.empty()) {
            core::prompt().alert("The shapefile " + shape.filename().string() +
                                 " is corrupt: " + extents.error);
            continue;
        }
        std::string text = "X\tY\r\n";
        for (const platform::ShapeRecordBox &record : extents.records) {
            if (!record.box) continue; // a null shape has no extent
            text += xbase::Str(record.box->xmin, 6, 0) + "\t" + xbase::Str(record.box->ymin, 6, 0) + "\r\n";
        }
        std::filesystem::path sheet = shape;
        sheet.replace_extension(".xls");
        if (core::WRITE2EXCEL(sheet.string(), text, false)) ++written;
    }
    core::prompt().info("Klaar");
    return written;
}

} // namespace database
