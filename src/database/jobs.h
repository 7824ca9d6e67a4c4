// One-off data jobs written for particular data sets. No menu item or button reaches them;
// they run when called. Their fixed files, folders and the spatial database they read come
// from the section [Data jobs] of the settings file, one key per job and one for the soil
// job's connection:
//
//   ConvertSpecies    the conversion table (default: the "floranld" list of the species-list
//                     folder, convert.dbf)
//   Klusje            the folder of the shapefiles
//   KmhokBodemtype    the folder holding the square table kmhokken.dbf (the square codes in
//                     its first field); the result table bodemtype.dbf is written there
//   KmhokServer       the spatial database as libpq keywords ("host=... dbname=... user=...");
//                     the password is never a setting: it is asked for when the job runs
//   Rsa               the header table
//   Drenthe           the two species lists, "from,to": names in the species-list folder or
//                     folders of their own
//   SpeciesGridSheets the folder the sheets are written to
//   Krz               the table of class counts the KRZ job completes
//
// The jobs report through the prompt port and the message log like the rest of the program.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace database
{

inline constexpr std::string_view kJobsSection = "Data jobs";
inline constexpr std::string_view kJobConvertSpecies = "ConvertSpecies";
inline constexpr std::string_view kJobKlusje = "Klusje";
inline constexpr std::string_view kJobKmhok = "KmhokBodemtype";
inline constexpr std::string_view kJobKmhokServer = "KmhokServer";
inline constexpr std::string_view kJobRsa = "Rsa";
inline constexpr std::string_view kJobDrenthe = "Drenthe";
inline constexpr std::string_view kJobGridSheets = "SpeciesGridSheets";
inline constexpr std::string_view kJobKrz = "Krz";

// A job's setting from [Data jobs] ("" when the settings file is unknown or the key unset).
std::string jobSetting(std::string_view key);

// --- Species numbers ---

// Converts the species numbers of the open species table ("abu") through the conversion
// table (OLD_NR, NEW_NR, RECALL): NEW_NR -1 deletes an occurrence, any other number
// replaces SPECIES_NR. With `recall` only the rows marked RECALL count, and deleted
// occurrences are found, recalled and converted too. Returns the number of occurrences
// changed; -1 (after a message) when the tables cannot be had.
long CONVERTSPECIES(bool recall = false);

// Completes the second species list of the setting with every species of the first whose
// number is below 90000 and that the second lacks (fields copied by position), then ends
// the program through its normal shutdown. False (after a message) when the lists cannot be
// had; the program goes on then.
bool DRENTHE();

// --- Sheets ---

// The grid cell {row, column} (from 1) of relevé number n on the 110 x 10 sheets: row
// Int(n / 10) + 1 and column n - 10 Int(n / 10), a column of 0 being column 10 of the row
// before. Nothing for numbers off the grid (below 1 or above 1100).
struct GridCell {
    int row = 0;
    int column = 0;
    friend bool operator==(const GridCell &, const GridCell &) = default;
};
inline constexpr int kGridRows = 110;
inline constexpr int kGridColumns = 10;
std::optional<GridCell> gridCell(long releveNr);

// The short name of a species of the database's species list; nothing when it is missing.
using SpeciesShortName = std::function<std::optional<std::string>(int speciesNr)>;
// One presence sheet per species of the open database ("hab", "abu") in the setting's
// folder, named after the species' short name (blanks as "_"). Relevés off the grid are
// skipped and logged. `names` defaults to the current list of the species-list store.
// Returns the sheets written.
int SPECIESGRIDSHEETS(const SpeciesShortName &names = {});

// --- Coordinates ---

// Decimal degrees of a degrees text "DD:MM:SS" (the colons removed, then degrees in
// characters 1-2, minutes 3-4, seconds 5-6).
double degreesOfText(std::string_view text);
// Fills __LNG and __LAT of the setting's header table from LONGITUDE and LATITUDE (southern
// latitudes: negated). Returns the records filled; -1 after a message.
long RSA();

// LONGITUDE and LATITUDE of the open header table ("hab") from KM_HOK_X and KM_HOK_Y (km of
// the national grid). Returns the records filled; -1 after a message.
long KMSQUARE2LONGLAT();

// The left and bottom edge of the extent of every shape of every .shp file of the setting's
// folder into a spreadsheet of the same name, then "Klaar". Returns the sheets written.
int KLUSJE();

// --- Soil types per kilometre square ---

// What the job asks of the spatial database; the libpq connection implements it, tests
// give a fake.
class SoilDatabase
{
  public:
    virtual ~SoilDatabase() = default;
    // Runs a statement with its values as text parameters. The rows of the result as text;
    // nothing after an error, whose text `error()` gives.
    virtual std::optional<std::vector<std::vector<std::string>>>
    exec(const std::string &statement, const std::vector<std::string> &params) = 0;
    virtual std::string error() const = 0;
};

// The connection keywords of the setting made safe: nothing when the setting is not a
// valid keyword list, names a password (never a setting) or no database; a host other than
// the local one gets TLS with the server's certificate checked (sslmode verify-full) unless
// the setting already asks for a checked one.
struct ConnectionKeywords {
    std::vector<std::pair<std::string, std::string>> values;
    std::string error; // why the setting was refused
};
ConnectionKeywords kmhokConnectionKeywords(const std::string &setting);

// Opens the database with the keywords and the password; nothing after a message.
using SoilDatabaseOpener = std::function<std::unique_ptr<SoilDatabase>(const ConnectionKeywords &keywords,
                                                                       const std::string &password)>;
// The opener the job uses (libpq when none is set); tests install a fake.
void setSoilDatabaseOpener(SoilDatabaseOpener opener);
std::unique_ptr<SoilDatabase> openSoilDatabase(const ConnectionKeywords &keywords,
                                               const std::string &password);

// Asks for a password; nothing when the user cancels. The ui library installs a dialog;
// without one nothing can be asked.
using PasswordAsker =
    std::function<std::optional<std::string>(const std::string &title, const std::string &text)>;
void setPasswordAsker(PasswordAsker asker);

// The statement asked per square of the soil map, the table bodemkaart (soil type eerste_bod,
// polygons geom in the national grid): $1 the square code, $2 the square as WKT in the
// national grid (EPSG:28992); answers rows {code, soil type, area in m2} by soil type.
extern const char *const kSoilShareStatement;
// The 1-km square of a six-digit code as WKT polygon (metres); nothing for a code that
// names no square.
std::optional<std::string> squareWkt(std::string_view code);

// Creates bodemtype.dbf (kmhok C 6, X N 6, Y N 6, EERSTE_BOD C 12, AANDEEL N 3) from the
// square codes of kmhokken.dbf, one row per soil type with a share above 0 percent. Returns
// the rows written; -1 after a message.
long KMHOK_BODEMTYPE();

} // namespace database
