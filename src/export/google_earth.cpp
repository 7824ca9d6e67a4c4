// The KML document of relevé locations and its .kmz form.
#include "export/google_earth.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "core/access.h"
#include "core/files.h"
#include "core/geo.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "export/driver/walk.h"
#include "platform/desktop.h"
#include "platform/profile_file.h"
#include "platform/zip_archive.h"
#include "xbase/error.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace exporting
{

namespace fs = std::filesystem;

namespace
{

// Streams KML placemarks for records that have coordinates into a temporary file, then publishes
// it as .kml or packs it into a .kmz. The first record with usable coordinates opens the document,
// so a run without coordinates creates no file. Closing writes the end tag, flushes the file, and
// then zips it or commits the output set. A failed or closed object takes no more placemarks. The
// selection export and the single-record display share this path and differ in how they look up a
// field.
constexpr const char *kHead = "<?xml version='1.0' encoding='UTF-8'?>\r\n"
                              "<kml xmlns='http://earth.google.com/kml/2.0'>\r\n"
                              "<Document>\r\n"
                              "<name>Plotwise relev&#233;(s)</name>\r\n"
                              "<open>1</open>\r\n";
constexpr const char *kEnd = "</Document></kml>";
constexpr const char *kCannotCreate = "Unable to create input for Google Earth";

// Blank text, nil and the number 0 count as not filled, so a coordinate of exactly 0 gives no
// placemark.
bool isEmpty(const xbase::Value &v)
{
    if (v.isString()) return xbase::RTrim(v.str()).empty();
    if (v.isNumber()) return v.num() == 0;
    return v.isNil();
}

// A value taken over unchanged keeps its own decimals: a number field's, or the digits typed.
std::string asTyped(const xbase::Value &v)
{
    if (v.isNumber()) return xbase::LTrim(xbase::Str(v.numShape()));
    // Text is parsed to a number and printed again, so blanks around the digits don't reach the
    // coordinates.
    return xbase::LTrim(xbase::Str(xbase::Val(v.isString() ? v.str() : std::string())));
}

std::string formatString()
{
    const core::ACCESS *access = core::OACCESS();
    return access && !access->cIniFile.empty()
               ? platform::getProfileString(access->cIniFile, "User", "Formatstring long/lat")
               : std::string();
}

} // namespace

HeaderField areaFields(const xbase::WorkArea &hab)
{
    // The lambda holds a reference, so the work area must outlive it. Values are read at call
    // time, from the record current then.
    return [&hab](const std::string &name) -> std::optional<xbase::Value> {
        if (hab.fieldIndex(name) < 0) return std::nullopt;
        return hab.get(name);
    };
}

std::optional<CoordinateText> placemarkCoordinates(const HeaderField &field)
{
    // A pair counts when both of its names exist. A table with LONG and LATITUDE but neither LAT
    // nor LONGITUDE matches no pair and gives no coordinates.
    static const std::pair<const char *, const char *> kPairs[] = {
        {"DEG_LON", "DEG_LAT"}, {"LONG", "LAT"}, {"LON", "LAT"}, {"LNG", "LAT"}, {"LONGITUDE", "LATITUDE"}};
    for (const auto &[lonName, latName] : kPairs) {
        const std::optional<xbase::Value> lon = field(lonName), lat = field(latName);
        if (!lon || !lat) continue;
        // The first pair the table has decides, filled or not.
        if (isEmpty(*lon) || isEmpty(*lat)) return std::nullopt;
        // Without the global settings the format is 1, which takes the values as they are. The
        // DEG_LON pair skips the conversion whatever the format.
        const int format = core::OGLOBAL() ? core::OGLOBAL()->nFormatLongLat : 1;
        if (std::string_view(lonName) == "DEG_LON" || format == 1)
            return CoordinateText{asTyped(*lon), asTyped(*lat)};
        const auto p = core::LONGLATCONVERSION(*lon, *lat, format, formatString());
        if (!p) return std::nullopt;
        // Degrees from minutes and seconds carry 7 decimals.
        return CoordinateText{xbase::LTrim(xbase::Str(p->lng, 20, 7)),
                              xbase::LTrim(xbase::Str(p->lat, 20, 7))};
    }
    return std::nullopt;
}

GoogleEarth::GoogleEarth()
{
    cFile = core::PROPERDIR(core::GLOBAL::TempFolder()) + "pwgoogleearth";
}

const std::string &GoogleEarth::FileName(const std::string &file)
{
    const fs::path p(file);
    // stem() drops the last extension: "maps/plots.kml" becomes "maps/plots", and "maps/plots.v2"
    // also becomes "maps/plots". Set the name before the first placemark, because open() reserves
    // the output under it and Close() looks it up again.
    cFile = (p.parent_path() / p.stem()).string();
    return cFile;
}

std::string GoogleEarth::outputPath() const
{
    return cFile + (lCompress ? ".kmz" : ".kml");
}

std::string GoogleEarth::Placemark(const std::string &lon, const std::string &lat, const std::string &name)
{
    // KML wants longitude before latitude. The name goes in unescaped, so callers pass text that
    // is already valid XML, such as "relev&#233; 12".
    return "<Placemark>\r\n<name>" + name + "</name>\r\n<Point>\r\n<coordinates>" + lon + "," + lat +
           "</coordinates>\r\n</Point>\r\n</Placemark>\r\n";
}

void GoogleEarth::open()
{
    // The document goes to the reserved temporary path, so a file already at the final path stays
    // as it is until the commit.
    outputs_ = std::make_unique<OutputSet>();
    const std::string temp = outputs_->reserve(cFile + ".kml");
    std::FILE *file = std::fopen(temp.c_str(), "wb");
    if (!file) {
        // This flag stops later placemarks and makes Close() return false without a second alert.
        failed_ = true;
        core::prompt().alert(kCannotCreate);
        return;
    }
    file_ = file;
    out_ = std::make_unique<TextOut>(file);
    out_->raw(kHead);
}

bool GoogleEarth::AddPlacemark(const HeaderField &field, long nr)
{
    if (failed_ || closed_) return false;
    const auto xy = placemarkCoordinates(field);
    // Coordinates are tested before the document is opened, so a record without them leaves no
    // trace.
    if (!xy) return false;
    if (!out_) open();
    if (failed_) return false;
    ++nPlacemarks;
    out_->raw(Placemark(xy->lon, xy->lat, "relev&#233; " + std::to_string(nr)));
    return true;
}

// Needs an opened document; Close() makes sure of that by testing nPlacemarks first.
bool GoogleEarth::finish()
{
    out_->raw(kEnd);
    bool ok = out_->flush();
    out_.reset();
    // The calls stand before "&& ok" so that each one runs even after an earlier failure, and the
    // file gets closed in any case.
    ok = std::fflush(file_) == 0 && ok;
    ok = ::fsync(::fileno(file_)) == 0 && ok;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

bool GoogleEarth::Close()
{
    if (closed_) return false;
    // Set before any work, so a second call returns false without touching the outputs.
    closed_ = true;
    if (failed_) return false;
    if (nPlacemarks == 0) {
        // The earlier file stays.
        core::prompt().alert("Geografical coordinates (Longitude/Latitude) not available");
        return false;
    }
    if (!finish()) {
        outputs_->abandon();
        core::prompt().alert(kCannotCreate);
        return false;
    }
    if (lCompress) {
        try {
            platform::ZipWriter zip(cFile + ".kmz", 9);
            // The archive entry is named after the base, for example "pwexport.kml", while its
            // bytes come from the temporary file. That is why the output set is abandoned after
            // the zip is committed and not before.
            zip.addFile(fs::path(cFile).filename().string() + ".kml", outputs_->temporaryOf(cFile + ".kml"));
            zip.commit();
            outputs_->abandon();
            std::error_code ec;
            // Only the archive stands for this base now.
            fs::remove(cFile + ".kml", ec);
            return true;
        } catch (const xbase::Error &) {
            // The document is kept as .kml.
            core::prompt().alert(kCannotCreate);
            // Makes outputPath() name the .kml that the commit below publishes.
            lCompress = false;
        }
    }
    return outputs_->commit();
}

bool GoogleEarth::Show() const
{
    std::error_code ec;
    // An older file at the same path would pass this test too, so callers show the file after
    // Close() has returned true.
    if (nPlacemarks == 0 || !fs::exists(outputPath(), ec)) return false;
    return platform::openInBrowser(outputPath());
}

bool GOOGLEEARTHMAP(GoogleEarth &oGoogle, ExportRun &run)
{
    SelectionWalk walk(run);
    return walk.run([&](ReleveView &r) {
        // The result is ignored: a relevé without coordinates is skipped and the walk goes on.
        oGoogle.AddPlacemark(
            [&r](const std::string &name) -> std::optional<xbase::Value> {
                xbase::Value v = r.field(name);
                // A name the table lacks comes back as an empty text.
                if (v.isString() && v.str().empty()) return std::nullopt;
                return v;
            },
            r.nr);
    });
}

bool EXP_GOOGLEEARTH(ExportRun &run, GoogleEarthInfo &aInfo)
{
    GoogleEarth oGoogle;
    oGoogle.Compress(aInfo.e3Compress);
    oGoogle.FileName(core::PROPERDIR(aInfo.e1Folder) + xbase::RTrim(aInfo.e2File));
    GOOGLEEARTHMAP(oGoogle, run);
    const bool written = oGoogle.Close();
    if (written && aInfo.e4Show) oGoogle.Show();
    return written;
}

bool SHOWGOOGLEEARTH(const xbase::WorkArea &hab)
{
    GoogleEarth oGoogle;
    // A table without RELEVE_NR labels its placemark with number 0.
    const long nr = hab.fieldIndex("RELEVE_NR") >= 0 ? long(hab.get("RELEVE_NR").num()) : 0;
    oGoogle.AddPlacemark(areaFields(hab), nr);
    if (!oGoogle.Close()) return false;
    return oGoogle.Show();
}

} // namespace exporting
