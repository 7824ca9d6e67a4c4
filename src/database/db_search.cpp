// SEARCH: a relevé found by its number (in the open database, else in the first database of
// the catalogue whose range holds it) or by the value of another header field.
#include <algorithm>

#include "core/dictionary.h"
#include "core/global_ports.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/db_common.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace database
{

namespace
{

// Kept from call to call.
std::string lastText;
// Zero-based position in the search form's list of fields; without a value until a search form has
// been accepted, which lets SEARCH choose a starting field.
std::optional<int> lastField;

void showFound()
{
    if (core::BrowsePort *browse = core::OBROWSE()) browse->reset();
}

// Compares by the field's own type. The text must arrive trimmed, as searchField passes it;
// character and memo values must then equal it whole, upper and lower case being distinct.
bool matches(const xbase::Value &value, const std::string &text)
{
    switch (value.type()) {
    case xbase::Type::Character:
    case xbase::Type::Memo:
        return trimmedText(value.str()) == text;
    case xbase::Type::Numeric:
        return value.num() == xbase::Val(text).value;
    case xbase::Type::Date:
        return value.dateValue() == xbase::CToD(text);
    case xbase::Type::Logical:
        // Only the first letter counts: "Yes" and "t" look for true, while "n" or an empty text
        // looks for false.
        return value.logical() == (!text.empty() && std::string("TtYy").find(text[0]) != std::string::npos);
    default:
        return false;
    }
}

// Tries the open database first, and goes to the catalogue only when the number is not there or no
// single database is open.
bool searchNumber(long number)
{
    core::GLOBAL *global = core::OGLOBAL();
    xbase::WorkArea *hab = core::workspace().find(kHabAlias);
    const bool oneOpen = global && global->aDbfSels.size() == 1 && hab;
    if (oneOpen && seekReleveNumber(*hab, number)) {
        showFound();
        return true;
    }
    if (global) {
        // Both ends of the range count, but a range may have gaps: with 100 to 500, number 300
        // selects the entry even if no such relevé exists. Later entries are not tried then.
        const auto holder =
            std::find_if(global->aDbfNames.begin(), global->aDbfNames.end(), [&](const auto &e) {
                return e && e->found.low <= number && number <= e->found.high;
            });
        // The open database has already been searched, so it is not opened a second time when its
        // own range holds the number.
        const bool isOpen = holder != global->aDbfNames.end() && oneOpen &&
                            platform::equalsNoCase(platform::withSlash((*holder)->path),
                                                   platform::withSlash(global->aDbfSels.front()->path));
        if (holder != global->aDbfNames.end() && !isOpen) {
            closeHeaderBrowse();
            if (global->aDbfSels.size() > 1) global->aDbfSels.clear();
            if (_OPENDATABASE(*holder)) {
                if (xbase::WorkArea *opened = core::workspace().find(kHabAlias);
                    opened && seekReleveNumber(*opened, number)) {
                    // The selection is set to the found database before its browse is opened.
                    global->aDbfSels = {*holder};
                    openHeaderBrowse();
                    return true;
                }
            }
            CLOSEDATABASE();
        }
    }
    core::prompt().alert("Releve " + std::to_string(number) + " not found");
    return false;
}

// Reads the records from the top in the current order and stops at the first match, so repeating
// the same search ends at the same record. Without a match the earlier record is restored.
bool searchField(int field, const std::string &typed)
{
    xbase::WorkArea *hab = core::workspace().find(kHabAlias);
    if (!hab) return false;
    const std::string text = trimmedText(typed);
    const uint32_t at = hab->recNo();
    for (hab->goTop(); !hab->eof(); hab->skip())
        if (matches(hab->fieldValue(field), text)) {
            showFound();
            return true;
        }
    hab->goTo(at);
    core::prompt().alert("Releve " + text + " not found");
    return false;
}

} // namespace

// Looks the number up through the releve_nr tag and puts the caller's order back. The record
// pointer ends on the relevé when it is found, otherwise where it was.
bool seekReleveNumber(xbase::WorkArea &hab, long number)
{
    const size_t order = hab.order();
    const size_t tag = hab.orderPosition("releve_nr");
    if (tag == 0) return false;
    const uint32_t at = hab.recNo();
    hab.setOrder(tag);
    // The key is text of width 6, padded on the left: 123 is sought as three spaces and "123".
    const bool found = hab.seek(xbase::Value::character(xbase::Str(double(number), 6, 0)));
    // Taken while the seek's position still stands, before the order is changed back.
    const uint32_t record = hab.recNo();
    hab.setOrder(order);
    hab.goTo(found ? record : at);
    return found;
}

// A positive number is searched at once; zero or less brings up the search form.
bool SEARCH(long nReleve)
{
    core::GLOBAL *global = core::OGLOBAL();
    if (!global) return false;
    const bool oneOpen = global->aDbfSels.size() == 1 && core::workspace().find(kHabAlias);
    if (nReleve > 0) return searchNumber(nReleve);

    SearchForm form;
    const std::vector<core::DictRow> &rows = oneOpen ? global->aDictHab : dictRows(2);
    // Without a single open database only the first row is offered, the relevé number, since other
    // fields need an open table to search.
    for (size_t i = 0; i < rows.size() && (oneOpen || i < 1); ++i) {
        form.labels.push_back(core::dictText(rows[i], core::kDicDesc));
        form.pictures.push_back(core::dictText(rows[i], core::kDicPict));
        form.widths.push_back(int(core::dictNumber(rows[i], core::kDicLen)));
    }
    // Guarantees an entry at position 0, which the choice of form.field below relies on.
    if (form.labels.empty()) {
        form.labels = {"Releve number"};
        form.pictures = {"@ 999999"};
        form.widths = {6};
    }
    const int preset = lastField.value_or(oneOpen && QMNVERSION() ? 54 : 0);
    // The remembered position may lie beyond the present list, for example after another database
    // was opened; it then falls back to 0.
    form.field = oneOpen && size_t(preset) < form.labels.size() ? preset : 0;
    form.fieldEnabled = oneOpen;
    form.value = lastText;
    form.valuePicture = oneOpen ? form.pictures[size_t(form.field)] : "@ 999999";
    if (!commandWindows().search(form)) return false;
    // Only the remembered text is cut to 30 characters; the search below uses the full value. It
    // is stored before the empty test, so an accepted empty value also clears the old one.
    lastText = form.value.substr(0, std::min<size_t>(form.value.size(), 30));
    lastField = form.field;
    if (trimmedText(form.value).empty()) return false;
    if (form.field == 0) return searchNumber(long(xbase::Val(form.value).value));
    if (!oneOpen) return false;
    // The list position serves directly as the field index, so the dictionary rows must stand in
    // the order of the table's fields.
    return searchField(form.field, form.value);
}

} // namespace database
