// The relevé data sheets.
#include "export/sheets.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/files.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/popup.h"
#include "core/prompt.h"
#include "core/remarks.h"
#include "database/tindicator.h"
#include "export/driver/export.h"
#include "export/driver/walk.h"
#include "platform/codepage.h"
#include "species/flora.h"
#include "species/flora_eco.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace exporting
{

namespace
{

// Builds the readable text of one relevé from the open work areas and writes such texts for a
// whole selection into one file. The header part reads the record "hab" stands on; the species
// part then gathers the rows of "abu" with the same relevé number and takes their names through
// the species list. The export and the current-sheet function both drive this one builder and
// steer it by its flags. The work areas are shared with the rest of the program, so the species
// part saves their orders, the scopes and the list position and restores them before it lays out
// the lines.
constexpr const char *kCrLf = "\r\n";
constexpr size_t kRemarksField = 35; // the 36th header field keeps the remarks
constexpr size_t kFirstExtraSpeciesField = 4;
constexpr int kLabelWidth = 30;
constexpr int kIndicatorWidth = 6;
constexpr int kIndicatorIndent = 45;

std::string ansi(std::string_view oem)
{
    return platform::OemToAnsi(oem);
}

xbase::WorkArea *area(const char *alias)
{
    return core::workspace().find(alias);
}

// Asked afresh at each call, since the answer depends on what the species list holds at that
// moment. speciesBlock asks again, so setting lIndicVal alone does not bring up indicator columns.
bool hasIndicatorColumns()
{
    const species::FLORA *flora = species::flora();
    return flora && !flora->aEcoSub.empty();
}

// A header field's value on the sheet.
std::string headerValue(const core::DictRow &entry, const xbase::Value &value)
{
    // A positive list number takes precedence over the display picture: the value is then shown
    // through that list. The picture is applied to character values only.
    const int list = int(core::dictNumber(entry, core::kDicList));
    if (list > 0) return core::AGETSTRING(list, xbase::cValToChar(value));
    if (value.isString()) {
        const std::string picture = xbase::RTrim(core::dictText(entry, core::kDicDisp));
        return picture.empty() ? value.str() : xbase::Transform(value, picture);
    }
    return xbase::cValToChar(value);
}

// An extra species field's value: numbers in the field's width and decimals.
std::string extraValue(const xbase::Value &value, int width, int decimals)
{
    if (value.isNumber()) return xbase::Str(value.num(), width, decimals);
    return value.isString() ? value.str() : xbase::cValToChar(value);
}

// Puts the species list on a number; false when the list lacks it.
bool seekSpecies(xbase::WorkArea &list, int nr)
{
    // The key is the number right-aligned in five places, so species 123 is sought as "  123" in
    // the first order. Both the order and the position of the list change here, which is why
    // speciesBlock saves them beforehand.
    if (list.orderCount() > 0) list.setOrder(size_t(1));
    return list.seek(xbase::Value::character(xbase::Str(nr, 5)));
}

} // namespace

// One shared instance, created at the first call. A hook that was not set is an empty function, so
// callers test each one before calling it.
SheetHooks &sheetHooks()
{
    static SheetHooks hooks;
    return hooks;
}

COPYRELEVES::COPYRELEVES()
{
    lIndicVal = hasIndicatorColumns();
}

// Gives an empty string when "hab" is missing or past its last record. The header and remarks
// lines each end in CR LF, while the species block appended last has no line end of its own.
std::string COPYRELEVES::OneRel(bool lOriginal)
{
    xbase::WorkArea *hab = area("hab");
    const core::GLOBAL *global = core::OGLOBAL();
    if (!hab || hab->eof() || !global) return {};
    // The browse's identification object is borrowed only when a single database is selected and
    // none was set before. EXP_RELEVES sets its own, which is then kept.
    if (!oAssocia && global->aDbfSels.size() == 1 && sheetHooks().browseAssocia)
        oAssocia = sheetHooks().browseAssocia();
    const std::vector<core::DictRow> &dict = global->aDictHab;
    const xbase::Value number = hab->get("RELEVE_NR");
    const long nr = long(number.num());
    std::vector<std::string> lines;
    const std::string label = dict.empty() ? std::string() : xbase::RTrim(core::dictText(dict[0], core::kDicDesc));
    lines.push_back("=> " + ansi(label) + ": " + xbase::cValToChar(number));
    lines.emplace_back();
    if (lHeader) {
        // Starts at 1 because entry 0 is the relevé number already shown in the title line. The
        // remarks entry is left out here, as it has its own block below.
        for (size_t i = 1; i < dict.size(); ++i) {
            if (i == kRemarksField) continue;
            const int field = hab->fieldIndex(xbase::Upper(entryName(dict[i])));
            // A dictionary entry without a matching field in the open table is passed over, so one
            // dictionary can serve tables with different fields.
            if (field < 0) continue;
            const xbase::Value value = hab->fieldValue(field);
            if (!lInclEmpty && xbase::Empty(value)) continue;
            lines.push_back(xbase::PadR(ansi(xbase::RTrim(core::dictText(dict[i], core::kDicDesc))), kLabelWidth) +
                            ": " + ansi(headerValue(dict[i], value)));
        }
        lines.emplace_back();
    }
    if (lRemarks) {
        lines.push_back(ansi(core::TRANSFORMREMARKS(core::GETREMARKS())));
        lines.emplace_back();
    }
    if (lInclAsso && oAssocia && oAssocia->lIsOpen()) {
        lines.push_back(oAssocia->nProg() == 1 ? "Associa analysis" : "Syndiat analysis");
        lines.push_back(oAssocia->Refresh());
    }
    lines.emplace_back();
    std::string text;
    for (const std::string &line : lines)
        text += line + kCrLf;
    return text + speciesBlock(nr, lOriginal);
}

std::string COPYRELEVES::speciesBlock(long nr, bool lOriginal)
{
    xbase::WorkArea *abu = area("abu");
    species::FLORA *flora = species::flora();
    xbase::WorkArea *list = flora ? flora->area() : nullptr;
    const core::GLOBAL *global = core::OGLOBAL();
    if (!abu || !list || !global) return "No species found";

    // The extra species fields and their width on the line.
    struct Extra {
        int field;
        int width;
        int decimals;
    };
    std::vector<Extra> extras;
    int extraWidth = 0;
    for (size_t i = kFirstExtraSpeciesField; i < global->aDictAbu.size(); ++i) {
        const core::DictRow &entry = global->aDictAbu[i];
        const int field = abu->fieldIndex(xbase::Upper(entryName(entry)));
        const int width = entryWidth(entry);
        extras.push_back({field, width, entryDecimals(entry)});
        extraWidth += width + 1;
    }

    // The indicator values of each species row, by species and layer.
    std::optional<database::TINDICATOR> indicator;
    // Maps species and layer to a position in the indicator columns. The position advances only
    // for rows whose species is in the list. For a repeated pair the first position stays, but the
    // counter still moves on, because k++ is evaluated before emplace rejects the duplicate.
    std::map<std::pair<int, int>, size_t> indicatorRow;
    if (lIndicVal && hasIndicatorColumns()) {
        indicator.emplace();
        indicator->Collect();
        size_t k = 0;
        const size_t order = list->order();
        const uint32_t at = list->recNo();
        for (const database::SpeciesRow &row : database::currentReleveRows())
            if (seekSpecies(*list, row.species)) indicatorRow.emplace(std::pair{row.species, row.layer}, k++);
        list->setOrder(order);
        list->goTo(at);
    }
    const size_t columns = indicator ? indicator->aInd.size() : 0;

    core::TCOVER cover;
    cover.Set(database::currentCoverScale());
    std::vector<std::string> lines;
    const size_t abuOrder = abu->order();
    const auto scopes = abu->scopes();
    const size_t listOrder = list->order();
    const uint32_t listAt = list->recNo();
    // A scope left by the caller could hide rows of this relevé, so it is lifted before the seek.
    // The order by relevé number keeps the wanted rows together, which lets the loop stop at the
    // first other number.
    abu->clearScope();
    abu->setOrder("releve_nr");
    const int nrField = abu->fieldIndex("RELEVE_NR");
    const int speciesField = abu->fieldIndex("SPECIES_NR");
    const int layerField = abu->fieldIndex("LAYER");
    const int codeField = abu->fieldIndex("COVER_CODE");
    // The seek key is six places wide and right-aligned: relevé 42 becomes "    42".
    if (abu->seek(xbase::Value::character(xbase::Str(double(nr), 6, 0)))) {
        for (; !abu->eof() && long(abu->fieldValue(nrField).num()) == nr; abu->skip()) {
            const int species = int(abu->fieldValue(speciesField).num());
            const int layer = layerField >= 0 ? int(abu->fieldValue(layerField).num()) : 0;
            // Besides dropping species the list lacks, this puts the list on the species. The name
            // calls below get only the layer, so the seek has to come first.
            if (!seekSpecies(*list, species)) continue;
            std::string line = ansi(lOriginal ? flora->Abbreviat(layer) : flora->ValidName(layer));
            line = xbase::PadR(line, species::kPaddedName);
            line += " " + cover.RestCode(codeField >= 0 ? std::string(abu->table().raw(codeField)) : "");
            // An absent field is filled with blanks of its full width, so the columns after it
            // stay aligned.
            for (const Extra &e : extras)
                line += " " + (e.field >= 0 ? ansi(extraValue(abu->fieldValue(e.field), e.width, e.decimals))
                                            : std::string(size_t(std::max(e.width, 0)), ' '));
            if (indicator) {
                line += std::string(kIndicatorWidth, ' ');
                const auto found = indicatorRow.find({species, layer});
                for (size_t c = 0; c < columns; ++c) {
                    const std::vector<std::string> &values = indicator->aInd[c];
                    const std::string value =
                        found != indicatorRow.end() && found->second < values.size() ? values[found->second] : "";
                    line += xbase::PadR(ansi(value), kIndicatorWidth);
                }
            }
            lines.push_back(std::move(line));
        }
    }
    abu->setOrder(abuOrder);
    abu->setScopes(scopes);
    list->setOrder(listOrder);
    list->goTo(listAt);
    if (lines.empty()) return "No species found";
    // Sorting finished lines orders them by name, since the name comes first, and keeps cover,
    // extra fields and indicator values with their species.
    std::sort(lines.begin(), lines.end());

    std::vector<std::string> out;
    if (indicator) {
        // Each extra field takes its width plus one blank: widths 3 and 5 give extraWidth 10, so
        // the rules and statistics are indented by 55 and the heading by 57.
        std::string heading(size_t(kIndicatorIndent + 2 + extraWidth), ' ');
        for (const xbase::Value &item : flora->aEcoSub)
            heading += xbase::PadC(ansi(xbase::AllTrim(species::ecoRow(item).shortAlias)), kIndicatorWidth);
        out.push_back(heading);
        const size_t indent = size_t(kIndicatorIndent + extraWidth);
        out.push_back(std::string(indent + kIndicatorWidth * columns, '-'));
        out.insert(out.end(), lines.begin(), lines.end());
        out.push_back(std::string(indent, ' ') + std::string(kIndicatorWidth * columns, '-'));
        const char *statistics[] = {"Mean indicator value", "Standard deviation", "Median value",
                                    "# of observation (n)"};
        // The index s picks both the label and the statistic asked of the indicator object, so the
        // labels must stay in that order. A statistic without a value leaves a blank cell.
        for (int s = 0; s < 4; ++s) {
            std::string line = xbase::PadR(statistics[s], int64_t(indent));
            for (size_t c = 0; c < columns; ++c) {
                const std::optional<double> value = indicator->result(c, s);
                line += value ? xbase::Str(*value, kIndicatorWidth, 1) : std::string(kIndicatorWidth, ' ');
            }
            out.push_back(std::move(line));
        }
    } else if (extraWidth > 0) {
        out = std::move(lines);
    } else {
        // Without extra fields the list runs down two columns. Five lines get an empty sixth, half
        // is 3, and the pairs are 0 with 3, 1 with 4, and 2 with the empty one.
        if (lines.size() % 2 == 1) lines.emplace_back();
        const size_t half = lines.size() / 2;
        for (size_t i = 0; i < half; ++i)
            out.push_back(lines[i] + "   " + lines[half + i]);
    }
    std::string text;
    for (size_t i = 0; i < out.size(); ++i)
        text += (i ? kCrLf : "") + out[i];
    return text;
}

bool EXP_RELEVES(ExportRun &run, RelevesInfo &aInfo)
{
    COPYRELEVES sheet;
    sheet.lHeader = aInfo.e3Header;
    sheet.lRemarks = aInfo.e4Remarks;
    // Replaces the default the constructor derived from the species list, so the export shows
    // indicators only on request.
    sheet.lIndicVal = aInfo.e5IndicVal;
    sheet.lInclEmpty = aInfo.e6InclEmpty;
    sheet.lInclAsso = aInfo.e7InclAsso;
    SheetHooks &hooks = sheetHooks();
    sheet.lAssoWasOpen = hooks.assoOpen && hooks.assoOpen();
    const std::string folder = core::PROPERDIR(aInfo.e1Folder);
    TextOut *out = run.outputs.text(folder + xbase::RTrim(aInfo.e2File));
    if (!out) return false;
    run.progress.setText("Writing releves...");
    std::unique_ptr<AssociaPort> associa;
    core::DbfEntryPtr lastDb;
    SelectionWalk walk(run, {.progress = true, .openLog = true, .speciesFields = false, .provenance = false});
    const bool complete = walk.run([&](ReleveView &r) {
        // Identification results are reopened only when the walk reaches another database. One
        // object serves the whole run and is closed before it opens the next folder.
        if (sheet.lInclAsso && r.database != lastDb) {
            lastDb = r.database;
            if (!associa && hooks.newAssocia) associa = hooks.newAssocia();
            if (associa) {
                if (associa->lIsOpen()) associa->Close();
                associa->Open(r.database ? r.database->path : std::string());
                sheet.oAssocia = associa.get();
            }
        }
        // The first CR LF ends the sheet's last line and the second makes the empty line between
        // sheets.
        out->raw(sheet.OneRel(aInfo.e8Original) + kCrLf + kCrLf);
    });
    if (associa && associa->lIsOpen() && !sheet.lAssoWasOpen) associa->Close();
    if (!complete) {
        run.outputs.abandon();
        return false;
    }
    return run.commitOutputs();
}

std::string CURRENTRELEVESHEET(bool lForPrint)
{
    species::FLORA *flora = species::flora();
    // Attaching comes before the sheet is constructed, because the constructor looks at aEcoSub to
    // decide on indicator columns. Detaching waits until the text is complete.
    if (flora) flora->EcoConnect();
    COPYRELEVES sheet;
    if (lForPrint) {
        sheet.lInclEmpty = false;
        sheet.lIndicVal = false;
    }
    const std::string text = sheet.OneRel();
    if (xbase::WorkArea *abu = area("abu")) abu->goTop();
    if (flora) flora->EcoDisConnect();
    return text;
}

// With page height 200 and line height 10 the margin is 50, so tops run from 50 to 150: eleven
// lines, and the twelfth starts page 1 at 50. A page lower than eleven line heights takes one
// line.
std::vector<PrintedLine> sheetPrintLayout(size_t lines, double pageHeight, double lineHeight)
{
    const double margin = 5 * lineHeight;
    std::vector<PrintedLine> placed;
    placed.reserve(lines);
    int page = 0;
    double y = margin;
    for (size_t i = 0; i < lines; ++i) {
        placed.push_back({page, y});
        y += lineHeight;
        if (y > pageHeight - margin && i + 1 < lines) {
            ++page;
            y = margin;
        }
    }
    return placed;
}

} // namespace exporting
