// Small dialogs every subsystem uses: the one-value input box, the list picker, the range
// and list editors and the two-list selection. Texts are ANSI bytes. A dialog's objectName
// is its resource name and its controls' objectNames are their numbers ("101").
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace core::ui
{

// Input box: true on "&Ok" with the edited value put back (at its former width when it had
// one); false on "&Cancel". `bitmap` is an image file or a ":/" resource, shown when given.
// Dialog "MSGGET" with "prompt", "value", "bitmap", "ok" and "cancel".
bool MSGGET(const std::string &title, const std::string &prompt, std::string &value,
            const std::string &bitmap = {}, QWidget *parent = nullptr);

// List picker: the chosen item, "" on "&Cancel"; nullopt (after the message) without items.
// Top, left, bottom and right are rows and columns. Dialog "MSGLIST" with "list", "cancel"
// and "choose".
std::optional<std::string> MSGLIST(const std::vector<std::string> &items,
                                   const std::string &title = "Array list", int top = 9, int left = 9,
                                   int bottom = 22, int right = 50, const std::string &button = "&Close",
                                   QWidget *parent = nullptr);

// Range editor ("Range_of_items") for numbers or texts. No range (or an empty bound) starts
// as {0, 0} or two texts of 30 blanks; that starting range is what Cancel and a refused
// range return.
using NumberRange = std::pair<double, double>;
using TextRange = std::pair<std::string, std::string>;
NumberRange ITEM_RANGE(const std::optional<NumberRange> &range, const std::string &picture = {},
                       QWidget *parent = nullptr);
TextRange ITEM_RANGE(const std::optional<TextRange> &range, const std::string &picture = {},
                     QWidget *parent = nullptr);

// List editor ("Define_List"): the edited list on "&OK", the given one otherwise.
std::vector<double> ITEM_LIST(const std::vector<double> &list, const std::string &picture = {},
                              QWidget *parent = nullptr);
std::vector<std::string> ITEM_LIST(const std::vector<std::string> &list, const std::string &picture = {},
                                   QWidget *parent = nullptr);

// Two-list selection ("Multi_Select"): the selected items in order on "&Save", an empty list
// on "&Cancel", nullopt when the user asks for the default fields ("&Default", offered when
// `defaultAllowed`: the caller knows whether exactly one database is open).
std::optional<std::vector<std::string>> MULTISELECT(const std::vector<std::string> &available,
                                                    const std::vector<std::string> &selected = {},
                                                    const std::string &title = "Multiple select picklist",
                                                    bool defaultAllowed = false, QWidget *parent = nullptr);

} // namespace core::ui
