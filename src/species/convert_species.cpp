// The conversion tool's logic: the connection object, the two-step number look-up and the
// rewrite of a database's species numbers with its report.
#include "species/convert_species.h"

#include "species/flora.h"

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/keyring.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "xbase/error.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <map>
#include <set>

namespace species
{

namespace
{

constexpr const char *kDefaultServer = "localhost";
constexpr const char *kDefaultDatabase = "ruzezoverurado";
constexpr const char *kConvertAlias = "__CONVNR";
constexpr const char *kSpeciesAlias = "__CONVABU";

// Without an access object the name is empty, which makes readConvertAccount skip the settings and
// leave the user as it was passed in.
std::string programIniFile()
{
    const core::ACCESS *access = core::OACCESS();
    return access ? access->cIniFile : std::string();
}

} // namespace

std::string convertPasswordKey(const ConvertAccount &account)
{
    // User "flora" on "localhost" gives "mariadb:flora@localhost". The database is not part of the
    // key, so one stored password serves all databases of that user and server.
    return "mariadb:" + account.user + "@" + account.server;
}

// Fills in user and password; the server must already be set, as it is part of the key. Returns
// false only when the password prompt yields no answer, while a missing user is not treated as an
// error.
bool readConvertAccount(const std::string &iniFile, ConvertAccount &account)
{
    if (!iniFile.empty()) {
        try {
            platform::ProfileFile ini(iniFile);
            ini.load();
            account.user = ini.getString(kConvertSection, "User", "");
            // A password older versions kept here in clear moves into the keyring; where there
            // is none it serves this run and stays, so nothing the user set is lost.
            const std::string old = ini.getString(kConvertSection, "Password", "");
            // The order of the conditions protects the password: it is removed from the settings
            // only after the keyring has accepted it, and the file is saved only if something was
            // removed.
            if (!old.empty() && platform::keepPassword(convertPasswordKey(account), old) &&
                ini.removeKey(kConvertSection, "Password"))
                ini.save();
        } catch (const xbase::Error &) {
            // An unreadable settings file gives no user; an unsaved one keeps its old value.
        }
    }
    // Built only now because the user may just have been read from the settings. A known password
    // returns at once, so the prompt appears only when none is stored.
    const std::string key = convertPasswordKey(account);
    if (std::optional<std::string> known = platform::knownPassword(key)) {
        account.password = *known;
        return true;
    }
    std::optional<std::string> answer = platform::askPassword(
        key, "MariaDB password", "Password of " + account.user + " on " + account.server + ":");
    if (!answer) return false;
    account.password = *answer;
    return true;
}

// An empty factory selects the ODBC source; passing another one replaces the database behind
// Convert() without changing anything else.
CONVERTSPECIES::CONVERTSPECIES(NumberSourceFactory factory, std::string iniFile)
    : factory_(factory ? std::move(factory) : NumberSourceFactory(openOdbcNumberSource)),
      iniFile_(std::move(iniFile))
{
}

CONVERTSPECIES::~CONVERTSPECIES()
{
    Disconnect();
}

// Any earlier connection is dropped first, so a failed attempt leaves the object disconnected.
// False means either that no password was given or that the factory returned no connection;
// `cServer` and `cDatabase` hold the new values in both cases.
bool CONVERTSPECIES::Connect(const std::string &server, const std::string &database)
{
    Disconnect();
    cServer = server.empty() ? kDefaultServer : server;
    cDatabase = database.empty() ? kDefaultDatabase : database;
    ConvertAccount account{cServer, cDatabase, {}, {}};
    if (!readConvertAccount(iniFile_.empty() ? programIniFile() : iniFile_, account)) return false;
    oConnection = factory_(account);
    lIsConnected = oConnection != nullptr;
    return lIsConnected;
}

// May be called repeatedly: without a connection it only clears the flag. Cancel() has to come
// before reset(), which destroys the object.
void CONVERTSPECIES::Disconnect()
{
    if (oConnection) oConnection->Cancel();
    oConnection.reset();
    lIsConnected = false;
}

// Goes through the habitat number as a common key: source list and number give the habitat number,
// and that with the target list gives the result. Number 120 of list 1 might lead to habitat
// number 4711, and this to 305 in list 2. Without a connection or a match in the first step the
// result is 0, as it is when the second finds nothing.
int CONVERTSPECIES::Convert(int nNumber, int nSource, int nTarget)
{
    if (!oConnection) return 0;
    const std::optional<long> habitat = oConnection->Number(kHabitatNumberQuery, {nSource, nNumber});
    if (!habitat || *habitat <= 0) return 0;
    const std::optional<long> number = oConnection->Number(kListNumberQuery, {*habitat, nTarget});
    return number ? static_cast<int>(*number) : 0;
}

bool CONVERTUSINGHABITUNEEU(CONVERTSPECIES &converter, FLORA &flora, const ConvertJob &job)
{
    if (!converter.Connect()) {
        core::prompt().alert("Unable to connect to the database");
        return false;
    }
    xbase::Workspace &ws = core::workspace();
    core::IndexDefinition ned;
    ned.tag = "ned";
    // Must produce the same text as the seek in the loop below: the number right-aligned in five
    // characters, so 42 is indexed and sought as "   42".
    ned.key = "Str(ned,5,0)";
    const std::string species = platform::resolveFile(platform::withSlash(job.cDatabase), "pwabund.dbf");
    // Closes both tables on every way out from here on, including the return after only the first
    // could be opened.
    struct Close {
        xbase::Workspace &ws;
        ~Close()
        {
            ws.close(kConvertAlias);
            ws.close(kSpeciesAlias);
        }
    } closeBoth{ws};
    if (!core::OPENDBASE(job.cConvert, kConvertAlias, true, false, false, {ned}) ||
        !core::_OPENDBASE(species, kSpeciesAlias, true, false, false)) {
        // The species table is tried only after the conversion table has opened, so the presence
        // of the first alias tells which file failed.
        core::prompt().alert("Unable to open " + (ws.find(kConvertAlias) ? species : job.cConvert));
        converter.Disconnect();
        return false;
    }
    xbase::WorkArea &table = ws.area(kConvertAlias);
    xbase::WorkArea &rows = ws.area(kSpeciesAlias);

    // Keyed by the number as it stood before the conversion, so each distinct number is looked up
    // once however many rows carry it. Failures are remembered as well.
    std::map<int, int> known; // number -> new number (0: neither source knows it)
    std::set<int> reported;
    std::string report;
    try {
        for (rows.goTop(); !rows.eof(); rows.skip()) {
            const int number = static_cast<int>(rows.get("SPECIES_NR").num());
            auto it = known.find(number);
            if (it == known.end()) {
                int fresh = converter.Convert(number, job.nSource, job.nTarget);
                // The table is only the fallback: a positive number from the database wins, and
                // `LAT` is read only when the seek has found a record.
                if (fresh <= 0 && table.seek(xbase::Value::character(xbase::Str(number, 5, 0))))
                    fresh = static_cast<int>(table.get("LAT").num());
                // Negative results are stored as 0, leaving a single value that means unknown.
                it = known.emplace(number, std::max(fresh, 0)).first;
            }
            // Rows with an unknown number keep it unchanged. The set admits each such number to
            // the report once, even if hundreds of rows hold it.
            if (it->second > 0) {
                rows.replace("SPECIES_NR", xbase::Value::number(it->second, 5, 0));
            } else if (reported.insert(number).second) {
                report += xbase::Str(number, 5, 0) + "  " +
                          platform::OemToAnsi(flora.GetSpeciesName(number)) + "\r\n";
            }
        }
        // The rows are committed before the report is written, so a finished report describes
        // numbers already stored. It is written even when empty, which then means that every
        // number was converted.
        rows.commit();
        platform::AtomicFile out(job.cReport);
        out.write(report);
        out.commit();
    } catch (const xbase::Error &err) {
        // The connection is released before the message is shown, so it is not held while the
        // alert waits for the user.
        converter.Disconnect();
        core::prompt().alert(std::string("Conversion stopped: ") + err.what());
        return false;
    }
    converter.Disconnect();
    return true;
}

} // namespace species
