// The KML document of relevé locations for Google Earth: one placemark per relevé with
// geographical coordinates, written as a .kml file or zipped into a .kmz, and opened in
// the program the desktop has for it. The document streams into its file as the placemarks
// come, and replaces an earlier file only when complete.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "export/driver/output_set.h"
#include "xbase/value.h"

namespace xbase
{
class WorkArea;
}

namespace exporting
{

class ExportRun;

// A header record as the placemark reads it: a field's value, nothing when the table has no
// such field.
using HeaderField = std::function<std::optional<xbase::Value>(const std::string &name)>;
// The fields of a work area's current record.
HeaderField areaFields(const xbase::WorkArea &hab);

class GoogleEarth
{
  public:
    // New: the default file pwgoogleearth in the temporary folder, no compression.
    GoogleEarth();

    std::string cFile; // path without extension
    long nPlacemarks = 0;
    bool lCompress = false;

    // FileName(cFile): the argument's folder and name without extension.
    const std::string &FileName(const std::string &file);
    bool Compress(bool on)
    {
        lCompress = on;
        return lCompress;
    }
    // Adds the record as a placemark when one of its field pairs gives coordinates.
    // `name` is the relevé number.
    bool AddPlacemark(const HeaderField &field, long nr);
    // The lines of one placemark (coordinates as their text).
    static std::string Placemark(const std::string &lon, const std::string &lat, const std::string &name);
    // Completes the document and writes the file; false when nothing was written.
    bool Close();
    // Opens the written file in the desktop's program for it.
    bool Show() const;
    // The written file (.kml or .kmz).
    std::string outputPath() const;

  private:
    std::unique_ptr<OutputSet> outputs_;
    std::FILE *file_ = nullptr;
    std::unique_ptr<TextOut> out_;
    bool failed_ = false;
    bool closed_ = false;
    void open();
    bool finish();
};

// The coordinate texts of a record: the first field pair the table has decides.
struct CoordinateText {
    std::string lon, lat;
};
std::optional<CoordinateText> placemarkCoordinates(const HeaderField &field);

// The options of the Google Earth export, named after their elements.
struct GoogleEarthInfo {
    std::string e1Folder;
    std::string e2File = "pwexport";
    bool e3Compress = true;
    bool e4Show = true;
};

// GOOGLEEARTHMAP: the selected relevés into the document. False when cancelled.
bool GOOGLEEARTHMAP(GoogleEarth &oGoogle, ExportRun &run);
// The export; true when a file was written.
bool EXP_GOOGLEEARTH(ExportRun &run, GoogleEarthInfo &aInfo);
// The current header record shown at once (the header browse's items).
bool SHOWGOOGLEEARTH(const xbase::WorkArea &hab);

} // namespace exporting
