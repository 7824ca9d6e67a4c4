// The order list of a work area: index files added to it, the tags' compiled key and FOR
// expressions, key bytes as the tags store them, and tag builds (new tags, and the rebuild of
// every tag after pack and zap).
#include <algorithm>
#include <cmath>

#include "xbase/cdx_build.h"
#include "xbase/cdx_file.h"
#include "xbase/error.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace xbase
{

namespace
{

const char *typeName(Type t)
{
    switch (t) {
    case Type::Character:
        return "character";
    case Type::Numeric:
        return "numeric";
    case Type::Date:
        return "date";
    case Type::Logical:
        return "logical";
    case Type::Memo:
        return "memo";
    default:
        return "undefined";
    }
}

std::optional<KeyType> keyTypeOf(const Value &v)
{
    switch (v.type()) {
    case Type::Character:
        return KeyType::Character;
    case Type::Numeric:
        return KeyType::Numeric;
    case Type::Date:
        return KeyType::Date;
    default:
        return std::nullopt;
    }
}

std::string bytesOf(const std::array<uint8_t, 8> &a)
{
    return std::string(reinterpret_cast<const char *>(a.data()), 8);
}

// Sorted-run files of a build go beside the index file's own temporary name.
std::string besideIndex(const std::string &path)
{
    return path + ".tmp";
}

} // namespace

// --- compiled tags -------------------------------------------------------------------------

namespace
{

Expression compileFor(WorkArea &area, const std::string &text, const std::string &file,
                      const std::string &tag)
{
    try {
        return Expression::compile(text, &area);
    } catch (const Error &e) {
        throw Error(ErrorKind::Expression, "tag " + tag + ": " + e.what(), file);
    }
}

} // namespace

WorkArea::Order WorkArea::makeOrder(CdxFile &file, CdxTag &tag)
{
    Order o;
    o.file = &file;
    o.tag = &tag;
    try {
        makeOrderKeys(o);
    } catch (const Error &e) {
        if (e.kind() != ErrorKind::Expression) throw;
        o.key = Expression();
        o.cond = Expression();
        o.unusable = std::current_exception();
    }
    return o;
}

void WorkArea::makeOrderKeys(Order &o)
{
    CdxFile &file = *o.file;
    CdxTag &tag = *o.tag;
    o.key = compileFor(*this, tag.keyExpr(), file.path(), tag.name());
    const std::string cond = tag.forExpr();
    if (!cond.empty()) o.cond = compileFor(*this, cond, file.path(), tag.name());
    // The file does not record the key's type; the expression's value on any record tells.
    const Value v = o.key.eval(this);
    const auto type = keyTypeOf(v);
    if (!type)
        throw Error(ErrorKind::Expression,
                    "tag " + tag.name() + " has a key of " + typeName(v.type()) + " type", file.path());
    o.type = *type;
    o.keyLength = tag.keyLength();
    if (o.type != KeyType::Character && o.keyLength != 8)
        throwCorrupt(file.path(), -1,
                     "tag " + tag.name() + " holds numeric keys of " + std::to_string(o.keyLength) +
                         " bytes");
    o.descending = tag.descending();
    tag.setKeyType(o.type);
}

void WorkArea::requireUsable(const Order &o)
{
    if (o.unusable) std::rethrow_exception(o.unusable);
}

void WorkArea::requireUsableOrders() const
{
    for (const Order &o : orders_)
        requireUsable(o);
}

void WorkArea::reloadOrders()
{
    CdxTag *ctl = controllingTag();
    std::vector<Order> old = std::move(orders_);
    orders_.clear();
    order_ = 0;
    cursorOn_ = false;
    for (auto &f : indexes_) {
        for (size_t i = 0; i < f->tagCount(); ++i) {
            Order o = makeOrder(*f, f->tag(i));
            for (const Order &was : old)
                if (was.tag == o.tag) o.scopeTop = was.scopeTop, o.scopeBottom = was.scopeBottom;
            orders_.push_back(std::move(o));
            if (orders_.back().tag == ctl) order_ = orders_.size();
        }
    }
}

std::string WorkArea::keyBytes(const Order &o, const Value &v, const char *what) const
{
    const auto type = keyTypeOf(v);
    if (type != o.type)
        throw Error(ErrorKind::Argument,
                    std::string(what) + " of " + typeName(v.type()) + " type does not fit tag " +
                        o.tag->name(),
                    o.file->path());
    switch (o.type) {
    case KeyType::Numeric:
        return bytesOf(cdx::encodeNumber(v.num()));
    case KeyType::Date:
        return bytesOf(cdx::encodeDate(v.dateValue().julian));
    default:
        return v.str();
    }
}

std::string WorkArea::currentKey(const Order &o)
{
    std::string k = keyBytes(o, o.key.eval(this), "key");
    if (o.type == KeyType::Character) k.resize(o.keyLength, ' ');
    return k;
}

std::optional<std::string> WorkArea::currentEntry(const Order &o)
{
    if (o.cond.valid() && !o.cond.evalLogical(this)) return std::nullopt;
    return currentKey(o);
}

// --- the order list ------------------------------------------------------------------------

void WorkArea::addIndex(const std::string &path)
{
    for (const auto &f : indexes_)
        if (f->path() == path)
            throw Error(ErrorKind::Argument, "index file is already in the order list", path);
    flushPending();
    auto file = CdxFile::open(path, table_->shared(), table_->readOnly());
    std::vector<Order> added;
    for (size_t i = 0; i < file->tagCount(); ++i)
        added.push_back(makeOrder(*file, file->tag(i)));
    adopt(std::move(file));
    for (auto &o : added)
        orders_.push_back(std::move(o));
}

void WorkArea::closeIndexes()
{
    commit();
    orders_.clear();
    indexes_.clear();
    order_ = 0;
    cursorOn_ = false;
}

std::string WorkArea::orderName(size_t position) const
{
    if (position == 0 || position > orders_.size()) return {};
    return orders_[position - 1].tag->name();
}

size_t WorkArea::orderPosition(std::string_view tagName) const
{
    for (size_t i = 0; i < orders_.size(); ++i)
        if (Upper(orders_[i].tag->name()) == Upper(tagName)) return i + 1;
    return 0;
}

void WorkArea::setOrder(size_t position)
{
    if (position > orders_.size())
        throw Error(ErrorKind::NotFound, "no order number " + std::to_string(position), table_->path());
    if (position) requireUsable(orders_[position - 1]);
    order_ = position;
    cursorOn_ = false;
}

void WorkArea::setOrder(std::string_view tagName)
{
    const size_t p = orderPosition(tagName);
    if (p == 0)
        throw Error(ErrorKind::NotFound, "no tag " + std::string(tagName) + " in the order list",
                    table_->path());
    setOrder(p);
}

CdxTag *WorkArea::controllingTag() const
{
    return order_ ? orders_[order_ - 1].tag : nullptr;
}

WorkArea::Order &WorkArea::controlling()
{
    if (order_ == 0)
        throw Error(ErrorKind::Argument, "the work area " + alias_ + " has no controlling order",
                    table_->path());
    return orders_[order_ - 1];
}

void WorkArea::adopt(std::unique_ptr<CdxFile> file)
{
    // A large batch may write index pages before its commit: the table's records and count
    // go first.
    file->setBeforeEarlyWrite([this] { table_->commit(); });
    indexes_.push_back(std::move(file));
}

// --- builds --------------------------------------------------------------------------------

CdxTag *WorkArea::buildTag(CdxFile &file, const CdxTagDef &def, const Expression &key, const Expression &cond,
                           const IndexBuildOptions *options)
{
    Order o; // the tag's shape, for the key bytes
    o.file = &file;
    o.type = def.keyType;
    o.keyLength = def.keyLength;
    const uint32_t n = table_->recCount();
    CdxBuildOptions bo;
    bo.expectedKeys = n;
    if (options && options->cancelled) bo.cancelled = options->cancelled;
    auto builder = file.buildTag(def, bo);
    uint32_t step = n;
    if (options)
        step = options->step ? options->step
                             : std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(std::sqrt(n))));
    for (uint32_t r = 1; r <= n; ++r) {
        table_->go(r);
        if (options && r % step == 0) {
            if (options->progress) options->progress(r, n);
            if (options->cancelled && options->cancelled()) return nullptr;
        }
        if (cond.valid() && !cond.evalLogical(this)) continue;
        std::string k = keyBytes(o, key.eval(this), "key");
        if (o.type == KeyType::Character) k.resize(o.keyLength, ' ');
        if (!builder->add(k, r)) return nullptr;
    }
    return builder->finish();
}

