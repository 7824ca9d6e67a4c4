// The species-list import: checks of the source, creation of the list and the steps that
// fill and complete it.
#include "species/import.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/scrambler.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "platform/tempdir.h"
#include "species/flora.h"
#include "species/list_common.h"
#include "species/list_manage.h"
#include "species/species_names.h"
#include "xbase/cdx_format.h"
#include "xbase/error.h"
#include "xbase/expr.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace species
{

namespace
{

namespace fs = std::filesystem;

// The steps of the import find their tables by these two aliases rather than by parameters, so
// each step needs its table to be open under the right one.
constexpr const char *kSource = "sou";
constexpr const char *kTarget = "tar";
// AddGenera also pads to this width when it compares names, so it has to agree with the width of
// the stored field abbreviat.
constexpr int kNameWidth = 56;
constexpr int kShortWidth = 22;
// The largest number that fits the five characters of the number keys.
constexpr double kLargestNumber = 99999;

// Names of the program functions the temporary indexes over the source are keyed on.
constexpr const char *kKeyFunction = "_IMPORTKEY";
constexpr const char *kEmptyFunction = "_IMPORTEMPTY";

xbase::WorkArea &area(const char *alias)
{
    return core::workspace().area(alias);
}

// A source number: the value as text, read as a number and rounded to the whole number
// the list's field stores.
double sourceNumber(const xbase::Value &value)
{
    // Going through text lets a character field serve as the number field as well. "12.6" becomes
    // 13, and text without a number becomes 0, which checkNumbers refuses.
    return xbase::roundDecimal(xbase::Val(xbase::cValToChar(value)).value, 0);
}

std::string textOf(const xbase::Value &value)
{
    return value.isString() ? value.str() : std::string();
}

// Trimmed, with runs of blanks reduced to one.
std::string collapseBlanks(std::string_view text)
{
    std::string out;
    for (char c : platform::trimBlanks(text)) {
        // Tabs become blanks before the comparison, so a tab next to a blank also shrinks to one
        // blank.
        if (c == '\t') c = ' ';
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

// The key of a uniqueness check from the value of the checked field: the number as five
// characters, the code padded to seven, the name as stored, its blanks collapsed (at most the
// longest key an index holds; an empty name is one blank).
std::string uniqueKey(UniqueKind kind, const xbase::Value &value)
{
    // Both the index expression and the loop in ISUNIQUE take their keys from here. They have to
    // agree, or equal keys would not be neighbours in the walk.
    switch (kind) {
    case UniqueKind::Numbers:
        // Import runs checkNumbers first, so the numbers that get here fit five characters. Wider
        // ones would all turn into asterisks and look equal.
        return xbase::Str(sourceNumber(value), 5, 0);
    case UniqueKind::Codes:
        return xbase::PadR(textOf(value), 7);
    case UniqueKind::Names:
        break;
    }
    std::string name = collapseBlanks(textOf(value));
    // Names that differ only beyond this length count as the same name.
    if (name.size() > xbase::cdx::kMaxKeyLength) name.resize(xbase::cdx::kMaxKeyLength);
    // ISUNIQUE recognises a nameless record by exactly this key.
    if (name.empty()) name = " ";
    return name;
}

const char *kindWord(UniqueKind kind)
{
    switch (kind) {
    case UniqueKind::Numbers:
        return "numbers (2)";
    case UniqueKind::Codes:
        return "codes (2)";
    case UniqueKind::Names:
        break;
    }
    return "name(s)";
}

// The field at a 1-based position given as the argument `i` of a key function.
xbase::Value fieldArgument(std::span<const xbase::Value> args, size_t i, const xbase::EvalContext &ctx)
{
    const xbase::RecordSource *record = ctx.record();
    if (!record || !args[i].isNumber()) throw xbase::Error(xbase::ErrorKind::Expression, "no source field");
    // The position counts from 1 and the field index from 0: position 3 reads field 2. The
    // expression therefore has no field name in it.
    return record->fieldValue(static_cast<int>(args[i].num()) - 1);
}

// _IMPORTKEY(kind, position) and _IMPORTEMPTY(position): the key of a uniqueness check and
// the test for an empty synonym mark, reading the source field by its position.
void registerKeyFunctions()
{
    // The initialiser of a function-local static runs once, so repeated calls of ISUNIQUE do not
    // register the functions again.
    static const bool done = [] {
        auto &registry = xbase::FunctionRegistry::global();
        registry.add(
            {kKeyFunction, 2, 2, [](std::span<const xbase::Value> args, const xbase::EvalContext &ctx) {
                 // The kind travels through the key text as a whole number; ISUNIQUE writes it
                 // with the matching cast.
                 const auto kind = static_cast<UniqueKind>(static_cast<int>(args[0].num()));
                 return xbase::Value::character(uniqueKey(kind, fieldArgument(args, 1, ctx)));
             }});
        registry.add(
            {kEmptyFunction, 1, 1, [](std::span<const xbase::Value> args, const xbase::EvalContext &ctx) {
                 return xbase::Value::logical(xbase::Empty(fieldArgument(args, 0, ctx)));
             }});
        return true;
    }();
    (void)done;
}

// A tag built into a file of the private temporary folder; closed and erased when it goes.
class TempIndex
{
  public:
    // The file name is fixed, so only one TempIndex may exist at a time. The callers walk the area
    // straight after building it without choosing an order, and so rely on the new tag being the
    // current one.
    TempIndex(xbase::WorkArea &area, const xbase::IndexDef &def, core::Progress &progress)
        : area_(area), path_(platform::privateTempDir() + "__tmp.cdx")
    {
        std::error_code ec;
        // A file left by an earlier run would otherwise stand in the way of the new tag.
        fs::remove(path_, ec);
        xbase::IndexBuildOptions options;
        progress.setTotal(area.recCount());
        options.progress = [&progress](uint32_t recno, uint32_t) { progress.set(recno); };
        area.createTag(path_, def, options);
    }
    ~TempIndex()
    {
        // The indexes are closed before the file is erased, so the area no longer uses it. Nothing
        // may escape from here, because the destructor also runs while an exception unwinds the
        // stack.
        try {
            area_.closeIndexes();
        } catch (...) {
        }
        std::error_code ec;
        fs::remove(path_, ec);
    }
    TempIndex(const TempIndex &) = delete;
    TempIndex &operator=(const TempIndex &) = delete;

  private:
    xbase::WorkArea &area_;
    std::string path_;
};

// Walks an area's current order from the top, with the progress bar moving.
template <typename Fn> void walk(xbase::WorkArea &a, core::Progress &progress, Fn &&fn)
{
    // `fn` must leave the area on its record and must not change the key of the current order,
    // since the next skip starts from there. Under a filtered index fewer records are visited than
    // the total, and the bar stops short of its end.
    progress.setTotal(a.recCount());
    long long n = 0;
    for (a.goTop(); !a.eof(); a.skip(1)) {
        progress.set(++n);
        fn();
    }
}

bool isSynonym(const xbase::WorkArea &a)
{
    const xbase::Value v = a.get("synonym");
    return v.isLogical() && v.logical();
}

// A source record without a name would become a nameless species: the message log names
// the record left out.
void logNameless(uint32_t recNo)
{
    core::ERRORS *log = core::OERRORS();
    if (!log) return;
    if (!log->lOpen) log->Open();
    log->Write(std::string_view(),
               "Source record " + std::to_string(recNo) + " has no species name: not imported");
}

// Stops at the first number refused. The tests see the rounded number: 0.4 counts as 0, and
// 99999.5 as 100000, which no longer fits the five places. Synonyms are tested too.
bool checkNumbers(core::Progress &progress, int field)
{
    xbase::WorkArea &src = area(kSource);
    src.setOrder(size_t{0});
    bool ok = true;
    progress.setTotal(src.recCount());
    long long n = 0;
    for (src.goTop(); ok && !src.eof(); src.skip(1)) {
        progress.set(++n);
        const double number = sourceNumber(src.fieldValue(field));
        if (number == 0) {
            core::prompt().alert("Species number = 0 is not accepted!");
            ok = false;
        } else if (number < 0) {
            core::prompt().alert("Species number < 0 is not accepted!");
            ok = false;
        } else if (number >= 100000) {
            core::prompt().alert("Species number > 100.000 is not accepted!");
            ok = false;
        }
    }
    return ok;
}

// Covers every record, synonyms included, whereas ISUNIQUE leaves out the marked synonyms when a
// synonym field is chosen.
bool checkCodes(core::Progress &progress, int field)
{
    xbase::WorkArea &src = area(kSource);
    src.setOrder(size_t{0});
    progress.setTotal(src.recCount());
    long long n = 0;
    for (src.goTop(); !src.eof(); src.skip(1)) {
        progress.set(++n);
        if (xbase::Empty(src.fieldValue(field))) {
            core::prompt().alert("Empty species codes are not accepted!");
            return false;
        }
    }
    return true;
}

// Removes what the import made of a list that failed: the tables, and the folder when the
// import created it.
void removeList(const std::string &folder, bool folderExisted)
{
    // The table is closed before its files are erased. A failure to close is ignored so that the
    // clean-up still goes on.
    try {
        core::workspace().close(kTarget);
    } catch (...) {
    }
    std::error_code ec;
    if (!folderExisted) {
        fs::remove_all(folder, ec);
        return;
    }
    // A folder that was there before the import may hold other files, so only the files of the
    // list's table are erased.
    for (const char *file : {"species.dbf", "species.fpt", "species.cdx"})
        if (auto real = platform::findFile(folder, file)) fs::remove(*real, ec);
}

} // namespace

// On success the file stays open as the source area: the dialog's field list, the checks and
// CopySpecies all read it from there. A source opened earlier is closed first.
bool PROPERIMPFILE(const std::string &file)
{
    core::workspace().close(kSource);
    bool opened = false;
    try {
        opened = core::OPENDBASE(file, kSource, true, false, true);
    } catch (const xbase::Error &) {
        opened = false;
    }
    if (!opened) {
        core::prompt().alert(file + " is not a proper file!\nThe format of the file must be dBaseIII");
        return false;
    }
    // Field names are shown in the dialog and chosen there; only names a table may have are
    // taken.
    const xbase::DbfTable &table = area(kSource).table();
    // One field name that is refused rejects the whole file, and the source is closed again.
    for (int i = 0; i < table.fieldCount(); ++i) {
        if (!core::CHKFIELD(table.field(i).name)) {
            core::workspace().close(kSource);
            return false;
        }
    }
    return true;
}

// The names come in field order, so a name's place in the result is the zero-based field index
// that the checks and CopySpecies take. Without an open source the result is empty.
std::vector<std::string> sourceFieldNames()
{
    std::vector<std::string> names;
    const xbase::WorkArea *src = core::workspace().find(kSource);
    if (!src) return names;
    for (int i = 0; i < src->table().fieldCount(); ++i)
        names.push_back(src->table().field(i).name);
    return names;
}

bool VALIDFIELDS(const ImportFields &fields)
{
    const xbase::WorkArea *src = core::workspace().find(kSource);
    if (!src) return false;
    const xbase::DbfTable &table = src->table();
    const auto valid = [&](int field, std::string_view types, const char *what) {
        // A negative index means that no field was chosen, which is accepted for the optional
        // fields.
        if (field < 0) return true;
        if (field < table.fieldCount() && types.find(table.field(field).type) != std::string_view::npos)
            return true;
        const std::string name = field < table.fieldCount() ? table.field(field).name : std::string();
        core::prompt().alert("Field '" + name + "' can not hold " + what + "!");
        return false;
    };
    // The synonym and number fields may have any type, because their values are read through Empty
    // and sourceNumber. Only an index past the last field is refused.
    const int count = table.fieldCount();
    for (int field : {fields.synonym, fields.number})
        if (field >= count) return false;
    // The name is the one required field: when none is chosen, its index is replaced by the field
    // count, which is out of range and so fails the test. The first failure ends the chain, so
    // only one message appears.
    return valid(fields.code, "C", "species codes") && valid(fields.common, "CM", "common names") &&
           valid(fields.name < 0 ? count : fields.name, "C", "species names");
}

// Sorts the source by the key through a temporary index, then compares each key with the one
// before it: in A, A, B the second A is the duplicate.
bool ISUNIQUE(core::Progress &progress, int field, int synonymField, UniqueKind kind)
{
    registerKeyFunctions();
    xbase::WorkArea &src = area(kSource);
    const std::string position = std::to_string(field + 1);
    xbase::IndexDef def;
    def.tag = "unique";
    def.key =
        std::string(kKeyFunction) + "(" + std::to_string(static_cast<int>(kind)) + ", " + position + ")";
    // With a synonym field chosen, only records whose mark is empty are indexed and compared. A
    // synonym may therefore share the number or code of its accepted species.
    if (synonymField >= 0)
        def.forCondition = std::string(kEmptyFunction) + "(" + std::to_string(synonymField + 1) + ")";

    progress.setText("Building index...");
    TempIndex index(src, def, progress);
    progress.setText(std::string("Checking species ") + kindWord(kind) + "...");
    bool unique = true;
    std::optional<std::string> previous;
    progress.setTotal(src.recCount());
    long long n = 0;
    for (src.goTop(); !src.eof(); src.skip(1)) {
        progress.set(++n);
        std::string key = uniqueKey(kind, src.fieldValue(field));
        // Records without a name are not copied, so they clash with nothing.
        if (kind == UniqueKind::Names && key == " ") continue;
        if (previous && *previous == key) {
            unique = false;
            // "Yes" stops the search and "no" goes on to show further duplicates. The result is
            // false either way.
            if (core::prompt().yesNo(std::string("Species ") + kindWord(kind) + " '" + xbase::AllTrim(key) +
                                     "' is not unique!\nDo you want abort this operation?"))
                break;
        }
        previous = std::move(key);
    }
    return unique;
}

void CopySpecies(core::Progress &progress, const ImportRequest &request)
{
    const ImportFields &f = request.fields;
    xbase::WorkArea &src = area(kSource);
    xbase::WorkArea &tar = area(kTarget);
    // Record order matters here: without a number field, a synonym takes the number of the
    // accepted record before it.
    src.setOrder(size_t{0});
    progress.setText("Copying species...");
    double counter = 0;
    walk(src, progress, [&] {
        const std::string author = collapseBlanks(textOf(src.fieldValue(f.name)));
        // Nameless records are left out before the counter moves, so they use up no number.
        if (author.empty()) {
            logNameless(src.recNo());
            return;
        }
        const bool synonym = f.synonym >= 0 && !xbase::Empty(src.fieldValue(f.synonym));
        double number;
        if (f.number >= 0) {
            number = sourceNumber(src.fieldValue(f.number));
        } else {
            // Accepted A, synonym of A, accepted B are numbered 1, 1, 2.
            if (!synonym) ++counter;
            number = counter;
        }
        const std::string parsed = GetSpecName(author, request.authorCitation);

        tar.appendBlank();
        tar.replace("synonym", xbase::Value::logical(synonym));
        tar.replace("species_nr", xbase::Value::number(number));
        if (f.code >= 0) tar.replace("lettercode", xbase::Value::character(textOf(src.fieldValue(f.code))));
        tar.replace("author", xbase::Value::memo(author));
        // A synonym gets no short name here; CompleteList later copies that of its accepted
        // record.
        if (!synonym) tar.replace("shortname", xbase::Value::character(Shorten(parsed, kShortWidth)));
        tar.replace("abbreviat", xbase::Value::character(Shorten(parsed, kNameWidth)));
        if (f.common >= 0)
            tar.replace("nativename", xbase::Value::character(textOf(src.fieldValue(f.common))));
    });
    tar.commit();
}

// Adds a record "<genus> species" for each genus among the accepted names that has none yet. It
// runs before CreateCode, so that the new records can get codes as well.
void AddGenera(core::Progress &progress)
{
    xbase::WorkArea &tar = area(kTarget);
    progress.setText("Building indexes...");
    double highest = 0;
    std::set<long> used;
    tar.setOrder(size_t{0});
    walk(tar, progress, [&] {
        const double number = tar.get("species_nr").num();
        highest = std::max(highest, number);
        used.insert(std::lround(number));
    });
    // The next number above the highest; past the largest number the field holds, the
    // lowest free one.
    long lowestFree = 1;
    // With 250 as the highest number the next is 251. Once 99999 is reached and 1, 2 and 4 are in
    // use, the next is 3.
    const auto nextNumber = [&] {
        if (highest < kLargestNumber) return ++highest;
        while (used.contains(lowestFree))
            ++lowestFree;
        used.insert(lowestFree);
        return static_cast<double>(lowestFree);
    };

    std::vector<std::string> genera;
    {
        // In name order the species of a genus mostly follow each other. The block ends before
        // records are appended, so the temporary index is gone by then.
        TempIndex index(tar, {"genera", "abbreviat", "! synonym"}, progress);
        progress.setText("Adding genera...");
        std::set<std::string> names; // the accepted names, padded as stored
        std::string previous;
        walk(tar, progress, [&] {
            const std::string name = textOf(tar.get("abbreviat"));
            names.insert(xbase::PadR(name, kNameWidth));
            const auto words = nameWords(name);
            // A single word shows no genus with a species, and a second word "species" marks a
            // record that already stands for its genus.
            if (words.size() < 2 || platform::equalsNoCase(words[1], "species")) return;
            // A leading X is the hybrid mark, not the genus: "X Festulolium loliaceum" gives "x
            // Festulolium".
            const std::string genus = platform::equalsNoCase(words[0], "X") ? "x " + words[1] : words[0];
            if (genus == previous) return;
            previous = genus;
            genera.push_back(genus);
        });
        // Genera whose record the list holds already are not added twice.
        std::erase_if(genera, [&](const std::string &g) {
            // The test waits until the walk has ended, because `names` is complete only then. Both
            // sides are padded to the same width, or equal names would not match.
            return names.contains(xbase::PadR(g + " species", kNameWidth));
        });
    }
    std::set<std::string> added;
    for (const std::string &genus : genera) {
        // Comparing with the previous genus catches only neighbours. Names starting with "X" and
        // with "x" can sort apart and still give the same genus.
        if (!added.insert(genus).second) continue;
        const std::string name = genus + " species";
        tar.appendBlank();
        tar.replace("species_nr", xbase::Value::number(nextNumber()));
        tar.replace("synonym", xbase::Value::logical(false));
        tar.replace("shortname", xbase::Value::character(Shorten(name, kShortWidth)));
        tar.replace("abbreviat", xbase::Value::character(Shorten(name, kNameWidth)));
        tar.replace("author", xbase::Value::memo(name));
    }
    tar.commit();
}

// Gives a code to the accepted records that lack one. The names are read first and the codes
// written afterwards, and the caller's order is put back at the end. The list must have the field
// lettercode.
void CreateCode(core::Progress &progress, const std::string &alias)
{
    xbase::WorkArea &list = core::workspace().area(alias);
    const FLORA *store = flora();
    // The names in name order are put together in memory, so a list's own index files stay
    // as they are.
    progress.setText("Building index...");
    std::vector<uint32_t> records;
    std::vector<CodeEntry> entries;
    const size_t order = list.order();
    list.setOrder(size_t{0});
    walk(list, progress, [&] {
        if (isSynonym(list)) return;
        std::string name = textOf(list.get("abbreviat"));
        if (store) name = store->DeCode(name, store->flags(alias));
        records.push_back(list.recNo());
        // Codes already present go along, and entries[i], records[i] and codes[i] belong to the
        // same record throughout.
        entries.push_back({std::move(name), textOf(list.get("lettercode"))});
    });
    progress.setText("Creating species codes...");
    const std::vector<std::string> codes = letterCodes(entries);
    progress.setTotal(static_cast<long long>(records.size()));
    const int width = list.table().field(list.table().fieldIndex("lettercode")).width;
    for (size_t i = 0; i < records.size(); ++i) {
        progress.set(static_cast<long long>(i + 1));
        // An existing code is kept, even if letterCodes returned another one for that entry.
        if (!platform::trimBlanks(entries[i].code).empty()) continue;
        list.goTo(records[i]);
        // A record that cannot be locked is passed over and stays without a code; the others are
        // still done.
        if (!list.lockRecord()) continue;
        list.replace("lettercode", xbase::Value::character(codes[i].substr(0, static_cast<size_t>(width))));
        list.unlock();
    }
    list.commit();
    list.setOrder(order);
}

// Copies the code and short name of the accepted record to the synonyms with the same number.
// CreateCode has to come before it, since that skips synonyms and its codes reach them only here.
void CompleteList(core::Progress &progress)
{
    xbase::WorkArea &tar = area(kTarget);
    progress.setText("Completing species list...");
    // The accepted record of each number: the first in record order, which a seek on the
    // number followed by the synonym mark finds.
    struct Accepted {
        std::string code, shortName, author;
    };
    std::map<long, Accepted> accepted;
    std::vector<uint32_t> synonyms;
    walk(tar, progress, [&] {
        const long number = std::lround(tar.get("species_nr").num());
        if (isSynonym(tar))
            synonyms.push_back(tar.recNo());
        else
            accepted.try_emplace(number, Accepted{textOf(tar.get("lettercode")), textOf(tar.get("shortname")),
                                                  textOf(tar.get("author"))});
    });
    // The changes are made after the walk and by record number, so they cannot disturb the order
    // being walked.
    std::sort(synonyms.begin(), synonyms.end());
    for (uint32_t recno : synonyms) {
        tar.goTo(recno);
        const auto it = accepted.find(std::lround(tar.get("species_nr").num()));
        // A synonym whose number has no accepted record stays as it was copied.
        if (it == accepted.end()) continue;
        // This replaces a code that the source gave for the synonym.
        tar.replace("lettercode", xbase::Value::character(it->second.code));
        tar.replace("shortname", xbase::Value::character(it->second.shortName));
        tar.replace("author",
                    xbase::Value::memo(synonymAuthor(textOf(tar.get("author")), it->second.author)));
    }
    tar.commit();
}

// Has to be the last step, because AddGenera and CreateCode read the names in abbreviat as plain
// text.
void ProtectList(core::Progress &progress)
{
    xbase::WorkArea &tar = area(kTarget);
    const core::ScramblerSecrets secrets = core::programScramblerSecrets();
    const int field = tar.table().fieldIndex("abbreviat");
    progress.setText("Protecting species list...");
    // Natural order keeps the walk steady while the names it changes could be part of an index
    // key.
    tar.setOrder(size_t{0});
    walk(tar, progress, [&] {
        tar.replaceRaw(field, core::CDENCODE(textOf(tar.fieldValue(field)), secrets.key, secrets.mask));
    });
    tar.commit();
}

bool Import(FLORA &flora, core::Progress &progress, const ImportRequest &request)
{
    const ImportFields &f = request.fields;
    xbase::Workspace &ws = core::workspace();
    // A source that is already open is used as it is; the file named in the request is opened only
    // when there is none.
    if (!ws.find(kSource) && !PROPERIMPFILE(request.sourceFile)) return false;
    if (!VALIDFIELDS(f)) return false;

    try {
        progress.setText("Checking species names...");
        bool checked = ISUNIQUE(progress, f.name, f.synonym, UniqueKind::Names);
        if (f.number >= 0) {
            progress.setText("Checking species numbers (1)...");
            if (!checkNumbers(progress, f.number)) return false;
            // ISUNIQUE stands before `checked` so that it runs even after an earlier check failed,
            // and the user sees the duplicates of each kind in one go.
            checked = ISUNIQUE(progress, f.number, f.synonym, UniqueKind::Numbers) && checked;
        }
        if (f.code >= 0) {
            progress.setText("Checking species codes (2)...");
            if (!checkCodes(progress, f.code)) return false;
            checked = ISUNIQUE(progress, f.code, f.synonym, UniqueKind::Codes) && checked;
        }
        // Nothing has been created up to here, so the returns above have no list to remove.
        if (!checked) return false;
    } catch (const xbase::Error &e) {
        core::prompt().alert(request.sourceFile + " can not be checked:\n" + e.what());
        return false;
    }

    const std::string name(platform::trimBlanks(request.listName));
    if (!core::VALIDDBFNAME(name, true)) return false;
    // The folder as CreateList makes it.
    const std::string folder = newListFolder(name);
    if (folder.empty()) return false;
    // Has to be asked before CreateList makes the folder, because removeList erases the whole
    // folder only when the import created it.
    const bool existed = fs::exists(folder);
    if (!CreateList(flora, name)) return false;
    // Failures after CreateList go through here, so that no half-filled list stays behind. The
    // list is removed before the message is shown.
    const auto fail = [&](const std::string &why) {
        removeList(folder, existed);
        core::prompt().alert("Unable to import species list " + platform::asciiUpper(name) +
                             (why.empty() ? std::string() : "\n" + why));
        return false;
    };
    if (!core::_OPENDBASE(speciesTable(folder), kTarget, true, false, false)) return fail({});
    try {
        CopySpecies(progress, request);
        // The steps that follow work on the target alone.
        ws.close(kSource);
        // The order is fixed: genera add records, codes are given to the accepted ones, synonyms
        // copy those codes, and the names are encoded last.
        if (!request.genusNames) AddGenera(progress);
        if (f.code < 0) CreateCode(progress, kTarget);
        if (f.synonym >= 0) CompleteList(progress);
        if (request.protectedList) ProtectList(progress);
        progress.set(0);
        progress.setText({});
        ws.close(kTarget);
    } catch (const std::exception &e) {
        return fail(e.what());
    }
    return true;
}

} // namespace species
