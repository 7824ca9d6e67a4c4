// Values that outside map tools leave on the clipboard ("PlotwiseXY_x:y", "PlotwiseKmGrid_code",
// "Plotwise5KmGrid_code", "Plotwise10KmGrid_code", "PlotwiseLongLat_lng:lat") pasted into a
// header column of the current relevé, and the grid code fetched from the grid-code service.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/webservice.h"
#include "xbase/dbf_table.h"
#include "xbase/value.h"

namespace mainwin
{

// The part of a clipboard text a kind ("X", "Y", "GRID", "LONG", "LAT") takes: the text after
// the first "_"; the coordinate kinds take the part before (X, LONG) or after (Y, LAT) the
// ":", with a decimal comma read as a point.
std::string pasteText(std::string_view clip, std::string_view kind);

// The value stored in a field for a pasted text: for a numeric field the number the text
// begins with (read in the C locale, as Val reads it); otherwise the text cut to the width.
xbase::Value pasteValue(const std::string &text, const xbase::FieldInfo &field);

// The paste items the right-click menu offers for a clipboard text under a column header:
// {caption, kind}, in menu order; none for other texts.
std::vector<std::pair<std::string, std::string>> pasteItems(std::string_view clip, const std::string &header);

// PasteIntoColumn: writes the pasted value into field `cField` of the current relevé of "hab"
// under the header table's file lock, and records the change in the provenance table. False
// after "Unable to lock the database" or "An error occurd while pasting".
bool PasteIntoColumn(const std::string &cField, const std::string &cClip, const std::string &cKind);

// The grid-code request for a position: the service's page with lng and lat, each written
// with 9 positions and 2 decimals, left-trimmed.
std::string cebaRequest(double longitude, double latitude);
// The grid-code service's address from the settings ([Web service] GridServer), "" when unset.
std::string cebaServer();
inline constexpr const char *kGridServerKey = "GridServer";

// GetCEBACode: asks the grid-code service for the code of the current relevé's LONGITUDE and
// LATITUDE and stores it in CEBA_GRID (cut to the field's width) under the header table's
// file lock, with a provenance update. An answer that is not one line of printable text is
// refused; no answer is reported with the client's reason. True when a code was stored.
bool GetCEBACode(const platform::WebServiceConfig &config);
// The same against the configured service.
bool GetCEBACode();

// The header table has what the grid code needs: CEBA_GRID, LONGITUDE and LATITUDE.
bool cebaFieldsPresent();

} // namespace mainwin
