// The module functions of the envelope: the declaration, the clean-up of a folder, the
// header-field records of the dictionary, numbers out of ecological values, dates, native
// names and layer descriptions.
#include <filesystem>
#include <set>

#include "core/dictionary.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/process_string.h"
#include "core/dbfaccess.h"
#include "export/xml.h"
#include "export/xml_ce.h"
#include "platform/paths.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace exporting::xml_ce
{

namespace
{

// TEMPLATE opens the dictionary under this alias, finds its work area by it and closes it by it,
// so the three uses must agree.
constexpr const char *kDicAlias = "xmlcedic";
constexpr std::string_view kCoordinateNames = "km_hok_x km_hok_y";

// A plain substring test with the sought text first: a part of a listed word matches too, and an
// empty name is found in every text.
bool within(std::string_view name, std::string_view text)
{
    return text.find(name) != std::string_view::npos;
}

// The field name as the device knows it: the grid coordinates stand for metres.
std::string deviceName(const std::string &r)
{
    if (r == "km_hok_x") return "x_coord";
    if (r == "km_hok_y") return "y_coord";
    return r;
}

// The field name decides before the stored type, so "date" becomes "datetime" even if the
// dictionary calls it text. Whatever is left and not 'C' counts as a number: 2 decimals give
// "float", 0 give "int".
std::string typeName(const std::string &n, char type, int decimals)
{
    if (n == "date") return "datetime";
    if (n == "pq" || n == "moss_ident" || n == "lich_ident") return "bit";
    if (n == "remarks") return "ntext";
    if (type == 'C') return "nvarchar";
    return decimals > 0 ? "float" : "int";
}

// The value is copied unchanged, without escaping. The trailing blank separates the attribute from
// the next one or from the closing "/>".
void field(std::string &record, std::string_view name, std::string_view value)
{
    record += name;
    record += "=\"";
    record += value;
    record += "\" ";
}

// The largest number that fits a column, the decimal point taking one place of the width: width 6
// with 2 decimals gives "999.99", width 3 with none "999". The lower bound of 0 keeps a negative
// count from turning into a huge size_t.
std::string nines(int width, int decimals)
{
    if (decimals <= 0) return std::string(size_t(std::max(width, 0)), '9');
    return std::string(size_t(std::max(width - decimals - 1, 0)), '9') + "." + std::string(size_t(decimals), '9');
}

// Text keeps the padding of its column, so callers trim where it matters; numbers lose their
// leading blanks. A value of another type, such as a logical, gives an empty text.
std::string columnText(const xbase::WorkArea &area, int column)
{
    const xbase::Value v = area.fieldValue(column);
    if (v.isString()) return v.str();
    if (v.isNumber()) return xbase::LTrim(xbase::cValToChar(v));
    return {};
}

} // namespace

std::string TABS(int)
{
    return {};
}

std::string XMLHEADER(const std::string &encodingLabel)
{
    return "<?xml version=\"1.0\" encoding=\"" + encodingName(encodingLabel) + "\"?>";
}

void DELETEXMLFILES(const std::string &folder)
{
    // With the error code a folder that can't be opened gives an empty loop instead of an
    // exception, and a file that can't be removed is passed over silently.
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
        // is_regular_file follows links, so a link to a regular file would pass the first test;
        // the second one keeps it.
        if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
        if (xbase::Lower(entry.path().extension().string()) == ".xml")
            std::filesystem::remove(entry.path(), ec);
    }
}

std::string EXTRACTNUMBER(const xbase::Value &value)
{
    // A number keeps its sign, whereas a text loses everything but digits and points: "7x" gives
    // "7", and a text without digits or points gives an empty string.
    if (value.isNumber()) return xbase::AllTrim(xbase::cValToChar(value));
    std::string digits;
    for (const char ch : value.isString() ? value.str() : std::string())
        if ((ch >= '0' && ch <= '9') || ch == '.') digits += ch;
    return digits;
}

std::string envelopeDate(std::string_view stored)
{
    // Padding to 8 makes the fixed cuts valid for short input, as substr throws when it starts
    // past the end. "19870600" becomes "1987/06/01", an empty date "1901/01/01".
    std::string s = xbase::PadR(std::string(stored), 8);
    std::string year = s.substr(0, 4), month = s.substr(4, 2), day = s.substr(6, 2);
    if (year == "    ") year = "1901";
    if (month == "00" || month == "  ") month = "01";
    if (day == "00" || day == "  ") day = "01";
    return year + "/" + month + "/" + day;
}

