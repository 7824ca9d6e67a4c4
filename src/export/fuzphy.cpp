// The FuzPhy writer.
#include "export/fuzphy.h"

#include <algorithm>

#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "export/driver/walk.h"
#include "export/species_matrix.h"
#include "platform/codepage.h"
#include "species/flora.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace exporting
{

namespace
{

constexpr size_t kRemarksField = 35; // field 36, from 0
constexpr size_t kPerLine = 8;

// The species code of an entry: letter code and layer digit, blanks as "_"; a number the
// list lacks as its digits padded to 7 with "_" and the layer digit.
std::string entryCode(const core::SpeciesEntry &e, SpeciesLookup &lookup)
{
    const auto &info = lookup.byNumber(e.number);
    const std::string layer = xbase::Str(e.layer, 1, 0);
    if (!info.found) return xbase::PadR(std::to_string(e.number), 7, '_') + layer;
    std::string code = xbase::PadR(info.letterCode, lookup.layers() ? 7 : 8) + layer;
    std::replace(code.begin(), code.end(), ' ', '_');
    return code;
}

} // namespace

std::string fuzphyNames(const xbase::DbStruct &aCumHabFlds)
{
    std::string line;
    for (size_t i = 0; i < aCumHabFlds.size(); ++i) {
        if (i == kRemarksField) continue;
        line += (line.empty() ? "" : ",") + xbase::RTrim(xbase::Left(aCumHabFlds[i].name, 8));
    }
    return line;
}

bool EXP_FUZPHY(ExportRun &run, FuzPhyInfo &aInfo, const xbase::DbStruct &aCumHabFlds,
                const xbase::DbStruct &)
{
    aInfo.e1Folder = core::PROPERDIR(aInfo.e1Folder);
    TextOut *header = run.outputs.text(aInfo.e1Folder + xbase::RTrim(aInfo.e2Header));
    TextOut *species = header ? run.outputs.text(aInfo.e1Folder + xbase::RTrim(aInfo.e3Species)) : nullptr;
    if (!species) {
        run.outputs.abandon();
        return false;
    }
    header->line(fuzphyNames(aCumHabFlds));
    run.progress.setText("Writing data...");
    SpeciesLookup lookup(dynamic_cast<species::FLORA *>(core::OFLORA()));
    core::ERRORS *log = core::OERRORS();
    SelectionWalk walk(run);
    // The fields' places in the header table, found again for each database the walk opens;
    // a name the table lacks is asked of the relevé (pseudo fields, or an empty value).
    std::vector<int> places;
    const core::DbfEntry *placesOf = nullptr;
    const bool complete = walk.run([&](ReleveView &r) {
        if (!scaleKnown(r)) return;
        const xbase::WorkArea *hab = core::workspace().find("hab");
        if (r.database.get() != placesOf) {
            places.clear();
            for (const auto &f : aCumHabFlds)
                places.push_back(hab ? hab->fieldIndex(f.name) : -1);
            placesOf = r.database.get();
        }
        std::string line;
        bool comma = false;
        for (size_t i = 0; i < aCumHabFlds.size(); ++i) {
            if (i == kRemarksField) continue;
            const xbase::Value v = places[i] >= 0 ? hab->fieldValue(places[i]) : r.field(aCumHabFlds[i].name);
            std::string value = xbase::AllTrim(xbase::cValToChar(v));
            // Unquoted, a comma would move every later value into the next column.
            if (value.find(',') != std::string::npos) {
                std::replace(value.begin(), value.end(), ',', ' ');
                comma = true;
            }
            line += (line.empty() ? "" : ",") + value;
        }
        header->line(line);
        if (comma && log) log->Write(r.key, "Comma in a header value written as a blank");
        if (r.species().empty()) return;
        std::vector<core::SpeciesEntry> entries;
        for (const SpeciesRow &row : r.species()) {
            const int accepted = lookup.acceptedOf(row.species);
            const int layer = lookup.layers() ? row.layer : 0;
            entries.push_back(
                {accepted, layer, 0, r.cover.Code2Code(row.coverCode), core::speciesKey(accepted, layer)});
        }
        entries = core::COMBINELAYERS(std::move(entries), r.cover, aInfo.e4Layers, true, 1, r.nr);
        const std::string lead = std::to_string(r.nr) + " ";
        std::string record = lead;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i > 0 && i % kPerLine == 0) {
                species->ansiLine(record);
                record = lead;
            }
            const auto &e = entries[i];
            const std::string cover = e.code.empty() ? r.cover.Num2Code(e.value) : e.code;
            // The letter codes come from the list (OEM); the cover codes are shown ones (ANSI).
            record += platform::OemToAnsi(entryCode(e, lookup)) + " " + xbase::AllTrim(cover) + " ";
        }
        species->ansiLine(record);
    });
    if (!complete) {
        run.outputs.abandon();
        return false;
    }
    return run.commitOutputs();
}

} // namespace exporting
