// FLORA's tables, its per-list flags, opening and choosing a list, and the program functions
// _ABBREVIAT and _NATIVENAME that the tags of species.dbf are keyed on.
#include "species/flora.h"

#include "species/species_names.h"

#include "core/access.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/expr.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <algorithm>

namespace species
{

namespace
{

MruSpecies *installedMru = nullptr;
// Empty until setStatusHandler gives it a target; statusText tests for that, because calling an
// empty std::function throws.
std::function<void(const std::string &)> statusHandler;

// The work areas the program opens under its own names; no list may take one of them.
constexpr std::array<std::string_view, 9> kOwnAliases{"HAB", "ABU", "REM", "SEL", "TMP",
                                                       "SOU", "TAR", "CONV", "__ECO"};

// A shared fallback that lets flag look-ups return a reference even for an unknown list. Its
// values are the defaults of ListFlags: nothing protected, no optional fields, but lIsLayer true.
const ListFlags &blankFlags()
{
    static const ListFlags blank{};
    return blank;
}

// The bytes of a character field of the record, untrimmed and unconverted; "" without it.
std::string rawField(const xbase::RecordSource &record, std::string_view field)
{
    const int index = record.fieldIndex(field);
    if (index < 0) return {};
    const xbase::Value value = record.fieldValue(index);
    // A field that is not of character type also gives "", so callers can cut and compare the
    // result without checking the type.
    return value.isString() ? value.str() : std::string();
}

// The flags of the list whose work area `record` is; blank ones for anything else.
const ListFlags &flagsOfRecord(const xbase::RecordSource *record)
{
    // The alias is the link between a record and its flags: whatever evaluates a key on a work
    // area needs that alias registered in lists_ first, which Open takes care of. Blank flags mean
    // the text is read as it is stored.
    const auto *area = dynamic_cast<const xbase::WorkArea *>(record);
    const FLORA *store = flora();
    return area && store ? store->flags(area->alias()) : blankFlags();
}

// The first three characters and the three after the first blank (the first three again
// when there is none), padded to the six a key always has.
std::string threeAndThree(std::string_view text)
{
    // "Quercus robur" has its blank at 7, so the second part starts at 8 and the key is "Querob".
    // A single word padded with blanks, "Quercus   ", does have a blank and gives "Que" and three
    // blanks; the unpadded "Quercus" gives "QueQue".
    const size_t blank = text.find(' ');
    const size_t second = blank == std::string_view::npos ? 0 : blank + 1;
    std::string key(text.substr(0, 3));
    // A blank in the last position leaves nothing to take, and the padding then fills the key.
    if (second < text.size()) key += text.substr(second, 3);
    return xbase::PadR(key, 6);
}

} // namespace

// The name is trimmed and capitalised before the comparison, so " hab " counts as HAB. The entries
// of kOwnAliases must therefore be written in capitals.
bool programWorkArea(std::string_view name)
{
    const std::string upper = platform::asciiUpper(platform::trimBlanks(name));
    return std::find(kOwnAliases.begin(), kOwnAliases.end(), upper) != kOwnAliases.end();
}

const std::array<std::string, 10> &layerSuffixes()
{
    static const std::array<std::string, 10> suffixes{"",    "-t1", "-t2", "-t3", "-s1",
                                                      "-s2", "-hl", "-jl", "-sl", "-ml"};
    return suffixes;
}

// The position is the layer number here and in layerSuffixes, so the two tables must keep the same
// order: 4 gives "-s1" there and "4 - Shrub layer (high) (s1)" here.
const std::array<std::string, 10> &layerNames()
{
    static const std::array<std::string, 10> names{
        "0 - No layer",
        "1 - Tree layer (high) (t1)",
        "2 - Tree layer -middle- (t2)",
        "3 - Tree layer -low- (t3)",
        "4 - Shrub layer (high) (s1)",
        "5 - Shrub layer -low- (s2)",
        "6 - Herb layer (hl)",
        "7 - Juvenile (jl)",
        "8 - Seedling (< 1 year) (sl)",
        "9 - Moss layer (ml)",
    };
    return names;
}

const std::vector<RankWord> &rankWords()
{
    // The lambda runs once, at the first call, and copies the rows of operants() into owned
    // strings; later calls return that same vector.
    static const std::vector<RankWord> words = [] {
        std::vector<RankWord> rows;
        for (const Operant &row : operants())
            rows.push_back({std::string(row.word), std::string(row.abbreviation), std::string(row.code)});
        return rows;
    }();
    return words;
}

// Capitals make the key independent of case: "Quercus robur" becomes "QUEROB". Text sought in the
// tag "combinatio" must be built the same way to match.
std::string abbreviatKey(std::string_view name)
{
    return xbase::Upper(threeAndThree(name));
}

std::string nativeNameKey(std::string_view commonName)
{
    // The padding of the field has to go first, or its trailing blanks would pass for a word
    // break. "Daisy" then stays one word and gives "DAISY ", while "Common daisy" gives "COMDAI".
    const std::string name = xbase::Upper(platform::rtrimBlanks(commonName));
    if (name.find(' ') == std::string::npos) return xbase::PadR(name, 6);
    return threeAndThree(name);
}

// Open passes these definitions on when it opens the table. The key texts call _ABBREVIAT and
// _NATIVENAME, so registerSpeciesFunctions must have run before a key is evaluated.
std::vector<core::IndexDefinition> speciesTags(const ListFlags &flags)
{
    auto tag = [](std::string name, std::string key, std::string forText = {}) {
        core::IndexDefinition def;
        def.tag = std::move(name);
        def.key = std::move(key);
        def.forText = std::move(forText);
        return def;
    };
    std::vector<core::IndexDefinition> tags;
    if (flags.lOldCode) {
        // Records of layers 1 to 8 are left out of the three tags that use this condition; they
        // are still found through "speciesnr".
        const std::string visible = "layer == 0 .OR. layer == 9";
        // The layer is the sixth character of the key: species 123 in layer 4 is "  1234". A seek
        // on the five characters of the number alone meets the species' lowest layer first.
        tags.push_back(tag("speciesnr", "str(species_nr, 5) + Str(layer, 1)"));
        tags.push_back(tag("lettercode", "Upper(lettercode)", visible));
        tags.push_back(tag("combinatio", "_abbreviat()", visible));
        // Defined here without asking lNative; in a list that has no NATIVENAME the key is six
        // blanks.
        tags.push_back(tag("commonname", "_nativename()", visible));
        tags.push_back(tag("oldspecnr", "str(oldspecnr, 5, 0)"));
        tags.push_back(tag("oldletcode", "oldletcode"));
    } else {
        tags.push_back(tag("speciesnr", "str(species_nr, 5)"));
        tags.push_back(tag("lettercode", "lettercode"));
        tags.push_back(tag("combinatio", "_abbreviat()"));
        if (flags.lNative) tags.push_back(tag("commonname", "_nativename()"));
    }
    if (flags.lRespectSynonyms) tags.push_back(tag("validnr", "Str(valid_nr, 5, 0)"));
    return tags;
}

void registerSpeciesFunctions(xbase::FunctionRegistry &registry)
{
    registry.add({"_ABBREVIAT", 0, 0, [](std::span<const xbase::Value>, const xbase::EvalContext &ctx) {
                      const xbase::RecordSource *record = ctx.record();
                      // Without a record the key still has its six characters, since the width of
                      // an index key is fixed.
                      if (!record) return xbase::Value::character(std::string(6, ' '));
                      const std::string stored = rawField(*record, "ABBREVIAT");
                      const FLORA *store = flora();
                      // The key is built from the deciphered name, so a protected list is sorted
                      // and sought by readable text. Without an installed store the stored text is
                      // used unchanged.
                      const std::string name =
                          store ? store->DeCode(stored, flagsOfRecord(record)) : stored;
                      return xbase::Value::character(abbreviatKey(name));
                  }});
    registry.add({"_NATIVENAME", 0, 0, [](std::span<const xbase::Value>, const xbase::EvalContext &ctx) {
                      const xbase::RecordSource *record = ctx.record();
                      return xbase::Value::character(
                          nativeNameKey(record ? rawField(*record, "NATIVENAME") : std::string()));
                  }});
}

MruSpecies *mruSpecies()
{
    return installedMru;
}

// The pointer is only borrowed, so the owner must install null before it destroys the object.
void installMruSpecies(MruSpecies *list)
{
    installedMru = list;
}

void statusText(const std::string &text)
{
    if (statusHandler) statusHandler(text);
}

void setStatusHandler(std::function<void(const std::string &)> handler)
{
    statusHandler = std::move(handler);
}

// Gives null as well when the installed port is of another class than FLORA, so callers must test
// the result.
FLORA *flora()
{
    return dynamic_cast<FLORA *>(core::OFLORA());
}

// The default secrets serve until the first Open that gets past its checks, which replaces them
// with the program's own.
FLORA::FLORA() : aExt(layerSuffixes()), aOperants(rankWords()), secrets_(core::defaultScramblerSecrets())
{
    registerSpeciesFunctions(xbase::FunctionRegistry::global());
}

FLORA::~FLORA() = default;

// The reference points into lists_: a later Open of the same alias overwrites what it shows, and a
// failed first Open erases the entry. Close leaves the flags in place.
const ListFlags &FLORA::flags(std::string_view alias) const
{
    const auto it = lists_.find(platform::asciiUpper(alias));
    return it == lists_.end() ? blankFlags() : it->second;
}

std::string FLORA::speciesFolder() const
{
    const core::ACCESS *access = core::OACCESS();
    return access && !access->cFloraDir.empty() ? platform::withSlash(access->cFloraDir) : std::string();
}

// The table is opened twice. The first time, without tags, its structure and first accepted record
// yield the flags; the second time it is opened with the tags those flags call for.
bool FLORA::Open(const std::string &cName, bool lReadOnly, bool lShared, bool lMessage)
{
    const auto fail = [&] {
        if (lMessage) core::prompt().alert("Unable to open species list " + platform::asciiUpper(cName));
        return false;
    };
    const std::string folder = speciesFolder();
    if (cName.empty() || folder.empty()) return fail();
    // Fetched before any key is built, because DeCode uses these secrets when _ABBREVIAT is
    // evaluated.
    secrets_ = core::programScramblerSecrets();

    ListFlags list;
    list.cPath = platform::withSlash(platform::resolveFile(folder, cName));
    const std::string table = list.cPath + "species";
    xbase::Workspace &ws = core::workspace();
    // An area already open under this name is closed even if the open then fails, so a failure
    // leaves the list closed.
    ws.close(cName);
    if (!core::_OPENDBASE(table, cName, true, lShared, lReadOnly)) return fail();
    try {
        xbase::WorkArea &area = ws.area(cName);
        const xbase::DbfTable &dbf = area.table();
        const auto has = [&](std::string_view field) { return dbf.fieldIndex(field) >= 0; };
        list.lUfk = has("ufk_90");
        list.lNative = has("nativename");
        list.lAuthor = has("author");
        list.lOldCode = has("oldletcode");
        list.lGroups = has("group");
        list.lRespectSynonyms = has("valid_nr");
        const int code = dbf.fieldIndex("lettercode");
        list.lIsLayer = code >= 0 && dbf.field(code).width == 7;

        // Protected when the first accepted record's stored name does not begin as its
        // short name does.
        const int synonym = dbf.fieldIndex("synonym");
        // Synonyms are skipped. Without a logical SYNONYM field the first record is taken, and
        // when no accepted record exists the list counts as unprotected.
        area.goTop();
        while (!area.eof() && synonym >= 0 && area.fieldValue(synonym).isLogical() &&
               area.fieldValue(synonym).logical())
            area.skip(1);
        if (!area.eof()) {
            const std::string shortName = rawField(area, "SHORTNAME");
            const std::string name = rawField(area, "ABBREVIAT");
            // The raw bytes are compared: "Que" against the "Que" of "Quercus robur" means plain
            // text, while a differing start means ABBREVIAT is stored scrambled.
            list.lIsProtected = shortName.substr(0, 3) != name.substr(0, 3);
        }
    } catch (const xbase::Error &) {
        ws.close(cName);
        return fail();
    }
    ws.close(cName);

    // The tags are built with the new flags; a failed open leaves the old ones.
    const std::string key = platform::asciiUpper(cName);
    const auto previous = lists_.find(key);
    const std::optional<ListFlags> before =
        previous == lists_.end() ? std::nullopt : std::optional<ListFlags>(previous->second);
    // Must come before the open below: while tags are built, _ABBREVIAT looks the flags up by
    // alias, and with old or blank ones it could key a protected list on scrambled names.
    lists_[key] = list;
    bool opened = false;
    try {
        opened = core::OPENDBASE(table, cName, true, lShared, lReadOnly, speciesTags(list));
    } catch (const xbase::Error &) {
        opened = false;
    }
    if (!opened) {
        ws.close(cName);
        if (before)
            lists_[key] = *before;
        else
            lists_.erase(key);
        return fail();
    }
    return true;
}

void FLORA::Close(const std::string &cName)
{
    core::workspace().close(cName.empty() ? cAlias : cName);
}

bool FLORA::Set(const std::string &cName, bool lMessage)
{
    if (cName.empty()) return false;
    xbase::Workspace &ws = core::workspace();
    // The comparison is exact in case. The current list is opened again when its work area has
    // been closed.
    if (ws.find(cName) && cName == cAlias) return true;
    ws.close(cName);
    if (!Open(cName, true, true, lMessage)) return false;
    // Changed only after a successful open, so a failure keeps the former current list. The work
    // area of the former list is not closed here.
    cAlias = cName;
    return true;
}

bool FLORA::ValidList(const std::string &cName) const
{
    const std::string name = platform::asciiUpper(platform::trimBlanks(cName));
    bool used = programWorkArea(name);
    for (const std::string &list : aFloras)
        used = used || platform::asciiUpper(list) == name;
    if (used) core::prompt().alert("Name species list already in use");
    return !used;
}

std::string FLORA::DeCode(std::string_view text, const ListFlags &list) const
{
    return list.lIsProtected ? core::CDDECODE(text, secrets_.key, secrets_.mask) : std::string(text);
}

std::string FLORA::EnCode(std::string_view text, const ListFlags &list) const
{
    return list.lIsProtected ? core::CDENCODE(text, secrets_.key, secrets_.mask) : std::string(text);
}

// Opens on demand, so look-ups work after the area was closed. A list reopened this way does not
// keep its earlier record position.
xbase::WorkArea *FLORA::area()
{
    if (cAlias.empty()) return nullptr;
    xbase::Workspace &ws = core::workspace();
    if (xbase::WorkArea *open = ws.find(cAlias)) return open;
    if (!Open(cAlias, true, true, false)) return nullptr;
    return ws.find(cAlias);
}

} // namespace species
