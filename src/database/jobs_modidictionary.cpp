// The unfinished dictionary editor: the lines and file names it shows and its one question.
#include "database/jobs_modidictionary.h"

#include "core/dictionary.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/dbfolder.h"
#include "platform/ascii.h"
#include "xbase/runtime.h"

namespace database
{

namespace
{

// A borrowed pointer, null until setModiDictionaryWindow sets it. Whoever installs the window must
// keep it alive for as long as MODIDICTIONARY may run, or install null first.
ModiDictionaryWindow *installedWindow = nullptr;

// Header fields before this position are the fixed ones the editor leaves alone.
constexpr size_t kFirstExtended = 37;

} // namespace

std::string ModiDictionaryLine::text() const
{
    // The name takes ten columns and the numbers are right-aligned, so width 6 with 0 decimals
    // ends the line in "  6   0". The type is not padded, so the columns line up only while types
    // are equally long.
    return xbase::PadR(name, 10) + "  " + type + "  " + xbase::Str(width, 3, 0) + "  " +
           xbase::Str(decimals, 2, 0);
}

ModiDictionaryForm modiDictionaryForm()
{
    ModiDictionaryForm form;
    const auto &rows = dictRows(dictFileNr(DbTable::Header));
    // The position counts from 1 and the index from 0, so reading starts at index 36. A shorter
    // dictionary gives no lines.
    for (size_t i = kFirstExtended - 1; i < rows.size(); ++i) {
        const core::DictRow &row = rows[i];
        form.lines.push_back({std::string(platform::trimBlanks(core::dictText(row, core::kDicName))),
                              std::string(platform::trimBlanks(core::dictText(row, core::kDicType))),
                              int(core::dictNumber(row, core::kDicLen)),
                              int(core::dictNumber(row, core::kDicDec)),
                              std::string(platform::trimBlanks(core::dictText(row, core::kDicDesc)))});
    }
    if (const core::GLOBAL *global = core::OGLOBAL())
        for (const core::DictRow &file : global->aFiles) {
            std::string name(platform::trimBlanks(core::dictText(file, core::kFilesName)));
            // Keeps what follows the last slash; a name that ends in a slash becomes empty and is
            // dropped below.
            if (const size_t slash = name.find_last_of('/'); slash != std::string::npos)
                name.erase(0, slash + 1);
            if (!name.empty()) form.files.push_back(name);
        }
    return form;
}

void modiDictionaryDelete(const ModiDictionaryLine &line)
{
    (void)core::prompt().yesNo("Remove " + line.name + " (" + line.label + ") from the dictionary ?");
}

void setModiDictionaryWindow(ModiDictionaryWindow *window)
{
    installedWindow = window;
}

void MODIDICTIONARY()
{
    if (installedWindow) installedWindow->show(modiDictionaryForm());
}

} // namespace database
