// The envelope handed to the field edition on the handheld device ("pwexportce.xml", root
// element "envelop"): the selected relevés of the one open database, the cover scales, the
// popup lists bound to header fields, the layers and the fixed field codes, optionally the
// species list with ecological values, and a description of every header field. One element
// per line, no indentation, CR LF; the file is handed to pdalink or left for the user to copy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xbase/dbf_table.h"
#include "xbase/value.h"

namespace exporting
{

class ExportRun;

// The options of the envelope, named after their elements.
struct XmlCeInfo {
    std::string e1Folder;          // target folder (the hand-over folder with e11Device)
    bool e3SkipEmpty = false;      // leave out relevés without species rows
    std::string e5Encoding;        // encoding label ("Windows-1252 (Latin 1)")
    std::string e8Description;     // no control sets it
    bool e9SpeciesList = true;     // include the species list
    bool e10HeaderOnly = false;    // no species records in the relevés
    bool e11Device = false;        // hand the file to the device at once
    int e12Names = 1;              // 1 scientific names, 2 native names
    bool e13Eco = false;           // include ecological values
    bool e14Synonyms = false;      // include synonyms in the species list
};

inline constexpr const char *kEnvelopeFile = "pwexportce.xml";

// Writes the envelope of the selection and hands it over (e11Device) or tells the user where
// to copy it. False when nothing was written (refused, cancelled, failed).
bool EXP_XML_CE(ExportRun &run, XmlCeInfo &aInfo);

namespace xml_ce
{

// The declaration line of an encoding label.
std::string XMLHEADER(const std::string &encodingLabel);
// Erases every regular "*.xml" file directly in `folder` (nothing below it, no link).
void DELETEXMLFILES(const std::string &folder);
// The header-field records of the dictionary for a header table of `fields` (lower-case
// names, excluded ones left out): the rows of dbasedic.dbf that describe header fields, then
// one record per field no row described and per missing coordinate field. Lines end CR LF.
std::string TEMPLATE(const std::vector<xbase::FieldDef> &fields);
// A number as text; a text reduced to its digits and points.
std::string EXTRACTNUMBER(const xbase::Value &value);
// The indentation of a level: none at all.
std::string TABS(int level);

// The written form of a stored date "yyyymmdd": "yyyy/mm/dd", a blank year "1901", a blank
// or "00" month or day "01".
std::string envelopeDate(std::string_view stored);
// The genus and species of a native name.
std::pair<std::string, std::string> nativeNameParts(const std::string &escapedName);
// The desc of a layer name: cut before its last "(", trimmed, one "-" at its end dropped.
std::string layerDescription(std::string_view name);

} // namespace xml_ce
} // namespace exporting