std::string layerDescription(std::string_view name)
{
    std::string s(name);
    if (const size_t open = s.rfind('('); open != std::string::npos) s = s.substr(0, open);
    // Trimming comes before the dash test, since the cut at "(" can leave a blank that would hide
    // the dash.
    s = xbase::AllTrim(s);
    if (!s.empty() && s.back() == '-') s.pop_back();
    return s;
}

std::pair<std::string, std::string> nativeNameParts(const std::string &escapedName)
{
    // Joining " en " keeps a describing pair together at the first blank: "Rood en wit gras"
    // splits into "Rood_en_wit" and "gras". The blanks return to the species at the end.
    std::string name = xbase::StrTran(escapedName, " en ", "_en_");
    std::string genus, species;
    const size_t blank = name.find(' ');
    if (blank == std::string::npos) {
        genus = name;
        species = "(soort)";
    } else if (name.find("(G)") != std::string::npos) {
        genus = name.substr(0, blank);
        species = "(genus)";
    } else {
        // The describing word stands first in a native name, so the halves change places: "Grote
        // weegbree" gives genus "weegbree" and species "Grote", before the casing on return.
        genus = xbase::RTrim(name.substr(blank + 1));
        species = name.substr(0, blank);
    }
    for (const char *word : {"s.s.", "s.l.", "(overig)", "(dood)", "(sl)"}) {
        // A qualifier belongs to the species. In "Weegbree (overig)" the split made it the whole
        // genus, so the real name moves back from the species; in "Grote weegbree s.l." it is cut
        // out of the genus and appended, giving "Grote s.l.".
        if (xbase::Lower(genus) == word) {
            genus = species;
            species = word;
        } else if (genus.find(word) != std::string::npos) {
            genus = xbase::StrTran(genus, word, "");
            species = xbase::LTrim(species + " " + word);
        }
    }
    // Any other bracketed part also ends up in the species: the halves are swapped if the genus
    // starts with it, otherwise the tail from "(" on is moved.
    if (!genus.empty() && genus.front() == '(') {
        std::swap(genus, species);
    } else if (const size_t open = genus.find('('); open != std::string::npos) {
        species = xbase::LTrim(species + " " + genus.substr(open));
        genus = genus.substr(0, open);
    }
    species = xbase::StrTran(species, "_en_", " en ");
    return {core::STRCAPFIRST(genus), xbase::Lower(species)};
}

