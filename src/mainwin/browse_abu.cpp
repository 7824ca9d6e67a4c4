// The species rows of the current relevé: names from the species list, the model of the
// species browse and the lines of the multi-column view.
#include "mainwin/browse_abu.h"

#include <algorithm>

#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/ui/ansi_text.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "species/flora.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace mainwin
{

namespace
{

// A missing field and a non-numeric one both give 0, so callers can't tell them from a stored
// zero. Fractions are cut off by the conversion to long.
long numberField(const xbase::WorkArea &area, std::string_view field)
{
    const int i = area.fieldIndex(field);
    if (i < 0) return 0;
    const xbase::Value v = area.fieldValue(i);
    return v.isNumber() ? long(v.num()) : 0;
}

// Gives the field as stored, padding blanks included, which is why name callers trim it
// afterwards. A field the table lacks gives an empty string.
std::string rawField(const xbase::WorkArea &area, std::string_view field)
{
    const int i = area.fieldIndex(field);
    return i < 0 ? std::string() : std::string(area.table().raw(i));
}

// The species list's record of a species number: found, with the list left on it; the
// caller restores the order.
struct ListRecord {
    // Not owned; it belongs to the workspace. It can be set while found is false, for example when
    // the list has no "speciesnr" order.
    xbase::WorkArea *list = nullptr;
    bool found = false;
};

// An empty alias, a list that isn't open or a missing order returns early with found false and the
// list's order untouched. Otherwise the list stays in the "speciesnr" order.
ListRecord seekSpecies(const std::string &alias, long species)
{
    ListRecord r;
    r.list = alias.empty() ? nullptr : core::workspace().find(alias);
    if (!r.list) return r;
    const size_t position = r.list->orderPosition("speciesnr");
    if (position == 0) return r;
    r.list->setOrder(position);
    // The key is the number right-aligned in five characters, so species 42 is sought as three
    // blanks followed by "42".
    r.found = r.list->seek(xbase::Value::character(xbase::Str(double(species), 5)));
    return r;
}

// The decoding flags are looked up by the list's alias, so the text must come from that same list.
// Without a FLORA object the text passes through unchanged.
std::string decoded(const xbase::WorkArea &list, const std::string &text)
{
    const species::FLORA *flora = species::flora();
    return flora ? flora->DeCode(text, flora->flags(list.alias())) : text;
}

// OEM text of a table as the widgets show it.
QString shown(const std::string &oem)
{
    return core::ui::fromAnsi(platform::OemToAnsi(oem));
}

std::string listAlias()
{
    const core::FloraPort *flora = core::OFLORA();
    return flora ? flora->currentSpeciesList() : std::string();
}

// The bounds check lets callers ask for a field the dictionary doesn't describe; they get an empty
// label.
std::string dictLabel(const std::vector<core::DictRow> &rows, size_t field)
{
    return field < rows.size() ? core::dictText(rows[field], core::kDicDesc) : std::string();
}

} // namespace

// Works on the current "abu" record and falls back to the bare species number when the list, its
// order or the species can't be found, or when the lookup throws. It leaves the list on the sought
// record in the "speciesnr" order: SpeciesModel::refresh reads the synonym mark from there and
// puts the order back itself.
std::string GETABUSPECIESNAME(const std::string &cListAlias)
{
    const xbase::WorkArea *abu = core::workspace().find("abu");
    if (!abu || abu->eof()) return {};
    const long species = numberField(*abu, "SPECIES_NR");
    const std::string number = std::to_string(species);
    try {
        ListRecord r = seekSpecies(cListAlias, species);
        if (!r.found) return number;
        return std::string(platform::rtrimBlanks(decoded(*r.list, rawField(*r.list, "ABBREVIAT"))));
    } catch (const std::exception &) {
        return number;
    }
}

// Ties the child to its parent by limiting "abu" to the keys of the current "hab" relevé, then
// moves to the first of them. Relevé 123 becomes the six-character key of three blanks and "123".
// Returns 0 when either table is closed or "hab" is at its end.
long scopeSpecies()
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find("hab");
    xbase::WorkArea *abu = ws.find("abu");
    if (!hab || !abu) return 0;
    const long releve = hab->eof() ? -1 : numberField(*hab, "RELEVE_NR");
    // A relevé number no row has keeps the child empty at the end of the table.
    const xbase::Value key = xbase::Value::character(releve < 0 ? std::string(6, '*') : xbase::Str(double(releve), 6));
    // A scope works on index keys, so without a controlling order none is set and "abu" doesn't
    // move.
    if (abu->order() > 0) {
        abu->setScope(key);
        abu->goTop();
    }
    return releve < 0 ? 0 : releve;
}

