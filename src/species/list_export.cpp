// The text export of the current species list in its three layouts: the full list, and the
// limited lists that the table programs JUICE and TABWIN read. Lines end in CR LF; the text
// is converted from the OEM code page of the table to ANSI.
#include "species/list_manage.h"

#include "species/list_common.h"

#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace species
{

namespace
{

// A field's text: character fields as stored, memos with their line breaks as blanks.
std::string fieldText(const xbase::WorkArea &area, std::string_view name)
{
    const int index = area.fieldIndex(name);
    if (index < 0) return {};
    const xbase::Value value = area.fieldValue(index);
    if (!value.isString()) return {};
    std::string text = value.str();
    // A break left in a memo would split one species over two lines of the export. CR and LF are
    // replaced one by one, so a CR LF pair becomes two blanks.
    if (area.table().field(index).type == 'M')
        for (char &c : text)
            if (c == '\r' || c == '\n') c = ' ';
    return text;
}

// A list without the field, or with a value that is not logical, counts as having no synonyms.
bool isSynonym(const xbase::WorkArea &area)
{
    const int index = area.fieldIndex("SYNONYM");
    if (index < 0) return false;
    const xbase::Value value = area.fieldValue(index);
    return value.isLogical() && value.logical();
}

std::string exportLine(const FLORA &flora, const ListFlags &flags, const xbase::WorkArea &area, ExportLayout layout)
{
    const std::string number = xbase::Str(area.get("SPECIES_NR").num(), 5);
    const std::string code = rawText(area, "LETTERCODE");
    const std::string name = flora.DeCode(rawText(area, "ABBREVIAT"), flags);
    switch (layout) {
    case ExportLayout::Full: {
        std::string line = std::string(isSynonym(area) ? "S" : " ") + " " + number + " " + code + " " +
                           xbase::PadR(name, 56) + " ";
        // A missing column is left out with its separator, so the text after it moves left.
        for (const char *field : {"PRECIS_GEN", "PRECIS_SPE", "NATIVENAME"})
            if (area.fieldIndex(field) >= 0) line += fieldText(area, field) + " ";
        line += fieldText(area, "AUTHOR") + fieldText(area, "REMARKS");
        return line;
    }
    case ExportLayout::Juice:
        // No separators here: the reader depends on position. With a seven-character code the line
        // is 5 + 7 + 38 = 50 characters, longer names being cut.
        return number + code + xbase::PadR(rtrim(name), 38);
    case ExportLayout::Tabwin:
        // "ABCDEFG" becomes "ABCD.EFG". The min keeps the second start inside a code shorter than
        // four characters, where substr would otherwise throw.
        return code.substr(0, 4) + "." + code.substr(std::min<size_t>(4, code.size()), 3) + "  " + rtrim(name);
    }
    return {};
}

} // namespace

bool exportList(FLORA &flora, ExportLayout layout, const std::string &file)
{
    xbase::WorkArea *list = flora.area();
    if (!list) return false;
    xbase::WorkArea &area = *list;
    const ListFlags flags = flora.current();
    // The loop below moves the current list's own work area, so its order and record are kept for
    // restoring.
    const size_t order = area.order();
    const uint32_t recno = area.recNo();
    bool ok = true;
    core::prompt().meter("Processing...", "Export to " + platform::asciiLower(file), [&](core::Progress &meter) {
        try {
            platform::AtomicFile out(file);
            // Must precede goTop, which takes the first record of the active order.
            area.setOrder(size_t{layout == ExportLayout::Full ? 1u : 2u});
            meter.setTotal(area.recCount());
            long long done = 0;
            for (area.goTop(); !area.eof(); area.skip()) {
                // Counted before the filter, so skipped records also advance the meter towards
                // recCount.
                meter.set(++done);
                // The limited layouts carry no synonym mark and identify a species by its code, so
                // synonyms and records with a blank code are dropped.
                if (layout != ExportLayout::Full &&
                    (isSynonym(area) || platform::trimBlanks(rawText(area, "LETTERCODE")).empty()))
                    continue;
                out.write(platform::OemToAnsi(exportLine(flora, flags, area, layout)) + "\r\n");
            }
            // Reached only after the last record; an error midway skips it.
            out.commit();
        } catch (const xbase::Error &err) {
            core::prompt().alert("Unable to write " + file);
            ok = false;
        }
    });
    // Also runs after a caught xbase::Error.
    area.setOrder(order);
    area.goTo(recno);
    return ok;
}

} // namespace species
