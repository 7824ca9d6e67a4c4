// The default dictionary as it ships: one tab-separated text file per table under
// data/popup/, turned into DBF tables in the popup folder on the first run.
//
// Text source layout (plain ASCII):
//   # a comment line
//   FILE_NR:N:2:0 <tab> FILE_NAME:C:40 <tab> FILE_MENU:L ...      the fields, in order
//   1 <tab> dbasedic <tab> T ...                                    one line per record
// Missing trailing cells are blank. Numbers in the C locale, logicals T or F, dates yyyymmdd,
// memos (NAME:M) one line of text each.
//
// The shipped species lists come the same way: data/species/<list>/species.tsv.
#include "core/dictionary.h"

#include "core/files.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/error.h"
#include "xbase/runtime.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>

#ifndef PLOTDESK_DATA_DIR
// An empty value takes the source tree out of the search in shippedFolder. A build that sets the
// folder has to end it with a slash, because the subfolder is appended as it is.
#define PLOTDESK_DATA_DIR ""
#endif

namespace core
{

namespace
{

constexpr size_t kMaxSourceSize = 16 * 1024 * 1024;

// The offset is a byte position in the source file: the start of the bad line, the size limit, or
// the end of the text when no field line was found.
[[noreturn]] void bad(const std::string &path, size_t offset, const std::string &what)
{
    throw xbase::Error(xbase::ErrorKind::CorruptFile, what, path, int64_t(offset));
}

// The cells are views into the line, so the text behind it must outlive them. There is one cell
// more than there are tabs: an empty line gives one empty cell, and a trailing tab adds an empty
// last one.
std::vector<std::string_view> cells(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        out.push_back(
            line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return out;
        start = tab + 1;
    }
}

// The whole text has to be the number: "", " 5", "+5", "5x" and a value too large for an int are
// refused. After false, `value` may already have been changed.
bool wholeNumber(std::string_view text, int &value)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Ten characters is the longest name a DBF field descriptor holds beside its closing zero byte.
bool fieldName(std::string_view name)
{
    if (name.empty() || name.size() > 10 || !letter(name[0])) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '_'; });
}

// NAME:TYPE:WIDTH[:DECIMALS]; logicals, dates and memos may leave the width out.
std::optional<xbase::FieldDef> fieldOf(std::string_view cell)
{
    // An empty part is kept, so "A:C:" has three parts and is then refused because its width is no
    // number.
    const std::vector<std::string_view> parts = [&] {
        std::vector<std::string_view> p;
        size_t start = 0;
        for (size_t colon; (colon = cell.find(':', start)) != std::string_view::npos; start = colon + 1)
            p.push_back(cell.substr(start, colon - start));
        p.push_back(cell.substr(start));
        return p;
    }();
    if (parts.size() < 2 || parts.size() > 4 || !fieldName(parts[0]) || parts[1].size() != 1)
        return std::nullopt;
    // Width and decimals start at 0, so a C or N field that leaves out its width fails the range
    // checks below, while an N field without decimals is a whole-number field.
    xbase::FieldDef def{platform::asciiUpper(parts[0]), platform::asciiUpper(parts[1][0]), 0, 0};
    if (parts.size() >= 3 && !wholeNumber(parts[2], def.width)) return std::nullopt;
    if (parts.size() == 4 && !wholeNumber(parts[3], def.decimals)) return std::nullopt;
    switch (def.type) {
    case 'L':
        def.width = 1;
        // The width of L, D and M is fixed, and a cell that states one is refused, not ignored; D
        // and M below follow the same rule.
        return parts.size() == 2 ? std::optional(def) : std::nullopt;
    case 'D':
        def.width = 8;
        return parts.size() == 2 ? std::optional(def) : std::nullopt;
    case 'M':
        def.width = 10;
        return parts.size() == 2 ? std::optional(def) : std::nullopt;
    case 'C':
        return def.width >= 1 && def.width <= 254 && parts.size() == 3 ? std::optional(def) : std::nullopt;
    case 'N':
        // "N:5:2" passes; "N:2:2" does not, since the decimals must be fewer than the width.
        return def.width >= 1 && def.width <= 20 && def.decimals >= 0 && def.decimals < def.width
                   ? std::optional(def)
                   : std::nullopt;
    default:
        return std::nullopt;
    }
}

