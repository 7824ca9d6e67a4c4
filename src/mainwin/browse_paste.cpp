// PasteIntoColumn and GetCEBACode: outside values written into a header field of the current
// relevé. Outside text is checked and cut before it reaches a field: numbers are read in the
// C locale with Val's prefix rule, texts are cut to the field's width, and the grid-code
// service's answer must be one line of printable text.
#include "mainwin/browse_paste.h"

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "mainwin/browse.h"
#include "mainwin/browse_ops.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace mainwin
{

namespace
{

// Number display takes `decimals` while the object lives, then what it was.
class DecimalsFor
{
  public:
    // The old setting is read before the new one is written. The destructor puts it back on every
    // way out of the scope, an exception included.
    explicit DecimalsFor(int decimals) : previous_(xbase::decimalsSetting()) { xbase::setDecimalsSetting(decimals); }
    ~DecimalsFor() { xbase::setDecimalsSetting(previous_); }

  private:
    int previous_;
};

// captions[i] and kinds[i] belong together; a null caption means the source has no second item.
struct PasteSource {
    const char *prefix;
    const char *captions[2];
    const char *kinds[2];
};

// No prefix is the start of another, so a clipboard text matches one row at most. Captions end in
// an opening quote, which pasteItems closes after the column header.
const PasteSource kSources[] = {
    {"PlotwiseXY_",
     {"Past X-coordinate from MapViewer into column '", "Past Y-coordiante from MapViewer into column '"},
     {"X", "Y"}},
    {"PlotwiseKmGrid_", {"Past grid code (1x1 km)) from MapViewer into column '", nullptr}, {"GRID", nullptr}},
    {"Plotwise5KmGrid_", {"Past grid code (5x5 km)) from MapViewer into column '", nullptr}, {"GRID", nullptr}},
    {"Plotwise10KmGrid_", {"Past grid code (10x10km) from MapViewer into column '", nullptr}, {"GRID", nullptr}},
    {"PlotwiseLongLat_",
     {"Past Longitude from Google Maps into column '", "Past Latitude from Google Maps into column '"},
     {"LONG", "LAT"}},
};

// Coordinate fields may be numeric or text, so both are read; a value of another type counts as 0.
double numberOf(const xbase::Value &v)
{
    if (v.isNumber()) return v.num();
    if (v.isString()) return xbase::Val(v.str()).value;
    return 0;
}

} // namespace

// "PlotwiseXY_155000,5:463000" gives "155000.5" for X and "463000" for Y. An unknown kind gives an
// empty text.
std::string pasteText(std::string_view clip, std::string_view kind)
{
    // Only the first underscore divides: "PlotwiseKmGrid_12_34" gives "12_34". Text without one
    // gives an empty value.
    const size_t underscore = clip.find('_');
    std::string value = underscore == std::string_view::npos ? std::string() : std::string(clip.substr(underscore + 1));
    // Grid codes leave here, so their colons and commas stay as they are.
    if (kind == "GRID") return value;
    const size_t colon = value.find(':');
    // Without a colon the whole text goes to X or LONG, while Y and LAT get nothing.
    if (kind == "X" || kind == "LONG")
        value = value.substr(0, colon);
    else if (kind == "Y" || kind == "LAT")
        value = colon == std::string::npos ? std::string() : value.substr(colon + 1);
    else
        return {};
    // Val reads a point as the decimal sign; with the comma left in, "5,38" would be read as 5.
    for (char &c : value)
        if (c == ',') c = '.';
    return value;
}

xbase::Value pasteValue(const std::string &text, const xbase::FieldInfo &field)
{
    if (field.type == 'N' || field.type == 'F') {
        // The value is rounded as the field stores it; digits beyond its width are refused there.
        const double v = xbase::Val(text).value;
        // "5.128" for a field with 2 decimals becomes 5.13.
        return xbase::Value::number(xbase::roundDecimal(v, field.decimals), field.width, field.decimals);
    }
    // Converted before cutting, so the width is measured on the bytes that are stored: "AB123CD"
    // in a field of width 5 becomes "AB123".
    const std::string oem = platform::AnsiToOem(text);
    return xbase::Value::character(oem.substr(0, std::min(oem.size(), size_t(field.width))));
}

std::vector<std::pair<std::string, std::string>> pasteItems(std::string_view clip, const std::string &header)
{
    std::vector<std::pair<std::string, std::string>> items;
    for (const PasteSource &source : kSources) {
        if (!clip.starts_with(source.prefix)) continue;
        for (int i = 0; i < 2; ++i)
            if (source.captions[i]) items.emplace_back(std::string(source.captions[i]) + header + "'", source.kinds[i]);
    }
    return items;
}

// An unopened "hab" or an unknown field name returns false without a message. The value is ready
// before writeHeader takes the lock, so the lock covers the write alone.
bool PasteIntoColumn(const std::string &cField, const std::string &cClip, const std::string &cKind)
{
    xbase::WorkArea *hab = core::workspace().find("hab");
    if (!hab) return false;
    const int index = hab->fieldIndex(cField);
    if (index < 0) return false;
    // Lives to the end of the function, so both the conversion and the write run with seven
    // decimals.
    const DecimalsFor sevenDecimals(7);
    const xbase::Value value = pasteValue(pasteText(cClip, cKind), hab->table().field(index));
    return writeHeader([&](xbase::WorkArea &area) { area.replace(index, value); }, "An error occurd while pasting");
}

// Decides whether the menu offers the grid code and is tested again by GetCEBACode before it reads
// the fields.
bool cebaFieldsPresent()
{
    const xbase::WorkArea *hab = core::workspace().find("hab");
    return hab && hab->fieldIndex("CEBA_GRID") >= 0 && hab->fieldIndex("LONGITUDE") >= 0 &&
           hab->fieldIndex("LATITUDE") >= 0;
}

// Longitude 5.387 and latitude 52.156 give "lng=5.39&lat=52.16". Str pads to 9 positions with
// leading blanks, which LTrim keeps out of the request.
std::string cebaRequest(double longitude, double latitude)
{
    return "dfs/stvorce/getcebacode.php?lng=" + xbase::LTrim(xbase::Str(longitude, 9, 2)) +
           "&lat=" + xbase::LTrim(xbase::Str(latitude, 9, 2));
}

std::string cebaServer()
{
    const core::ACCESS *access = core::OACCESS();
    if (!access || access->cIniFile.empty()) return {};
    std::string server(platform::trimBlanks(core::readSetting(access->cIniFile, "Web service", kGridServerKey)));
    // All trailing slashes go and a single one is added below, so "server" and "server//" both
    // give "server/". A setting of slashes alone ends up empty and counts as unset.
    while (!server.empty() && server.back() == '/')
        server.pop_back();
    return server.empty() ? std::string() : server + "/";
}

// Everything that can be checked locally comes before the request, and the file lock is taken only
// after the answer is in, so other users are not locked out while the service is awaited.
bool GetCEBACode(const platform::WebServiceConfig &config)
{
    xbase::WorkArea *hab = core::workspace().find("hab");
    if (!hab || hab->eof() || !cebaFieldsPresent()) return false;
    const xbase::Value longitude = hab->get("LONGITUDE");
    const xbase::Value latitude = hab->get("LATITUDE");
    // Empty is true for a number 0 as well as for a blank text, so a coordinate of exactly 0 is
    // reported as empty.
    if (xbase::Empty(longitude) || xbase::Empty(latitude)) {
        core::prompt().alert("Empty value for longitude and/or latitude");
        return false;
    }
    if (config.baseAddress.empty()) {
        core::prompt().alert("The address of the grid code service is not set ([Web service] " +
                             std::string(kGridServerKey) + " in pwdesk.ini)");
        return false;
    }
    const platform::ServiceAnswer answer =
        platform::CEBACode(cebaRequest(numberOf(longitude), numberOf(latitude)), config);
    // Tested ahead of ok(), so that silence from the service and an unusable answer get different
    // messages.
    if (answer.status == platform::ServiceAnswer::Status::NoAnswer) {
        core::prompt().alert("No grid code: the grid code service did not answer (" + answer.reason + ")");
        return false;
    }
    if (!answer.ok()) {
        core::prompt().alert("The grid code service's answer is not a grid code: " + answer.reason);
        return false;
    }
    const int index = hab->fieldIndex("CEBA_GRID");
    const std::string code = answer.text.substr(0, std::min(answer.text.size(), size_t(hab->table().field(index).width)));
    // The code goes in as raw bytes, without the ANSI to OEM conversion that pasted texts get in
    // pasteValue.
    return writeHeader([&](xbase::WorkArea &area) { area.replaceRaw(index, code); }, "Unable to store the grid code");
}

// The address is looked up on each call. When it is unset, baseAddress stays empty and the other
// overload shows the message.
bool GetCEBACode()
{
    platform::WebServiceConfig config;
    config.baseAddress = cebaServer();
    return GetCEBACode(config);
}

} // namespace mainwin
