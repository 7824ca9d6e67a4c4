// The field-edition import: the menu action with its hand-over through pdalink, and the
// reader of one recorded file. Lines are matched as text, as the device writes them; every
// value is checked against the field it goes into, and what does not fit goes to the
// message log with its relevé.
#include "import/xml_ce.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <unordered_set>

#include "core/arrayfile.h"
#include "core/cover.h"
#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/pdalink_command.h"
#include "core/process_string.h"
#include "core/prompt.h"
#include "core/remarks.h"
#include "core/textfile.h"
#include "database/dbcommands.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "database/rebuild.h"
#include "database/tadmin.h"
#include "import/file_locks.h"
#include "import/import.h"
#include "platform/ascii.h"
#include "xbase/dbf_format.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace importing
{

namespace
{

// Brings one recorded data set into the open database in a single pass over the file. IMP_XML_CE
// settles the options and the file, IMPORTXMLCE opens it, and FieldReader::read takes it through
// dictionary, plots and speciesRows in the order the file has them. All three share one file
// handle, so each goes on where the one before stopped. The plot pass notes which relevés it
// wrote, and the species pass accepts rows for those alone. Tables are widened before the file
// locks are taken, and the indexes are rebuilt after the locked block has ended.
constexpr const char *kFilter = "PlotwiseCE file (releves_*.xml) |releves_*.xml|";
constexpr const char *kScannedFilter = "PlotwisCE file (releves_*.xml) |releves_*.xml|";
constexpr const char *kTitle = "Select XML file to import";
// The largest number that fits the six digits used for RELEVE_NR and for the keys of releveKey.
constexpr double kHighestReleve = 999999;

// The static is made on first use, so installing does not depend on the order in which other
// files' globals are set up. It stays empty until installXmlCeDialog is called.
XmlCeDialog &installedDialog()
{
    static XmlCeDialog dialog;
    return dialog;
}

std::string trimmed(std::string_view line)
{
    const size_t start = line.find_first_not_of(" \t");
    // A line of nothing but blanks must leave here, as substr would throw on a start of npos.
    if (start == std::string_view::npos) return {};
    return std::string(line.substr(start, line.find_last_not_of(" \t") - start + 1));
}

bool handOverFile(const std::filesystem::path &p)
{
    // Compared in lower case, so "Releves_01.XML" counts too.
    const std::string name = xbase::Lower(p.filename().string());
    return name.starts_with("releves_") && name.ends_with(".xml");
}

// The hand-over files in the temporary folder, in name order.
std::vector<std::string> handOverFiles()
{
    std::vector<std::string> files;
    const core::GLOBAL *global = core::OGLOBAL();
    if (!global || global->cTempDir.empty()) return files;
    std::error_code ec;
    // With the error code given, a folder that can't be opened yields an empty loop instead of an
    // exception.
    for (const auto &entry : std::filesystem::directory_iterator(global->cTempDir, ec))
        if (handOverFile(entry.path()) && entry.is_regular_file(ec) && !entry.is_symlink(ec))
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// One field of the device's dictionary.
struct DeviceField {
    std::string name;
    std::string type;
    long long length = 0;
};

// The field a device description adds; the reason when it cannot be added.
std::optional<std::string> fieldOf(const DeviceField &d, xbase::FieldDef &f)
{
    // Upper case and ten characters are the form fieldNamed looks up later: "vegetationtype"
    // becomes "VEGETATION" in both places. A change to one cut must be made to the other.
    f.name = xbase::Upper(xbase::RTrim(d.name.substr(0, std::min<size_t>(d.name.size(), 10))));
    if (!core::CHKFIELD(f.name)) return "is not a valid field name";
    if (d.type == "nvarchar") {
        if (d.length < 1 || d.length > 254) return "has a width out of range (1-254)";
        f.type = 'C', f.width = int(d.length), f.decimals = 0;
    } else if (d.type == "int") {
        if (d.length < 1 || d.length > 20) return "has a width out of range (1-20)";
        f.type = 'N', f.width = int(d.length), f.decimals = 0;
    } else {
        if (d.length < 1 || d.length > 20) return "has a width out of range (1-20)";
        // Every other type is taken as a number with decimals. The 7 added are the point and six
        // decimals, so length 6 gives width 13, while lengths of 8 and more end at 15.
        f.type = 'N', f.width = int(std::min<long long>(15, d.length + 7)), f.decimals = 6;
    }
    return std::nullopt;
}

// A plot value as it is stored (before the entity step).
std::string plotValue(const std::string &name, const std::string &value)
{
    const double n = xbase::Val(value).value;
    if (name == "date") {
        // "2009-05-17T00:00:00" becomes "20090517", the form SToD reads in store. Other text
        // passes unchanged and is judged there.
        if (value.size() >= 10 && value[4] == '-' && value[7] == '-')
            return value.substr(0, 4) + value.substr(5, 2) + value.substr(8, 2);
        return value;
    }
    // Sizes too large are capped at a fixed highest value instead of being refused: a width of 150
    // is stored as 99.99. Smaller ones keep the text the device wrote.
    if (name == "width") return n >= 100 ? "99.99" : value;
    if (name == "length") return n >= 1000 ? "999.99" : value;
    if (name == "surf_area") return n >= 100000 ? "99999.99" : value;
    if (name == "pq" || name == "moss_ident" || name == "lich_ident") {
        const std::string flag = xbase::Lower(value);
        // "J" is one of the letters store accepts as true for a logical field. Anything but true
        // or false becomes empty text.
        return flag == "false" ? "N" : flag == "true" ? "J" : "";
    }
    return value;
}

// The stored form of a cover without a known scale.
std::string plainCover(const std::string &value)
{
    const double n = xbase::Val(value).value;
    // Covers below 0.1 become a percent sign and one digit: 0.05 gives "%5". From 100 up the code
    // is "9X"; everything between, such as 25, and text without a number stay as they are.
    if (n > 0 && n < 0.1) return "%" + std::to_string(std::lround(n * 100) % 10);
    if (n >= 100) return "9X";
    return value;
}

// Stores `text` into `field` of the current record: text cut to the width, numbers by VAL,
// flags J/T/Y as true. False when the field will not take it.
bool store(xbase::WorkArea &area, int field, const std::string &text)
{
    const xbase::FieldInfo &f = area.table().field(field);
    // Errors thrown inside, by the checks here or by replace, come back as a value. One bad value
    // thus costs its own field and not the rest of the import.
    const auto error = core::MYHANDLER([&] {
        switch (f.type) {
        case 'C':
            area.replace(field, xbase::Value::character(text.substr(0, std::min<size_t>(text.size(), size_t(f.width)))));
            break;
        case 'N':
        case 'F': {
            const double n = xbase::Val(text).value;
            // Str fills the width with asterisks when a number does not fit, as 1234 does in a
            // field of width 3. Testing for them first keeps an overflowing number out of the
            // table.
            if (xbase::Str(n, f.width, f.decimals).find('*') != std::string::npos)
                throw xbase::Error(xbase::ErrorKind::Argument, "too wide");
            area.replace(field, xbase::Value::number(n, f.width, f.decimals));
            break;
        }
        case 'D': {
            const xbase::Date d = xbase::SToD(text);
            // An invalid date such as "20091345" comes back from SToD empty, so turning it into
            // text again shows the difference. Blank text differs as well but is let through, and
            // stores an empty date.
            if (xbase::DToS(d) != text.substr(0, 8) && !platform::trimBlanks(text).empty())
                throw xbase::Error(xbase::ErrorKind::Argument, "not a date");
            area.replace(field, xbase::Value::date(d));
            break;
        }
        case 'L': {
            const std::string up = xbase::Upper(platform::trimBlanks(text));
            // Text outside this list is stored as false without an error, so "N" and an empty
            // value have the same effect.
            area.replace(field, xbase::Value::logical(up == "J" || up == "T" || up == "Y" || up == "TRUE"));
            break;
        }
        default:
            throw xbase::Error(xbase::ErrorKind::Argument, "not a field for imported values");
        }
    });
    return !error;
}

// The empty value of a field.
xbase::Value emptyOf(const xbase::FieldInfo &f)
{
    switch (f.type) {
    case 'N':
    case 'F':
        return xbase::Value::number(0, f.width, f.decimals);
    case 'D':
        return xbase::Value::date({});
    case 'L':
        return xbase::Value::logical(false);
    case 'M':
        return xbase::Value::memo("");
    default:
        return xbase::Value::character("");
    }
}

// The field an element names: its name cut to 10 characters, as the dictionary's fields are
// made, so that a device name longer than a field name still reaches its field. -1 for
// none, for a name that is no field name, and for the relevé number.
int fieldNamed(const xbase::WorkArea &area, const std::string &element)
{
    if (!core::CHKFIELD(element) || element.size() > 64) return -1;
    const std::string name = xbase::Upper(element.substr(0, std::min<size_t>(element.size(), 10)));
    // The key is set when a row is added. Letting an ordinary element write it would move the row
    // to another relevé.
    if (name == "RELEVE_NR") return -1;
    return area.fieldIndex(name);
}

// Gives the number right-aligned in six characters, 7 as five blanks and "7", because the
// releve_nr orders are searched with character keys. Plain digits without the leading blanks would
// not match.
std::string releveKey(long nr)
{
    return xbase::Str(double(nr), 6);
}

// Serves one file only: the read position, the waiting messages and the set of written relevés all
// belong to that pass. Create a new reader for each file.
class FieldReader
{
  public:
    explicit FieldReader(int handle) : handle_(handle) {}
    bool read(bool overwrite, bool addXY);

  private:
    // Not owned; IMPORTXMLCE closes it once the reader is done.
    int handle_;
    // Messages from the time before the log is open. read passes them on as soon as it has tried
    // to open it.
    std::vector<std::string> pending_;
    core::ERRORS *log_ = nullptr;
    // Relevés the plot pass added or emptied for overwriting. Those it refused or skipped are
    // missing here, which is how speciesRows knows to ignore their rows.
    std::unordered_set<long> written_;

    std::string line() { return trimmed(core::FREADLINE(handle_)); }
    bool atEnd() const { return core::FEOF(handle_); }
    void note(const std::string &message, long releve = 0)
    {
        if (log_ && log_->lOpen)
            log_->Write(releve, message);
        else
            pending_.push_back(message);
    }
    void dictionary(std::vector<DeviceField> &header, std::vector<DeviceField> &species);
    bool extend(const std::vector<DeviceField> &listed, bool addXY, int table, const char *alias);
    std::string remarks(const std::string &first);
    void plots(bool overwrite);
    void speciesRows();
};

// Sorts the device's fields by position, since no entry says which table it belongs to. Entries up
// to "remarks" are the basic ones and are not listed, those after it are header fields, and those
// after the next "releve_nr" are species fields. The two dividing entries are themselves left out.
// The <plots> line is consumed on the way out, so plots starts on the line behind it.
void FieldReader::dictionary(std::vector<DeviceField> &header, std::vector<DeviceField> &species)
{
    enum { Basic, Header, Species } part = Basic;
    while (!atEnd()) {
        const std::string l = line();
        if (l.find("<plots>") != std::string::npos) return;
        if (!l.starts_with("<name>")) continue;
        // An entry is three lines in a row: name, type, length. Each call of line() moves the file
        // on, so these reads must keep their order and number.
        DeviceField f{GETVALUE(l), GETVALUE(line()), 0};
        const double length = xbase::Val(GETVALUE(line())).value;
        // The range test comes before the cast, as a double too large for the integer type has no
        // defined result. A length outside it becomes 0, which fieldOf then refuses with a
        // message.
        f.length = length > 0 && length < 1e6 ? static_cast<long long>(length) : 0;
        if (f.name == "remarks" && part == Basic) {
            part = Header;
            continue;
        }
        if (f.name == "releve_nr" && part == Header) {
            part = Species;
            continue;
        }
        if (part == Header) header.push_back(f);
        if (part == Species) species.push_back(f);
    }
}

// Adds the missing fields to one table, given by number and alias: 1 for the headers, 2 for the
// species. Fields that can't be added are noted and passed over, while a false result makes read
// stop before any row is written.
bool FieldReader::extend(const std::vector<DeviceField> &listed, bool addXY, int table, const char *alias)
{
    const xbase::WorkArea *area = core::workspace().find(alias);
    core::GLOBAL *global = core::OGLOBAL();
    if (!area || !global || global->aDbfSels.empty()) return false;
    xbase::DbStruct structure = area->table().dbStruct();
    // Starts at 1 for the deletion mark, which takes the first byte of every dBASE record.
    int length = 1;
    for (const xbase::FieldDef &f : structure)
        length += f.width;
    const size_t present = structure.size();
    std::set<std::string> names;
    for (const xbase::FieldDef &f : structure)
        names.insert(xbase::Upper(f.name));
    const auto add = [&](const xbase::FieldDef &f, const std::string &original) {
        // The set covers the table's fields and those added in this call. Two device names with
        // the same first ten characters therefore give one field, with the first one's type and
        // width.
        if (names.count(f.name)) return;
        if (int(structure.size()) >= xbase::dbf::kMaxFields || length + f.width > xbase::dbf::kMaxRecordLen) {
            note("Field '" + original + "' does not fit into the table: not added");
            return;
        }
        names.insert(f.name);
        structure.push_back(f);
        length += f.width;
    };
    for (const DeviceField &d : listed) {
        xbase::FieldDef f;
        if (const auto fault = fieldOf(d, f)) {
            note("Field '" + d.name.substr(0, std::min<size_t>(d.name.size(), 40)) + "' " + *fault + ": not added");
            continue;
        }
        add(f, d.name);
    }
    // A missing X_COORD decides for the pair; add still passes over a Y_COORD that is already
    // there.
    if (addXY && !names.count("X_COORD")) {
        add({"X_COORD", 'N', 12, 3}, "x_coord");
        add({"Y_COORD", 'N', 12, 3}, "y_coord");
    }
    // With no field added there is no reason to call EXTENDDBASE, and the import goes on with the
    // table as it is.
    if (structure.size() == present) return true;
    const core::DbfEntryPtr entry = global->aDbfSels.front();
    return database::EXTENDDBASE(entry, structure, table);
}

std::string FieldReader::remarks(const std::string &first)
{
    if (first.find("</remarks>") != std::string::npos) return GETVALUE(first);
    // Text may start on the line of the opening tag. Without a ">" the start is set to the end of
    // the line, which gives empty text.
    std::string text = first.substr(first.find('>') == std::string::npos ? first.size() : first.find('>') + 1);
    while (!atEnd()) {
        const std::string l = line();
        // Remarks left open end with their row, which is read on as usual.
        if (l == "</plots>" || l == "<opnamen>") {
            core::FREWIND(handle_);
            break;
        }
        const size_t end = l.find("</remarks>");
        // Lines come in trimmed, so indentation is lost while the line breaks are kept. A closing
        // tag on a line of its own still adds a line break: "a" followed by "</remarks>" gives "a"
        // and an empty line.
        text += "\r\n" + l.substr(0, end);
        if (end != std::string::npos) break;
    }
    return text;
}

// Each <releve_nr> line chooses the header record, and the elements after it are stored there
// until the next one. `current` is the relevé being filled, with 0 meaning that the lines are to
// be skipped. The pass ends at <opnamen>, where the species rows begin.
void FieldReader::plots(bool overwrite)
{
    xbase::WorkArea &hab = core::workspace().area(database::kHabAlias);
    xbase::WorkArea &abu = core::workspace().area("abu");
    // seek works on the active order, and the search keys are relevé numbers in both tables.
    hab.setOrder("releve_nr");
    abu.setOrder("releve_nr");
    database::TADMIN *admin = database::oAdmin();
    long current = 0;
    while (!atEnd()) {
        const std::string l = line();
        if (l == "<opnamen>") return;
        if (l.find("<releve_nr>") != std::string::npos) {
            // Cleared before any test, so that the elements of a refused or skipped relevé can't
            // end up in the one before it.
            current = 0;
            const std::string value = GETVALUE(l);
            const double v = xbase::Val(value).value;
            // Whole numbers from 1 to 999999 pass. 12.5 is refused instead of being cut to 12,
            // which could be a different relevé.
            if (!(v >= 1 && v <= kHighestReleve) || v != double(long(v))) {
                note("Releve number (" + value.substr(0, std::min<size_t>(value.size(), 20)) +
                     ") out of range: releve not imported");
                continue;
            }
            const long nr = long(v);
            const bool present = hab.seek(xbase::Value::character(releveKey(nr)));
            // `current` stays 0 and the number does not enter written_, so an existing relevé
            // keeps its header and its species rows unless overwriting was chosen.
            if (present && !overwrite) continue;
            const auto error = core::MYHANDLER([&] {
                if (!present) {
                    hab.appendBlank(false);
                    hab.replace("RELEVE_NR", xbase::Value::number(double(nr), 6));
                    if (admin && admin->lOpen) admin->Append(nr);
                    return;
                }
                const xbase::DbfTable &table = hab.table();
                const int first = hab.fieldIndex("RELEVE_NR");
                // Every field behind RELEVE_NR is emptied first, because the file may lack some of
                // them and their old values would otherwise be mixed with the new ones.
                for (int f = first + 1; f < table.fieldCount(); ++f)
                    hab.replace(f, emptyOf(table.field(f)));
                // The record numbers are gathered first and the rows deleted afterwards, so the
                // walk along the order is over before any row changes.
                std::vector<uint32_t> rows;
                if (abu.seek(xbase::Value::character(releveKey(nr))))
                    for (; !abu.eof() && long(abu.get("RELEVE_NR").num()) == nr; abu.skip())
                        rows.push_back(abu.recNo());
                for (const uint32_t r : rows) {
                    abu.goTo(r);
                    abu.deleteRecord();
                }
                // The remarks kept outside the header record are emptied too; a relevé recorded
                // without remarks would otherwise keep its old text.
                core::SAVEREMARKS(nr, "");
            });
            if (error) {
                note(std::string("Releve not imported (") + error->what() + ")", nr);
                continue;
            }
            current = nr;
            written_.insert(nr);
            continue;
        }
        if (!current || l == "<plots>" || l == "</plots>" || l.starts_with("<id>")) continue;
        const std::string name = xbase::Lower(GETFIELD(l));
        // Remarks can run over several lines, and remarks() reads on to their end. Every other
        // element is complete in its own line.
        const std::string raw = name == "remarks" ? remarks(l) : GETVALUE(l);
        const std::string value = core::PROCESSSTRINGIMPORT(plotValue(name, raw));
        if (name == "remarks") {
            const int f = hab.fieldIndex("REMARKS");
            // The text goes into the header's REMARKS field, by store's rules, and then through
            // SAVEREMARKS. The tests stop at the first failure, so SAVEREMARKS is not reached when
            // the field is missing or refuses the value.
            if (f < 0 || !store(hab, f, value) || !core::SAVEREMARKS(current, value))
                note("Releve " + std::to_string(current) + ": error importing '" + value + "' into field '" + name + "'",
                     current);
            continue;
        }
        const int f = fieldNamed(hab, name);
        // Elements without a field are passed over silently; those the dictionary could not add
        // already have their message from extend.
        if (f < 0) continue;
        if (!store(hab, f, value))
            note("Releve " + std::to_string(current) + ": error importing '" +
                     value.substr(0, std::min<size_t>(value.size(), 80)) + "' into field '" + name + "'",
                 current);
    }
}

// Adds one species row for each <releve_nr> line and fills it from the lines that follow. It
// relies on plots having run: that pass fills written_, deletes the old rows of overwritten
// relevés, and stores the cover scale needed here.
void FieldReader::speciesRows()
{
    xbase::WorkArea &hab = core::workspace().area(database::kHabAlias);
    xbase::WorkArea &abu = core::workspace().area("abu");
    const int coverField = abu.fieldIndex("COVER_CODE");
    long current = 0;
    long scaleOf = 0;
    core::TCOVER cover;
    bool scaleKnown = false;
    while (!atEnd()) {
        const std::string l = line();
        if (l == "<opnamen>" || l == "</opnamen>" || l == "</NewDataSet>" || l.starts_with("<id>")) continue;
        if (l.find("<releve_nr>") != std::string::npos) {
            current = 0;
            const double v = xbase::Val(GETVALUE(l)).value;
            if (!(v >= 1 && v <= kHighestReleve) || !written_.count(long(v))) continue;
            const long nr = long(v);
            const auto error = core::MYHANDLER([&] {
                abu.appendBlank(false);
                abu.replace("RELEVE_NR", xbase::Value::number(double(nr), 6));
            });
            if (error) {
                note(std::string("Species row not imported (") + error->what() + ")", nr);
                continue;
            }
            current = nr;
            // The scale is looked up only when the relevé changes, so ten rows in a row for relevé
            // 12 cost one search. A relevé not found or a scale that Set refuses leaves scaleKnown
            // false.
            if (scaleOf != nr) {
                scaleOf = nr;
                scaleKnown = hab.seek(xbase::Value::character(releveKey(nr))) &&
                             cover.Set(hab.get("COVERSCALE").str());
            }
            continue;
        }
        if (!current) continue;
        const std::string name = xbase::Lower(GETFIELD(l));
        const std::string value = GETVALUE(l);
        if (name == "cover") {
            bool stored = false;
            if (coverField >= 0) {
                // Without a known scale the value is stored by plainCover's rules. With one it
                // must be valid on that scale and is stored as its code.
                if (!scaleKnown) {
                    stored = store(abu, coverField, plainCover(value));
                } else if (cover.Valid(value)) {
                    const std::string code = cover.SaveCode(value);
                    // The length is tested first because a code cut to the field's width would be
                    // a different code.
                    stored = code.size() <= size_t(abu.table().field(coverField).width) &&
                             !core::MYHANDLER([&] { abu.replaceRaw(coverField, code); });
                }
            }
            // The row itself stays, with its other values; the cover is what is reported as
            // missing.
            if (!stored)
                note("Releve " + std::to_string(current) + ": error importing '" +
                         value.substr(0, std::min<size_t>(value.size(), 80)) + "' into field 'cover'",
                     current);
            continue;
        }
        const int f = fieldNamed(abu, name);
        if (f < 0) continue;
        if (!store(abu, f, value))
            note("Releve " + std::to_string(current) + ": error importing '" +
                     value.substr(0, std::min<size_t>(value.size(), 80)) + "' into field '" + name + "'",
                 current);
    }
}

bool FieldReader::read(bool overwrite, bool addXY)
{
    if (core::FLOCATE(handle_, "<NewDataSet>") < 0) {
        core::prompt().stop("This is NOT a PlotwiseCE export file");
        return false;
    }
    if (core::FLOCATE(handle_, "<dictionary>") < 0) {
        core::prompt().stop("This is NOT a proper PlotwiseCE export file (dictionary is missing)");
        return false;
    }
    // Without the open database's tables there is nothing to lock and write into.
    xbase::Workspace &open = core::workspace();
    const core::GLOBAL *global0 = core::OGLOBAL();
    // Tested before the dictionary is read, so that no table is extended when another one needed
    // later is not open.
    if (!open.find(database::kHabAlias) || !open.find("abu") || !open.find("rem") || !global0 ||
        global0->aDbfSels.empty()) {
        core::prompt().stop("Unable to lock the database");
        return false;
    }
    std::vector<DeviceField> header, species;
    dictionary(header, species);
    if ((!header.empty() || addXY) && !extend(header, addXY, 1, database::kHabAlias)) return false;
    if (!species.empty() && !extend(species, false, 2, "abu")) return false;

    // Opened only after both extensions, which is why their messages wait in pending_.
    log_ = core::OERRORS();
    if (log_) log_->Open();
    // The list is swapped out before the loop, because note puts a message back into pending_ when
    // the log did not open. Walking pending_ itself while it grows would break the loop.
    for (const std::string &message : std::exchange(pending_, {}))
        note(message);
    // Closes the log on every way out from here, including the return after a failed lock.
    struct CloseLog {
        core::ERRORS *log;
        ~CloseLog()
        {
            if (log) log->Close();
        }
    } closeLog{log_};

    // The work areas as the extension left them open.
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find(database::kHabAlias);
    xbase::WorkArea *abu = ws.find("abu");
    xbase::WorkArea *rem = ws.find("rem");
    {
        FileLocks locks;
        // All three tables are locked before the first write. A lock that fails ends the import
        // with no row changed, though fields added above remain.
        if (!hab || !abu || !rem || !locks.take(*hab) || !locks.take(*abu) || !locks.take(*rem)) {
            core::prompt().stop("Unable to lock the database");
            return false;
        }
        // A scope left on the species table would hide rows from seek, and overwriting would then
        // leave old rows behind.
        abu->clearScope();
        plots(overwrite);
        speciesRows();
        core::MYHANDLER([&] {
            hab->commit();
            abu->commit();
            rem->commit();
        });
    }
    core::GLOBAL *global = core::OGLOBAL();
    if (!global || global->aDbfSels.empty()) return true;
    const core::DbfEntryPtr entry = global->aDbfSels.front();
    // The status is saved before the rebuild and restored after it, so these two calls must stay
    // paired around _REINDEX.
    global->SaveDbStatus();
    database::_REINDEX(entry);
    global->RestDbStatus();

    // A monitoring-network database takes the dictionary made for it.
    if (database::QMNVERSION() && !platform::equalsNoCase(global->cDefDict, "qmn")) {
        // Nothing changes unless a "qmn" dictionary is among the dictionary folders.
        for (const std::string &dict : global->aDictDirs) {
            if (!platform::equalsNoCase(dict, "qmn")) continue;
            // The settings are written before the databases are read anew and the database is
            // closed and opened again, so that the reopening comes after the new dictionary name
            // is on file.
            if (auto settings = core::dbSettingsFrom(core::CDARESTORE(core::dbSettingsFile(entry->path)))) {
                settings->dict = "Qmn";
                core::writeDbSettings(entry->path, *settings);
            }
            global->ReadDatabases();
            database::CLOSEDATABASE();
            if (database::_OPENDATABASE(entry, true)) database::CLOSEDATABASE();
            database::_OPENDATABASE(entry);
            break;
        }
    }
    return true;
}

} // namespace

void installXmlCeDialog(XmlCeDialog dialog)
{
    installedDialog() = std::move(dialog);
}

bool DIALOG(XmlCeOptions &options)
{
    // With no dialog installed the answer is false, which IMP_XML_CE treats as a cancel.
    return installedDialog() && installedDialog()(options);
}

std::string GETVALUE(std::string_view cLine)
{
    // Only the first element of a line is seen: "<width>2.5</width>" gives "2.5". Entities such as
    // "&amp;" are left as they stand.
    const size_t open = cLine.find('>');
    if (open == std::string_view::npos) return {};
    const size_t close = cLine.find('<', open + 1);
    return std::string(cLine.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
}

std::string GETFIELD(std::string_view cLine)
{
    if (cLine.empty()) return {};
    // The first character is dropped without a test, so the line must come in trimmed. Attributes
    // would stay part of the name, and a closing tag gives its name with the slash.
    const size_t close = cLine.find('>');
    return std::string(cLine.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

void DELETEFILES()
{
    std::error_code ec;
    // A file that can't be removed is passed over, and the rest are still tried.
    for (const std::string &file : handOverFiles())
        std::filesystem::remove(file, ec);
}

bool IMPORTXMLCE(const std::string &file, bool lOverwrite, bool lAddXY)
{
    const int handle = core::_FOPEN(file);
    if (handle < 0) {
        core::prompt().stop("Unable to open '" + file + "'");
        return false;
    }
    // Closes the handle on every return and also when an exception passes through.
    struct Close {
        int handle;
        ~Close() { core::_FCLOSE(handle); }
    } close{handle};
    FieldReader reader(handle);
    return reader.read(lOverwrite, lAddXY);
}

void IMP_XML_CE()
{
    xbase::WorkArea *hab = core::workspace().find(database::kHabAlias);
    const bool empty = !hab || hab->recCount() == 0;
    XmlCeOptions options;
    // With no relevés in the table there is nothing to protect, so overwriting is preset and the
    // choice is not offered.
    options.overwrite = empty;
    options.overwriteEnabled = !empty;
    if (!DIALOG(options)) return;
    const core::GLOBAL *global = core::OGLOBAL();
    const std::string temp = global ? global->cTempDir : std::string();
    std::string file;
    bool scanned = false;
    if (options.scan) {
        // Only what this run of pdalink copies is offered.
        DELETEFILES();
        const bool ran = core::RUNPDALINK("import");
        const std::vector<std::string> files = ran ? handOverFiles() : std::vector<std::string>{};
        // One file is taken without asking, and several bring up the file dialog in the temporary
        // folder. With none, or when pdalink failed, `scanned` stays false and the ordinary file
        // dialog follows.
        if (files.size() == 1) {
            file = files.front();
            scanned = true;
        } else if (files.size() > 1) {
            file = core::GETFILE(kScannedFilter, kTitle, temp);
            scanned = true;
        }
    }
    if (!scanned) file = core::GETFILE(kFilter, kTitle);
    if (file.empty()) {
        // Cancelling must clear the folder too, or the copies from the device would stay behind.
        DELETEFILES();
        return;
    }
    core::MSGRUN("Importing PlotwiseCE file...", {}, [&] { IMPORTXMLCE(file, options.overwrite, options.addXY); });
    // Must come after the import, as the file just read may be one of these.
    DELETEFILES();
    if (xbase::WorkArea *h = core::workspace().find(database::kHabAlias)) h->goTop();
    if (importHooks().refreshBrowse) importHooks().refreshBrowse();
    // Only a file from the temporary folder is removed; one picked elsewhere after a scan is left
    // alone. The comparison relies on cTempDir ending in a separator: "T/x/" and "T/x/a.xml" both
    // have the parent "T/x".
    if (scanned && !temp.empty() && std::filesystem::path(file).parent_path() == std::filesystem::path(temp).parent_path()) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
}

} // namespace importing
