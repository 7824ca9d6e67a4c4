// The species-and-cover entry of one relevé without its window: the chosen rows, the fields
// under them (layer, cover, the extra values of species-table fields 5 to 19), the modify
// mode and the changed flag, and the checks of a typed cover in the relevé's scale. The
// dialog "Species_Releve_4" only routes keys to this model and shows it; SPECIES::Releve
// builds it from the relevé and hands the rows to its caller.
//
// A model outlives its dialog: when the caller cannot store the rows (the species table will
// not lock), the same model opens the dialog again with its rows, extra values and changed
// flag as they were.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cover.h"
#include "core/global.h"
#include "xbase/value.h"

namespace xbase
{
class DbfTable;
class WorkArea;
} // namespace xbase

namespace species
{

// One chosen species occurrence.
struct EntryRow {
    int nr = 0;              // SPECIES_NR
    std::string name;        // the deciphered scientific name, right-trimmed
    std::string layer;       // "0" ... "9"; "" when the list has no layers
    std::string cover;       // the cover code as shown ("=" typed is kept as "+")
    xbase::Array extra;      // values of fields 5, 6, ... : exactly one per extra field shown
    long sequence = 0;       // load order of a row read from the species table; 0 when added
};

// One field of the species table offered under "Additional parameters".
struct ExtraField {
    int field = 0;        // position in the species table, 5 ... 19
    std::string name;     // the table's field name
    char type = 'C';      // the table's field type
    int width = 0;
    int decimals = 0;
    bool defined = false; // the dictionary describes it; otherwise it is shown disabled
    std::string label;    // the dictionary's long description
    std::string picture;  // the dictionary's edit picture
    // The value a new row starts with: 0 for a number, else blanks of the field's width.
    xbase::Value blank() const;
};

// What AddButton did, and where the focus goes next.
enum class EntryFocus { Stay, SpeciesList, LayerBox, CoverField, RowsBrowse };
struct AddOutcome {
    bool added = false;
    EntryFocus focus = EntryFocus::Stay;
    std::optional<size_t> row; // the row added or replaced
};

// The cover field's check, as ValidCover reports it.
enum class CoverCheck { Accepted, Refused };

// The valid rule of a cover field over a scale: "=" alone becomes "+ " (the user types "="
// for "+"); a code of the scale, or an empty one, is accepted. Otherwise a beep; a scale of
// codes then empties the field and opens the cover picker, whose choice decides; a number
// scale names its limit ("Number must be <= 65024" / "Number must be <= 24.000"); the
// percentage scale refuses.
CoverCheck checkCover(core::TCOVER &cover, std::string &text);

class SpeciesEntryModel
{
  public:
    static constexpr int kFirstExtra = 5;
    static constexpr int kLastExtra = 19;
    static constexpr size_t kMaxExtra = kLastExtra - kFirstExtra + 1;

    // ---- set-up -----------------------------------------------------------------------
    // Makes the relevé's scale current; false when the cover-scale list lacks it.
    bool setScale(std::string_view scale);
    core::TCOVER &cover() { return cover_; }
    const core::TCOVER &cover() const { return cover_; }
    // The layer box: without layers it is disabled and rows get the layer text "". In the
    // QMN monitoring layout it offers five names whose leading digit is the layer.
    void setLayers(bool hasLayers, bool qmn);
    // The extra fields of a species table (fields 5 to 19 at most), described by the
    // dictionary rows of that table (aDictAbu, one per field in field order).
    static std::vector<ExtraField> extraFieldsOf(const xbase::DbfTable &abu, const std::vector<core::DictRow> &dictAbu);
    void setExtraFields(std::vector<ExtraField> fields);
    // After each added species the layer box returns to its first entry.
    void setResetLayer(bool reset) { resetLayer_ = reset; }
    // A new relevé: the dialog started empty.
    void setNewReleve(bool lNew) { newReleve_ = lNew; }
    // Appends the rows of relevé `releve` from the species table (alias "abu"), reading from
    // its current position on in its order when it stands on that relevé and seeking it on
    // tag "releve_nr" otherwise. Rows with species number 0 are left out; `nameOf` gives the
    // name of a number ("" when the list lacks it). The rows are then sorted by name. The
    // table's order and record are restored.
    void loadRows(xbase::WorkArea &abu, long releve, const std::function<std::string(int)> &nameOf);
    // Marks the model as shown once; a started model keeps its rows when shown again.
    void markStarted() { started_ = true; }
    // A started model shown again holds rows its caller could not store: they count as
    // changed, so the dialog asks before Cancel drops them and cannot be closed otherwise.
    void reopen() { changed_ = true; }
    bool started() const { return started_; }