bool WorkArea::createTag(const std::string &indexPath, const IndexDef &def, const IndexBuildOptions &options)
{
    commit();
    if (table_->shared()) table_->refreshRecCount();
    Expression key = compileFor(*this, def.key, indexPath, def.tag);
    Expression cond;
    if (!def.forCondition.empty()) cond = compileFor(*this, def.forCondition, indexPath, def.tag);

    table_->go(table_->recCount() ? 1 : 0);
    const Value first = key.eval(this);
    const auto type = keyTypeOf(first);
    if (!type)
        throw Error(ErrorKind::Expression,
                    "a key of " + std::string(typeName(first.type())) + " type cannot be indexed", indexPath);
    CdxTagDef td{def.tag, def.key, def.forCondition, 8, *type, def.unique, def.descending};
    if (*type == KeyType::Character) {
        const size_t len = first.str().size();
        if (len == 0 || len > cdx::kMaxKeyLength)
            throw Error(ErrorKind::Argument,
                        "key of tag " + def.tag + " is " + std::to_string(len) + " bytes long (1 to " +
                            std::to_string(cdx::kMaxKeyLength) + " allowed)",
                        indexPath);
        td.keyLength = static_cast<uint16_t>(len);
    }

    CdxFile *file = nullptr;
    for (auto &f : indexes_)
        if (f->path() == indexPath) file = f.get();
    if (!file) {
        auto opened = FileSystem::current().exists(indexPath) ? CdxFile::open(indexPath, table_->shared())
                                                              : CdxFile::create(indexPath, table_->shared());
        adopt(std::move(opened));
        file = indexes_.back().get();
    }
    CdxTag *tag = nullptr;
    std::exception_ptr failure;
    try {
        if (!table_->shared() && file->findTag(def.tag)) {
            tag = rebuildTagBeside(*file, td, options);
        } else {
            // Shared: the file stays where the others have it open; the unfinished-change
            // mark covers the time the tag is missing.
            if (file->findTag(def.tag)) file->deleteTag(def.tag);
            tag = buildTag(*file, td, key, cond, &options);
            file->commit();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    reloadOrders();
    if (failure) std::rethrow_exception(failure);
    if (tag) {
        for (size_t i = 0; i < orders_.size(); ++i)
            if (orders_[i].tag == tag) order_ = i + 1;
    }
    goTop();
    return tag != nullptr;
}

// Builds the tags into a new file beside `path` and renames it into place (exclusive use
// only), so a crash part-way leaves the file as it was. `options` go with the last tag. False
// when that build was cancelled: the file at `path` is then unchanged.
bool WorkArea::buildFileBeside(const std::string &path, const std::vector<CdxTagDef> &defs,
                               const IndexBuildOptions *options, const std::vector<CdxTag *> &carried)
{
    auto &fs = FileSystem::current();
    const std::string tmp = besideIndex(path);
    try {
        auto file = CdxFile::create(tmp, false);
        for (size_t i = 0; i < defs.size(); ++i) {
            const CdxTagDef &def = defs[i];
            if (i < carried.size() && carried[i]) {
                carryTag(*file, def, *carried[i]);
                continue;
            }
            Expression key = compileFor(*this, def.keyExpr, path, def.name);
            Expression cond;
            if (!def.forExpr.empty()) cond = compileFor(*this, def.forExpr, path, def.name);
            if (!buildTag(*file, def, key, cond, i + 1 == defs.size() ? options : nullptr)) {
                file.reset();
                fs.remove(tmp);
                return false;
            }
        }
        file->commit(true);
        file.reset();
        fs.rename(tmp, path);
    } catch (...) {
        if (fs.exists(tmp)) fs.remove(tmp); // the file at `path` is as it was
        throw;
    }
    return true;
}

// A tag this program cannot evaluate goes into the new file with the keys it had: the table
// has not changed since (changes are refused while such a tag is there), so they still hold,
// and the program that wrote the tag finds it as it was.
void WorkArea::carryTag(CdxFile &to, const CdxTagDef &def, CdxTag &from)
{
    auto builder = to.buildTag(def);
    for (bool on = from.first(); on; on = from.next())
        builder->add(from.key(), from.recno());
    builder->finish();
}

// A tag built again in an exclusive open: the file is written anew beside with its other tags
// and the new one last, and replaces the old one only once complete.
CdxTag *WorkArea::rebuildTagBeside(CdxFile &file, const CdxTagDef &def, const IndexBuildOptions &options)
{
    std::vector<CdxTagDef> defs;
    std::vector<CdxTag *> carried;
    for (size_t i = 0; i < file.tagCount(); ++i) {
        CdxTag &t = file.tag(i);
        if (Upper(t.name()) == Upper(def.name)) continue;
        defs.push_back(
            {t.name(), t.keyExpr(), t.forExpr(), t.keyLength(), t.keyType(), t.unique(), t.descending()});
        const bool unusable = std::any_of(orders_.begin(), orders_.end(),
                                          [&](const Order &o) { return o.tag == &t && o.unusable; });
        carried.push_back(unusable ? &t : nullptr);
    }
    defs.push_back(def);
    const std::string path = file.path();
    if (!buildFileBeside(path, defs, &options, carried)) return nullptr;
    file.commit();
    auto it = std::find_if(indexes_.begin(), indexes_.end(), [&](auto &f) { return f.get() == &file; });
    orders_.clear();
    order_ = 0;
    it->reset();
    indexes_.erase(it);
    adopt(CdxFile::open(path, false));
    return indexes_.back()->findTag(def.name);
}

void WorkArea::rebuildIndexes(bool zapped)
{
    const char *what = zapped ? "zap" : "pack";
    if (table_->readOnly())
        throw Error(ErrorKind::Argument, std::string("cannot ") + what + ": the table is open read-only",
                    table_->path());
    if (table_->shared())
        throw Error(ErrorKind::ShareConflict, std::string(what) + " needs exclusive use of the table",
                    table_->path());
    commit();
    struct Saved {
        std::string path;
        std::vector<CdxTagDef> defs;
    };
    std::vector<Saved> saved;
    for (auto &f : indexes_) {
        Saved s{f->path(), {}};
        for (size_t i = 0; i < f->tagCount(); ++i) {
            CdxTag &t = f->tag(i);
            s.defs.push_back(
                {t.name(), t.keyExpr(), t.forExpr(), t.keyLength(), t.keyType(), t.unique(), t.descending()});
        }
        saved.push_back(std::move(s));
    }
    std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> scopes;
    for (const Order &o : orders_)
        scopes.emplace_back(o.scopeTop, o.scopeBottom);
    const size_t ctl = order_;
    orders_.clear();
    indexes_.clear();
    order_ = 0;

    // Without its index files a crash in between leaves a table whose indexes are rebuilt on
    // the next open, never an index that points at the records as they were.
    auto &fs = FileSystem::current();
    for (const Saved &s : saved)
        if (fs.exists(s.path)) fs.remove(s.path);
    std::exception_ptr failure;
    try {
        zapped ? table_->zap() : table_->pack();
    } catch (...) {
        failure = std::current_exception(); // the table is as it was: index it as it is
    }
    for (const Saved &s : saved) {
        buildFileBeside(s.path, s.defs, nullptr);
        adopt(CdxFile::open(s.path, false));
    }
    reloadOrders();
    for (size_t i = 0; i < orders_.size() && i < scopes.size(); ++i)
        orders_[i].scopeTop = scopes[i].first, orders_[i].scopeBottom = scopes[i].second;
    order_ = ctl <= orders_.size() ? ctl : 0;
    if (failure) std::rethrow_exception(failure);
    goTop();
}

} // namespace xbase