// Walks "abu" within whatever scope is in force, so scopeSpecies must have run for the relevé
// wanted. Rows come back in index order; sortMultiView arranges them later.
std::vector<MultiViewRow> multiViewRows(const std::string &cListAlias, core::TCOVER &cover)
{
    std::vector<MultiViewRow> rows;
    xbase::WorkArea *abu = core::workspace().find("abu");
    if (!abu) return rows;
    // The walk moves "abu" and the lookups move the species list, so both positions and the list's
    // order are noted here and put back after the loop.
    const uint32_t at = abu->recNo();
    xbase::WorkArea *list = cListAlias.empty() ? nullptr : core::workspace().find(cListAlias);
    const size_t listOrder = list ? list->order() : 0;
    const uint32_t listAt = list ? list->recNo() : 0;
    for (abu->goTop(); !abu->eof(); abu->skip()) {
        const long species = numberField(*abu, "SPECIES_NR");
        const std::string code = rawField(*abu, "COVER_CODE");
        MultiViewRow row;
        row.record = abu->recNo();
        row.cover = cover.Code2Num(code);
        row.layer = int(numberField(*abu, "LAYER"));
        // Layer 0 is treated as 6, so in the cover sort these rows follow layers 1 to 5 instead of
        // leading.
        if (row.layer == 0) row.layer = 6;
        const std::string restored(platform::rtrimBlanks(platform::OemToAnsi(cover.RestCode(code))));
        ListRecord r = seekSpecies(cListAlias, species);
        if (r.found) {
            row.name = platform::OemToAnsi(std::string(platform::rtrimBlanks(decoded(*r.list, rawField(*r.list, "SHORTNAME")))));
            row.line = std::to_string(species) + "\t" + row.name + "\t" + restored;
        } else {
            // An unlisted species keeps its row. Its line has two tab-separated parts, where a
            // found one has three: number, name and cover.
            row.name = std::to_string(species) + ": code unknown";
            row.line = row.name + "\t" + restored;
        }
        rows.push_back(std::move(row));
    }
    if (list) {
        list->setOrder(listOrder);
        list->goTo(listAt);
    }
    abu->goTo(at);
    return rows;
}

// The sorts are stable, so rows that compare equal keep the order they had before the call. Names
// compare byte by byte, which puts capitals before small letters.
void sortMultiView(std::vector<MultiViewRow> &rows, MultiViewOrder order)
{
    switch (order) {
    case MultiViewOrder::Unsorted:
        // The record number kept in each row makes it possible to return to table order after
        // another sort.
        std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.record < b.record; });
        break;
    case MultiViewOrder::Name:
        std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
        break;
    case MultiViewOrder::Cover:
        std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
            // Layers ascend, and within a layer the highest cover comes first: (layer 1, cover 5),
            // (6, 90), (1, 40) becomes (1, 40), (1, 5), (6, 90).
            return a.layer != b.layer ? a.layer < b.layer : a.cover > b.cover;
        });
        break;
    }
}

