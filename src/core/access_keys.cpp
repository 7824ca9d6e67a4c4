// The sections and keys of pwdesk.ini with their defaults, in one table, and the look-ups
// over it.
#include "core/access.h"

#include "platform/ascii.h"
#include "platform/profile_file.h"

namespace core
{

namespace
{

using D = IniKey::Default;

// The font every control starts with; the header form's is one size larger.
constexpr std::string_view kFont = "Ms Sans Serif, -5.28, -12, .T., .F.";
constexpr std::string_view kHeaderFont = "Ms Sans Serif, -5.72, -13, .T., .F.";

// Each row gives section, key, kind of default and default text, then a count of blanks for Blanks
// rows, or the highest number for lists whose keys are 1, 2, 3 and so on. Rows of one section need
// not stand together, as ASSOCIA shows, because the look-up runs over the whole table. The text of
// a Computed row only describes the default to a reader and is not a usable value.
constexpr IniKey kKeys[] = {
    {"User", "Last_user", D::Text, "manager"},
    {"User", "Identification method", D::Text, "1"},
    {"User", "Format long/lat", D::Text, "1"},
    {"User", "Formatstring long/lat", D::Blanks, "", 56},
    {"User", "New_user_password", D::Text, "welcome"},
    {"Forms", "Global_Form", D::Text, ""},
    {"Forms", "*", D::Text, ""}, // a database's own form
    {"Directories", "UserDir", D::Text, ""},
    {"Directories", "RemoteDir", D::Text, ""},
    {"Directories", "LocalDir", D::Text, ""},
    {"Directories", "FloraDir", D::Text, ""},
    {"Directories", "PopupDir", D::Text, ""},
    {"Directories", "MapDir", D::Text, ""},
    {"Directories", "IdentDir", D::Text, ""},
    {"Directories", "OldSelDir", D::Text, ""},
    {"Directories", "Tempdir", D::Text, ""},
    {"Directories", "QrnHelpDir", D::None, ""}, // the help pages of the QRN edition
    {"Directories", "ExportDir", D::Text, "c:\\"},
    {"Directories", "BackupDir", D::Computed, "the home folder"},
    {"Directories", "RestoreDir", D::Computed, "the home folder"},
    {"Format", "Delimiter", D::Text, ""},
    {"Format", "Decimal", D::Text, ""},
    {"Format", "Beep", D::Text, ".F."},
    {"Format", "Static layer", D::Text, ".F."},
    {"Cover", "Perc2Ord", D::Text, ""}, // then the built-in list
    {"Distribution map", "Default", D::Computed, "the first map"},
    {"Distribution_Map", "Magnification", D::Text, "5"},
    {"Species list", "Default", D::Computed, "the first species list"},
    {"SpeciesGroups", "Groups", D::Text, "1,1,1,1,0,0,0,0,0,0"},
    {"SpeciesGroups", "Synonyms", D::Text, "1"},
    {"Browse", "TableEdit", D::Text, "0"},
    {"Linestyles", "xBrowse", D::Text, "4"},
    {"Linestyles", "*", D::Text, "2"}, // a control name
    {"Fonts", "Edit_Header_Data", D::Text, kHeaderFont},
    {"Fonts", "*", D::Text, kFont},
    {"Colors", "*", D::Text, "16777215"},
    {"Graphs", "3D", D::Text, "0"},
    {"Graphs", "Type", D::Text, "2"},
    {"Graphs", "Inversie", D::Text, "0"},
    {"Graphs", "XGrid", D::Text, "0"},
    {"Graphs", "YLGrid", D::Text, "1"},
    {"Preferences", "Header data", D::Text, ""},
    {"Preferences", "Ecological data", D::Text, ""},
    {"Preferences", "Shapefile", D::Text, ""},
    {"Preferences", "Email_address", D::Blanks, "", 80},
    {"Preferences", "ISO_character_set", D::Computed, "the label of the system code page"},
    {"Support", "Email_address", D::Text, ""}, // the support mail's address (none: the user fills it in)
    {"PreferencesDarwinCore", "DatasetID", D::Blanks, "", 100},
    {"PreferencesDarwinCore", "DatasetName", D::Blanks, "", 100},
    {"PreferencesDarwinCore", "InstitutionID", D::Blanks, "", 100},
    {"PreferencesDarwinCore", "InstitutionName", D::Blanks, "", 100},
    {"PreferencesDarwinCore", "GivenName_provider", D::Blanks, "", 100},
    {"PreferencesDarwinCore", "SurName_provider", D::Blanks, "", 100},
    {"PreferencesDarwinCore", "Email_provider", D::Blanks, "", 100},
    {"PreferencesDarwinCore", "Position", D::Blanks, "", 100},
    {"PreferencesDarwinCore", "Keywords", D::Blanks, "", 100},
    {"PreferencesDarwinCore", "Language", D::Blanks, "", 100},
    {"PreferencesDarwinCore", "DatasetDescription", D::Blanks, "", 500},
    {"PreferencesDarwinCore", "Purpose", D::Blanks, "", 500},
    {"PreferencesDarwinCore", "GeneralTaxCover", D::Blanks, "", 500},
    {"PreferencesDarwinCore", "IntellectualRights", D::Blanks, "", 500},
    {"PreferencesDarwinCore", "AdditionalInformation", D::Blanks, "", 500},
    {"ASSOCIA", "Method", D::Text, "3"},
    {"ASSOCIA", "IgnAbsSpec", D::Text, "1"},
    {"ASSOCIA", "PresWeight", D::Text, "1"},
    {"ASSOCIA", "ExtWeight", D::Text, "0"},
    {"ASSOCIA", "Power", D::Text, "0.6"},
    {"ASSOCIA", "MaxDif", D::Text, "20"},
    {"ASSOCIA", "Altern", D::Text, "10"},
    {"ASSOCIA", "System", D::Text, "PG-01-43"},
    {"ASSOCIA", "Opslaan", D::Text, "0"},
    {"ASSOCIA", "Directory", D::Computed, "the write folder"},
    {"SYNDIAT", "Systeem", D::Text, ""},
    {"SYNDIAT", "Opties", D::Text, ""},
    {"SYNDIAT", "Batch", D::Text, "1"},
    {"SYNDIAT", "Aantal", D::Text, "2"},
    {"SYNDIAT", "Opslaan", D::Text, "0"},
    {"SYNDIAT", "Directory", D::Computed, "the write folder"},
    // The identification programs are Windows programs: the words put before them ("wine"),
    // the drive letter Wine maps "/" onto for the paths in their files, and ASSOCIA's year
    // class when a copy changed its file date.
    {"ASSOCIA", "Launcher", D::Text, ""},
    {"ASSOCIA", "Drive", D::Text, ""},
    {"ASSOCIA", "Version", D::Text, ""},
    {"SYNDIAT", "Launcher", D::Text, ""},
    {"SYNDIAT", "Drive", D::Text, ""},
    {"KVD", "Terreinopnnrs_bestand", D::Text, ""},
    {"Backup", "Decompressor", D::Text, ""}, // the program that unpacks old single-file backups
    // The one-off data jobs' fixed places (database/jobs.h); the password is never a setting.
    {"Data jobs", "ConvertSpecies", D::Computed, "the floranld list's convert.dbf"},
    {"Data jobs", "Klusje", D::Text, ""},
    {"Data jobs", "KmhokBodemtype", D::Text, ""},
    {"Data jobs", "KmhokServer", D::Text, ""},
    {"Data jobs", "Rsa", D::Text, ""},
    {"Data jobs", "Drenthe", D::Text, ""},
    {"Data jobs", "SpeciesGridSheets", D::Text, ""},
    {"Update", "FileSize", D::None, ""},
    {"Web service", "Server", D::Text, ""}, // the maker's web server, "https://host" (GLOBAL:Webserver)
    {"Web service", "GridServer", D::Text, ""}, // the grid-code service, "https://host"
    {"Scrambler", "Key", D::Computed, "the built-in program key"},  // users.dbf and protected lists
    {"Scrambler", "Mask", D::Computed, "the built-in mask, 0 to 255"},
    {"Mru databases", "", D::None, "", 0, 10},
    {"Mru species", "", D::None, "", 0, 100},
    {"Mru popups", "", D::None, "", 0, 40},
};

// True when the key is a plain decimal number from 1 to last, without sign, blanks or leading
// zero. With last 10, "1" and "10" pass, while "0", "01", "11" and "1a" do not.
bool numberedKey(std::string_view key, int last)
{
    // Three digits at most keep n at 999 or below, so the sum cannot overflow; a list longer than
    // 999 entries would need this limit raised. Refusing a leading zero leaves each number one
    // spelling.
    if (key.empty() || key.size() > 3 || key[0] == '0') return false;
    int n = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= last;
}

} // namespace

// The span looks into the constant table, so it stays valid for the whole run. It includes the
// pattern rows, "*" and the numbered lists with their empty key, which a caller must not take for
// literal key names.
std::span<const IniKey> iniKeys()
{
    return kKeys;
}

// Finds the row that describes a key, ignoring case in section and key. An exact or numbered match
// returns at once; a "*" row is only remembered, so a named key wins wherever it stands in its
// section. Null means the table does not know the key.
const IniKey *findIniKey(std::string_view section, std::string_view key)
{
    const IniKey *any = nullptr;
    for (const IniKey &row : kKeys) {
        if (!platform::equalsNoCase(row.section, section)) continue;
        // Numbered rows are tested before the key texts are compared, because their own key is
        // empty and would otherwise match an empty key. A number out of range does not end the
        // search.
        if (row.numbered > 0) {
            if (numberedKey(key, row.numbered)) return &row;
        } else if (row.key == "*") {
            // The first "*" row of the section is kept and the scan goes on: "Edit_Header_Data" in
            // Fonts gets the header font, another name there gets kFont. An empty key is no
            // control or database name, so it gets no fallback.
            if (!any && !key.empty()) any = &row;
        } else if (platform::equalsNoCase(row.key, key)) {
            return &row;
        }
    }
    return any;
}

// The default as text. An empty result can mean an unknown key, a key without default, a computed
// default or a default that is itself empty; a caller that must tell these apart looks at the row
// from findIniKey.
std::string iniDefault(std::string_view section, std::string_view key)
{
    const IniKey *row = findIniKey(section, key);
    if (!row) return {};
    switch (row->kind) {
    case IniKey::Text:
        return std::string(row->def);
    case IniKey::Blanks:
        // The default is a run of blanks as long as the row says, such as 56 for "Formatstring
        // long/lat", so callers that need the bare text have to trim it.
        return std::string(size_t(row->blanks), ' ');
    case IniKey::Computed:
    case IniKey::None:
        // The row's text is a description such as "the home folder"; returning it would pass that
        // phrase off as a setting.
        break;
    }
    return {};
}

std::string readSetting(const std::string &iniFile, std::string_view section, std::string_view key)
{
    // A key without a row can still be read, with an empty default. For a Computed key the default
    // passed is empty too, so the caller has to put in the real one, as programScramblerSecrets
    // does for the key and mask.
    return platform::getProfileString(iniFile, section, key, iniDefault(section, key));
}

} // namespace core
