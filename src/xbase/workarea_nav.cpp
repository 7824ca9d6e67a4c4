// Moving the record pointer of a work area: natural and tag order, scopes, the filter and the
// deleted flag, seeks, key numbers, and relations that move child areas along.
//
// In tag order the tag's cursor stands on the current record's entry while cursorOn_ holds.
// A move that lands elsewhere (goTo, a changed key, another order) clears it, and the next step
// finds the record's place in the tag again from its key.
#include <cstring>
#include <functional>

#include "xbase/cdx_file.h"
#include "xbase/error.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace xbase
{

bool WorkArea::visible() const
{
    if (ws_.deletedHidden() && table_->deleted()) return false;
    if (filterFn_ && !filterFn_(*this)) return false;
    if (filterExpr_.valid() && !filterExpr_.evalLogical(this)) return false;
    return true;
}

void WorkArea::toPhantom()
{
    table_->go(0);
    eof_ = true;
    cursorOn_ = false;
}

uint32_t WorkArea::recCount()
{
    return table_->shared() ? table_->refreshRecCount() : table_->recCount();
}

// --- natural order -------------------------------------------------------------------------

bool WorkArea::naturalForward(uint32_t from)
{
    for (uint32_t r = from;; ++r) {
        if (r > table_->recCount() && (!table_->shared() || r > table_->refreshRecCount())) return false;
        table_->go(r);
        if (visible()) return true;
    }
}

bool WorkArea::naturalBackward(uint32_t from)
{
    for (uint32_t r = from; r >= 1; --r) {
        table_->go(r);
        if (visible()) return true;
    }
    return false;
}

// --- tag order -----------------------------------------------------------------------------

bool WorkArea::withinTop(const Order &o, std::string_view key) const
{
    if (!o.scopeTop) return true;
    const std::string &b = *o.scopeTop;
    int c = std::memcmp(key.data(), b.data(), std::min(key.size(), b.size()));
    return (o.descending ? -c : c) >= 0;
}

bool WorkArea::withinBottom(const Order &o, std::string_view key) const
{
    if (!o.scopeBottom) return true;
    const std::string &b = *o.scopeBottom;
    int c = std::memcmp(key.data(), b.data(), std::min(key.size(), b.size()));
    return (o.descending ? -c : c) <= 0;
}

// The cursor on the first entry within the scope (visible or not); false when there is none.
bool WorkArea::tagFirst(Order &o)
{
    if (!o.scopeTop) return o.tag->first();
    o.tag->seek(*o.scopeTop, true);
    return o.tag->positioned();
}

// The cursor on the last entry within the scope's bottom.
bool WorkArea::tagLast(Order &o)
{
    if (!o.scopeBottom || o.scopeBottom->empty()) return o.tag->last();
    // The first entry past the scope starts with the bound counted one up in tag order (one
    // down for a descending tag); the entry before it is the last one within.
    std::string s = *o.scopeBottom;
    bool carry = true;
    for (size_t i = s.size(); i-- > 0 && carry;) {
        auto c = static_cast<unsigned char>(s[i]);
        if (!o.descending) {
            carry = c == 0xFF;
            s[i] = static_cast<char>(carry ? 0 : c + 1);
        } else {
            carry = c == 0;
            s[i] = static_cast<char>(carry ? 0xFF : c - 1);
        }
    }
    if (carry) return o.tag->last();
    o.tag->seek(s, true);
    return o.tag->positioned() ? o.tag->prev() : o.tag->last();
}

// Puts the cursor on the current record's entry (true), or, for a record without one, on the
// entry that follows its place in tag order (false; the cursor may then be at the end).
bool WorkArea::syncCursor(Order &o)
{
    CdxTag &t = *o.tag;
    if (cursorOn_ && t.positioned() && t.recno() == table_->recNo()) return true;
    cursorOn_ = false;
    const std::string key = currentKey(o);
    const bool inTag = !o.cond.valid() || o.cond.evalLogical(this);
    if (inTag && t.find(key, table_->recNo())) return cursorOn_ = true;
    t.seek(key, true);
    return false;
}

// From the cursor's entry on (included), the first entry within the scope whose record is
// visible: its record becomes current. With a prefix, stops at the first key without it.
bool WorkArea::walk(Order &o, bool forward, bool ok, const std::string *prefix)
{
    CdxTag &t = *o.tag;
    while (ok) {
        const std::string &k = t.key();
        if (forward ? !withinBottom(o, k) : !withinTop(o, k)) break;
        if (prefix && k.compare(0, prefix->size(), *prefix) != 0) break;
        const uint32_t r = t.recno();
        // An entry for a record the table does not hold would put the area on the phantom
        // record without eof(), from where the next step finds that entry again.
        if (r == 0 || (r > table_->recCount() && (!table_->shared() || r > table_->refreshRecCount())))
            throwCorrupt(o.file->path(), -1,
                         "tag " + t.name() + " lists record " + std::to_string(r) + " of a table of " +
                             std::to_string(table_->recCount()) + " records");
        table_->go(r);
        if (visible()) return cursorOn_ = true;
        ok = forward ? t.next() : t.prev();
    }
    return cursorOn_ = false;
}

bool WorkArea::stepForward()
{
    if (order_ == 0) return naturalForward(table_->recNo() + 1);
    Order &o = controlling();
    bool ok = syncCursor(o) ? o.tag->next() : o.tag->positioned();
    if (ok && !withinTop(o, o.tag->key())) ok = tagFirst(o); // a record before the scope
    return walk(o, true, ok);
}

bool WorkArea::stepBack()
{
    if (order_ == 0) return naturalBackward(eof_ ? recCount() : table_->recNo() - 1);
    Order &o = controlling();
    bool ok;
    if (eof_) {
        ok = tagLast(o);
    } else if (syncCursor(o)) {
        ok = o.tag->prev();
    } else {
        ok = o.tag->positioned() ? o.tag->prev() : o.tag->last();
    }
    if (ok && !withinBottom(o, o.tag->key())) ok = tagLast(o); // a record past the scope
    return walk(o, false, ok);
}

// --- moves ---------------------------------------------------------------------------------

void WorkArea::goTop()
{
    flushPending();
    found_ = eof_ = bof_ = false;
    bool ok;
    if (order_ == 0) {
        recCount();
        ok = naturalForward(1);
    } else {
        Order &o = controlling();
        ok = walk(o, true, tagFirst(o));
    }
    if (!ok) toPhantom(), bof_ = true;
    syncChildren();
}

void WorkArea::goBottom()
{
    flushPending();
    found_ = eof_ = bof_ = false;
    bool ok;
    if (order_ == 0) {
        ok = naturalBackward(recCount());
    } else {
        Order &o = controlling();
        ok = walk(o, false, tagLast(o));
    }
    if (!ok) toPhantom(), bof_ = true;
    syncChildren();
}

void WorkArea::goTo(uint32_t recno)
{
    flushPending();
    found_ = bof_ = cursorOn_ = false;
    table_->go(recno);
    eof_ = table_->phantom();
    syncChildren();
}

void WorkArea::skip(int64_t n)
{
    flushPending();
    found_ = false;
    if (n > 0) {
        bof_ = false;
        for (; n > 0 && !eof_; --n)
            if (!stepForward()) toPhantom();
    } else if (n < 0) {
        for (; n < 0; ++n) {
            if (!stepBack()) {
                // Before the first record: back on it, with bof() telling.
                eof_ = false;
                const bool any =
                    order_ == 0 ? naturalForward(1) : walk(controlling(), true, tagFirst(controlling()));
                if (!any) toPhantom();
                bof_ = true;
                break;
            }
            eof_ = bof_ = false;
        }
    } else if (!eof_) {
        table_->refresh(); // skip 0 reads the record again as it is now
    }
    syncChildren();
}

bool WorkArea::seek(const Value &key, bool soft)
{
    flushPending();
    Order &o = controlling();
    std::string k = keyBytes(o, key, "seek key");
    if (k.size() > o.keyLength) k.resize(o.keyLength);
    found_ = eof_ = bof_ = false;
    CdxTag &t = *o.tag;
    t.seek(k, true);
    bool ok = t.positioned();
    if (ok && !withinTop(o, t.key())) ok = tagFirst(o);
    if (walk(o, true, ok, soft ? nullptr : &k))
        found_ = t.key().compare(0, k.size(), k) == 0;
    else
        toPhantom();
    syncChildren();
    return found_;
}

uint64_t WorkArea::keyNo()
{
    flushPending();
    if (eof_) return 0;
    if (order_ == 0) return table_->recNo();
    Order &o = controlling();
    if (!syncCursor(o)) return 0;
    uint64_t n = o.tag->keyNo();
    if (o.scopeTop) {
        const uint64_t base = tagFirst(o) ? o.tag->keyNo() : n;
        cursorOn_ = false;
        n = n >= base ? n - base + 1 : 0;
    }
    return n;
}

uint64_t WorkArea::keyCount()
{
    flushPending();
    if (order_ == 0) return recCount();
    Order &o = controlling();
    if (!o.scopeTop && !o.scopeBottom) return o.tag->keyCount();
    cursorOn_ = false;
    if (!tagFirst(o) || !withinBottom(o, o.tag->key())) return 0;
    const uint64_t first = o.tag->keyNo();
    if (!tagLast(o) || !withinTop(o, o.tag->key())) return 0;
    const uint64_t last = o.tag->keyNo();
    return last >= first ? last - first + 1 : 0;
}

bool WorkArea::goToKeyNo(uint64_t n)
{
    flushPending();
    found_ = bof_ = false;
    if (order_ == 0) {
        if (n == 0 || n > recCount()) {
            toPhantom();
            syncChildren();
            return false;
        }
        goTo(uint32_t(n));
        return true;
    }
    Order &o = controlling();
    cursorOn_ = false;
    uint64_t base = 1;
    if (o.scopeTop) {
        if (!tagFirst(o)) n = 0;
        else base = o.tag->keyNo();
    }
    const bool ok = n > 0 && o.tag->goToKeyNo(base + n - 1) && withinBottom(o, o.tag->key()) &&
                    withinTop(o, o.tag->key());
    if (!ok) {
        toPhantom();
        syncChildren();
        return false;
    }
    const uint32_t r = o.tag->recno();
    if (r == 0 || (r > table_->recCount() && (!table_->shared() || r > table_->refreshRecCount())))
        throwCorrupt(o.file->path(), -1, "tag " + o.tag->name() + " lists a record the table does not hold");
    table_->go(r);
    eof_ = false;
    cursorOn_ = true;
    syncChildren();
    return true;
}

// --- scopes and filter ---------------------------------------------------------------------

void WorkArea::setScopeTop(const Value &key)
{
    Order &o = controlling();
    std::string k = keyBytes(o, key, "scope");
    if (k.size() > o.keyLength) k.resize(o.keyLength);
    o.scopeTop = std::move(k);
}

void WorkArea::setScopeBottom(const Value &key)
{
    Order &o = controlling();
    std::string k = keyBytes(o, key, "scope");
    if (k.size() > o.keyLength) k.resize(o.keyLength);
    o.scopeBottom = std::move(k);
}

void WorkArea::clearScope()
{
    if (order_ == 0) return;
    orders_[order_ - 1].scopeTop.reset();
    orders_[order_ - 1].scopeBottom.reset();
}

void WorkArea::setFilter(std::string_view text)
{
    if (text.empty()) return clearFilter();
    filterExpr_ = Expression::compile(text, this);
    filterFn_ = nullptr;
    filterText_ = std::string(text);
}

void WorkArea::setFilter(std::function<bool(const WorkArea &)> predicate)
{
    clearFilter();
    filterFn_ = std::move(predicate);
}

void WorkArea::clearFilter()
{
    filterExpr_ = Expression();
    filterFn_ = nullptr;
    filterText_.clear();
}

// --- relations -----------------------------------------------------------------------------

void WorkArea::setRelation(WorkArea &child, std::string_view keyExpr)
{
    std::function<bool(const WorkArea &)> reaches = [&](const WorkArea &a) {
        if (&a == this) return true;
        for (const Relation &r : a.relations_)
            if (reaches(*r.child)) return true;
        return false;
    };
    if (reaches(child))
        throw Error(ErrorKind::Argument,
                    "a relation from " + alias_ + " into " + child.alias_ + " would run in a circle");
    relations_.push_back({&child, Expression::compile(keyExpr, this)});
    syncChildren();
}

void WorkArea::clearRelations()
{
    relations_.clear();
}

void WorkArea::dropRelationsTo(const WorkArea &child)
{
    std::erase_if(relations_, [&](const Relation &r) { return r.child == &child; });
}

void WorkArea::holdRelations(bool hold)
{
    relationsHeld_ = hold;
    if (!hold) syncChildren();
}

void WorkArea::syncChildren()
{
    if (relationsHeld_) return;
    for (Relation &r : relations_) {
        if (eof_)
            r.child->followParent(Value(), true);
        else
            r.child->followParent(r.key.eval(this), false);
    }
}

void WorkArea::followParent(const Value &key, bool parentAtEnd)
{
    if (parentAtEnd) {
        flushPending();
        found_ = bof_ = false;
        toPhantom();
        syncChildren();
    } else if (order_ == 0) {
        if (!key.isNumber())
            throw Error(ErrorKind::Argument,
                        "a relation into " + alias_ + " in natural order needs a record number");
        goTo(key.num() >= 1 && key.num() <= 4294967295.0 ? static_cast<uint32_t>(key.num()) : 0);
        found_ = !eof_;
    } else {
        seek(key, false);
    }
}

} // namespace xbase
