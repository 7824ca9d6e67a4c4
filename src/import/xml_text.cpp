// Cutting the writer's lines into their pieces, and the template tables of a new dictionary.
#include "import/xml_text.h"

#include "core/dictionary.h"
#include "core/process_string.h"
#include "xbase/dbf_table.h"
#include "xbase/error.h"
#include "xbase/runtime.h"

namespace importing
{

// Cuts lines of an XML interchange file by searching for tabs, blanks, quotes and angle brackets,
// and keeps no state between calls. The larger job is fillTemplateTable: it pulls lines from a
// callback, cuts each with attributePieces, converts the values and writes them into a table by
// position. File names among them must pass plainFolderName first. Failures there are caught per
// table, per row and per value, so one bad value does not cost the rest.
std::string stripLeadingTabs(std::string_view line)
{
    const size_t first = line.find_first_not_of('\t');
    return first == std::string_view::npos ? std::string() : std::string(line.substr(first));
}

std::vector<std::pair<std::string, std::string>> attributePieces(std::string_view line)
{
    std::vector<std::pair<std::string, std::string>> pieces;
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return pieces;
    std::string_view rest = line.substr(blank + 1);
    // Takes off the line's closing two characters, then a quote still left at the end. From `<r
    // a="1" b=" x"/>` this leaves `a="1" b=" x`, which gives {a, 1} and {b, " x"}. The size test
    // keeps the unsigned subtraction from wrapping.
    rest = rest.substr(0, rest.size() >= 2 ? rest.size() - 2 : 0);
    if (rest.ends_with('"')) rest.remove_suffix(1);
    // Each value runs from its opening quote to the next quote: values hold no quote of
    // their own (the writer escapes them), so a value that begins with a blank stays whole.
    while (true) {
        const size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest = rest.substr(start);
        const size_t eq = rest.find("=\"");
        if (eq == std::string_view::npos) {
            pieces.emplace_back(std::string(rest), std::string());
            break;
        }
        const std::string_view name = rest.substr(0, eq);
        rest = rest.substr(eq + 2);
        const size_t end = rest.find('"');
        // For the last value `end` is normally npos, since its closing quote was cut off above;
        // substr then takes all that remains.
        pieces.emplace_back(std::string(name), std::string(rest.substr(0, end)));
        if (end == std::string_view::npos) break;
        rest = rest.substr(end + 1);
    }
    return pieces;
}

std::string elementText(std::string_view line)
{
    const size_t open = line.find('>');
    if (open == std::string_view::npos) return {};
    // In `<x>abc</x>` the brackets stand at 2 and 6, so 6 - 2 - 1 = 3 characters are taken.
    const size_t close = line.find('<', open + 1);
    return std::string(line.substr(open + 1, close == std::string_view::npos ? std::string_view::npos
                                                                              : close - open - 1));
}

bool plainFolderName(std::string_view name)
{
    // The NUL needs a search of its own: the character set is a C string and ends at its first
    // NUL.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

void fillTemplateTable(const std::string &path, bool files, const std::function<std::string()> &next,
                       const std::function<void(const std::string &)> &log)
{
    std::unique_ptr<xbase::DbfTable> table;
    try {
        table = xbase::DbfTable::open(path, {.shared = false, .readOnly = false});
        table->zap();
    } catch (const xbase::Error &) {
        table.reset();
    }
    // The line that ends the loop has been taken from `next` too, so the caller cannot read it
    // again.
    for (std::string line = next(); line.starts_with("<record"); line = next()) {
        if (!table) continue;
        std::vector<std::string> values;
        // Conversion follows the cut, so a quote it produces cannot end a value. Attribute names
        // are ignored; their order must match the columns.
        for (const auto &piece : attributePieces(line))
            values.push_back(core::PROCESSSTRINGIMPORT(piece.second));
        if (files) {
            if (values.size() <= core::kFilesName) continue;
            const std::string name = core::fileNameOfRow(values[core::kFilesName]);
            if (!plainFolderName(name)) {
                log("Template row with file name '" + values[core::kFilesName] + "' not taken over");
                continue;
            }
            values[core::kFilesName] = name;
            // The flag is set whatever the file said, and reaches the table through the 'L' case
            // below.
            if (values.size() > core::kFilesLocal) values[core::kFilesLocal] = "true";
        }
        try {
            table->appendBlank();
            // Surplus values are ignored; columns without a value stay as appendBlank left them.
            const int columns = std::min<int>(table->fieldCount(), int(values.size()));
            for (int i = 0; i < columns; ++i) {
                const std::string &text = values[size_t(i)];
                // A value that fails costs its own column; the row and its other values stay.
                try {
                    switch (table->field(i).type) {
                    case 'N':
                    case 'F':
                        table->put(i, xbase::Value::number(xbase::Val(text).value));
                        break;
                    case 'L':
                        table->put(i, xbase::Value::logical(text == "true"));
                        break;
                    case 'D':
                        table->put(i, xbase::Value::date(xbase::CToD(text)));
                        break;
                    case 'M':
                        table->put(i, xbase::Value::memo(text));
                        break;
                    default:
                        table->put(i, xbase::Value::character(text));
                    }
                } catch (const xbase::Error &e) {
                    log("Template value of column " + table->field(i).name + " not taken over (" + e.what() + ")");
                }
            }
        } catch (const xbase::Error &e) {
            log(std::string("Template row not taken over (") + e.what() + ")");
        }
    }
    if (table) {
        try {
            table->close();
        } catch (const xbase::Error &e) {
            log(std::string("Template table not written (") + e.what() + ")");
        }
    }
}

} // namespace importing
