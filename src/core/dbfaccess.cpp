// Table opening with the index check and rebuild, the lock retries, and the program's
// workspace. See dbfaccess.h for what each function promises.
#include "core/dbfaccess.h"

#include <QUuid>

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/access.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/cdx_tag.h"
#include "xbase/dbf_paths.h"
#include "xbase/workarea.h"

namespace core
{

namespace
{

std::unique_ptr<xbase::Workspace> theWorkspace;

// The file's own names: the table as it is on disk, its index file, and the alias it gets
// when the caller names none.
struct TableFiles {
    std::string table;
    std::string index;
    std::string alias;
};

std::pair<std::string, std::string> splitFolder(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {{}, path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// A name whose fourth character from the end is a point carries its own extension.
bool hasExtension(std::string_view name)
{
    return name.size() >= 4 && name[name.size() - 4] == '.';
}

bool isDbf(std::string_view name)
{
    return hasExtension(name) && platform::equalsNoCase(name.substr(name.size() - 4), ".dbf");
}

// Index file of a table: the name without ".dbf" (other extensions stay) plus ".cdx", in the
// table's folder, whatever case it has on disk; a new one is spelled in lower case.
std::string indexFileOf(const std::string &table)
{
    auto [folder, name] = splitFolder(table);
    if (isDbf(name)) name.resize(name.size() - 4);
    return platform::resolveFile(folder, platform::asciiLower(name) + ".cdx");
}

TableFiles tableFiles(const std::string &file)
{
    auto [folder, name] = splitFolder(platform::fromStored(file));
    name = platform::asciiLower(name);
    if (!hasExtension(name)) name += ".dbf";
    TableFiles f;
    f.table = platform::resolveFile(folder, name);
    f.index = indexFileOf(f.table);
    f.alias = name.substr(0, name.rfind('.'));
    return f;
}

bool exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The read-only bit is the owner's write permission (see the header).
bool readOnlyBit(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
}

bool clearReadOnlyBit(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    if (st.st_mode & S_IWUSR) return true;
    return ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

// A user who may not change the central data does not rebuild its indexes.
bool readOnlyNetworkUser()
{
    const ACCESS *access = OACCESS();
    return access && access->lIsNetwork && access->nLevel > 0;
}

// Waits while the window messages go on running.
void waitResponsive(std::chrono::milliseconds wait)
{
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        prompt().processEvents();
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(10)));
    }
}

void closeQuietly(const std::string &alias)
{
    MYHANDLER([&] { workspace().close(alias); });
}

// The retrying open behind _OPENDBASE, on the table's real path. Without `mayUnlock` a
// read-only table stays closed rather than losing its read-only bit.
bool openTable(const std::string &table, const std::string &alias, bool newArea, bool shared, bool readOnly,
               bool mayUnlock = true)
{
    xbase::Workspace &ws = workspace();
    if (!newArea)
        if (xbase::WorkArea *current = ws.current()) closeQuietly(current->alias());
    auto attempt = [&] { return MYHANDLER([&] { ws.open(table, alias, {shared, readOnly}); }); };

    if (!attempt()) return true;
    if (readOnly || !mayUnlock || !readOnlyBit(table)) return false;
    if (!clearReadOnlyBit(table)) {
        prompt().stop("Unable to change the file attributes of '" + table +
                      "'\r\nPlease contact the system manager!");
        return false;
    }
    for (const char *ext : {".cdx", ".fpt"}) {
        const std::string sibling = xbase::findSibling(table, ext);
        if (!sibling.empty()) clearReadOnlyBit(sibling);
    }
    const int tries = shared ? 5 : 1;
    for (int i = 1; i <= tries; ++i) {
        prompt().processEvents();
        const auto error = attempt();
        if (!error) return true;
        if (error->kind() != xbase::ErrorKind::ShareConflict || i == tries) return false;
        waitResponsive(std::chrono::milliseconds(100));
    }
    return false;
}

bool buildInto(xbase::WorkArea &area, const IndexDefinition &def, const std::string &indexPath,
               Progress *meter, bool *cancel)
{
    const xbase::IndexDef engineDef{def.tag, def.key, def.forText, def.unique, def.descending};
    xbase::IndexBuildOptions options;
    if (meter) {
        meter->setTotal(area.recCount());
        options.progress = [meter](uint32_t recno, uint32_t) { meter->set(recno); };
    }
    if (meter || cancel)
        options.cancelled = [meter, cancel] {
            if (cancel && *cancel) return true;
            if (!meter || !meter->cancelled()) return false;
            if (cancel) *cancel = true;
            return true;
        };
    bool built = false;
    const auto error = MYHANDLER([&] {
        built = area.createTag(indexPath, engineDef, options);
        area.commit();
    });
    prompt().processEvents();
    return built && !error;
}

enum class Renewal { Done, Held, Failed };

// Builds every definition into a new index file beside the old one and renames it into place,
// holding the table exclusively under `alias` meanwhile: a crash part-way leaves the old file
// (to be rebuilt again), never one without some of the tags. Without definitions the index
// file is erased, for the next open with definitions to build. Held: another open has the
// table, nothing changed. A build that fails or is cancelled leaves no index file.
// `mayUnlock` false (a read-only open) changes no file's permission.
Renewal renewIndex(const TableFiles &f, const std::string &alias, const std::vector<IndexDefinition> &indexes,
                   bool mayUnlock)
{
    closeQuietly(alias);
    if (!openTable(f.table, alias, true, false, false, mayUnlock)) return Renewal::Held;
    const std::string work = f.index + ".tmp"; // the exclusive open removed any left over
    auto fail = [&] {
        closeQuietly(alias);
        ::unlink(work.c_str());
        ::unlink(f.index.c_str());
        return Renewal::Failed;
    };
    auto cannotReplace = [&] {
        closeQuietly(alias);
        ::unlink(work.c_str());
        if (mayUnlock) clearReadOnlyBit(f.index);
        return Renewal::Failed;
    };
    if (indexes.empty()) {
        if (::unlink(f.index.c_str()) != 0 && errno != ENOENT) return cannotReplace();
        return MYHANDLER([&] { workspace().close(alias); }) ? fail() : Renewal::Done;
    }
    xbase::WorkArea &area = workspace().area(alias);
    for (size_t i = 0; i < indexes.size(); ++i) {
        bool cancel = false, built = false;
        if (area.recCount() == 0) {
            built = buildInto(area, indexes[i], work, nullptr, &cancel);
        } else {
            std::string text = "Creating index ";
            if (indexes.size() > 1) text += " (" + std::to_string(i + 1) + ")";
            text += "...";
            MYMSGMETER(
                [&](Progress &meter) { built = buildInto(area, indexes[i], work, &meter, &cancel); },
                "Processing...", text);
        }
        if (!built) return fail();
    }
    if (MYHANDLER([&] { workspace().close(alias); })) return fail();
    if (::rename(work.c_str(), f.index.c_str()) != 0) return cannotReplace();
    return Renewal::Done;
}

// Key and FOR texts compare without regard to case and blanks.
std::string normalExpression(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t') out += platform::asciiUpper(c);
    return out;
}

// Whether the area's index file holds every defined tag with the defined key and FOR texts.
bool holdsDefinitions(xbase::WorkArea &area, const std::vector<IndexDefinition> &indexes)
{
    for (const IndexDefinition &def : indexes) {
        const size_t position = area.orderPosition(def.tag);
        if (position == 0) return false;
        area.setOrder(position);
        xbase::CdxTag *tag = area.controllingTag();
        if (normalExpression(tag->keyExpr()) != normalExpression(def.key) ||
            normalExpression(tag->forExpr()) != normalExpression(def.forText))
            return false;
    }
    return true;
}

// Element i of a definition array: null when missing or NIL, Error(Argument) when it is
// not of the type `is` tests for.
const xbase::Value *element(const xbase::Array &a, size_t i, bool (xbase::Value::*is)() const,
                            const char *type)
{
    if (i >= a.size() || a[i].isNil()) return nullptr;
    if (!(a[i].*is)())
        throw xbase::Error(xbase::ErrorKind::Argument,
                           "index definition element " + std::to_string(i + 1) + " must be " + type);
    return &a[i];
}

std::string stringElement(const xbase::Array &a, size_t i)
{
    const xbase::Value *v = element(a, i, &xbase::Value::isString, "text");
    return v ? v->str() : std::string();
}

xbase::BlockRef blockElement(const xbase::Array &a, size_t i)
{
    const xbase::Value *v = element(a, i, &xbase::Value::isBlock, "a block");
    return v ? v->blockRef() : nullptr;
}

bool logicalElement(const xbase::Array &a, size_t i)
{
    const xbase::Value *v = element(a, i, &xbase::Value::isLogical, "a logical");
    return v && v->logical();
}

} // namespace

xbase::Workspace &workspace()
{
    if (!theWorkspace) theWorkspace = std::make_unique<xbase::Workspace>();
    return *theWorkspace;
}

void resetWorkspace()
{
    theWorkspace = std::make_unique<xbase::Workspace>();
}

IndexDefinition IndexDefinition::fromArray(const xbase::Array &definition)
{
    if (definition.size() > 8)
        throw xbase::Error(xbase::ErrorKind::Argument, "an index definition has at most 8 elements, not " +
                                                           std::to_string(definition.size()));
    IndexDefinition d;
    d.tag = stringElement(definition, 0);
    d.key = stringElement(definition, 1);
    d.keyBlock = blockElement(definition, 2);
    d.bag = stringElement(definition, 3);
    d.forText = stringElement(definition, 4);
    d.forBlock = blockElement(definition, 5);
    d.unique = logicalElement(definition, 6);
    d.descending = logicalElement(definition, 7);
    return d;
}

bool OPENDBASE(const std::string &file, const std::string &alias, bool newArea, bool shared, bool readOnly,
               const std::vector<IndexDefinition> &indexes, bool checkAge)
{
    if (file.empty()) return false;
    const TableFiles f = tableFiles(file);
    if (!exists(f.table)) return false;
    const std::string name = alias.empty() ? f.alias : alias;
    const bool indexed = !indexes.empty();

    // An unreadable index file (a writer that stopped part-way leaves one too) sends the open
    // round once more; a second round that finds it still unreadable (or built anew and
    // unreadable) gives up instead of going on. So does a file that lacks a defined tag or
    // holds it with another key or FOR condition.
    bool rebuilt = false, unreadable = false, unlike = false;
    for (;;) {
        if (unreadable && rebuilt) return false;
        if (!rebuilt) {
            const bool missing = indexed && !exists(f.index);
            const bool stale = (indexed || checkAge) && RECENTER(f.table, f.index);
            const bool empty = indexed && !missing && FILESIZE(f.index) == 0;
            // A read-only open changes no permission and rebuilds no index only for its age: an
            // older index serves as it is. One that is missing, unusable or unlike its
            // definitions is built only when that needs no permission changed; otherwise the
            // table cannot open with its orders.
            const bool unusable = unreadable || missing || empty || unlike;
            if (readOnly && unusable && readOnlyBit(f.table)) return false;
            if (readOnly ? unusable : unusable || stale) {
                switch (renewIndex(f, name, indexes, !readOnly)) {
                case Renewal::Failed:
                    return false;
                case Renewal::Done:
                    rebuilt = indexed;
                    break;
                case Renewal::Held:
                    // Someone else has the table: an older index serves as it is; without a
                    // usable one the table cannot open with its orders.
                    if (unreadable && !readOnly) clearReadOnlyBit(f.index);
                    if (missing || unreadable || unlike) return false;
                    break;
                }
            }
        }
        if (!openTable(f.table, name, newArea, shared, readOnly)) return false;
        if (!indexed) return true;
        xbase::WorkArea &area = workspace().area(name);
        if (OPENINDEX(f.index)) {
            bool holds = true;
            if (MYHANDLER([&] { holds = holdsDefinitions(area, indexes); })) holds = false;
            if (!holds && !rebuilt) {
                MYHANDLER([&] { area.closeIndexes(); });
                closeQuietly(name);
                unlike = true;
                continue;
            }
            if (area.orderCount() > 0) area.setOrder(1);
            area.goTop();
            return true;
        }
        MYHANDLER([&] { area.closeIndexes(); });
        closeQuietly(name);
        unreadable = true;
    }
}

bool _OPENDBASE(const std::string &file, const std::string &alias, bool newArea, bool shared, bool readOnly)
{
    if (file.empty()) return false;
    const TableFiles f = tableFiles(file);
    return openTable(f.table, alias.empty() ? f.alias : alias, newArea, shared, readOnly);
}

bool OPENINDEX(const std::string &indexFile)
{
    xbase::WorkArea *area = workspace().current();
    if (!area) return false;
    return !MYHANDLER([&] { area->addIndex(indexFile); });
}

bool BUILDINDEX(const IndexDefinition &definition, Progress *meter, bool *cancel)
{
    xbase::WorkArea *area = workspace().current();
    if (!area) return false;
    std::string indexPath;
    if (definition.bag.empty()) {
        indexPath = indexFileOf(area->table().path());
    } else {
        auto [folder, name] = splitFolder(platform::fromStored(definition.bag));
        if (!hasExtension(name)) name += ".cdx";
        indexPath = platform::resolveFile(folder, name);
    }
    return buildInto(*area, definition, indexPath, meter, cancel);
}

bool RECENTER(const std::string &first, const std::string &second)
{
    if (readOnlyNetworkUser() && readOnlyBit(first)) return false;
    if (!exists(first) || !exists(second)) return false;
    const xbase::Date d1 = FILEDATE(first), d2 = FILEDATE(second);
    return d1 > d2 || (d1 == d2 && FILETIME(first) > FILETIME(second));
}

std::optional<xbase::Error> MYHANDLER(const std::function<void()> &block)
{
    try {
        block();
    } catch (const xbase::Error &e) {
        return e;
    }
    return std::nullopt;
}

bool NETLOCK(int kind, bool releaseOthers, std::chrono::milliseconds wait)
{
    xbase::WorkArea *area = workspace().current();
    return area && NETLOCK(*area, kind, releaseOthers, wait);
}

bool NETLOCK(xbase::WorkArea &area, int kind, bool releaseOthers, std::chrono::milliseconds wait)
{
    const char *what = kind == kLockRecord     ? "lock record"
                       : kind == kLockFile     ? "lock file"
                       : kind == kAppendRecord ? "append record"
                                               : nullptr;
    if (!what) return false;
    auto attempt = [&] {
        try {
            switch (kind) {
            case kLockRecord:
                return area.lockRecord(releaseOthers);
            case kLockFile:
                return area.lockFile();
            default:
                return area.tryAppend(true);
            }
        } catch (const xbase::Error &e) {
            // Another user in the way is a failed try; anything else is not a lock matter.
            if (e.kind() == xbase::ErrorKind::LockConflict || e.kind() == xbase::ErrorKind::ShareConflict)
                return false;
            throw;
        }
    };
    for (;;) {
        for (int i = 0; i < 5; ++i) {
            if (attempt()) return true;
            waitResponsive(wait);
        }
        if (!prompt().yesNo(std::string("Can not ") + what + ". Retry ?", "Network error")) return false;
    }
}

std::string GETGUID()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toStdString();
}

} // namespace core
