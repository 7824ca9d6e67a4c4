// The observers-list import of the KVD edition: the observers are read from the Access file
// through unixODBC (the MDBTools driver, no data source needed), every row first; the new
// list is written beside the old one and swapped in only when it is complete, so a failure
// at any step leaves the list as it was.
#include "mainwin/popup_edit.h"

#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/table_swap.h"
#include "platform/codepage.h"
#include "platform/odbc_dsn.h"
#include "xbase/dbf_paths.h"
#include "xbase/dbf_table.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace mainwin
{

namespace
{

constexpr const char *kObserversTable = "ADRESSEN VAN WAARNEMERS";
constexpr const char *kObserversQuery =
    "SELECT [achternaam],[initialen],[waarnemerscode] FROM [ADRESSEN VAN WAARNEMERS]";
constexpr const char *kNoSession = "ODBC session not successfully initialized, aborting...";
constexpr const char *kWorkAlias = "__popnew";

QueryOpener &installedOpener()
{
    static QueryOpener opener;
    return opener;
}

std::string lines(const std::vector<std::string> &texts)
{
    std::string out;
    for (const std::string &t : texts)
        out += (out.empty() ? "" : "\n") + t;
    return out;
}

// One new record: field 1 the observer code, field 2 "surname, initials" (OEM).
struct Observer {
    std::string code;
    std::string name;
};

// The driver's UTF-8 text in the table's code page; nullopt (after a message naming the
// observer) for a character the code page lacks.
std::optional<std::string> oemText(const std::string &utf8, const std::string &code)
{
    const platform::Encoded encoded = platform::utf8ToOem(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    if (encoded.ok) return encoded.bytes;
    const char32_t refused = encoded.refused.isEmpty() ? 0 : encoded.refused.toUcs4().value(0);
    core::prompt().alert("The observer '" + code + "' holds a character the list cannot store (U+" +
                         QString::number(uint(refused), 16).toUpper().rightJustified(4, '0').toStdString() + ")");
    return std::nullopt;
}

// Every observer of the Access file; nothing (after the message) when the file cannot be
// read to the end.
std::optional<std::vector<Observer>> readObservers(const std::string &file)
{
    std::string refused;
    const auto text = platform::fileConnectionString(platform::kAccessOdbcDriver, file, &refused);
    if (!text) {
        core::prompt().alert("The name of " + file + " holds " + refused + ", which the Access driver cannot read");
        return std::nullopt;
    }
    platform::QueryConnect session =
        installedOpener() ? installedOpener()(*text) : platform::connectOdbc(*text);
    if (!session.connection) {
        if (session.errors.empty()) session.errors = {"Unable to open " + file};
        core::prompt().stop(lines(session.errors), kNoSession);
        return std::nullopt;
    }
    platform::QueryConnection &db = *session.connection;
    const std::optional<bool> hasTable = db.hasTable(kObserversTable);
    if (!hasTable) {
        core::prompt().stop(lines(db.errors()), kNoSession);
        return std::nullopt;
    }
    if (!*hasTable) {
        core::prompt().alert(std::string("De tabel '") + kObserversTable + "' ontbreekt in de database");
        return std::nullopt;
    }
    std::vector<Observer> observers;
    bool converted = true;
    const bool read = db.query(kObserversQuery, [&](const platform::QueryRow &row) {
        const auto cell = [&](size_t i) { return i < row.size() ? row[i] : std::string(); };
        const auto code = oemText(cell(2), cell(2));
        const auto name = code ? oemText(xbase::RTrim(cell(0)) + ", " + cell(1), cell(2)) : std::nullopt;
        if (!name) return converted = false;
        observers.push_back({*code, *name});
        return true;
    });
    if (!read) {
        core::prompt().alert(lines(db.errors()), "Unable to read the table '" + std::string(kObserversTable) + "'");
        return std::nullopt;
    }
    if (!converted) return std::nullopt;
    return observers;
}

void removeTable(const std::string &table)
{
    std::error_code ec;
    for (const char *ext : {".dbf", ".fpt", ".cdx"})
        std::filesystem::remove(xbase::siblingPath(table, ext), ec);
}

// A code or name wider than its field would be cut without a word, and two observers could
// end up with one code: refused, naming the observer, as a character the list cannot hold.
bool observersFit(const std::vector<Observer> &observers, const xbase::DbStruct &structure)
{
    for (const Observer &o : observers) {
        const std::pair<const std::string *, const char *> parts[] = {{&o.code, "code"}, {&o.name, "name"}};
        for (size_t i = 0; i < std::size(parts) && i < structure.size(); ++i) {
            const size_t width = size_t(std::max(0, structure[i].width));
            if (xbase::RTrim(*parts[i].first).size() <= width) continue;
            core::prompt().alert("The observer '" + platform::OemToAnsi(xbase::RTrim(o.code)) + "' has a " +
                                 parts[i].second + " longer than the list holds (" + std::to_string(width) +
                                 " characters)");
            return false;
        }
    }
    return true;
}

// The new list beside `table`, with its structure; "" (after a message) when it could not
// be written or an observer does not fit.
std::string writeBeside(const std::string &table, const std::string &cPath,
                        const std::vector<Observer> &observers)
{
    xbase::DbStruct structure;
    if (const auto failed = core::MYHANDLER([&] {
            structure = xbase::DbfTable::open(table, {true, true})->dbStruct();
        })) {
        core::prompt().alert(std::string("Unable to write the new list: ") + failed->what());
        return {};
    }
    if (!observersFit(observers, structure)) return {};
    const std::string work = listFolder(cPath) + "__" + listBaseName(cPath) + ".dbf";
    removeTable(work);
    const auto failed = core::MYHANDLER([&] {
        xbase::DbfTable::create(work, structure);
        xbase::WorkArea &area = core::workspace().open(work, kWorkAlias, {false, false});
        const int fields = area.table().fieldCount();
        for (const Observer &o : observers) {
            area.appendBlank();
            if (fields > 0) area.replace(0, xbase::Value::character(o.code));
            if (fields > 1) area.replace(1, xbase::Value::character(o.name));
        }
        area.commit();
    });
    core::closeAreaQuietly(kWorkAlias);
    if (failed) {
        removeTable(work);
        core::prompt().alert(std::string("Unable to write the new list: ") + failed->what());
        return {};
    }
    return work;
}

} // namespace

void setQueryOpener(QueryOpener opener)
{
    installedOpener() = std::move(opener);
}

bool IMPORTPOPUP(const std::string &cPath)
{
    const std::string file = core::prompt().openFile("", "Access databases (*.mdb) |*.mdb|", "");
    if (file.empty()) return false;
    const std::optional<std::vector<Observer>> observers = readObservers(file);
    if (!observers) return false;
    const std::string table = listTableFile(cPath);
    if (table.empty()) {
        core::prompt().alert("Unable to open " + cPath);
        return false;
    }
    const std::string work = writeBeside(table, cPath, *observers);
    if (work.empty()) return false;
    // The swap needs the table alone; it erases the index files, which the next open rebuilds.
    core::closeAreaQuietly(kPopupAlias);
    const bool swapped = core::swapTables(table, work);
    if (!swapped) removeTable(work);
    return swapped;
}

} // namespace mainwin
