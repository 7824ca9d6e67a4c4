// IMP_XML and the frame of TXmlParser: reading lines, recognising the file, the dialog and
// its check, the species list and dictionary the file names, and the fields it adds.
#include "import/xml_parser.h"

#include <algorithm>
#include <filesystem>

#include "core/access.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/process_string.h"
#include "core/prompt.h"
#include "core/textfile.h"
#include "database/catalogue.h"
#include "database/dbfolder.h"
#include "database/rebuild.h"
#include "import/import.h"
#include "import/xml_text.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "species/flora.h"
#include "species/list_manage.h"
#include "xbase/dbf_format.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace importing
{

namespace
{

// Not owned: whoever installs the windows keeps them alive. While it is null, Dialog returns false
// and the import ends there.
XmlImportWindows *installedWindows = nullptr;

// Goes by the beginning of the name in any case, so "Default", "DEFAULT" and "Default dictionary"
// all mean the default dictionary.
bool isDefaultName(std::string_view name)
{
    return platform::startsWithNoCase(platform::trimBlanks(name), "default");
}

// Compares without regard to case or surrounding blanks, so a name typed a little differently is
// not taken for a new list or dictionary.
bool listed(const std::vector<std::string> &names, std::string_view name)
{
    const std::string_view wanted = platform::trimBlanks(name);
    return std::any_of(names.begin(), names.end(), [&](const std::string &n) {
        return platform::equalsNoCase(platform::trimBlanks(n), wanted);
    });
}

// A field of the file as the target table can take it; the reason when it cannot.
std::optional<std::string> fieldFault(xbase::FieldDef &f)
{
    // Changes the field in place, so the caller goes on with the cut and upper-cased name. Ten
    // characters is the limit of a DBF field name.
    f.name = xbase::Upper(f.name.substr(0, 10));
    if (core::fieldNameFault(f.name)) return "is not a valid field name";
    f.type = platform::asciiUpper(f.type);
    switch (f.type) {
    case 'C':
        if (f.width < 1 || f.width > 254) return "has a width out of range (1-254)";
        f.decimals = 0;
        return std::nullopt;
    case 'N':
        if (f.width < 1 || f.width > 20) return "has a width out of range (1-20)";
        // Leaves room for the point and one digit before it: a width of 5 allows up to 3 decimals,
        // as in "0.123".
        if (f.decimals < 0 || (f.decimals > 0 && f.decimals >= f.width - 1)) return "has decimals out of range";
        return std::nullopt;
    case 'D':
        // Date, logical and memo columns have a fixed size, so whatever the file gives for them is
        // overwritten, not refused.
        f.width = 8, f.decimals = 0;
        return std::nullopt;
    case 'L':
        f.width = 1, f.decimals = 0;
        return std::nullopt;
    case 'M':
        f.width = 10, f.decimals = 0;
        return std::nullopt;
    default:
        return "has a type that cannot be imported";
    }
}

// A number of the file as an int, or nothing when it is not a whole number within `limit`.
std::optional<int> smallNumber(const std::string &text, int limit)
{
    const double v = xbase::Val(text).value;
    // Written as a negation so that a NaN, which fails both comparisons, is turned away too. The
    // conversion to int below is defined only for a value in range.
    if (!(v >= -limit && v <= limit)) return std::nullopt;
    return int(v);
}

} // namespace

void installXmlImportWindows(XmlImportWindows *windows)
{
    installedWindows = windows;
}

XmlImportWindows *xmlImportWindows()
{
    return installedWindows;
}

// ---- lines and attributes ------------------------------------------------------------------

TXmlParser::~TXmlParser()
{
    Close();
}

// May be called repeatedly: the handle is set to -1, so the destructor does nothing after IMP_XML
// has closed the file. The destructor covers the paths that leave without closing.
void TXmlParser::Close()
{
    if (nHandle >= 0) core::_FCLOSE(nHandle);
    nHandle = -1;
}

// Takes off the indentation, which is why the readers can compare a line with a bare tag or test
// how it starts.
std::string TXmlParser::readLine()
{
    return stripLeadingTabs(core::FREADLINE(nHandle));
}

// After a hit the next readLine returns the line holding the text; IsPwXMLDoc takes the tag's
// attributes that way, and other callers use it to step over the tag.
bool TXmlParser::locate(std::string_view text)
{
    return core::FLOCATE(nHandle, text, true) >= 0;
}

bool TXmlParser::atEnd() const
{
    return core::FEOF(nHandle);
}

// Each pass over the file ends with this, because the passes look for different sections and share
// one file position.
void TXmlParser::top()
{
    core::FGOTOP(nHandle);
}

void TXmlParser::log(const std::string &message, long releve)
{
    // Until this import opened its own log, lines wait: a log left open by an earlier
    // command would take them, and the new log start empty.
    core::ERRORS *errors = core::OERRORS();
    // Waiting lines keep their text but not the plot number; Read writes them out once the log is
    // open. After that, a message is dropped if the log is not open.
    if (!logOpened_)
        pendingLog_.push_back(message);
    else if (errors && errors->lOpen)
        errors->Write(releve, message);
}

std::vector<std::pair<std::string, std::string>> TXmlParser::GetAttrPairs(std::string_view cLine)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto &[name, value] : attributePieces(cLine))
        pairs.emplace_back(core::PROCESSSTRINGIMPORT(name), core::PROCESSSTRINGIMPORT(value));
    return pairs;
}

