// The recently-used lists (mru.h).
#include "mainwin/mru.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <array>

#include "core/access.h"
#include "core/globals.h"
#include "core/ui/ansi_text.h"
#include "mainwin/frame_action.h"
#include "platform/ascii.h"
#include "platform/profile_file.h"
#include "xbase/error.h"

namespace mainwin
{

namespace
{

// The databases, the species lists and the popup lists.
std::array<QPointer<TMru>, 3> &lists()
{
    // Each slot is a QPointer, so it reads null by itself once its list is destroyed along with
    // the menu.
    static std::array<QPointer<TMru>, 3> all;
    return all;
}

std::string entryOf(const QAction *item)
{
    // The entry lives in the item's data as raw bytes, apart from the displayed text, so numbering
    // and text conversion never alter it.
    const QByteArray bytes = item->data().toByteArray();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// A key of the form "1", "2" ... (no sign, no leading zero).
int keyNumber(const std::string &key)
{
    // Anything that is not a plain number gives 0, which write() never takes for a stale key. Four
    // digits at most keep n within 9999, so it cannot overflow: "12" gives 12, while "07", "1a"
    // and "12345" give 0.
    if (key.empty() || key.size() > 4 || key[0] == '0') return 0;
    int n = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

} // namespace

std::string NONUMBER(const std::string &cPrompt)
{
    const auto blank = cPrompt.find(' ');
    return blank == std::string::npos ? cPrompt : cPrompt.substr(blank + 1);
}

std::string mruPrompt(int position, const std::string &entry)
{
    return "&" + std::to_string(position) + " " + entry;
}

std::string mruEntry(std::string_view item)
{
    std::string entry(item);
    // A line break cannot be stored in the settings file.
    std::replace_if(entry.begin(), entry.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return std::string(platform::trimBlanks(entry));
}

TMru::TMru(std::string iniFile, std::string section, int maxItems, std::string msg, Action action, QMenu *menu,
           int menuPos)
    : QObject(menu), nMaxItems(std::max(maxItems, 1)), cIniFile(std::move(iniFile)), cSection(std::move(section)),
      cMsg(std::move(msg)), oMenu(menu), nMenuPos(menuPos), bAction(std::move(action))
{
    // A position of -1, or one past the end, becomes the end of the menu as it stands now; actions
    // added later do not move it.
    if (oMenu && (nMenuPos < 0 || nMenuPos > int(oMenu->actions().size())))
        nMenuPos = int(oMenu->actions().size());
    if (nMenuPos < 0) nMenuPos = 0;

    platform::ProfileFile ini(cIniFile);
    try {
        if (!cIniFile.empty()) ini.load();
    } catch (const xbase::Error &) {
        // An unreadable settings file gives an empty list; the next Save rewrites it.
    }
    std::vector<std::string> read;
    // Gaps close up on reading: with keys "1" and "3" filled and "2" empty, the entries are shown
    // as 1 and 2. The file itself changes only at the next Save or Clear.
    for (int key = 1; key <= nMaxItems; ++key) {
        const std::string value = mruEntry(ini.getString(cSection, std::to_string(key)));
        if (!value.empty()) read.push_back(value);
    }
    if (!oMenu) return;
    // The separator has to go in before the insertion point is worked out, because it shifts that
    // point by one. In a menu A, B, C with nMenuPos 2 it lands at index 2, so `at` is 3 and the
    // entries go between it and C.
    if (!read.empty()) ensureSeparator();
    QAction *before = nullptr;
    const QList<QAction *> actions = oMenu->actions();
    const int at = nMenuPos + (oSeparator ? 1 : 0);
    if (at < int(actions.size())) before = actions[at];
    for (const std::string &entry : read) {
        QAction *item = newItem(entry);
        // Every entry goes before the same action, which keeps the order of the file; a null
        // `before` appends.
        oMenu->insertAction(before, item);
        aItems.push_back(item);
    }
    renumber();
}

TMru::~TMru()
{
    // A list withdraws only its own registration, so destroying a replaced list leaves its
    // successor installed. The casts are needed because each interface is a separate base with its
    // own address.
    if (database::databaseMru() == static_cast<database::DatabaseMru *>(this)) database::installDatabaseMru(nullptr);
    if (species::mruSpecies() == static_cast<species::MruSpecies *>(this)) species::installMruSpecies(nullptr);
    if (core::mruPopups() == static_cast<core::MruPopups *>(this)) core::installMruPopups(nullptr);
}

QAction *TMru::newItem(const std::string &entry)
{
    auto *item = new QAction(oMenu);
    item->setData(QByteArray(entry.data(), qsizetype(entry.size())));
    item->setStatusTip(core::ui::fromAnsi(cMsg));
    // The entry is read when the item is triggered, not when it is made, since Save moves entries
    // between existing items. With `this` as context the connection ends with the list.
    QObject::connect(item, &QAction::triggered, this, [this, item] {
        // NONUMBER of the prompt, taken from the entry itself: it keeps bytes the display
        // cannot hold.
        const std::string entry = entryOf(item);
        if (bAction) runAction(cSection, [&] { bAction(entry, *this); });
    });
    return item;
}

void TMru::ensureSeparator()
{
    // With nMenuPos 0 nothing stands above the list, so no separator is made. A second call leaves
    // the existing one alone.
    if (oSeparator || !oMenu || nMenuPos == 0) return;
    const QList<QAction *> actions = oMenu->actions();
    QAction *before = nMenuPos < int(actions.size()) ? actions[nMenuPos] : nullptr;
    oSeparator = oMenu->insertSeparator(before);
}

void TMru::renumber()
{
    int position = 0;
    for (QAction *item : aItems)
        item->setText(core::ui::fromAnsi(mruPrompt(++position, entryOf(item))));
}

void TMru::Save(const std::string &cItem)
{
    const std::string entry = mruEntry(cItem);
    if (entry.empty() || !oMenu) return;
    // The match is exact and byte for byte after mruEntry, so "Heide" and "heide" are two entries.
    const auto found = std::find_if(aItems.begin(), aItems.end(), [&](QAction *a) { return entryOf(a) == entry; });
    if (found != aItems.end()) {
        // The items above it shift down by one, each taking the text and state of the one above.
        for (auto i = size_t(found - aItems.begin()); i > 0; --i) {
            // Working upwards from the found slot copies each entry before it is overwritten.
            // Saving C in A, B, C gives A, B, B, then A, A, B, and the front then takes C. An
            // entry already at the top skips the loop.
            aItems[i]->setData(aItems[i - 1]->data());
            aItems[i]->setEnabled(aItems[i - 1]->isEnabled());
        }
    } else {
        ensureSeparator();
        QAction *before = nullptr;
        if (!aItems.empty()) {
            before = aItems.front();
        } else {
            const QList<QAction *> actions = oMenu->actions();
            const int at = nMenuPos + (oSeparator ? 1 : 0);
            if (at < int(actions.size())) before = actions[at];
        }
        QAction *item = newItem(entry);
        oMenu->insertAction(before, item);
        aItems.insert(aItems.begin(), item);
        // One insertion exceeds the limit by one at most, and nMaxItems is at least 1, so the item
        // dropped is never the new one.
        if (int(aItems.size()) > nMaxItems) {
            QAction *last = aItems.back();
            aItems.pop_back();
            oMenu->removeAction(last);
            last->deleteLater(); // it may be the item whose action is running
        }
    }
    aItems.front()->setData(QByteArray(entry.data(), qsizetype(entry.size())));
    aItems.front()->setEnabled(true);
    renumber();
    write();
}

void TMru::Clear()
{
    if (oMenu) {
        for (QAction *item : aItems) {
            oMenu->removeAction(item);
            // Deletion is deferred because Clear may be called from the action of one of these
            // items.
            item->deleteLater();
        }
        if (oSeparator) {
            oMenu->removeAction(oSeparator);
            oSeparator->deleteLater();
        }
    }
    aItems.clear();
    // The old separator still exists until its deferred deletion, so without this reset a Save
    // right after Clear would not make a new one.
    oSeparator = nullptr;
    if (cIniFile.empty()) return;
    try {
        platform::ProfileFile ini(cIniFile);
        ini.load();
        if (ini.removeSection(cSection)) ini.save();
    } catch (const xbase::Error &) {
        // The list in the menu is empty all the same; the settings file keeps its old list.
    }
}

void TMru::write() const
{
    if (cIniFile.empty()) return;
    try {
        platform::ProfileFile ini(cIniFile);
        // Loading first keeps the other sections, which the save would otherwise lose.
        ini.load();
        // After the loop this is the number of entries: with three listed, keys "4" and "7" are
        // removed, while a key such as "x" stays.
        int key = 0;
        for (const QAction *item : aItems)
            ini.writeString(cSection, std::to_string(++key), entryOf(item));
        // Numbered keys beyond the list would come back at the next start as stale entries.
        for (const std::string &name : ini.keys(cSection))
            if (keyNumber(name) > key) ini.removeKey(cSection, name);
        ini.save();
    } catch (const xbase::Error &) {
        // The menu holds the list for this run; the settings file keeps its old one.
    }
}

std::vector<std::string> TMru::entries() const
{
    std::vector<std::string> out;
    for (const QAction *item : aItems)
        out.push_back(entryOf(item));
    return out;
}

TMru *OMRUDBASES(TMru *oMru)
{
    lists()[0] = oMru;
    // The pointer converts to the interface base here; a null list withdraws the registration.
    database::installDatabaseMru(oMru);
    return oMru;
}

TMru *OMRUDBASES()
{
    return lists()[0];
}

TMru *OMRUSPECIES()
{
    return lists()[1];
}

TMru *OMRUPOPUPS()
{
    return lists()[2];
}

void setMruSpecies(TMru *oMru)
{
    lists()[1] = oMru;
    species::installMruSpecies(oMru);
}

void setMruPopups(TMru *oMru)
{
    lists()[2] = oMru;
    core::installMruPopups(oMru);
}

TMru *newDatabaseMru(QMenu &menu)
{
    const core::ACCESS *access = core::OACCESS();
    // Without ACCESS the file name is empty, so the list starts empty and lasts only for this run.
    // The menu owns it as its parent.
    auto *list = new TMru(access ? access->cIniFile : std::string(), "Mru databases", 10, "Open database",
                          [](const std::string &text, TMru &mru) { database::OPENMRUDBASE(text, mru); }, &menu, 0);
    return OMRUDBASES(list);
}

} // namespace mainwin