// Rebuilds the whole model from the rows in the current scope. Records, cells and synonym marks
// are filled together, one entry per row, so the same index serves all three. Without "abu" the
// model ends up with no rows or columns.
void SpeciesModel::refresh(core::TCOVER &cover)
{
    beginResetModel();
    headers_.clear();
    records_.clear();
    cells_.clear();
    synonym_.clear();
    xbase::WorkArea *abu = core::workspace().find("abu");
    const core::GLOBAL *global = core::OGLOBAL();
    const std::vector<core::DictRow> noRows;
    const std::vector<core::DictRow> &dict = global ? global->aDictAbu : noRows;
    const core::FloraPort *floraPort = core::OFLORA();
    const bool layers = !floraPort || floraPort->lIsLayer();
    const species::FLORA *flora = species::flora();
    const std::string alias = listAlias();
    if (abu) {
        // First field shown generically. Field 0 gets no column, and fields 1, 2 and, with layers,
        // 3 have their own handling. A table of six fields gives five columns either way.
        const int fixed = layers ? 4 : 3;
        headers_ = {dictLabel(dict, 1), dictLabel(dict, 2)};
        if (layers) headers_.push_back(dictLabel(dict, 3));
        const int fieldCount = abu->table().fieldCount();
        for (int i = fixed; i < fieldCount; ++i) {
            std::string label = dictLabel(dict, size_t(i));
            headers_.push_back(label.empty() ? abu->table().field(i).name : label);
        }
        const uint32_t at = abu->recNo();
        xbase::WorkArea *list = alias.empty() ? nullptr : core::workspace().find(alias);
        const size_t listOrder = list ? list->order() : 0;
        for (abu->goTop(); !abu->eof(); abu->skip()) {
            std::vector<QString> row;
            row.push_back(shown(GETABUSPECIESNAME(alias)));
            row.push_back(shown(cover.Code2Code(rawField(*abu, "COVER_CODE"))));
            if (layers) {
                const long layer = numberField(*abu, "LAYER");
                const auto &names = flora ? flora->aExt : species::layerSuffixes();
                // The range test guards the array index; a layer outside 0 to 9 is shown as a
                // plain number.
                row.push_back(layer >= 0 && layer < 10 ? QString::fromLatin1(names[size_t(layer)].c_str()) : QString::number(layer));
            }
            for (int i = fixed; i < fieldCount; ++i)
                row.push_back(shown(std::string(platform::rtrimBlanks(xbase::cValToChar(abu->fieldValue(i))))));
            bool isSynonym = false;
            // Relies on GETABUSPECIESNAME having just sought this row's species: found() and
            // SYNONYM refer to that lookup, so nothing may move the list in between.
            if (list && list->found() && list->fieldIndex("SYNONYM") >= 0) {
                const xbase::Value s = list->get("SYNONYM");
                isSynonym = s.isLogical() && s.logical();
            }
            records_.push_back(abu->recNo());
            cells_.push_back(std::move(row));
            synonym_.push_back(isSynonym);
        }
        if (list) list->setOrder(listOrder);
        abu->goTo(at);
    }
    endResetModel();
}

int SpeciesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(cells_.size());
}

int SpeciesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(headers_.size());
}

QVariant SpeciesModel::data(const QModelIndex &index, int role) const
{
    // The row check covers all roles, since the synonym marks have the same length as the cells.
    if (!index.isValid() || size_t(index.row()) >= cells_.size()) return {};
    const auto &row = cells_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return size_t(index.column()) < row.size() ? row[size_t(index.column())] : QVariant();
    case Qt::ForegroundRole:
        return synonym_[size_t(index.row())] ? QColor(0, 0, 128) : foreground;
    case Qt::BackgroundRole:
        return background;
    default:
        return {};
    }
}

QVariant SpeciesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    // Labels are stored in the OEM code page and converted only here, whereas cell texts are
    // converted during refresh.
    return size_t(section) < headers_.size()
               ? shown(headers_[size_t(section)])
               : QVariant();
}

// The scope has to be set first, because the model reads just the rows it lets through.
void refreshSpeciesOnce(SpeciesModel &model, core::TCOVER &cover)
{
    scopeSpecies();
    model.refresh(cover);
}

} // namespace mainwin