// Gives the values in the order of the line, without their names. Callers pick them by position,
// so the order of attributes in the file matters.
std::vector<std::string> TXmlParser::GetAttrData(std::string_view cLine)
{
    std::vector<std::string> values;
    for (const auto &piece : attributePieces(cLine))
        values.push_back(core::PROCESSSTRINGIMPORT(piece.second));
    return values;
}

std::string TXmlParser::GetElemData(std::string_view cLine)
{
    return core::PROCESSSTRINGIMPORT(elementText(cLine));
}

// ---- the import ----------------------------------------------------------------------------

void IMP_XML()
{
    const core::ACCESS *access = core::OACCESS();
    if (!access || access->nLevel != 0) {
        core::prompt().stop("Sorry, only the 'manager' can import XML data\r\nsince changes to the species list may "
                            "take place");
        return;
    }
    // Merely a warning: the user may import into a filled database, and one that is not open
    // raises no question here.
    xbase::WorkArea *hab = core::workspace().find(database::kHabAlias);
    if (hab && hab->recCount() > 0 &&
        !core::prompt().yesNo("It's recommended to import the XML file into an empty database\nDo you want to "
                              "continue?"))
        return;
    const std::string file = core::GETFILE("XML file (*.xml) |*.xml|", "Select file to import");
    if (file.empty() || !std::filesystem::is_regular_file(file)) return;
    {
        TXmlParser parser;
        // The result is not needed: a failed Read has told the user itself, and the browse is
        // refreshed either way because tables may have been extended or reopened by then.
        parser.Read(file);
        parser.Close();
    }
    // Looked up again, since Read reopens the database and the pointer from above may no longer
    // hold.
    if (xbase::WorkArea *h = core::workspace().find(database::kHabAlias)) h->goTop();
    if (importHooks().refreshBrowse) importHooks().refreshBrowse();
}

