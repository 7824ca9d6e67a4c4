// The office, ODBC and outside-program wrappers over the platform layers: SQLite files for
// Access databases, odbcinst for data sources, posix_spawn for command lines, xdg-email and
// xdg-open for mail and the web map, the OEM code-page setting for the locale questions.
#include "core/office_glue.h"

#include <charconv>

#include "core/access.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/desktop.h"
#include "platform/odbc_dsn.h"
#include "platform/run_program.h"
#include "platform/sqlite_db.h"
#include "xbase/error.h"

namespace core
{

namespace
{

constexpr long kLocaleSystemDefault = 2048;
constexpr long kLocaleUserDefault = 1024;
constexpr long kLocaleDefaultCodePage = 11; // the OEM code page of the locale

constexpr const char *kMailSubject = "Plotwise for Windows";
constexpr const char *kMailGreeting = "Hello,";
constexpr const char *kMailClosing = "I know Plotwise for Windows is a fabulous program, BUT ...";
constexpr const char *kMailFailed = "Mail message could not be send";
constexpr const char *kWebMapPage = "googlemaps.aspx?lat=0&lng=0&zoom=2&mark=1";

// Handed to the platform calls that wait for another program, so that the windows keep reacting
// meanwhile. User actions can therefore start other commands before such a call returns.
void pumpEvents()
{
    prompt().processEvents();
}

// Bears the name of the platform function it wraps; the qualified call inside keeps it from
// calling itself.
std::string ansiToUtf8(const std::string &ansi)
{
    return platform::ansiToUtf8(ansi).toStdString();
}

} // namespace

bool ISEXCEL2007INSTALLED()
{
    return true;
}

bool ISEXCEL2010INSTALLED()
{
    return true;
}

bool ISACCESS2003INSTALLED()
{
    return true;
}

bool ISACCESS2007INSTALLED()
{
    return false;
}

bool ISACCESS2010INSTALLED()
{
    return false;
}

// Defined here and not in the header, where SqliteDb is only declared: destroying the unique_ptr
// needs the complete type.
AccessConnection::AccessConnection() = default;
AccessConnection::~AccessConnection() = default;

std::string AccessConnection::file() const
{
    return db_ ? db_->path() : std::string();
}

// Does nothing when already closed, so callers need not ask isOpen first.
void AccessConnection::Close()
{
    db_.reset();
}

// Leaves no connection behind: to fill the new file, callers open it with OPENACCESSDATABASE.
bool CREATEACCESSDATABASE(const std::string &file, int version, bool newerEngine)
{
    (void)version;
    (void)newerEngine;
    try {
        platform::SqliteDb::create(file);
        return true;
    } catch (const std::exception &e) {
        prompt().info(e.what());
        return false;
    }
}

bool OPENACCESSDATABASE(AccessConnection &connection, const std::string &file, bool newerEngine)
{
    (void)newerEngine;
    // Closed before the attempt, so after a failure the connection is closed and does not still
    // point at the former database.
    connection.Close();
    try {
        connection.db_ = platform::SqliteDb::open(file);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// The result is set only after vacuum returns. An exception therefore leaves it false, and control
// still reaches the Close below.
bool COMPRESSACCESSDATABASE(AccessConnection &connection)
{
    if (!connection.isOpen()) return false;
    bool done = false;
    try {
        connection.db()->vacuum();
        done = true;
    } catch (const std::exception &) {
    }
    connection.Close();
    return done;
}

// writeUserDataSource answers with a text, and an empty one is taken as success.
bool CREATEDSNENTRY(const std::string &name, const std::string &accessFile, const std::string &systemDb)
{
    std::vector<std::pair<std::string, std::string>> attributes = {
        {platform::kAccessOdbcFileKey, accessFile}};
    if (!systemDb.empty()) attributes.emplace_back("SystemDB", systemDb);
    return platform::writeUserDataSource(name, platform::kAccessOdbcDriver, attributes).empty();
}

// Goes through the listed names and removes each match under its listed spelling, so "plots" also
// removes "PLOTS". When no entry matches, there is nothing to do and the result is true.
bool DELETEDSNENTRY(const std::string &name)
{
    bool removed = true;
    for (const auto &listed : platform::userDataSources())
        if (platform::equalsNoCase(listed, name))
            removed = platform::removeUserDataSource(listed).empty() && removed;
    return removed;
}

// Deletes before it creates, so no entry differing only in case is left beside the new one. If the
// deletion fails, nothing is written and the user gets the message.
bool ISDSNENTRY(const std::string &name, const std::string &accessFile, const std::string &systemDb)
{
    bool ok = DELETEDSNENTRY(name) && CREATEDSNENTRY(name, accessFile, systemDb);
    // The entry counts only when it reads back as written.
    ok = ok && platform::userDataSourceValue(name, "Driver") == platform::kAccessOdbcDriver &&
         platform::userDataSourceValue(name, platform::kAccessOdbcFileKey) == accessFile;
    if (!ok) prompt().alert("Unable to create the DSN entry '" + name + "'");
    return ok;
}

// A command line that cannot be split gives false, and nothing is started.
bool MYRUN(const std::string &commandLine)
{
    const auto argv = platform::splitCommandLine(commandLine);
    return argv && MYRUN(*argv);
}

bool MYRUN(const std::vector<std::string> &argv)
{
    return platform::runProgram(argv, pumpEvents).succeeded();
}

// The mail takes UTF-8, so the ANSI owner and address are converted, while the attachment paths
// are passed on as they are. An address of blanks only counts as none.
bool SENDEMAIL(const std::string &cOwner, const std::string &supportAddress,
               const std::vector<std::string> &attachments)
{
    platform::MailMessage mail;
    const std::string address(platform::trimBlanks(supportAddress));
    if (!address.empty()) mail.to.push_back(ansiToUtf8(address));
    mail.subject = kMailSubject;
    mail.body = ansiToUtf8(cOwner) + "\n\n" + kMailGreeting + "\n" + kMailClosing;
    mail.attachments = attachments;
    if (platform::composeMail(mail, pumpEvents)) return true;
    prompt().alert(kMailFailed);
    return false;
}

// Without an ACCESS object the mail still opens, with no owner and no recipient, for the user to
// complete.
bool SENDEMAIL()
{
    const ACCESS *access = OACCESS();
    if (!access) return SENDEMAIL("", "");
    return SENDEMAIL(access->cOwner, readSetting(access->cIniFile, kSupportSection, kSupportAddressKey));
}

bool GOOGLEMAPS(const std::string &webserver)
{
    // Static, because the second call it stops comes from inside the first: openInBrowser runs
    // pumpEvents, and a menu choice handled there arrives here again. That inner call returns
    // false without a message.
    static bool handingOver = false;
    if (handingOver) return false;
    if (webserver.empty()) {
        prompt().alert("The address of the web service is not set ([" + std::string(kWebServerSection) +
                       "] " + std::string(kWebServerKey) + " in pwdesk.ini)");
        return false;
    }
    handingOver = true;
    // The two parts are joined as they are, so the base address must bring its own closing slash.
    const bool opened = platform::openInBrowser(webserver + kWebMapPage, pumpEvents);
    handingOver = false;
    return opened;
}

// Without a GLOBAL object the address is empty, which leads to the same message as an address that
// was not set.
bool GOOGLEMAPS()
{
    const GLOBAL *global = OGLOBAL();
    return GOOGLEMAPS(global ? global->Webserver() : std::string());
}

// The answer is the number in decimal digits: an OEM page of 850 gives "850" for either locale.
std::optional<std::string> GETLOCALINFO(long locale, long type)
{
    if ((locale != kLocaleSystemDefault && locale != kLocaleUserDefault) || type != kLocaleDefaultCodePage)
        return std::nullopt;
    return std::to_string(platform::oemCodePage());
}

// Takes the OEM page from GETLOCALINFO as text, turns it back into a number and labels the ANSI
// page paired with it. If ansiCodePageOf gives 1250, the label is "windows-1250 (Central Europe)".
std::string DEFAULTENCODING()
{
    // The label names the page the ANSI bytes are written in: the pair of the OEM page.
    int codePage = 0;
    if (const auto text = GETLOCALINFO(kLocaleSystemDefault, kLocaleDefaultCodePage))
        std::from_chars(text->data(), text->data() + text->size(), codePage);
    switch (platform::ansiCodePageOf(codePage)) {
    case 1253:
        return "Windows-1253 (Greek)";
    case 1250:
        return "windows-1250 (Central Europe)";
    case 1251:
        return "windows-1251 (Cyrillic)";
    case 1254:
        return "windows-1254 (Turkish)";
    case 1255:
        return "windows-1255 (Hebrew)";
    case 1256:
        return "windows-1256 (Arabic)";
    case 1257:
        return "windows-1257 (Baltic)";
    case 1258:
        return "windows-1258 (Vietnamese)";
    case 874:
        return "windows-874 (Thai)";
    // Covers 1252 itself and every page without a label above, so an export always gets an
    // encoding name.
    default:
        return "Windows-1252 (Latin 1)";
    }
}

} // namespace core
