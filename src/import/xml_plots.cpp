// The relevés of the XML interchange file: header records, their provenance, remarks and
// species rows written into the open database under file locks, each value stored in the
// form its field takes, a value that does not fit logged rather than stored as asterisks.
#include <vector>

#include "core/dbfaccess.h"
#include "core/globals.h"
#include "database/remarks.h"
#include "database/tadmin.h"
#include "import/file_locks.h"
#include "import/xml_parser.h"
#include "platform/ascii.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace importing
{

namespace
{

// Six digits, the width at which RELEVE_NR is stored and its search key is built.
constexpr double kHighestReleve = 999999;
constexpr double kHighestSpecies = 99999;

// A whole number of the file within [low, high]; nothing for anything else.
std::optional<long> wholeNumber(const std::string &text, double low, double high)
{
    // Blank text is refused before the conversion, because as a number it would pass for 0.
    const std::string trimmed(platform::trimBlanks(text));
    if (trimmed.empty()) return std::nullopt;
    const double v = xbase::Val(trimmed).value;
    // The range test is negated so that a NaN is refused too, and it comes before the cast to
    // long, which then never gets a value it cannot hold. The last test turns away fractions: 12.5
    // becomes 12, and 12 is not 12.5.
    if (!(v >= low && v <= high) || v != double(long(v))) return std::nullopt;
    return long(v);
}

// Stores the text of the file into field `field` of the current record in the form the
// field takes: numbers, dates "dd/mm/yyyy", logicals ".T."/"true", text. False when the
// value does not fit (it is then left empty).
bool storeValue(xbase::WorkArea &area, int field, const std::string &text)
{
    const xbase::FieldInfo &f = area.table().field(field);
    // An xbase::Error raised while storing, including the one thrown by the date check below, ends
    // up in `error`; callers see only false and write the log line themselves.
    const auto error = core::MYHANDLER([&] {
        switch (f.type) {
        case 'N':
        case 'F':
            area.replace(field, xbase::Value::number(xbase::Val(text).value, f.width, f.decimals));
            break;
        case 'D': {
            const xbase::Date date = xbase::CToD(text);
            // Text that is no date yields an empty date, just as blank text does. Only the
            // non-blank case is an error; blank text clears the field.
            if (xbase::Empty(xbase::Value::date(date)) && !platform::trimBlanks(text).empty())
                throw xbase::Error(xbase::ErrorKind::Argument, "not a date");
            area.replace(field, xbase::Value::date(date));
            break;
        }
        case 'L': {
            const std::string upper = xbase::Upper(platform::trimBlanks(text));
            area.replace(field, xbase::Value::logical(upper == ".T." || upper == "TRUE" || upper == "T" ||
                                                      upper == "Y" || upper == ".Y."));
            break;
        }
        case 'M':
            area.replace(field, xbase::Value::memo(text));
            break;
        default:
            area.replace(field, xbase::Value::character(text));
        }
    });
    return !error;
}

} // namespace

// Walks the Plots section and hands each block to its reader, which consumes the lines up to its
// own closing tag. The blocks depend on file order: the Plot line supplies the provenance, the
// header record sets `nReleve_nr` and the cover scale, and the species rows use both. Nothing is
// read unless all three tables are open and locked.
void TXmlParser::ReadPlotData()
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find("hab");
    xbase::WorkArea *abu = ws.find("abu");
    xbase::WorkArea *rem = ws.find("rem");
    if (!hab || !abu || !rem) return;
    FileLocks locks;
    if (!locks.take(*hab) || !locks.take(*abu) || !locks.take(*rem)) return;
    // ReadHeaderData finds numbers already in use by a seek on this order.
    if (const size_t tag = hab->orderPosition("releve_nr"); tag != 0) hab->setOrder(tag);
    if (!locate("<Plots>")) {
        top();
        return;
    }
    readLine();
    nReleve_nr.reset();
    while (!atEnd()) {
        const std::string line = readLine();
        if (line.find("</Plots>") != std::string::npos) break;
        if (line.find("<Plot database=") != std::string::npos)
            ReadMetaData(line);
        else if (line.find("<header_data>") != std::string::npos)
            ReadHeaderData();
        else if (line.find("<species_data>") != std::string::npos)
            ReadSpeciesData();
    }
    core::MYHANDLER([&] {
        hab->commit();
        abu->commit();
        rem->commit();
    });
    top();
}

void TXmlParser::ReadMetaData(const std::string &cLine)
{
    meta_ = GetAttrData(cLine);
    // Forgetting the previous number keeps species rows out of the relevé before when this one
    // brings no header record.
    nReleve_nr.reset();
}