// Runs in a fixed order: identify the file, ask the user, provide the species list and dictionary,
// extend the tables, fill the lookup lists, and last read the plots. Each step uses what the one
// before left behind. A false return does not undo steps already done, such as a new list or added
// fields.
bool TXmlParser::Read(const std::string &cFile)
{
    nHandle = core::_FOPEN(cFile);
    if (nHandle < 0) {
        core::prompt().alert("Unable to open the file for reading");
        return false;
    }
    if (!IsPwXMLDoc() || !Dialog()) return false;
    core::GLOBAL *global = core::OGLOBAL();
    core::ACCESS *access = core::OACCESS();
    species::FLORA *flora = species::flora();
    // The import writes to one database, so exactly one must be selected.
    if (!global || !access || !flora || global->aDbfSels.size() != 1) return false;
    // The names become one folder below the species or popup folder.
    if (!plainFolderName(cSpeciesList) || (!cDictionary.empty() && !plainFolderName(cDictionary))) {
        core::prompt().stop("Sorry, but this XML file has not the proper format");
        return false;
    }

    // A list or dictionary that exists keeps its own spelling in the database's settings.
    for (const std::string &name : flora->aFloras)
        if (platform::equalsNoCase(name, cSpeciesList)) cSpeciesList = name;
    for (const std::string &name : global->aDictDirs)
        if (!name.empty() && platform::equalsNoCase(name, cDictionary)) cDictionary = name;

    if (!listed(flora->aFloras, cSpeciesList)) {
        // After creating the list, the flora is closed and scanned again so that it knows the new
        // name before Set selects it.
        if (!species::CreateList(*flora, cSpeciesList)) return false;
        flora->Close();
        flora->Scan();
        if (!flora->Set(cSpeciesList, false)) return false;
    }

    // An empty dictionary name stands for the default one, whose tables lie directly in the popup
    // folder.
    std::string folder = access->cPopUpDir;
    if (!cDictionary.empty()) {
        folder = platform::withSlash(access->cPopUpDir + cDictionary);
        if (!listed(global->aDictDirs, cDictionary)) {
            if (!core::VALIDDIR(folder, false)) {
                core::prompt().alert("Unable to create the directory " + xbase::Upper(folder));
            } else {
                // The new dictionary starts as a copy of the default tables. They have to be in
                // place before FillDictionary works on the same paths; a table the popup folder
                // lacks is skipped.
                for (const char *table : {"dbasedic.dbf", "files.dbf", "pwscale.dbf"})
                    if (const auto from = platform::findFile(access->cPopUpDir, table))
                        core::FCOPY(*from, folder + table);
                core::MSGRUN("Updating dictionary...", {}, [&] { FillDictionary(folder); });
                // The folders are read again first, so the new dictionary is known when SetDict is
                // asked for it.
                global->ReadDictDirs();
                global->SetDict(cDictionary);
            }
        } else {
            // The folder as it is spelled on disk.
            for (const std::string &name : global->aDictDirs)
                if (platform::equalsNoCase(name, cDictionary))
                    if (const auto found = platform::findFile(access->cPopUpDir, name))
                        folder = platform::withSlash(*found);
        }
    }

    // Saved before reopening, so that the database comes back with the new species list and
    // dictionary names in its settings.
    SaveAttributes();
    database::REOPENDATABASE();

    // The number chooses the section in Scan4Fields and is passed on to EXTENDDBASE; the alias
    // names the open table to be extended.
    const struct {
        int table;
        const char *scanning;
        const char *extending;
        const char *alias;
    } tables[] = {{1, "Scanning file for header data fields...", "Extending header data file...", "hab"},
                  {2, "Scanning file for species data fields...", "Extending species data file...", "abu"}};
    for (const auto &t : tables) {
        std::vector<xbase::FieldDef> fields;
        core::MSGRUN(t.scanning, {}, [&] { fields = Scan4Fields(t.table); });
        // Nothing new in the file for this table, so it is not rebuilt.
        if (fields.empty()) continue;
        const xbase::WorkArea *area = core::workspace().find(t.alias);
        if (!area || global->aDbfSels.size() != 1) return false;
        xbase::DbStruct structure = area->table().dbStruct();
        // New fields go at the end, so existing ones keep their positions.
        structure.insert(structure.end(), fields.begin(), fields.end());
        bool extended = false;
        const core::DbfEntryPtr entry = global->aDbfSels.front();
        core::MSGRUN(t.extending, {},
                     [&] { extended = database::EXTENDDBASE(entry, structure, t.table); });
        if (!extended) return false;
    }

    core::ERRORS *errors = core::OERRORS();
    if (errors) errors->Open();
    // Must be set before the loop: otherwise log would append to pendingLog_ while it is being
    // walked, and nothing would reach the log.
    logOpened_ = true;
    for (const std::string &line : pendingLog_)
        log(line);
    pendingLog_.clear();
    // Closes the log on each way out below, including the return for missing lookup tables and an
    // exception.
    struct CloseLog {
        core::ERRORS *errors;
        ~CloseLog()
        {
            if (errors) errors->Close();
        }
    } closeLog{errors};

    bool lists = false;
    // Has to come before the plots: TranslateValue finds its tables only after this, and until
    // then returns the file's codes untouched.
    core::MSGRUN("Checking and updating popup lists...", {}, [&] { lists = ReadLookupTables(folder); });
    if (!lists) {
        core::prompt().stop("Unable to find lookup tables in the XML file");
        return false;
    }
    core::MSGRUN("Importing releves...", {}, [&] { ReadPlotData(); });
    // Only when a list reader has added something to a popup table.
    if (lReLoad && importHooks().loadPopups) importHooks().loadPopups();
    return true;
}

