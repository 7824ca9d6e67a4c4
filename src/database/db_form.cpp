// DEFINEFORM and RESETFORM: the header fields of a database's own form and table, kept in
// the [Forms] section of the settings file under the database's name.
#include <algorithm>

#include "core/access.h"
#include "core/dictionary.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/db_common.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "platform/profile_file.h"
#include "xbase/workarea.h"

namespace database
{

namespace
{

// Without an ACCESS object nothing is written and the caller is not told, so a changed form then
// lasts only in memory.
void writeForm(const std::string &name, const std::string &text)
{
    if (const core::ACCESS *access = core::OACCESS())
        platform::writeProfileString(access->cIniFile, "Forms", name, text);
}

} // namespace

// Blanks the stored text and empties the entry's own list together, so that memory and settings
// file agree. The file comes first, but neither step depends on the other.
void RESETFORM(const core::DbfEntryPtr &entry)
{
    if (!entry) return;
    writeForm(entry->name, "");
    entry->form.clear();
}

bool DEFINEFORM()
{
    core::GLOBAL *global = core::OGLOBAL();
    if (!global || global->aDbfSels.size() != 1) {
        core::prompt().alert("Open database first");
        return false;
    }
    // A copy of the pointer, so the code below does not depend on aDbfSels staying unchanged while
    // the database is reopened.
    const core::DbfEntryPtr entry = global->aDbfSels.front();
    // Labels of header fields 2 to the last, without field 6 (the cover scale).
    std::vector<std::pair<int, std::string>> fields;
    // Numbers are one-based and the dictionary index is zero-based: index 1 is stored as field 2,
    // and the skipped index 5 is field 6.
    for (size_t i = 1; i < global->aDictHab.size(); ++i)
        if (i != 5) fields.emplace_back(int(i + 1), core::dictText(global->aDictHab[i], core::kDicDesc));
    const auto labelOf = [&](int number) -> std::optional<std::string> {
        for (const auto &[n, label] : fields)
            if (n == number) return label;
        return std::nullopt;
    };
    std::vector<std::string> selected, available;
    // Walks the saved form, so the chosen labels keep their saved order. Number 6 and numbers
    // beyond the dictionary have no label here and drop out.
    for (int number : entry->form)
        if (const auto label = labelOf(number)) selected.push_back(*label);
    for (const auto &[n, label] : fields)
        if (std::find(entry->form.begin(), entry->form.end(), n) == entry->form.end()) available.push_back(label);

    const auto result =
        commandWindows().multiSelect(available, selected, "Compose header data form and table", true);
    // An empty list leaves the form as it was and ends the command; no list at all resets the
    // form.
    if (result && result->empty()) return false;
    if (!result) {
        RESETFORM(entry);
    } else {
        // Field 6 is not offered in the window, so it is put in front here. Choosing fields 3 and
        // 9 gives {6, 3, 9} and the text "6,3,9".
        std::vector<int> form = {6};
        std::string text = "6";
        for (const std::string &label : *result) {
            const auto field = std::find_if(fields.begin(), fields.end(), [&](const auto &f) { return f.second == label; });
            if (field == fields.end()) continue;
            form.push_back(field->first);
            text += "," + std::to_string(field->first);
        }
        entry->form = form;
        writeForm(entry->name, text);
    }
    // The database opens again at the same relevé, with the new form.
    uint32_t recno = 0;
    // Read before the browse closes and the database reopens; 0 stands for no record to return to.
    if (const xbase::WorkArea *hab = core::workspace().find(kHabAlias)) recno = hab->recNo();
    closeHeaderBrowse();
    if (_OPENDATABASE(entry)) {
        if (xbase::WorkArea *hab = core::workspace().find(kHabAlias); hab && recno) hab->goTo(recno);
        openHeaderBrowse();
    }
    return true;
}

} // namespace database
