// GLOBAL's dictionary: which dictionaries there are (ReadDictDirs), which one is current
// (SetDict), loading files.dbf and dbasedic.dbf into aFiles and aDict (ReadDictionary),
// deleting a dictionary folder, and the interfaces the dictionary code reaches the chooser,
// the "Mru popups" menu and the message log through.
#include "core/dictionary.h"
#include "core/global.h"

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace core
{

namespace
{

// Not owned here, and null until a menu is installed, so users of mruPopups must test it as
// ReadDictionary does.
MruPopups *installedMru = nullptr;
// Answers until real windows are installed, and again after setDictWindows(nullptr), so
// dictWindows can return a reference that is valid either way.
DictWindows defaultDictWindows;
DictWindows *installedDictWindows = nullptr;
FieldEntryMakers installedMakers;

// Empty when there is no access object; DictDir and ReadDictDirs take that as having no dictionary
// folder.
std::string popupFolder()
{
    const ACCESS *access = OACCESS();
    return access ? access->cPopUpDir : std::string();
}

// The record's values in field order.
DictRow recordValues(const xbase::WorkArea &area)
{
    DictRow row;
    const int n = area.table().fieldCount();
    row.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        row.push_back(area.fieldValue(i));
    return row;
}

// Renames exposit.dbf, the older name of the aspect list, into its place.
void renameExposit(const std::string &folder)
{
    const auto aspect = platform::findFile(folder, "aspect.dbf");
    const auto exposit = platform::findFile(folder, "exposit.dbf");
    // Both files must be there. With only aspect.dbf there is nothing to replace it with, and
    // running this a second time changes nothing.
    if (!aspect || !exposit) return;
    std::error_code ec;
    std::filesystem::remove(*aspect, ec);
    // If the present table can not be removed, both files stay as they are and neither its index
    // nor the cache is touched.
    if (ec) return;
    // The index of the erased table does not describe the renamed one, whatever its age.
    if (const auto index = platform::findFile(folder, "aspect.cdx")) std::filesystem::remove(*index, ec);
    // The target is the path that was found, so the renamed table takes over the exact spelling of
    // the file it replaces.
    std::filesystem::rename(*exposit, *aspect, ec);
    if (const auto cache = platform::findFile(folder, "hlplists.dbf")) std::filesystem::remove(*cache, ec);
}

// Pads header rows from dictionaries with fewer columns. The pushes put each default in its place
// only while the obli, form and excl columns follow one another in that order. The defaults mean
// no place on the form and not excluded, as GLOBAL::Form reads them.
void completeHeaderRows(std::vector<DictRow> &rows)
{
    using xbase::Value;
    for (DictRow &row : rows) {
        if (row.size() < kDicObli) row.resize(kDicObli);
        if (row.size() <= kDicObli) row.push_back(Value::logical(false));
        if (row.size() <= kDicForm) row.push_back(Value::number(0));
        if (row.size() <= kDicExcl) row.push_back(Value::logical(false));
    }
    // Field numbers count from 1 and rows from 0, hence the minus one. These two cells are set
    // whatever the dictionary says, and the size tests keep a short dictionary from being indexed
    // past its end.
    if (rows.size() >= size_t(kRemarksField)) rows[kRemarksField - 1][kDicList] = Value::number(0);
    if (rows.size() >= size_t(kCoverScaleField)) rows[kCoverScaleField - 1][kDicObli] = Value::logical(true);
}

void labelSpeciesRows(std::vector<DictRow> &rows)
{
    const char *labels[] = {"Species", "Cover", "Layer"};
    // Row 0 is left alone, so the labels go to fields 2, 3 and 4. A table of three rows gets
    // "Species" and "Cover" and no "Layer".
    for (size_t i = 1; i <= 3 && i < rows.size(); ++i) {
        if (rows[i].size() <= kDicDesc) rows[i].resize(kDicDesc + 1);
        rows[i][kDicDesc] = xbase::Value::character(labels[i - 1]);
    }
}

std::string upperFirst(std::string text)
{
    if (!text.empty()) text[0] = platform::asciiUpper(text[0]);
    return text;
}

} // namespace

// ---- Interfaces -------------------------------------------------------------------------

MruPopups *mruPopups()
{
    return installedMru;
}

void installMruPopups(MruPopups *list)
{
    installedMru = list;
}

std::optional<std::string> DictWindows::pickDictionary(const std::vector<std::string> &)
{
    // No choice made. Without installed windows DeleteDictionary therefore ends here and deletes
    // nothing.
    return std::nullopt;
}

DictWindows &dictWindows()
{
    return installedDictWindows ? *installedDictWindows : defaultDictWindows;
}

void setDictWindows(DictWindows *windows)
{
    installedDictWindows = windows;
}

const FieldEntryMakers &fieldEntryMakers()
{
    return installedMakers;
}

void installFieldEntryMakers(FieldEntryMakers makers)
{
    installedMakers = std::move(makers);
}

const xbase::Value &dictCell(const DictRow &row, size_t column)
{
    // One shared nil stands in for missing columns, so the function can return a reference even
    // for a row that is too short. A reference to a real cell lasts only as long as the row is
    // unchanged.
    static const xbase::Value nil;
    return column < row.size() ? row[column] : nil;
}

std::string dictText(const DictRow &row, size_t column)
{
    const xbase::Value &v = dictCell(row, column);
    // A cell of another type reads as empty text, so callers need not test outside dictionaries
    // first. This also holds for rule cells once GLOBAL::Compile has turned their text into
    // blocks.
    return v.isString() ? v.str() : std::string();
}

double dictNumber(const DictRow &row, size_t column)
{
    const xbase::Value &v = dictCell(row, column);
    return v.isNumber() ? v.num() : 0.0;
}

bool dictLogical(const DictRow &row, size_t column)
{
    const xbase::Value &v = dictCell(row, column);
    return v.isLogical() && v.logical();
}

bool dictionaryLost(const std::string &message)
{
    prompt().stop(message);
    quitProgram();
    // The constant result lets ReadDictionary write "return dictionaryLost(...)" at each failure,
    // and tells its caller that nothing was loaded should quitProgram come back.
    return false;
}

void closeAreaQuietly(const std::string &alias)
{
    // Errors from closing are caught and dropped. ReadDictionary calls this after failed reads
    // too, where a second error would hide the first.
    MYHANDLER([&] { workspace().close(alias); });
}

void writeMessageLines(const std::vector<std::string> &lines)
{
    ERRORS *log = OERRORS();
    // With no lines the log is not even opened, so a dictionary without problems leaves it
    // untouched.
    if (!log || lines.empty()) return;
    // A running operation's log is not started afresh: its lines would be lost.
    const bool own = !log->lOpen;
    if (own) log->Open();
    for (const std::string &line : lines)
        log->Write(std::string_view(), line);
    if (own) log->Close();
}

bool isWindowsPath(std::string_view name)
{
    return name.find('\\') != std::string_view::npos || platform::isDriveLetterPath(name);
}

std::string fileNameOfRow(std::string_view stored)
{
    std::string name(platform::rtrimBlanks(stored));
    if (!isWindowsPath(name)) return name;
    // Cutting after the last backslash or colon handles both forms: "C:\PW\aspect" and "C:aspect"
    // give "aspect". A name with forward slashes alone is not a Windows path and is returned whole
    // by the line above.
    const size_t cut = name.find_last_of("\\:");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

bool loadPopupLists(GLOBAL &global, bool checkDuplicates)
{
    prompt().processEvents();
    global.DiskArrOpen();
    bool loaded = false;
    MYMSGMETER(
        [&](Progress &meter) {
            // The help lists are read only after the dictionary has loaded, and both share one
            // meter, whose total ReadDictionary sets.
            loaded = global.ReadDictionary(meter) && global.ReadHlpLists(meter, checkDuplicates);
        },
        "Processing...", "Loading popup lists...");
    // DiskArrClose compiles the field rules, replacing rule text in aDict by blocks. It must come
    // after both tables are read, as problem messages name the table from aFiles, and it is left
    // out for a load that failed.
    if (loaded) global.DiskArrClose();
    return loaded;
}

// ---- GLOBAL -----------------------------------------------------------------------------

std::string GLOBAL::DictDir() const
{
    const std::string popup = popupFolder();
    // An empty dictionary name means the popup folder itself. With popup folder "/pw/popup/" and
    // dictionary "Dunes" the result is "/pw/popup/Dunes/". Callers append file names directly, so
    // the popup path must carry its own final slash.
    if (cDefDict.empty() || popup.empty()) return popup;
    return platform::withSlash(platform::resolveFile(popup, cDefDict));
}

void GLOBAL::ReadDictDirs()
{
    // Place 0 is the default dictionary under its empty name. Other code relies on it: DefFlora,
    // DeleteDictionary and the chooser below take the named dictionaries from place 1 on.
    aDictDirs = {""};
    // Always the popup folder itself, so every dictionary stays listed whichever is current.
    const std::string popup = popupFolder();
    if (!popup.empty()) {
        // Both paths are put in upper case so that the folder can be cut off whatever the
        // spelling. "/PW/POPUP/DUNES/DBASEDIC.DBF" shrinks to "DUNES/DBASEDIC.DBF", then "DUNES/",
        // then "DUNES". The table in the popup folder itself leaves nothing and is passed over,
        // being place 0 already.
        const std::string upperPopup = xbase::Upper(popup);
        for (const std::string &path : AFINDFILE("dbasedic.dbf", popup)) {
            std::string rest = xbase::Upper(path);
            if (const size_t at = rest.find(upperPopup); at != std::string::npos)
                rest.erase(at, upperPopup.size());
            rest = xbase::StrTran(rest, "DBASEDIC.DBF");
            rest = xbase::StrTran(rest, "/");
            if (!rest.empty()) aDictDirs.push_back(STRCAPFIRST(rest));
        }
    }
    if (oComboDict) {
        oComboDict->setDictionaries({aDictDirs.begin() + 1, aDictDirs.end()});
        // The chooser shows the dictionary that is loaded, also after a later listing.
        oComboDict->select(cDefDict);
    }
}

void GLOBAL::SetDict(const std::string &cName)
{
    std::string name = cName;
    if (!name.empty() && !platform::findFile(popupFolder(), name + "/dbasedic.dbf")) {
        prompt().alert("Database dictionary '" + name + "' not found; Default dictionary will be used");
        name.clear();
    }
    // Nothing is read again when the dictionary stays the same. This test follows the fallback, so
    // an unknown name while the default is current costs an alert but no reload.
    if (name == cDefDict) return;
    // Must be set before loading, because DictDir builds the folder from it. The arrays are
    // emptied as well, so that rows of the former dictionary can not be mixed with the new one.
    cDefDict = name;
    aDict.clear();
    aFiles.clear();
    aHelpLst.clear();
    loadPopupLists(*this);
    if (oComboDict) oComboDict->select(cDefDict);
}

bool GLOBAL::ReadDictionary(Progress &meter)
{
    const std::string folder = DictDir();
    const std::string filesFailed = "File " + folder + "files.dbf could not be opened";

    // The files table is read twice. This pass finds the meter's total and whether the aspect
    // table must be renamed; the second, after the dictionary rows, fills aFiles.
    if (!OPENDBASE(folder + "files", "files", true, true, true)) return dictionaryLost(filesFailed);
    int highest = 0;
    bool exposit = false;
    const auto readError = MYHANDLER([&] {
        xbase::WorkArea &files = workspace().area("files");
        // The count is tested first because a shorter table has no record 11. Finding "aspect"
        // there means this dictionary uses the newer name, so an exposit.dbf still in the folder
        // takes that place.
        if (files.recCount() >= 11) {
            files.goTo(11);
            exposit = xbase::Lower(xbase::AllTrim(dictText(recordValues(files), kFilesName))) == "aspect";
        }
        for (files.goTop(); !files.eof(); files.skip())
            highest = std::max(highest, int(dictNumber(recordValues(files), kFilesArrayPos)));
    });
    closeAreaQuietly("files");
    if (readError) return dictionaryLost(filesFailed);
    if (exposit) renameExposit(folder);
    // One step for each array position up to the highest, and one more: a highest position of 40
    // gives a total of 41.
    meter.setTotal(highest + 1);

    meter.set(1);
    const std::string dicFailed = "File " + folder + "dbasedic.dbf not found";
    IndexDefinition byFile;
    byFile.tag = "file_nr";
    // Str pads to two places, so file 2 is keyed as " 2" and sorts before "10". Unpadded text
    // would put 10 ahead of 2 and break the grouping below.
    byFile.key = "Str(file_nr, 2, 0)";
    byFile.bag = folder + "dbasedic";
    // An index file made elsewhere without the tag is made again.
    eraseIndexIf(folder + "dbasedic",
                 [](const xbase::WorkArea &dic) { return dic.orderPosition("file_nr") == 0; });
    if (!OPENDBASE(folder + "dbasedic", "dic", true, true, true, {byFile})) return dictionaryLost(dicFailed);
    std::vector<std::vector<DictRow>> groups;
    const auto dicError = MYHANDLER([&] {
        xbase::WorkArea &dic = workspace().area("dic");
        dic.setOrder("file_nr");
        double current = 0;
        for (dic.goTop(); !dic.eof(); dic.skip()) {
            DictRow row = recordValues(dic);
            for (xbase::Value &v : row)
                if (v.isString()) v = xbase::Value::character(platform::OemToAnsi(xbase::RTrim(v.str())));
            const double nr = dictNumber(row, kDicFileNr);
            // A change of file number starts a new group, which works because the order keeps
            // equal numbers together. Groups are counted by appearance: files 1, 2, 3 land in
            // aDict[0], [1], [2], and a gap in the numbers would shift those after it. The empty
            // test covers a first number of 0, equal to the starting value of current.
            if (groups.empty() || nr != current) groups.emplace_back();
            current = nr;
            groups.back().push_back(std::move(row));
        }
    });
    closeAreaQuietly("dic");
    if (dicError) return dictionaryLost(dicFailed);
    // Moved in only after a complete read, so an error halfway never leaves part of a dictionary
    // in aDict.
    aDict = std::move(groups);
    if (aDict.size() >= 2) completeHeaderRows(aDict[1]);
    if (aDict.size() >= 3) labelSpeciesRows(aDict[2]);

    meter.set(2);
    if (!OPENDBASE(folder + "files", "files", true, true, true)) return dictionaryLost(filesFailed);
    std::vector<DictRow> rows;
    const auto rowsError = MYHANDLER([&] {
        xbase::WorkArea &files = workspace().area("files");
        for (files.goTop(); !files.eof(); files.skip()) {
            DictRow row = recordValues(files);
            for (xbase::Value &v : row)
                if (v.isString()) v = xbase::Value::character(xbase::RTrim(v.str()));
            const std::string name = dictText(row, kFilesName);
            // Local tables, and names holding a path from a Windows system, are looked for in this
            // dictionary's own folder: "C:\PW\aspect" becomes "/pw/popup/aspect" for folder
            // "/pw/popup/". Other names stay as stored.
            if (dictLogical(row, kFilesLocal) || isWindowsPath(name))
                row[kFilesName] = xbase::Value::character(folder + fileNameOfRow(name));
            rows.push_back(std::move(row));
        }
    });
    closeAreaQuietly("files");
    if (rowsError) return dictionaryLost(filesFailed);
    aFiles = std::move(rows);

    if (MruPopups *mru = mruPopups()) {
        mru->clear();
        mru->save("Database dictionary");
        for (auto row = aFiles.rbegin(); row != aFiles.rend(); ++row)
            if (dictLogical(*row, kFilesMenu)) mru->save(upperFirst(dictText(*row, kFilesDesc)));
    }
    return true;
}

void GLOBAL::DeleteDictionary()
{
    const ACCESS *access = OACCESS();
    // Level 0 is the only one let through. A missing access object is refused as well, and the
    // code below depends on that when it reads cPopUpDir.
    if (!access || access->nLevel > 0) {
        prompt().alert("Only the manager is allowed to delete a dictionary");
        return;
    }
    // Any open database may be bound to the dictionary, not only a single one.
    if (!aDbfSels.empty()) {
        prompt().alert("Close database first");
        return;
    }
    // Leaves out place 0, so the default dictionary is not offered for deletion. The condition
    // keeps begin() + 1 from running past the end of an empty list.
    const std::vector<std::string> names(aDictDirs.size() > 1 ? aDictDirs.begin() + 1 : aDictDirs.end(),
                                         aDictDirs.end());
    const std::optional<std::string> chosen = dictWindows().pickDictionary(names);
    // The answer must be one of the names offered. That confines the deletion to listed
    // dictionaries and guarantees that the search before the erase at the end finds its entry.
    if (!chosen || std::find(names.begin(), names.end(), *chosen) == names.end()) return;
    const std::string &name = *chosen;
    if (platform::equalsNoCase(name, cDefDict)) {
        prompt().alert("The dictionary '" + name + "' is in use and can not be deleted");
        return;
    }
    if (!prompt().yesNo("Do you really want to delete the dictionary '" + name +
                        "' and ALL related popup lists?"))
        return;

    const std::string folder = platform::withSlash(platform::resolveFile(access->cPopUpDir, name));
    bool erased = true;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code typeError;
        // Real subfolders are left alone, while a link to a folder is removed as a link without
        // touching its target. A subfolder that remains keeps the dictionary folder from being
        // removed, which leads to the alert below.
        if (entry.is_directory(typeError) && !entry.is_symlink(typeError)) continue;
        std::error_code removeError;
        if (!std::filesystem::remove(entry.path(), removeError)) erased = false;
    }
    // The tests run in order: ec still holds the result of the listing until the last remove
    // reuses it. That remove takes away an empty folder only, so it is tried after every file has
    // gone.
    if (ec || !erased || !std::filesystem::remove(folder, ec) || ec) {
        prompt().alert("Not all files in folder '" + folder + "' have been delete!");
    }
    aDictDirs.erase(std::find(aDictDirs.begin(), aDictDirs.end(), name));
    if (oComboDict) {
        oComboDict->remove(name);
        oComboDict->select(cDefDict);
    }
}

} // namespace core
