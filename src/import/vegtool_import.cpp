// IMP_VEGTOOL and IMP_OSTRAKMARSH; see vegtool_import.h.
#include "import/vegtool_import.h"

#include <optional>
#include <sstream>

#include "core/prompt.h"
#include "import/table_input.h"
#include "xbase/runtime.h"

namespace importing
{

namespace
{

// The file's lines, or none after the message that it could not be read.
std::optional<std::vector<std::string>> fileLines(const std::string &file)
{
    try {
        return readTextLines(file).lines;
    } catch (const TableInputError &e) {
        core::prompt().stop(e.what());
        return std::nullopt;
    }
}

} // namespace

// One table drives both halves of the import: IMP_VEGTOOL creates the header fields from it and
// readVegtool cuts the lines by it, so an entry added here is created and read alike. ZOEV, for
// instance, is taken from characters 12 to 14.
const std::vector<VegtoolField> &vegtoolFields()
{
    static const std::vector<VegtoolField> fields = {
        {{"ZOEV", 'N', 3, 1}, 12, 3},  {{"ZNOEV", 'N', 3, 1}, 16, 3}, {{"NTOT", 'N', 3, 0}, 21, 5},
        {{"NTYP", 'N', 3, 0}, 26, 5},  {{"NFAC", 'N', 3, 0}, 32, 5},  {{"NNOEV", 'N', 3, 0}, 38, 5},
        {{"NONB", 'N', 3, 0}, 44, 5},  {{"NPOEV", 'N', 5, 1}, 50, 5}, {{"BTOT", 'N', 5, 1}, 56, 5},
        {{"BTYP", 'N', 5, 1}, 62, 5},  {{"BFAC", 'N', 5, 1}, 68, 5},  {{"BNOEV", 'N', 5, 1}, 74, 5},
        {{"BONB", 'N', 5, 1}, 80, 5},  {{"BPOEV", 'N', 5, 1}, 86, 5}};
    return fields;
}

std::vector<HeaderValues> readVegtool(const std::vector<std::string> &lines)
{
    std::vector<HeaderValues> out;
    for (const std::string &line : lines) {
        if (xbase::AllTrim(line).empty()) continue;
        HeaderValues v{long(xbase::Val(xbase::SubStr(line, 1, 6)).value), {}};
        // The slices go on as text, blanks included. A line that ends early gives empty text for
        // the fields beyond its end.
        for (const VegtoolField &f : vegtoolFields())
            v.values.push_back({f.field.name, xbase::SubStr(line, int64_t(f.start), int64_t(f.length))});
        out.push_back(std::move(v));
    }
    return out;
}

std::vector<HeaderValues> readOstrakMarsh(const std::vector<std::string> &lines)
{
    std::vector<HeaderValues> out;
    for (const std::string &line : lines) {
        std::istringstream words(line);
        std::string first, second, third;
        if (!(words >> first >> second >> third)) continue;
        const auto number = [](const std::string &w) {
            // Val alone would read "12a" as 12. Any character other than a digit or a point
            // therefore makes the word 0, which drops headings and negative numbers in the test
            // below.
            return w.find_first_not_of("0123456789.") == std::string::npos ? xbase::Val(w).value : 0.0;
        };
        if (number(first) <= 0 || number(second) <= 0) continue;
        out.push_back({long(number(second)), {{"OSTRAK97", third}}});
    }
    return out;
}

void IMP_VEGTOOL()
{
    const std::string file = core::prompt().openFile("Select file to import", "Vegtool output (*.tbv) |*.tbv|", {});
    if (file.empty()) return;
    const auto lines = fileLines(file);
    if (!lines) return;
    xbase::DbStruct wanted;
    for (const VegtoolField &f : vegtoolFields())
        wanted.push_back(f.field);
    // The file is read before this point and the fields are made before the values are written: an
    // unreadable file leaves the table's structure alone, and each value finds its field.
    if (!addHeaderFields(wanted)) return;
    writeHeaderValues(readVegtool(*lines), "Error writing data in field ");
}

void IMP_OSTRAKMARSH()
{
    const std::string file =
        core::prompt().openFile("Select OSTRAK97 output file to import", "Text files (*.txt) |*.txt|", {});
    if (file.empty()) return;
    const auto lines = fileLines(file);
    if (!lines) return;
    // A single text field four characters wide is enough here, since word 3 is kept as a code and
    // not converted to a number.
    if (!addHeaderFields({{"OSTRAK97", 'C', 4, 0}})) return;
    writeHeaderValues(readOstrakMarsh(*lines), "Error writing data in field ");
}

} // namespace importing