    // ---- state ------------------------------------------------------------------------
    const std::vector<EntryRow> &rows() const { return rows_; }
    bool empty() const { return rows_.empty(); }
    bool changed() const { return changed_; }
    bool modifying() const { return modifyRow_.has_value(); }
    std::optional<size_t> modifyRow() const { return modifyRow_; }
    bool hasLayers() const { return hasLayers_; }
    bool qmn() const { return qmn_; }
    const std::vector<std::string> &layerNames() const { return layerNames_; }
    const std::vector<ExtraField> &extraFields() const { return extraFields_; }
    // The caption of the add button: "&Add >>", or "&Replace >>" in modify mode.
    std::string addCaption() const { return modifying() ? "&Replace >>" : "&Add >>"; }
    // The text of control 1011.
    std::string countText() const { return std::to_string(rows_.size()); }

    // The fields under the rows: the cover text (ANSI, as typed), the layer box's entry
    // (from 0) and one value per extra field.
    std::string cCover;
    int nLayerEntry = 0;
    xbase::Array aExtra;

    // Blanks of the length of the scale's picture.
    std::string blankCover() const;
    // Cover blanked, extra values reset (0 or blanks by type).
    void clearFields();
    // The layer of a box entry: the leading digit of the name (QMN) or the position.
    int layerOf(int entry) const;
    // The box entry of a layer text, 0 when the box does not offer it.
    int entryOf(const std::string &layer) const;
    // The suffix shown in the "Layer" column.
    std::string layerSuffix(const EntryRow &row) const;

    // ---- actions ------------------------------------------------------------------------
    // ValidCover over the model's scale (checkCover).
    CoverCheck validCover(std::string &cover) { return checkCover(cover_, cover); }
    // AddButton with the species the list is positioned on. `passes` is the duplicate test
    // (SPECIES::CheckSpecies: the number, the layer and the row being modified, which it
    // skips); it tells the user itself. The other refusals are told here.
    using DuplicateTest = std::function<bool(int nr, int layer, std::optional<size_t> except)>;
    AddOutcome add(int nr, const std::string &name, const DuplicateTest &passes);
    // What the last add did.
    const AddOutcome &lastAdd() const { return lastAdd_; }
    // Modify mode on a row: the fields take the row's values; false without such a row.
    bool beginModify(size_t row);
    // Leaves modify mode: fields emptied, the layer box at its first entry.
    void undo();
    // Removes a row (not in modify mode); false when there is none.
    bool remove(size_t row);
    // "&Save": keeps the rows, clears the changed flag.
    void save();
    // "&Cancel": true when the rows are kept (changed, and "Save changings ?" answered yes).
    bool cancel();

    // The rows in their array form: {number, name, layer, cover, extra values ..., sequence,
    // nil} for loaded rows and {number, name, layer, cover, extra values ...} for added
    // ones; the placeholder {nil, "", "", ""} when the list is empty.
    xbase::Array asArray() const;
    // Writes a row's extra values into fields 5 onwards of the current record of the species
    // table, never past the row's values nor the table's fields. A field that cannot take
    // its value keeps the old one. The record must be locked.
    static void putExtras(xbase::WorkArea &abu, const EntryRow &row);

  private:
    core::TCOVER cover_;
    std::vector<EntryRow> rows_;
    std::vector<ExtraField> extraFields_;
    std::vector<std::string> layerNames_;
    std::optional<size_t> modifyRow_;
    bool hasLayers_ = true;
    bool qmn_ = false;
    bool changed_ = false;
    bool resetLayer_ = false;
    bool newReleve_ = false;
    bool started_ = false;
    AddOutcome lastAdd_;
};


// The value of a numeric field of the area's current record as a whole number; 0 when the
// area has no such field or it holds no number.
long fieldNumber(const xbase::WorkArea &area, std::string_view field);

// The five layer names of the QMN monitoring layout.
const std::array<std::string, 5> &qmnLayerNames();

} // namespace species
