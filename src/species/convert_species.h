// A developer's conversion tool that nothing in the program calls: it rewrites the species
// numbers of one database from one species list's numbering to another's, through the number
// table `species_list` of the maker's information-system database on a MySQL/MariaDB server,
// with a local conversion table as the fall-back.
//
// The server is reached over unixODBC (the MariaDB driver). Every number goes to the server
// as a bound parameter, never as query text. The user name is read from the settings file,
// section [ConvertSpecies], key "User"; the password lives in the desktop keyring (or, where
// there is none, is asked and kept for the run). The password is passed to the driver only
// and never shown, logged or written to a file. The connection is a NumberSource, so tests
// give the tool a fake one.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace species
{

class FLORA;

// Where the information-system database is and the account that reads it.
struct ConvertAccount {
    std::string server;
    std::string database;
    std::string user;
    std::string password;
};

// The account of `account.server`: the user of [ConvertSpecies] "User" in `iniFile`, the
// password from the keyring, else kept from earlier in the run, else asked. A "Password" an
// older version left in the section is moved into the keyring and removed from the file
// (where no keyring works it serves the run and stays). False when the question was
// cancelled (or none can be asked).
inline constexpr const char *kConvertSection = "ConvertSpecies";
bool readConvertAccount(const std::string &iniFile, ConvertAccount &account);
// The account's keyring key.
std::string convertPasswordKey(const ConvertAccount &account);

// An open connection that answers one number for a query with two bound parameters.
class NumberSource
{
  public:
    virtual ~NumberSource() = default;
    // The first column of the first row that `sql` gives with its two "?" bound to `params`
    // in order; nothing when there is no row or the query failed.
    virtual std::optional<long> Number(const std::string &sql, const std::array<long, 2> &params) = 0;
    // Cancels a running query (from another thread or a handler); nothing by default.
    virtual void Cancel() {}
};

// Opens a connection for an account; null when it cannot be opened.
using NumberSourceFactory = std::function<std::unique_ptr<NumberSource>(const ConvertAccount &)>;

// The unixODBC connection: driver "MariaDB Unicode", port 3306, option 3. Null when the
// driver or the server refuses (the reason is not shown: it may name the account).
std::unique_ptr<NumberSource> openOdbcNumberSource(const ConvertAccount &account);

// The two queries of Convert.
inline constexpr const char *kHabitatNumberQuery =
    "SELECT hbt_species_nr FROM species_list WHERE flora_list = ? AND pw_synonym = 0 AND pw_species_nr = ?";
inline constexpr const char *kListNumberQuery =
    "SELECT pw_species_nr FROM species_list WHERE hbt_species_nr = ? AND flora_list = ?";

class CONVERTSPECIES
{
  public:
    std::string cServer;
    std::string cDatabase;
    std::unique_ptr<NumberSource> oConnection;
    bool lIsConnected = false;

    // New. Without a factory the connection is the ODBC one; the settings file is that of
    // the program (OACCESS) unless given.
    explicit CONVERTSPECIES(NumberSourceFactory factory = {}, std::string iniFile = {});
    ~CONVERTSPECIES();

    // Connects to `server` (default the local machine) and `database` (default
    // "ruzezoverurado") with the account of the settings. False when it fails.
    bool Connect(const std::string &server = {}, const std::string &database = {});
    // Cancels a running query and closes the connection.
    void Disconnect();
    // The number in list `nTarget` of the species numbered `nNumber` in list `nSource`; 0 when
    // the server knows none (or there is no connection).
    int Convert(int nNumber, int nSource, int nTarget);

  private:
    NumberSourceFactory factory_;
    std::string iniFile_;
};

// What the tool works on: the database folder (its pwabund.dbf), the local conversion table
// (fields NED and LAT) and the report file. Nothing in the program sets them.
struct ConvertJob {
    std::string cDatabase; // folder of the database
    std::string cConvert;  // the local conversion table
    std::string cReport;   // the report of numbers neither source knows
    int nSource = 2;
    int nTarget = 9;
};

// Rewrites SPECIES_NR of every species row of the database: the server's answer, else the
// local table's LAT for that NED. A number neither knows is left as it is and reported once
// (the number in 5 characters, two blanks, its short name in the current list, CR LF); the
// report is written at the end. False after "Unable to connect to the database", or when a
// table will not open (the database's species table is held exclusively).
bool CONVERTUSINGHABITUNEEU(CONVERTSPECIES &converter, FLORA &flora, const ConvertJob &job);

} // namespace species