// Nothing is returned for a cell that does not fit its field, which readTableSource reports as a
// bad line. A nil value is a valid result and stands for a blank field.
std::optional<xbase::Value> valueOf(const xbase::FieldDef &def, std::string_view cell)
{
    using xbase::Value;
    // This comes before the checks by type, so a blank cell suits every field, and a cell of
    // blanks longer than a C field is no error.
    if (platform::trimBlanks(cell).empty()) return Value();
    switch (def.type) {
    case 'C':
        // A text that is too long is refused, not cut. The length counts bytes, including leading
        // and trailing blanks, which are kept.
        if (cell.size() > size_t(def.width)) return std::nullopt;
        return Value::character(std::string(cell));
    case 'M':
        return Value::memo(std::string(cell));
    case 'N': {
        // from_chars ignores the locale, so the decimal point is "." whatever the user's settings.
        const std::string_view text = platform::trimBlanks(cell);
        double number = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
        if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
        return Value::number(number, def.width, def.decimals);
    }
    case 'L':
        // The cell is compared untrimmed and by case: "t" or "T " is refused.
        if (cell == "T" || cell == "F") return Value::logical(cell == "T");
        return std::nullopt;
    case 'D': {
        int ymd = 0;
        // The number itself is not used; the conversion only weeds out cells such as "2024-1-1"
        // before SToD reads the text.
        if (cell.size() != 8 || !wholeNumber(cell, ymd)) return std::nullopt;
        const xbase::Date date = xbase::SToD(cell);
        // An empty date here means that the cell named no valid day; without this check it would
        // be stored as a blank without notice.
        if (date.empty()) return std::nullopt;
        return Value::date(date);
    }
    default:
        return std::nullopt;
    }
}

// The link names the running program itself, so the result does not depend on the current
// directory. "" when the link cannot be read.
std::string programFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : platform::withSlash(exe.parent_path().string());
}

// The data folder beside the program, else the source tree's; "" when `probe` is in neither.
std::string shippedFolder(const std::string &sub, const std::function<bool(const std::string &)> &probe)
{
    const std::string program = programFolder();
    // The installed folder goes first, so the source tree serves only when the probe fails there.
    // For a program in /usr/bin/ the first candidate is /usr/bin/../share/plotdesk/data/ plus
    // `sub`.
    for (const std::string &folder :
         {program.empty() ? std::string() : program + "../share/plotdesk/data/" + sub,
          std::string(PLOTDESK_DATA_DIR).empty() ? std::string() : std::string(PLOTDESK_DATA_DIR) + sub})
        if (!folder.empty() && probe(folder)) return folder;
    return {};
}

// The folders directly under `folder` that hold `file` (any case), in name order.
std::vector<std::string> foldersHolding(const std::string &folder, const std::string &file)
{
    std::vector<std::string> found;
    std::error_code ec;
    // A folder that is missing or cannot be opened gives an empty list, the same answer as one
    // that holds no lists.
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code typeError;
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory(typeError) || name.empty() || name.front() == '.') continue;
        if (platform::findFile(platform::withSlash(entry.path().string()), file)) found.push_back(name);
    }
    // Directory entries come in no particular order; sorting makes the lists install in the same
    // order on each run.
    std::sort(found.begin(), found.end());
    return found;
}

// The folder must end with a slash. files.tsv is the test because its table, files.dbf, is the one
// installDefaultDictionary looks for to decide whether a dictionary exists.
bool holdsSources(const std::string &folder)
{
    std::error_code ec;
    return !folder.empty() && std::filesystem::is_regular_file(folder + "files.tsv", ec);
}

} // namespace

