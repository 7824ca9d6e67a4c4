// The tool-bar dictionary chooser and the pick list of DeleteDictionary.
#include "core/ui/dict_chooser.h"

#include "core/global.h"
#include "core/globals.h"
#include "core/ui/ansi_text.h"
#include "core/ui/shared_dialogs.h"
#include "platform/ascii.h"

#include <QAbstractItemView>

#include <algorithm>

namespace core::ui
{

namespace
{

// This item always sits at index 0, so names_[i] belongs to item i + 1. The index sums in select,
// remove and dictionaryAt rest on that shift.
constexpr const char *kDefaultItem = "Default dictionary";

} // namespace

DictChooserBox::DictChooserBox(QWidget *parent) : QComboBox(parent)
{
    setObjectName("DictChooser");
    setToolTip("Select a database dictionary");
    // 130 pixels as designed, or wider where the desktop's font needs it for the first item.
    setFixedWidth(std::max(130, fontMetrics().horizontalAdvance(kDefaultItem) + 40));
    view()->setMinimumWidth(std::max(150, width()));
    addItem(kDefaultItem);
    updateEnabled();
    // Only the user's choice loads a dictionary; the code's own selections do not.
    connect(this, &QComboBox::activated, this, &DictChooserBox::chosen);
}

// Rebuilds the items and names_ together and ends on the default item, so a caller that wants
// another dictionary shown has to call select afterwards.
void DictChooserBox::setDictionaries(const std::vector<std::string> &names)
{
    // Clearing and refilling moves the current index; the blocker keeps listeners from seeing
    // those passing states.
    const QSignalBlocker quiet(this);
    clear();
    addItem(kDefaultItem);
    names_ = names;
    for (const std::string &name : names_)
        addItem(fromAnsi(name));
    setCurrentIndex(0);
    updateEnabled();
}

void DictChooserBox::select(const std::string &name)
{
    const QSignalBlocker quiet(this);
    const auto at = std::find_if(names_.begin(), names_.end(),
                                 [&](const std::string &item) { return platform::equalsNoCase(item, name); });
    // With names "A" and "B", select("b") finds position 1 and sets item 2. An empty or unknown
    // name falls back to the default item.
    setCurrentIndex(name.empty() || at == names_.end() ? 0 : int(at - names_.begin()) + 1);
}

void DictChooserBox::remove(const std::string &name)
{
    const QSignalBlocker quiet(this);
    // The match is exact here, whereas select ignores case. An unknown name changes nothing.
    const auto at = std::find(names_.begin(), names_.end(), name);
    if (at == names_.end()) return;
    // The item and its name must go together, or every later item would stand for the wrong
    // dictionary.
    removeItem(int(at - names_.begin()) + 1);
    names_.erase(at);
    updateEnabled();
}

std::string DictChooserBox::dictionaryAt(int index) const
{
    // Index 0, the -1 of an empty selection and anything past the end all give the empty name.
    return index >= 1 && size_t(index) <= names_.size() ? names_[size_t(index - 1)] : std::string();
}

void DictChooserBox::chosen(int index)
{
    // The default item passes an empty name to SetDict. Without a GLOBAL object the choice has no
    // effect.
    if (GLOBAL *global = OGLOBAL()) global->SetDict(dictionaryAt(index));
}

void DictChooserBox::setBarEnabled(bool enabled)
{
    barEnabled_ = enabled;
    updateEnabled();
}

void DictChooserBox::setDatabaseOpen(bool open)
{
    databaseOpen_ = open;
    updateEnabled();
}

void DictChooserBox::updateEnabled()
{
    // The default item counts as one, so more than one means at least one real dictionary.
    // Whatever changes the flags or the items must call this again.
    setEnabled(barEnabled_ && !databaseOpen_ && count() > 1);
}

std::optional<std::string> QtDictWindows::pickDictionary(const std::vector<std::string> &names)
{
    const std::optional<std::string> chosen =
        MSGLIST(names, "Delete a dictionary", 9, 9, 22, 50, "&Delete", parent_);
    // A closed dialog and an empty choice both count as no dictionary picked, so the caller never
    // receives an empty name.
    if (!chosen || chosen->empty()) return std::nullopt;
    return chosen;
}

} // namespace core::ui
