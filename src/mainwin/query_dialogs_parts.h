// What the query builder's dialogs share: what they need to know of a field the user chose (its
// place in the common header or species fields, shape, edit picture, label, popup list and
// rule), and how their buttons run what they do.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "database/validators.h"
#include "xbase/value.h"

class QAbstractButton;
class QObject;

namespace mainwin::query_ui
{

struct QueryField {
    std::string name;
    char type = 'C';
    int width = 0;
    int decimals = 0;
    std::string picture; // the edit picture, trimmed
    std::string label;   // the long label, ANSI, right-trimmed
    int list = 0;        // the popup-list number of the dictionary
    xbase::Value rule;   // the compiled rule (a block), nil without one
};

// Field nField (from 1) of GLOBAL aComHabFlds (page 1) or aComAbuFlds (page 2); nothing
// outside them.
std::optional<QueryField> queryField(int nField, int nPage);
// The page's fields as the rules see them.
std::vector<database::FieldLayout> pageLayout(int nPage);
// The fixed fields at the start of the species table: four when the list has layers.
int basicSpeciesFields();
// Runs `action` when the button is clicked, through the action wrapper: what it throws is
// reported, never left to the event loop of the dialog it came from.
void onClick(QAbstractButton *button, QObject *context, std::function<void()> action);

} // namespace mainwin::query_ui