std::string TEMPLATE(const std::vector<xbase::FieldDef> &fields)
{
    std::string text;
    // Names already written, in the device's lower-case form. It links the dictionary pass to the
    // later ones, which skip what is in it; without a usable dictionary it stays empty and the
    // later passes supply all records.
    std::set<std::string> described;
    const core::GLOBAL *global = core::OGLOBAL();
    const std::string folder = global ? global->DictDir() : std::string();
    const auto path = folder.empty() ? std::nullopt : platform::findFile(folder, "dbasedic.dbf");
    if (path && core::_OPENDBASE(*path, kDicAlias, true, true, true)) {
        xbase::WorkArea &area = core::workspace().area(kDicAlias);
        const xbase::WorkArea &dic = area;
        const xbase::DbfTable &table = dic.table();
        const int fileNr = dic.fieldIndex("FILE_NR");
        const int nameCol = dic.fieldIndex("FIELD_NAME");
        const bool hasObli = dic.fieldIndex("FIELD_OBLI") >= 0;
        for (area.goTop(); !area.eof(); area.skip(1)) {
            if (area.deleted() || fileNr < 0 || nameCol < 0) continue;
            if (int(area.fieldValue(fileNr).num()) != 2) continue;
            const std::string r = xbase::Lower(xbase::AllTrim(columnText(area, nameCol)));
            // A blank field name is skipped here as well, being found in any text. Skipped names
            // are not marked as described, so the caller has to leave them out of the fields it
            // passes.
            if (within(r, " utm reference table_nr nr_in_tab")) continue;
            const std::string n = deviceName(r);
            described.insert(n);
            const auto textOf = [&](const char *column) {
                const int c = dic.fieldIndex(column);
                return c >= 0 ? xbase::AllTrim(columnText(area, c)) : std::string();
            };
            const auto number = [&](const char *column) {
                const int c = dic.fieldIndex(column);
                return c >= 0 ? int(area.fieldValue(c).num()) : 0;
            };
            const std::string rowType = textOf("FIELD_TYPE");
            const char type = r == "inclinatio" ? 'N' : rowType.empty() ? 'C' : rowType[0];
            const int width = number("FIELD_LEN");
            const int decimals = number("FIELD_DEC");
            std::string record = "<record ";
            // Attributes follow the column order of the dictionary, and one column may yield
            // several: FIELD_DEC gives type and length, FIELD_EVAL min, max and partof.
            for (int c = 0; c < table.fieldCount(); ++c) {
                const std::string column = table.field(c).name;
                if (column == "FIELD_NAME") {
                    std::string name = xbase::Lower(xbase::AllTrim(core::PROCESSSTRINGEXPORT(columnText(area, c))));
                    name = xbase::StrTran(name, "(km)", "(m)");
                    name = xbase::StrTran(name, "km_hok_x", "x_coord");
                    name = xbase::StrTran(name, "km_hok_y", "y_coord");
                    field(record, "name", name);
                } else if (column == "FIELD_DEC") {
                    field(record, "type", typeName(n, type, decimals));
                    field(record, "length", std::to_string(width));
                } else if (column == "FIELD_EVAL") {
                    const std::string rule = columnText(area, c);
                    std::string low, high;
                    // The first match wins, special cases before the general one: a numeric field
                    // of width 5 with 1 decimal gets -1 to 999.9, unless its rule contains "<=
                    // 100". Fields matching none keep empty limits.
                    if (within(r, kCoordinateNames))
                        low = "-1", high = "999999.999";
                    else if (rule.find("<= 100") != std::string::npos)
                        low = "-1", high = "100";
                    else if (n == "inclinatio")
                        low = "0", high = "90";
                    else if (rowType == "N")
                        low = "-1", high = nines(width, decimals);
                    field(record, "min", low);
                    field(record, "max", high);
                    field(record, "partof", "");
                } else if (column == "FIELD_MENU") {
                    std::string desc = xbase::AllTrim(core::PROCESSSTRINGEXPORT(columnText(area, c)));
                    if (desc.empty()) desc = core::STRCAPFIRST(xbase::AllTrim(columnText(area, nameCol)));
                    field(record, "desc", desc);
                } else if (column == "FIELD_LIST") {
                    const bool lookup = (area.fieldValue(c).num() > 0 && r != "remarks") || r == "exposition";
                    field(record, "lookup", lookup ? "true" : "false");
                } else if (column == "FIELD_OBLI") {
                    const bool required = area.fieldValue(c).logical() || r == "releve_nr";
                    field(record, "required", required ? "true" : "false");
                } else if (column == "FIELD_PICT") {
                    std::string pict = columnText(area, c);
                    if (within(r, kCoordinateNames)) {
                        pict = "999999.999";
                    } else {
                        // The two-character codes go before the lone "@", which would otherwise
                        // leave their letter behind. "@Z 999.9" ends as "99999", the point
                        // becoming a digit place too.
                        for (const char *code : {"@Z", "@R", "@"})
                            pict = xbase::StrTran(pict, code, "");
                        pict = xbase::StrTran(xbase::StrTran(pict, "#", "9"), ".", "9");
                        pict = xbase::AllTrim(pict);
                    }
                    field(record, "editpicture", pict);
                }
            }
            // Without the FIELD_OBLI column the loop wrote no required attribute, so it is added
            // here from fixed names.
            if (!hasObli) field(record, "required", within(r, "releve_nr coverscale") ? "true" : "false");
            text += record + "/>\r\n";
        }
        core::closeAreaQuietly(kDicAlias);
    }
    const auto undescribed = [&](const xbase::FieldDef &f) {
        const std::string name = xbase::Lower(f.name);
        // The grid fields are passed over because their device names, x_coord and y_coord, get a
        // record from the dictionary or from the fixed list below.
        if (described.count(name) || within(name, kCoordinateNames)) return;
        described.insert(name);
        std::string record = "<record ";
        field(record, "name", name);
        field(record, "type", f.type == 'C' ? "nvarchar" : f.decimals > 0 ? "float" : "int");
        field(record, "length", std::to_string(f.width));
        field(record, "editpicture", "");
        field(record, "desc", core::STRCAPFIRST(name));
        for (const char *empty : {"min", "max", "partof"})
            field(record, empty, "");
        field(record, "lookup", "false");
        field(record, "required", "false");
        text += record + "/>\r\n";
    };
    for (const xbase::FieldDef &f : fields)
        undescribed(f);
    // These come last, so a coordinate field found in the dictionary or the header table keeps its
    // own width and decimals; the sizes here serve only for missing ones.
    const xbase::FieldDef coordinates[] = {
        {"LATITUDE", 'N', 12, 7}, {"LONGITUDE", 'N', 12, 7}, {"X_COORD", 'N', 12, 4}, {"Y_COORD", 'N', 12, 4}};
    for (const xbase::FieldDef &f : coordinates)
        undescribed(f);
    return text;
}

} // namespace exporting::xml_ce