void TXmlParser::ReadHeaderData()
{
    xbase::WorkArea &hab = core::workspace().area("hab");
    const auto meta = [&](size_t i) { return i < meta_.size() ? meta_[i] : std::string(); };
    while (!atEnd()) {
        const std::string line = readLine();
        if (line.find("</header_data>") != std::string::npos) break;
        if (line.find("<standard_record ") != std::string::npos) {
            // Cleared before the checks, so each `continue` below leaves the relevé skipped: its
            // extra fields and species rows are read past without being stored.
            nReleve_nr.reset();
            const auto pairs = GetAttrPairs(line);
            std::string number = meta(1);
            for (const auto &[name, value] : pairs)
                if (platform::equalsNoCase(name, "releve_nr")) number = value;
            const auto releve = wholeNumber(number.empty() ? "0" : number, 0, kHighestReleve);
            if (!releve) {
                log("Releve number (" + number + ") out of range: releve not imported");
                continue;
            }
            bool present = false;
            // The index key is text, the number right-aligned in six characters: 12 is sought as
            // four blanks and "12".
            core::MYHANDLER([&] { present = hab.seek(xbase::Value::character(xbase::Str(double(*releve), 6))); });
            if (present) {
                log("Releve number already in use in target database", *releve);
                continue;
            }
            // This comes after the checks, so numbers out of range or in use are logged even when
            // no relevé data is imported.
            if (!lImportReleveData) continue;
            // The provenance record first: it is taken only for a number the header table
            // does not hold yet.
            if (database::TADMIN *admin = database::oAdmin(); admin && meta_.size() > 1)
                admin->Add(meta(0), std::to_string(*releve), meta(2), meta(3), meta(4), meta(5), meta(6), meta(7));
            const auto error = core::MYHANDLER([&] {
                hab.appendBlank(false);
                hab.replace("RELEVE_NR", xbase::Value::number(double(*releve), 6));
            });
            if (error) {
                log(std::string("Releve not imported (") + error->what() + ")", *releve);
                continue;
            }
            // Set only now that the record exists; from here on extra fields and species rows are
            // accepted for this relevé.
            nReleve_nr = *releve;
            for (const auto &[name, value] : pairs) {
                if (platform::equalsNoCase(name, "releve_nr")) continue;
                const int field = hab.fieldIndex(name);
                if (field < 0) continue;
                const bool numeric = hab.table().field(field).type == 'N';
                const std::string stored = numeric ? value : TranslateValue(name, value);
                if (!storeValue(hab, field, stored))
                    log("Error writing header data to field '" + xbase::Upper(name) + "'", *releve);
                if (platform::equalsNoCase(name, "remarks")) core::SAVEREMARKS(*releve, stored);
            }
            // Read back from the record, so that the scale is the translated one, and set before
            // ReadSpeciesData turns cover codes into their stored form.
            oCover.Set(hab.get("COVERSCALE").str());
        } else if (line.find("<udf_record ") != std::string::npos && lImportReleveData && nReleve_nr) {
            storeExtra(hab, line, "Error writing header data to field '");
        }
    }
}

void TXmlParser::storeExtra(xbase::WorkArea &area, const std::string &cLine, const std::string &failure)
{
    // Read by position: 1 is the field name, 2 the type letter and 5 the value; a shorter line is
    // ignored.
    const auto v = GetAttrData(cLine);
    if (v.size() < 6) return;
    const std::string &name = v[1];
    const std::string &type = v[2];
    const int field = area.fieldIndex(name);
    if (field < 0) return;
    const char fieldType = area.table().field(field).type;
    bool stored = true;
    // A numeric field takes only type N. A type C value may enter a field of another type, after
    // translation; the remaining types need a field of the same type. A pair that does not agree
    // is passed over without a log line, since `stored` stays true.
    if (fieldType == 'N') {
        if (type == "N") stored = storeValue(area, field, v[5]);
    } else if (type == "C") {
        stored = storeValue(area, field, TranslateValue(name, v[5]));
    } else if ((type == "D" || type == "L" || type == "M") && fieldType == type[0]) {
        // Dates, logicals and memos in the forms the writer gives them.
        stored = storeValue(area, field, v[5]);
    }
    if (!stored) log(failure + xbase::Upper(name) + "'", nReleve_nr.value_or(0));
}

void TXmlParser::ReadSpeciesData()
{
    xbase::WorkArea &abu = core::workspace().area("abu");
    speciesWritten_ = false;
    while (!atEnd()) {
        const std::string line = readLine();
        if (line.find("</species_data>") != std::string::npos) break;
        // Reading goes on to the closing tag even for a skipped relevé, so that ReadPlotData
        // resumes after the block.
        if (!lImportReleveData || !nReleve_nr) continue;
        if (line.find("<standard_record ") != std::string::npos) {
            // An extra field belongs to the row before it. Unless the flag is cleared here, one
            // that follows a refused row would be written into the last row stored.
            speciesWritten_ = false;
            const auto v = GetAttrData(line);
            const auto at = [&](size_t i) { return i < v.size() ? v[i] : std::string(); };
            const auto nr = wholeNumber(at(0), 1, kHighestSpecies);
            const auto layer = wholeNumber(at(2).empty() ? "0" : at(2), 0, 9);
            if (!nr || !layer) {
                log("Species row (" + at(0) + ", layer " + at(2) + ") out of range: not imported", *nReleve_nr);
                continue;
            }
            const auto mapped = aSpeciesList.find(int(*nr));
            // Species mapped to 0 are dropped here without a message, CheckSpecies having logged
            // them when the list was read.
            if (mapped == aSpeciesList.end() || mapped->second <= 0) continue;
            const auto error = core::MYHANDLER([&] {
                abu.appendBlank(false);
                abu.replace("RELEVE_NR", xbase::Value::number(double(*nReleve_nr), 6));
                abu.replace("SPECIES_NR", xbase::Value::number(double(mapped->second), 5));
                abu.replaceRaw(abu.fieldIndex("COVER_CODE"), oCover.SaveCode(at(1)));
                if (abu.fieldIndex("LAYER") >= 0) abu.replace("LAYER", xbase::Value::number(double(*layer), 1));
            });
            if (error)
                log(std::string("Species row not imported (") + error->what() + ")", *nReleve_nr);
            else
                speciesWritten_ = true;
        } else if (line.find("<udf_record ") != std::string::npos && speciesWritten_) {
            storeExtra(abu, line, "Error writing species data to field '");
        }
    }
}

} // namespace importing
