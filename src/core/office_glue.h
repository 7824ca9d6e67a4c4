// Office, ODBC and outside-program glue: what the program asks of Excel and Access, ODBC
// data sources, outside programs, the mail program, the web map and the system code page,
// answered from the Linux layers. Spreadsheets are written by WRITE2EXCEL (core/office.h);
// Access databases are SQLite database files, since no Linux library writes Access files;
// existing Access files are read through the MDBTools ODBC driver.
//
// Every wrapper catches the failures of the layer below and reports them by its result.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{
class SqliteDb;
}

namespace core
{

// What callers may count on. Spreadsheets: .xlsx is always written, so the Excel 2007 and
// 2010 tests answer true and callers pick the .xlsx path. Access: there is no ACE engine;
// the database file the program writes is one SQLite file that COMPRESSACCESSDATABASE can
// compact, which is the older-engine path of the callers. So the Access 2003 test answers
// true and the 2007 and 2010 tests false, and callers create, fill and compact through
// CREATEACCESSDATABASE / OPENACCESSDATABASE / COMPRESSACCESSDATABASE.
bool ISEXCEL2007INSTALLED();
bool ISEXCEL2010INSTALLED();
bool ISACCESS2003INSTALLED();
bool ISACCESS2007INSTALLED();
bool ISACCESS2010INSTALLED();

// The open database connection that callers hold while they fill an exported database
// (where Windows held an ADO connection).
class AccessConnection
{
  public:
    AccessConnection();
    ~AccessConnection();
    AccessConnection(const AccessConnection &) = delete;
    AccessConnection &operator=(const AccessConnection &) = delete;

    bool isOpen() const { return db_ != nullptr; }
    // The database file while open, else "".
    std::string file() const;
    // The open database for statements; null when closed.
    platform::SqliteDb *db() const { return db_.get(); }
    void Close();

  private:
    friend bool OPENACCESSDATABASE(AccessConnection &, const std::string &, bool);
    std::unique_ptr<platform::SqliteDb> db_;
};

// Erases `file` and creates an empty database file there. `version` and `newerEngine`
// choose among Access formats on Windows and change nothing here. True when the new, empty
// database exists; on failure the reason is shown in an information box and the result is
// false, also when an older file could not be erased.
bool CREATEACCESSDATABASE(const std::string &file, int version = 1, bool newerEngine = false);
// Opens the database file `file` into `connection` (closing what it held). False, silently,
// when the file is missing or is not such a database (an Access file: callers then take
// their ODBC way, which reads it).
bool OPENACCESSDATABASE(AccessConnection &connection, const std::string &file, bool newerEngine = false);
// Compacts the connection's database in place and closes the connection. False when it was
// not open or the compaction failed (the connection is closed then too).
bool COMPRESSACCESSDATABASE(AccessConnection &connection);

// User ODBC data sources for an Access file, on the MDBTools driver. `systemDb` (an Access
// workgroup file) is recorded when given. Create and delete report failure by their result;
// a name matches whatever its case.
bool CREATEDSNENTRY(const std::string &name, const std::string &accessFile, const std::string &systemDb = {});
bool DELETEDSNENTRY(const std::string &name);
// Makes sure the data source `name` points at `accessFile`: an entry of that name is
// replaced. False after "Unable to create the DSN entry '<name>'" when the entry cannot be
// read back as written.
bool ISDSNENTRY(const std::string &name, const std::string &accessFile, const std::string &systemDb = {});

// Runs a command line (split into words, no shell; see platform::splitCommandLine) and waits
// for its end with the GUI responsive. True when it ran and ended with exit code 0.
bool MYRUN(const std::string &commandLine);
bool MYRUN(const std::vector<std::string> &argv);

// The support mail: where the support address is set in pwdesk.ini.
inline constexpr std::string_view kSupportSection = "Support";
inline constexpr std::string_view kSupportAddressKey = "Email_address";
// A new mail in the user's mail program, subject "Plotwise for Windows", to `supportAddress`
// (none when empty: the user fills it in), the body {owner, "", greeting, the closing line},
// with `attachments` attached. Owner and address are ANSI text. False after "Mail message
// could not be send" when the mail program could not be started or reported an error.
bool SENDEMAIL(const std::string &cOwner, const std::string &supportAddress,
               const std::vector<std::string> &attachments = {});
// The same for the menu: the owner from OACCESS, the address from [Support] Email_address.
bool SENDEMAIL();

// Opens the web map of the maker's web service (`webserver`, the base address that
// GLOBAL::Webserver gives) in the system browser. A browser tab cannot be followed, so the
// one-window rule holds while the page is being handed over: a call made meanwhile (from the
// GUI kept responsive) does nothing. Without a web server set there is nothing to open: the
// user is told, and the result is false.
bool GOOGLEMAPS(const std::string &webserver);
// The same for the menu, with the web server of OGLOBAL.
bool GOOGLEMAPS();

// The text the platform's locale function gives for `locale` and information type `type`,
// or nothing. Answered from the settings: the default code page (type 11) of the system or
// user default locale (2048, 1024) is the OEM code page setting; nothing else is known.
std::optional<std::string> GETLOCALINFO(long locale, long type);
// The encoding label for XML exports, from the system's OEM code page.
std::string DEFAULTENCODING();

} // namespace core
