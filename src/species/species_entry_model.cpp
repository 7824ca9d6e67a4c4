// SpeciesEntryModel: the rows, fields and checks of the species-and-cover entry.
#include "species/species_entry_model.h"

#include "core/dictionary.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "species/flora.h"
#include "xbase/keep_place.h"
#include "xbase/error.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <algorithm>

namespace species
{

namespace
{

// Does nothing when OGLOBAL() gives no object, so the checks below also run without one.
void beep()
{
    if (core::GLOBAL *global = core::OGLOBAL()) global->Beep();
}

std::string rtrim(std::string_view text)
{
    return std::string(platform::rtrimBlanks(text));
}

AddOutcome refused(EntryFocus focus)
{
    AddOutcome outcome;
    outcome.focus = focus;
    return outcome;
}

} // namespace

// A missing field and a field holding 0 give the same result, so a caller that must tell them
// apart asks fieldIndex itself, as loadRows does for the layer. A fraction is cut off, not
// rounded.
long fieldNumber(const xbase::WorkArea &area, std::string_view field)
{
    const int index = area.fieldIndex(field);
    if (index < 0) return 0;
    const xbase::Value value = area.fieldValue(index);
    return value.isNumber() ? long(value.num()) : 0;
}

// layerOf reads the first character of each name as the layer, so a name must begin with its one
// digit. The digits skip values: entry 2 is "4 - Struiklaag (sl)" and means layer 4, not 2.
const std::array<std::string, 5> &qmnLayerNames()
{
    static const std::array<std::string, 5> names{"0 - Geen laag", "1 - Boomlaag (bl)", "4 - Struiklaag (sl)",
                                                  "6 - Kruidlaag (kl)", "9 - Moslaag"};
    return names;
}

xbase::Value ExtraField::blank() const
{
    if (type == 'N' || type == 'F') return xbase::Value::number(0, width, decimals);
    return xbase::Value::character(std::string(size_t(std::max(width, 0)), ' '));
}

// ---- set-up ----------------------------------------------------------------------------

bool SpeciesEntryModel::setScale(std::string_view scale)
{
    const bool known = cover_.Set(scale);
    if (known && cCover.empty()) cCover = blankCover();
    return known;
}

void SpeciesEntryModel::setLayers(bool hasLayers, bool qmn)
{
    hasLayers_ = hasLayers;
    qmn_ = qmn && hasLayers;
    layerNames_.clear();
    if (qmn_)
        layerNames_.assign(qmnLayerNames().begin(), qmnLayerNames().end());
    else
        layerNames_.assign(species::layerNames().begin(), species::layerNames().end());
    // The old entry was a position in the previous list of names and could mean another layer in
    // the new one.
    nLayerEntry = 0;
}

std::vector<ExtraField> SpeciesEntryModel::extraFieldsOf(const xbase::DbfTable &abu,
                                                         const std::vector<core::DictRow> &dictAbu)
{
    std::vector<ExtraField> fields;
    // Field numbers count from 1 while field() and dictAbu count from 0, hence n - 1 below. A
    // table with fewer than five fields gives an empty list.
    const int last = std::min(kLastExtra, abu.fieldCount());
    for (int n = kFirstExtra; n <= last; ++n) {
        const xbase::FieldInfo &info = abu.field(n - 1);
        ExtraField field;
        field.field = n;
        field.name = info.name;
        field.type = info.type;
        field.width = info.width;
        field.decimals = info.decimals;
        // A dictionary shorter than the table leaves the later fields undefined: with 7 rows,
        // fields 5 to 7 get a label and picture, and field 8 keeps defined false.
        if (size_t(n) <= dictAbu.size()) {
            const core::DictRow &row = dictAbu[size_t(n - 1)];
            field.defined = true;
            field.label = rtrim(core::dictText(row, core::kDicDesc));
            field.picture = rtrim(core::dictText(row, core::kDicPict));
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

void SpeciesEntryModel::setExtraFields(std::vector<ExtraField> fields)
{
    // Value k of aExtra belongs to field k here, so both are rebuilt together and values typed so
    // far are dropped.
    extraFields_ = std::move(fields);
    aExtra.clear();
    for (const ExtraField &field : extraFields_)
        aExtra.push_back(field.blank());
}

void SpeciesEntryModel::loadRows(xbase::WorkArea &abu, long releve,
                                 const std::function<std::string(int)> &nameOf)
{
    xbase::KeepPlace keep(abu);
    const int coverField = abu.fieldIndex("COVER_CODE");
    const int layerField = abu.fieldIndex("LAYER");
    // The first four fields are not extra: a table of 7 fields yields at most 7 - 4 = 3 values.
    // The inner max keeps a smaller table at 0 instead of a negative count.
    const int nExtra = std::min(int(extraFields_.size()), std::max(0, abu.table().fieldCount() - (kFirstExtra - 1)));
    long sequence = 0;
    auto take = [&] {
        const long nr = fieldNumber(abu, "SPECIES_NR");
        if (nr <= 0) return;
        EntryRow row;
        row.nr = int(nr);
        row.name = nameOf(row.nr);
        if (hasLayers_ && layerField >= 0) row.layer = std::to_string(fieldNumber(abu, "LAYER"));
        if (coverField >= 0) row.cover = cover_.Code2Code(abu.table().raw(coverField));
        for (int k = 0; k < nExtra; ++k)
            row.extra.push_back(abu.fieldValue(kFirstExtra - 1 + k));
        row.sequence = ++sequence;
        rows_.push_back(std::move(row));
    };
    if (const size_t tag = abu.orderPosition("releve_nr"); tag != 0) {
        // The walk stops at the first record of another relevé, which works because the tag keeps
        // equal numbers together. The key is the number right-aligned in six characters: 42 is
        // four blanks and "42".
        abu.setOrder(tag);
        if (abu.seek(xbase::Value::character(xbase::Str(double(releve), 6))))
            for (; !abu.eof() && fieldNumber(abu, "RELEVE_NR") == releve; abu.skip())
                take();
    } else {
        // Without the tag the records of a relevé may lie anywhere, so the whole table is read in
        // record order.
        abu.setOrder(size_t(0));
        for (abu.goTop(); !abu.eof(); abu.skip())
            if (fieldNumber(abu, "RELEVE_NR") == releve) take();
    }
    // Rows with the same name, such as one species in two layers, keep their reading order. Rows
    // already in the model are sorted along with the new ones.
    std::stable_sort(rows_.begin(), rows_.end(), [](const EntryRow &a, const EntryRow &b) { return a.name < b.name; });
}

// ---- fields ----------------------------------------------------------------------------

std::string SpeciesEntryModel::blankCover() const
{
    return std::string(cover_.cPict.size(), ' ');
}

// Leaves modify mode and the layer box alone; add, beginModify and undo set those themselves.
// Afterwards aExtra has exactly one value per extra field, whatever its length before.
void SpeciesEntryModel::clearFields()
{
    cCover = blankCover();
    for (size_t k = 0; k < extraFields_.size(); ++k) {
        if (aExtra.size() <= k) aExtra.resize(k + 1);
        aExtra[k] = extraFields_[k].blank();
    }
    aExtra.resize(extraFields_.size());
}

int SpeciesEntryModel::layerOf(int entry) const
{
    if (entry < 0 || size_t(entry) >= layerNames_.size()) return 0;
    if (qmn_) return layerNames_[size_t(entry)][0] - '0';
    return entry;
}

int SpeciesEntryModel::entryOf(const std::string &layer) const
{
    // A layer the box lacks falls back to entry 0. In the QMN layout a row of layer 3 thus opens
    // on "0 - Geen laag", and add refuses it until a layer is chosen.
    const std::string text(platform::trimBlanks(layer));
    if (!hasLayers_ || text.size() != 1 || text[0] < '0' || text[0] > '9') return 0;
    for (size_t k = 0; k < layerNames_.size(); ++k)
        if (layerOf(int(k)) == text[0] - '0') return int(k);
    return 0;
}

std::string SpeciesEntryModel::layerSuffix(const EntryRow &row) const
{
    const std::string text(platform::trimBlanks(row.layer));
    if (text.size() != 1 || text[0] < '0' || text[0] > '9') return {};
    return layerSuffixes()[size_t(text[0] - '0')];
}

// ---- actions ---------------------------------------------------------------------------

CoverCheck checkCover(core::TCOVER &cover, std::string &text)
{
    if (platform::trimBlanks(text) == "=") text = "+ ";
    if (cover.Valid(text, {}, true)) return CoverCheck::Accepted;
    beep();
    const std::string blank(cover.cPict.size(), ' ');
    if (!cover.lPerc && !cover.lNumb) {
        // Emptied before the picker opens, so a picker left without a choice leaves a blank field.
        text = blank;
        std::string chosen;
        if (!cover.SelectCover(chosen)) return CoverCheck::Refused;
        text = xbase::PadR(chosen, std::max(blank.size(), chosen.size()));
        return CoverCheck::Accepted;
    }
    if (cover.lNumb) core::prompt().alert(cover.cScale == "98" ? "Number must be <= 65024" : "Number must be <= 24.000");
    return CoverCheck::Refused;
}

AddOutcome SpeciesEntryModel::add(int nr, const std::string &name, const DuplicateTest &passes)
{
    lastAdd_ = {};
    // The tests go from the user's own fields to the list and then the duplicate test, and the
    // first failure sets the focus. A refusal leaves the fields, the rows and modify mode as they
    // were, so the entry can be corrected.
    if (platform::trimBlanks(cCover).empty()) {
        core::prompt().alert("Empty cover value");
        return lastAdd_ = refused(EntryFocus::CoverField);
    }
    if (qmn_ && nLayerEntry == 0) {
        core::prompt().alert("A vegetation layer is mandatory");
        return lastAdd_ = refused(EntryFocus::LayerBox);
    }
    // The list stands on no species (an empty key range): there is nothing to add.
    if (nr <= 0) {
        beep();
        return lastAdd_ = refused(EntryFocus::SpeciesList);
    }
    const int layer = hasLayers_ ? layerOf(nLayerEntry) : 0;
    if (passes && !passes(nr, layer, modifyRow_)) return lastAdd_ = refused(EntryFocus::SpeciesList);

    EntryRow row;
    row.nr = nr;
    row.name = rtrim(name);
    row.layer = hasLayers_ ? std::to_string(layer) : std::string();
    row.cover = cCover;
    std::replace(row.cover.begin(), row.cover.end(), '=', '+');
    row.extra.assign(aExtra.begin(), aExtra.begin() + long(std::min(aExtra.size(), extraFields_.size())));

    AddOutcome outcome;
    outcome.added = true;
    if (modifyRow_ && *modifyRow_ < rows_.size()) {
        // The sequence goes along so that the edited row still counts as a loaded one; with 0,
        // asArray would leave off its last two elements.
        row.sequence = rows_[*modifyRow_].sequence;
        rows_[*modifyRow_] = std::move(row);
        outcome.row = *modifyRow_;
        if (!newReleve_) outcome.focus = EntryFocus::SpeciesList;
    } else {
        rows_.push_back(std::move(row));
        outcome.row = rows_.size() - 1;
    }
    modifyRow_.reset();
    changed_ = true;
    clearFields();
    if (resetLayer_) nLayerEntry = 0;
    return lastAdd_ = outcome;
}

bool SpeciesEntryModel::beginModify(size_t row)
{
    if (row >= rows_.size()) return false;
    const EntryRow &r = rows_[row];
    modifyRow_ = row;
    nLayerEntry = entryOf(r.layer);
    // Must come before the row's values are set, as it blanks the cover and the extras. Extras the
    // row lacks stay blank.
    clearFields();
    cCover = xbase::PadR(r.cover, std::max(cover_.cPict.size(), r.cover.size()));
    for (size_t k = 0; k < aExtra.size() && k < r.extra.size(); ++k)
        aExtra[k] = r.extra[k];
    return true;
}

void SpeciesEntryModel::undo()
{
    modifyRow_.reset();
    clearFields();
    nLayerEntry = 0;
}

bool SpeciesEntryModel::remove(size_t row)
{
    // modifyRow_ is a position in rows_, so erasing a row during modify could shift or remove the
    // row it points to.
    if (modifying() || row >= rows_.size()) return false;
    rows_.erase(rows_.begin() + long(row));
    changed_ = true;
    return true;
}

void SpeciesEntryModel::save()
{
    changed_ = false;
}

bool SpeciesEntryModel::cancel()
{
    // The question is asked only when something changed. On false the rows still stand in rows_;
    // dropping them is up to the caller.
    const bool keep = changed_ && core::prompt().yesNo("Save changings ?");
    changed_ = false;
    return keep;
}

xbase::Array SpeciesEntryModel::asArray() const
{
    using xbase::Value;
    xbase::Array rows;
    for (const EntryRow &row : rows_) {
        xbase::Array a{Value::number(row.nr, 5, 0), Value::character(row.name), Value::character(row.layer),
                       Value::character(row.cover)};
        a.insert(a.end(), row.extra.begin(), row.extra.end());
        // With two extra values a loaded row has 4 + 2 + 2 = 8 elements and an added one 6.
        if (row.sequence > 0) {
            a.push_back(Value::number(double(row.sequence)));
            a.push_back(Value());
        }
        rows.push_back(Value::array(std::move(a)));
    }
    if (rows.empty())
        rows.push_back(Value::array({Value(), Value::character(""), Value::character(""), Value::character("")}));
    return rows;
}

void SpeciesEntryModel::putExtras(xbase::WorkArea &abu, const EntryRow &row)
{
    const int fields = abu.table().fieldCount();
    for (size_t k = 0; k < row.extra.size(); ++k) {
        const int index = kFirstExtra - 1 + int(k);
        if (index >= fields) break;
        // One try per field, so a refused value does not keep the later fields from being written.
        try {
            abu.replace(index, row.extra[k]);
        } catch (const xbase::Error &) {
            // A value the field cannot take leaves the field as it was.
        }
    }
}

} // namespace species