std::string shippedPopupSources()
{
    return shippedFolder("popup/", holdsSources);
}

std::string shippedSpeciesSources()
{
    return shippedFolder("species/",
                         [](const std::string &folder) { return !foldersHolding(folder, "species.tsv").empty(); });
}

TableSource readTableSource(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw xbase::Error(xbase::ErrorKind::NotFound, "cannot read " + path, path);
    std::string text;
    // One byte more than the limit is asked for, so that a file of exactly 16 MB passes and a
    // larger one shows itself without being read whole.
    text.resize(kMaxSourceSize + 1);
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    if (text.size() > kMaxSourceSize) bad(path, kMaxSourceSize, "text source larger than 16 MB");

    TableSource source;
    source.name = std::filesystem::path(path).stem().string();
    bool header = true;
    for (size_t offset = 0; offset < text.size();) {
        size_t end = text.find('\n', offset);
        // The last line may lack its newline; `offset` then becomes one more than the text size,
        // which ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + offset, end - offset);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Keeps the start of this line for error reports, as `offset` moves on to the next line
        // before the cells are checked.
        const size_t at = offset;
        offset = end + 1;
        // Only the first character marks a comment, so a record whose first cell begins with "#"
        // would be skipped. A line of tabs alone is not empty and makes a record of blanks.
        if (line.empty() || line.front() == '#') continue;
        const std::vector<std::string_view> parts = cells(line);
        if (header) {
            for (std::string_view part : parts) {
                const auto def = fieldOf(part);
                if (!def)
                    bad(path, at,
                        "field definition '" + std::string(part) + "' is not NAME:TYPE:WIDTH[:DEC]");
                source.structure.push_back(*def);
            }
            header = false;
            continue;
        }
        if (parts.size() > source.structure.size())
            bad(path, at, "a line holds more cells than the table has fields");
        xbase::Array row;
        // The loop runs over the fields, not the cells, so each row has one value per field;
        // writeTableSource relies on this when it uses the index as the field number.
        for (size_t i = 0; i < source.structure.size(); ++i) {
            const auto value = valueOf(source.structure[i], i < parts.size() ? parts[i] : std::string_view());
            // parts[i] exists here: a missing cell is passed as empty text, for which valueOf
            // returns a nil value and never fails.
            if (!value)
                bad(path, at,
                    "'" + std::string(parts[i]) + "' does not fit field " + source.structure[i].name);
            row.push_back(*value);
        }
        source.rows.push_back(std::move(row));
    }
    // Reached with `header` still set when the file is empty or holds nothing but comments and
    // empty lines.
    if (header) bad(path, text.size(), "no field definitions");
    return source;
}

void writeTableSource(const TableSource &source, const std::string &folder)
{
    const std::string target = platform::resolveFile(folder, source.name + ".dbf");
    // The working file lies in the target folder, so the rename stays within one file system and
    // puts the table in place in one step. For "files" it is "~files_new.dbf", with the memo file
    // "~files_new.fpt" beside it.
    const std::string work =
        platform::withSlash(folder) + "~" + platform::asciiLower(source.name) + "_new.dbf";
    const std::string workMemo = work.substr(0, work.size() - 4) + ".fpt";
    const bool memos = std::any_of(source.structure.begin(), source.structure.end(),
                                   [](const xbase::FieldDef &def) { return def.type == 'M'; });
    try {
        xbase::DbfTable::create(work, source.structure);
        auto table = xbase::DbfTable::open(work, {false, false});
        for (const xbase::Array &row : source.rows) {
            table->appendBlank();
            // Nil values are passed over, which leaves the field as appendBlank made it.
            for (size_t i = 0; i < row.size(); ++i)
                if (!row[i].isNil()) table->put(int(i), row[i]);
        }
        // The table is closed before the renames, so that nothing is still being written when the
        // files take their final names.
        table->close();
        // The memo file first: a table is never in place without its memos.
        if (memos) std::filesystem::rename(workMemo, platform::resolveFile(folder, source.name + ".fpt"));
        std::filesystem::rename(work, target);
    } catch (...) {
        // The error-code form of remove does not throw for a file that was not made, so the caller
        // gets the exception that stopped the work.
        std::error_code ec;
        std::filesystem::remove(work, ec);
        std::filesystem::remove(workMemo, ec);
        throw;
    }
}

