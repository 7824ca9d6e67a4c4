// The table of export modes and the registry of their dialogs.
#include "export/driver/mode_table.h"

#include <map>
#include <stdexcept>

namespace exporting
{

namespace
{

// Holds what the driver knows about each export mode in two stores. The table of rows is built
// once, at its first use, and is constant afterwards; the registry of dialogs starts empty and is
// filled at run time through registerModeDialog. Both are keyed by the mode number, and modeRow is
// the range check they share: registration goes through it, while a dialog lookup with an unknown
// number just finds nothing. The rows keep views of their texts, not copies, so the texts passed
// in must live as long as the program, as literals do.
ModeRow row(int mode, std::string_view method, std::string_view writer, std::string_view resource,
            std::string_view caption, std::string_view menu, Gate gate, int help)
{
    return {mode, method, writer, resource, caption, menu, gate, help};
}

std::array<ModeRow, kModeCount> makeTable()
{
    using enum Gate;
    // The position of a row must equal its mode number, because modeRow indexes the array and does
    // not look at the mode field. A new mode therefore goes at the end, together with a higher
    // kModeCount. If the count were raised without a row, the last element would be filled with
    // zeros and empty texts, and would pass for mode 0 with a File gate.
    std::array<ModeRow, kModeCount> t = {
        row(0, "Releves", "EXP_RELEVES", "Dialog_Export_Releves32", "", "Releve data sheets", File, 59),
        row(1, "Plotwise", "EXP_PLOTWISE", "Dialog_Export_Plotwise", "", "PLOTWISE database", ValidTarget,
            40),
        row(2, "Cornell", "EXP_CORNELL", "Dialog_Export_Cornell", "", "Cornell condensed species file", File,
            28),
        row(3, "Tabelkop", "EXP_TABELKOP", "Dialog_Export_Tabelkop", "Export to TABHEAD input file", "", File,
            38),
        row(4, "Header", "EXP_HEADER", "Dialog_Export_Header", "", "User defined header data file", File, 31),
        row(5, "Table", "EXP_TABLE", "_Dialog_Export_Table32", "Export to spreadsheet table",
            "Spreadsheet table ", File, 35),
        row(6, "Sdf", "EXP_SDF", "Dialog_Export_Sdf", "", "SDF formatted database", File, 34),
        row(7, "VegTool", "EXP_VEGTOOL", "Dialog_Export_TabelKop", "Export to Vegtool input file", "", File,
            41),
        row(8, "Espresso", "EXP_ESPRESSO", "Dialog_Export_Espresso", "", "ESPRESSO/TAB/TABWIN input file",
            File, 29),
        row(9, "Mulva", "EXP_MULVA", "Dialog_Export_Mulva", "", "MULVA input file", File, 32),
        row(10, "Syntax", "EXP_SYNTAX", "Dialog_Export_Syntax", "", "SYNTAX input files", File, 34),
        row(11, "Syntaxon", "EXP_TABLE", "Dialog_Export_Syntaxon", "", "SYNTAXON input file", File, 37),
        row(12, "Taxal", "EXP_TAXAL", "Dialog_Export_Taxal", "", "TAXAL input file", File, 39),
        row(13, "Evvegeta", "EXP_EVVEGETA", "Dialog_Export_Tabelkop", "Export to EVVEGETA format", "", File,
            30),
        row(14, "", "", "", "", "", None, 0),
        row(15, "Woudplan", "", "", "", "", None, 0),
        row(16, "Map", "EXP_MAP", "Dialog_Export_Map", "", "Mapping file", File, 93),
        row(17, "Graph", "GRAPHICS", "_Dialog_Export_Graphics", "", "Analysis &header data", None, 96),
        row(18, "CheckList", "EXP_CHECKLST", "Dialog_Export_CheckList", "", "Species check list", File, 104),
        row(19, "Etikettes", "EXP_ETIKETTES", "Dialog_Export_Etikettes", "", "Herbarium etikettes", File,
            104),
        row(20, "Access", "EXP_ACCESS", "Dialog_Export_Access", "", "MS ACCESS database", File, 115),
        row(21, "Ketlon", "EXP_KETLON", "Dialog_Export_Ketlon", "", "", None, 0),
        row(22, "FuzPhy", "EXP_FUZPHY", "Dialog_Export_FuzPhy", "", "FUZphy input files", File, 156),
        row(23, "Juice", "EXP_HEADER", "Dialog_Export_Juice", "", "JUICE input files", None, 122),
        row(24, "Floron", "EXP_FLORON", "", "", "", None, 0),
        row(25, "Xml", "EXP_XML", "Dialog_Export_Xml32", "", "Standard XML file", File, 125),
        row(26, "Phylogen", "EXP_PHYLOGEN", "", "", "Phylogenetic analysis", None, 0),
        row(27, "Spectra", "EXP_SPECTRA", "Dialog_Export_Spectra", "", "Analysis &ecological data", None,
            122),
        row(28, "SynopticTable", "", "", "", "", None, 0),
        row(29, "NvxMySql", "EXP_NVX_MYSQL", "_Dialog_Export_nvx", "", "", None, 0),
        row(30, "Riparia", "EXP_RIPARIA", "", "", "", None, 0),
        row(31, "Shapefile", "EXP_SHAPEFILE", "Dialog_Export_Shapefile_int", "Export to Shape file",
            "&Shapefile", FieldsDiffer, 137),
        row(32, "XmlCE", "EXP_XML_CE", "Dialog_Export_Xml32CE", "", "XML project file for PlotwiseCE", None,
            146),
        row(33, "GoogleEarth", "EXP_GOOGLEEARTH", "Dialog_Export_GoogleEarth", "Export to Shapefile",
            "&Google Earth", File, 137),
        row(34, "XmlESveg", "EXP_XML_ESVEG", "Dialog_Export_Xml_ESVeg", "", "EsVeg compatible XML file", File,
            138),
        row(35, "NvxPostGIS", "EXP_NVX_POSTGIS", "_Dialog_Export_nvx", "", "", None, 0),
        row(36, "NDFF", "EXP_NDFF", "_Dialog_Export_ndff", "", "", None, 0),
        row(37, "Flor", "EXP_FLOR", "", "", "", None, 0),
        row(38, "OstrakTable", "EXP_OSTRAKTABLE", "", "", "", None, 0),
        row(39, "Etikettes2", "EXP_ETIKETTES2", "", "", "Herbarium etikettes from template", None, 0),
        row(40, "DarwinCore", "EXP_DARWINCORE", "Dialog_Export_DarwinCore", "", "", File, 164),
    };
    // The flags are set by index after the rows are built, since row() leaves them all false. For
    // these modes the scan also runs mergeStructures; the others find the cumulative structures
    // empty.
    for (int m : {1, 2, 5, 6, 8, 20, 22, 25, 32, 34, 40})
        t[size_t(m)].cumulative = true;
    // Without a scan aSelDbfs stays empty and no browse state is saved, so the dialog gets no list
    // of databases from the driver.
    t[21].noScan = true;
    // This lets the mode pass both stops of the driver: the one for an empty selection and the one
    // for a scan that found no database.
    t[32].emptyAllowed = true;
    // The driver still scans and restores for this mode, but returns before it looks for a dialog.
    t[14].nothing = true;
    return t;
}

// The map is created at the first call, so dialogs can register during static initialisation of
// other units, whatever the order.
std::map<int, ModeDialog> &registry()
{
    static std::map<int, ModeDialog> dialogs;
    return dialogs;
}

} // namespace

const std::array<ModeRow, kModeCount> &modeTable()
{
    static const std::array<ModeRow, kModeCount> table = makeTable();
    return table;
}

const ModeRow &modeRow(int nMode)
{
    // The test comes before the cast to size_t, which would turn a negative number into a huge
    // index. With 41 modes, 40 passes and 41 throws.
    if (nMode < 0 || nMode >= kModeCount) throw std::out_of_range("export mode " + std::to_string(nMode));
    return modeTable()[size_t(nMode)];
}

void registerModeDialog(int nMode, ModeDialog dialog)
{
    // Called for its range check alone: a bad number throws before the registry is touched.
    modeRow(nMode);
    // An empty function removes the entry instead of being stored, so a pointer from modeDialog
    // that is not null leads to a function that can be called.
    if (dialog)
        registry()[nMode] = std::move(dialog);
    else
        registry().erase(nMode);
}

// The pointer goes into the map: registering other modes leaves it valid, removing this mode does
// not.
const ModeDialog *modeDialog(int nMode)
{
    const auto it = registry().find(nMode);
    return it == registry().end() ? nullptr : &it->second;
}

// Only the registry counts here; a row that names a method and a writer does not make a mode
// available.
bool modeAvailable(int nMode)
{
    return modeDialog(nMode) != nullptr;
}

} // namespace exporting