// Checks the file and picks up the two names the later steps depend on. Both must be given; the
// default dictionary is recognised by its name, not by a missing one. The file is rewound at the
// end.
bool TXmlParser::IsPwXMLDoc()
{
    if (!locate("<Plot_package")) {
        core::prompt().stop("Sorry, but this is not a Plotwise XML file");
        return false;
    }
    const auto pairs = GetAttrPairs(readLine());
    // Attribute names are compared exactly, and the first one of a name counts. An absent
    // attribute stays distinct from an empty one until value_or merges them.
    const auto value = [&](std::string_view name) -> std::optional<std::string> {
        for (const auto &[n, v] : pairs)
            if (n == name) return v;
        return std::nullopt;
    };
    const auto version = value("PlotwiseVersion");
    if (!version || !version->starts_with("2")) {
        core::prompt().stop("Sorry, but only XML export from Plotwise version 2 or higher can be imported");
        return false;
    }
    cSpeciesList = value("SpeciesList").value_or("");
    cDictionary = value("Dictionary").value_or("");
    if (cSpeciesList.empty() || cDictionary.empty()) {
        core::prompt().stop("Sorry, but this XML file has not the proper format");
        return false;
    }
    top();
    return true;
}

// Fills a form from the file's names and the current options, and takes the user's choices over
// only when the window accepts. After a cancel the parser's members are as before.
bool TXmlParser::Dialog()
{
    const core::GLOBAL *global = core::OGLOBAL();
    const species::FLORA *flora = species::flora();
    ImportXmlForm form;
    form.fileList = cSpeciesList;
    form.fileDict = isDefaultName(cDictionary) ? kDefaultDictionary : cDictionary;
    if (flora) form.lists = flora->aFloras;
    form.dicts = {kDefaultDictionary};
    if (global)
        for (const std::string &name : global->aDictDirs)
            if (!name.empty()) form.dicts.push_back(name);
    form.targetList = cSpeciesList;
    form.targetDict = form.fileDict;
    form.updateSpeciesList = lUpdateSpeciesList;
    form.updatePopupLists = lUpdatePopupLists;
    form.importReleveData = lImportReleveData;
    // Puts the file's own names back before each check, so the comparison of target and file in
    // VALIDATE does not depend on what the window did with those fields. The cSpeciesList and
    // cDictionary used here still hold the file's names while the window is open.
    form.validate = [this](ImportXmlForm &f) {
        f.fileList = cSpeciesList;
        f.fileDict = cDictionary;
        return VALIDATE(f);
    };
    if (!installedWindows || !installedWindows->importXml(form)) return false;
    lUpdateSpeciesList = form.updateSpeciesList;
    lUpdatePopupLists = form.updatePopupLists;
    lImportReleveData = form.importReleveData;
    cSpeciesList = std::string(platform::rtrimBlanks(form.targetList));
    cDictionary = std::string(platform::rtrimBlanks(form.targetDict));
    return true;
}

// Checks the names, then asks about each lasting change: a new list or an update of an existing
// one, a new dictionary, and an update of the same dictionary. The first refusal returns false
// with the form untouched, so the user's entries survive for another try.
bool VALIDATE(ImportXmlForm &form)
{
    // A dictionary shown as "Default dictionary" is the default one, which the name check
    // and the question of a new dictionary leave alone.
    for (const std::string *name : {&form.targetList, &form.targetDict, &form.fileList, &form.fileDict})
        if (*name != kDefaultDictionary && !core::VALIDDBFNAME(platform::trimBlanks(*name))) return false;
    const std::string list(platform::trimBlanks(form.targetList));
    const std::string dict(platform::trimBlanks(form.targetDict));
    core::Prompt &p = core::prompt();
    if (!listed(form.lists, list)) {
        if (!p.noYes("Are you sure you want to create a new species list called '" + list + "'?")) return false;
    } else if (form.updateSpeciesList) {
        if (!p.noYes("Are you sure you want to update the species list '" + list + "'?")) return false;
    }
    if (!isDefaultName(dict) && !listed(form.dicts, dict)) {
        if (!p.noYes("Are you sure you want to create a new database dictionary called '" + dict + "'?"))
            return false;
    }
    // Two default names count as the same even when spelled differently, such as "default" against
    // "Default dictionary".
    const bool sameAsFile = platform::equalsNoCase(dict, platform::trimBlanks(form.fileDict)) ||
                            (isDefaultName(dict) && isDefaultName(form.fileDict));
    if (sameAsFile && form.updatePopupLists) {
        if (!p.noYes("Are you sure you want to update the database dictionary '" + dict + "'?")) return false;
    }
    form.targetList = list;
    // From here on the default dictionary is an empty string, which Read takes as the popup folder
    // itself.
    form.targetDict = isDefaultName(dict) ? std::string() : dict;
    return true;
}