bool installDefaultDictionary(const std::string &cPopUpDir, const std::string &sources)
{
    // An existing files.dbf settles the matter without a look at the other tables, because it is
    // written after them. An empty folder name gives false without a message.
    if (cPopUpDir.empty() || platform::findFile(cPopUpDir, "files.dbf")) return !cPopUpDir.empty();
    const auto refuse = [&](const std::string &why) {
        prompt().alert("The default dictionary could not be made in " + cPopUpDir + ": " + why);
        return false;
    };
    if (!holdsSources(sources)) return refuse("the program's data folder is missing");
    if (!VALIDDIR(cPopUpDir, false)) return refuse("the folder cannot be created");

    std::vector<std::string> tables;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(sources, ec))
        if (entry.path().extension() == ".tsv") tables.push_back(entry.path().filename().string());
    // files.dbf last: a run stopped half-way is completed by the next one.
    std::sort(tables.begin(), tables.end(), [](const std::string &a, const std::string &b) {
        // false sorts before true, so files.tsv follows every other name, and the rest stay in
        // name order: "a.tsv", "files.tsv", "z.tsv" becomes "a.tsv", "z.tsv", "files.tsv".
        return std::pair(a == "files.tsv", a) < std::pair(b == "files.tsv", b);
    });
    try {
        for (const std::string &file : tables) {
            const std::string name = file.substr(0, file.size() - 4);
            // A table already in the popup folder is kept as it is, whether an earlier run made it
            // or the user put it there.
            if (platform::findFile(cPopUpDir, name + ".dbf")) continue;
            // The source is read and checked in full before anything is written, so a bad line
            // leaves no trace of its table in the folder.
            writeTableSource(readTableSource(platform::withSlash(sources) + file), cPopUpDir);
        }
    } catch (const std::exception &e) {
        return refuse(e.what());
    }
    return true;
}

bool installSpeciesLists(const std::string &cFloraDir, const std::string &sources)
{
    if (cFloraDir.empty()) return false;
    // One list is enough: shipped lists are then neither added nor compared, and one the user
    // deleted does not come back while another remains.
    if (!foldersHolding(cFloraDir, "species.dbf").empty()) return true;
    const auto refuse = [&](const std::string &why) {
        prompt().alert("The example species list could not be made in " + cFloraDir + ": " + why);
        return false;
    };
    const std::vector<std::string> lists = sources.empty() ? std::vector<std::string>{}
                                                           : foldersHolding(sources, "species.tsv");
    // Covers both an empty `sources` and a folder without lists, and comes before VALIDDIR so that
    // no folder is made when there is nothing to put in it.
    if (lists.empty()) return refuse("the program's data folder is missing");
    if (!VALIDDIR(cFloraDir, false)) return refuse("the folder cannot be created");
    try {
        for (const std::string &list : lists) {
            const std::string folder = platform::withSlash(platform::resolveFile(cFloraDir, list));
            if (!VALIDDIR(folder, false)) return refuse("the folder " + folder + " cannot be created");
            // The result of findFile is used unchecked because foldersHolding listed only folders
            // in which it had just found species.tsv.
            TableSource table = readTableSource(*platform::findFile(platform::withSlash(sources) + list, "species.tsv"));
            // The name read from the source follows the spelling of the file on disk, such as
            // "SPECIES"; the fixed name gives the species.dbf that the test at the top looks for.
            table.name = "species";
            writeTableSource(table, folder);
        }
    } catch (const std::exception &e) {
        return refuse(e.what());
    }
    return true;
}

} // namespace core