// Brings the table descriptions of the file's template into the new dictionary folder. A file
// without a template leaves the copied default tables as they are.
void TXmlParser::FillDictionary(const std::string &cFolder)
{
    if (!locate("<Template>")) {
        top();
        return;
    }
    readLine();
    // The order has to follow the file, where Files comes before Dbasedic: both are read on from
    // the same position, with no new search in between.
    for (const char *table : {"files", "dbasedic"}) {
        readLine(); // the start tag of Files or Dbasedic
        const std::string path = cFolder + table + ".dbf";
        // Messages from here wait in pendingLog_, since Read calls this before it opens the log.
        fillTemplateTable(path, std::string(table) == "files", [this] { return readLine(); },
                          [this](const std::string &message) { log(message); });
    }
    top();
}

void TXmlParser::SaveAttributes()
{
    core::GLOBAL *global = core::OGLOBAL();
    if (!global || global->aDbfSels.empty()) return;
    const core::DbfEntryPtr &entry = global->aDbfSels.front();
    // Starts from the stored settings so that the others in them are kept; defaults are used when
    // none can be read.
    core::DbSettings settings = database::readDbSettings(entry->path).value_or(core::DbSettings{});
    settings.flora = cSpeciesList;
    settings.dict = cDictionary;
    if (!core::writeDbSettings(entry->path, settings))
        core::prompt().alert("Unable to save " + xbase::Upper(core::dbSettingsFile(entry->path)));
    // Set even if the file could not be written, so the running session still uses the chosen
    // names.
    entry->flora = cSpeciesList;
    entry->dict = cDictionary;
}

// Collects the fields that the file's plots carry and the open table lacks, going through the
// whole Plots section. It changes no table; Read does the extending. A field that cannot be taken
// is logged and left out while the others go on.
std::vector<xbase::FieldDef> TXmlParser::Scan4Fields(int n)
{
    std::vector<xbase::FieldDef> fields;
    const xbase::WorkArea *area = core::workspace().find(n == 1 ? "hab" : "abu");
    if (!area || !locate("<Plots>")) {
        top();
        return fields;
    }
    const xbase::DbfTable &table = area->table();
    // Count and width grow with each accepted field, so the limits are tested against the table as
    // it would become, not as it is now.
    int count = table.fieldCount();
    long long width = table.recordLength();
    const auto collect = [&](const std::string &line) {
        const auto v = GetAttrData(line);
        // The attributes are used by position: 1 is the name, 2 the type, 3 the width and 4 the
        // decimals.
        if (v.size() < 5) return;
        // An unusable width or number of decimals becomes -1, which fieldFault refuses for text
        // and numeric fields and overwrites for the fixed-size types.
        xbase::FieldDef f{v[1], v[2].empty() ? ' ' : v[2][0], smallNumber(v[3], 1 << 20).value_or(-1),
                          smallNumber(v[4], 1 << 20).value_or(-1)};
        const std::string original = v[1];
        // A type of more than one letter is not cut to its first; the blank makes fieldFault
        // refuse it.
        if (v[2].size() != 1) f.type = ' ';
        if (const auto fault = fieldFault(f)) {
            log("Field '" + original + "' " + *fault + ": not added");
            return;
        }
        if (table.fieldIndex(f.name) >= 0) return;
        // The same field comes again with plot after plot; the first definition is kept and
        // repeats are passed over silently.
        for (const auto &known : fields)
            if (platform::equalsNoCase(known.name, f.name)) return;
        if (count + 1 > xbase::dbf::kMaxFields || width + f.width >= xbase::dbf::kMaxRecordLen) {
            log("Field '" + original + "' does not fit into the table: not added");
            return;
        }
        ++count, width += f.width;
        fields.push_back(f);
    };
    while (!atEnd()) {
        const std::string line = readLine();
        if (line == "</Plots>") break;
        if (n == 1 && line == "<header_data>") {
            // The line after the header tag is passed over. The field records then follow in one
            // block, so the first other line ends it.
            readLine();
            while (!atEnd()) {
                const std::string udf = readLine();
                if (!udf.starts_with("<udf_record")) break;
                collect(udf);
            }
        } else if (n == 2 && line == "<species_data>") {
            // Here the field records stand among other lines, so the loop runs on to the closing
            // tag and picks them out.
            while (!atEnd()) {
                const std::string row = readLine();
                if (row == "</species_data>") break;
                if (row.starts_with("<udf_record")) collect(row);
            }
        }
    }
    top();
    return fields;
}

} // namespace importing
