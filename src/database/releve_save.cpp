// SAVERECORD, the species rows' executor, and the pure decisions under them.
#include "database/releve_save.h"

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/dbcommands.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "database/releve_layout.h"
#include "database/remarks.h"
#include "database/tadmin.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "species/species_entry_model.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <filesystem>

namespace database
{

// ---- pure ---------------------------------------------------------------------------------

namespace
{

// "==" of xBase: the same type and the same value, strings over their whole length.
bool sameValue(const xbase::Value &a, const xbase::Value &b)
{
    if (a.type() != b.type()) return false;
    if (a.isNil()) return true;
    if (a.isString() || a.isNumber() || a.isDate() || a.isLogical())
        return xbase::compareValues(a, b, true, "==") == 0;
    // Any other type, such as an array or a code block, counts as different, even when compared
    // with itself.
    return false;
}

} // namespace

// Compares element by element with sameValue, so a difference in size, type or trailing blanks
// makes the arrays unequal. Two empty arrays are equal.
bool EQUAL(const xbase::Array &aOne, const xbase::Array &aTwo)
{
    if (aOne.size() != aTwo.size()) return false;
    for (size_t i = 0; i < aOne.size(); ++i)
        if (!sameValue(aOne[i], aTwo[i])) return false;
    return true;
}

// In the monitoring version layers are merged into the lowest number of their group: 1 to 3 become
// 1, 4 and 5 become 4, 6 to 8 become 6. So 5 is stored as 4, while 0 and 9 pass through unchanged.
int LAYER(int nLayer, bool qmn)
{
    if (!qmn) return nLayer;
    if (nLayer >= 1 && nLayer <= 3) return 1;
    if (nLayer >= 4 && nLayer <= 5) return 4;
    if (nLayer >= 6 && nLayer <= 8) return 6;
    return nLayer;
}

int LAYER(int nLayer)
{
    return LAYER(nLayer, QMNVERSION());
}

// The next number follows the highest one present, whatever the range says; the low bound is used
// when the table is empty, with 1 standing in for a low of 0. For the range 100 to 199 an empty
// table gives 100, and a last number of 199 gives 200, which is returned with inRange false. A
// high bound of 0 means that no number is in range.
NewNumber newReleveNumber(const core::ReleveRange &range, std::optional<long> last)
{
    NewNumber out;
    out.number = last ? *last + 1 : (range.low == 0 ? 1 : range.low);
    out.inRange = range.high > 0 && out.number >= range.low && out.number <= range.high;
    return out;
}

// Brings the code to two characters, so "1" and " 1" both become "01". An empty value would become
// "00", which is why SAVERECORD tests for emptiness before calling this.
std::string coverScaleCode(const std::string &value)
{
    return xbase::PadL(xbase::AllTrim(value), 2, '0');
}

// Returns one line per complaint, or an empty string when there is none. The entries of fields and
// values must run parallel, both in header field order, because one position indexes both.
std::string mandatoryReport(const std::vector<MandatoryField> &fields, const xbase::Array &values, bool qrn)
{
    // Positions count from 1, so 0 can mean that the header has no such field.
    auto position = [&](const char *name) {
        for (size_t i = 0; i < fields.size(); ++i)
            if (platform::equalsNoCase(fields[i].name, name)) return int(i) + 1;
        return 0;
    };
    const int width = position("WIDTH"), length = position("LENGTH"), radius = position("STRAAL");
    auto value = [&](int n) { return n >= 1 && size_t(n) <= values.size() ? values[size_t(n - 1)] : xbase::Value(); };
    std::string report;
    bool sizeReported = false;
    // Starts at the second field, as field 1 holds the relevé number, which SAVERECORD sets
    // itself.
    for (int i = 2; i <= int(fields.size()); ++i) {
        const MandatoryField &f = fields[size_t(i - 1)];
        if (!f.mandatory) continue;
        const xbase::Value v = value(i);
        const bool empty = xbase::Empty(v);
        // With qrn set this field must hold exactly 8 characters after trailing blanks are
        // dropped; a shorter or longer code is reported even though it is not empty.
        const bool qrnShort = qrn && i == kQrnCodeField && xbase::RTrim(v.isString() ? v.str() : "").size() != 8;
        // An empty cover scale is passed over here because SAVERECORD refuses it with a message of
        // its own.
        if (!qrnShort && (!empty || i == kCoverScaleField)) continue;
        if (i == kQrnCodeField && qrnShort) {
            // Width, length and radius stand in for one another when the header has a radius
            // field. Without one, width and length are reported like any other field.
            report += "Mandatory field '" + f.label + "' is not completed\r\n";
        } else if (radius == 0 || (i != width && i != length && i != radius)) {
            report += "Mandatory field '" + f.label + "' is empty\r\n";
        } else if (!sizeReported) {
            // Set even if nothing is reported: the test below looks at all three sizes together,
            // so repeating it for the next size field would give the same answer. A width and
            // length of 0 with a radius of 5 adds no line.
            sizeReported = true;
            if (xbase::Empty(value(width)) && xbase::Empty(value(length)) && xbase::Empty(value(radius)))
                report += "Mandatory fields 'Lengte', 'Breedte', and 'Straal' are all 0\r\n";
        }
    }
    return report;
}

// Extra values are compared up to the shorter of the two lists, and a pair of differing types is
// not counted as a change. The cover is compared as a whole string, padding included, so both
// sides must carry it in stored form.
bool ATTRCHANGED(const SpeciesRowData &stored, const SpeciesRowData &entered)
{
    if (stored.cover != entered.cover) return true;
    const size_t n = std::min(stored.extra.size(), entered.extra.size());
    for (size_t i = 0; i < n; ++i)
        if (stored.extra[i].type() == entered.extra[i].type() && !sameValue(stored.extra[i], entered.extra[i]))
            return true;
    return false;
}

// Pairs stored and entered rows by species number and layer, then sorts them into records to
// remove, records to update and entered rows to append. The update and append lists refer to
// entered rows by index. A row whose layer was changed finds no partner, so its old record is
// removed and a new one appended.
SpeciesPlan planSpeciesRows(const std::vector<SpeciesRowData> &stored, const std::vector<SpeciesRowData> &entered)
{
    SpeciesPlan plan;
    std::vector<bool> matched(entered.size(), false);
    for (const SpeciesRowData &row : stored) {
        size_t k = 0;
        // An entered row can be matched once, so duplicates pair off one by one: if records 7 and
        // 8 both hold species 12 in layer "1" and one such row is entered, 7 is kept and 8
        // removed. Layers are compared as text.
        while (k < entered.size() && (matched[k] || entered[k].nr != row.nr || entered[k].layer != row.layer))
            ++k;
        if (k == entered.size()) {
            plan.remove.push_back(row.record);
            continue;
        }
        matched[k] = true;
        if (ATTRCHANGED(row, entered[k])) plan.update.emplace_back(row.record, k);
    }
    // Entered rows without a species number are blank lines of the entry table and are never
    // appended.
    for (size_t k = 0; k < entered.size(); ++k)
        if (!matched[k] && entered[k].nr != 0) plan.append.push_back(k);
    return plan;
}

// The two functions keep a reference to aRecord, so the array must outlive the block. The bound is
// tested at each call: reading beyond the end gives Nil and writing there does nothing. A field
// number below 1 is taken as 1.
FieldBlock GETBLOCK(xbase::Array &aRecord, int nField)
{
    const size_t at = size_t(std::max(nField, 1) - 1);
    return {[&aRecord, at] { return at < aRecord.size() ? aRecord[at] : xbase::Value(); },
            [&aRecord, at](const xbase::Value &value) {
                if (at < aRecord.size()) aRecord[at] = value;
            }};
}

// ---- over the open tables ------------------------------------------------------------------

namespace
{
// Held in a function so that it is constructed on first use, whether the setter or the refresh
// comes first.
ReleveViewRefresh &viewRefresh()
{
    static ReleveViewRefresh refresh;
    return refresh;
}
} // namespace

void setReleveViewRefresh(ReleveViewRefresh refresh)
{
    viewRefresh() = std::move(refresh);
}

void refreshReleveViews()
{
    if (viewRefresh()) viewRefresh()();
}

namespace
{

constexpr const char *kHab = "hab";
constexpr const char *kRem = "rem";
constexpr const char *kAbu = "abu";

// File locks taken in order and released together; all() tells whether every one was had.
class LockSet
{
  public:
    // A table that is already locked counts as had but is not recorded, so the destructor leaves
    // that lock to whoever took it. After a refusal the caller can simply return: the locks
    // recorded so far are released with the set.
    bool take(xbase::WorkArea &area)
    {
        if (area.table().fileLocked()) return true;
        if (!core::NETLOCK(area, core::kLockFile)) return false;
        taken_.push_back(&area);
        return true;
    }
    ~LockSet()
    {
        for (auto it = taken_.rbegin(); it != taken_.rend(); ++it)
            (*it)->unlock();
    }

  private:
    std::vector<xbase::WorkArea *> taken_;
};

// Reads by header field number, counted from 1; a number outside the array gives Nil.
xbase::Value element(const xbase::Array &values, int n)
{
    return n >= 1 && size_t(n) <= values.size() ? values[size_t(n - 1)] : xbase::Value();
}

// The highest relevé number of the header table, by its number order; none when empty.
std::optional<long> lastReleve(xbase::WorkArea &hab)
{
    // The search moves the area, so its order and record are kept here and put back at the end;
    // callers go on using the current record.
    const size_t previous = hab.order();
    const uint32_t at = hab.recNo();
    std::optional<long> last;
    // With the number index the last record in order has the highest number. Without it every
    // record is visited in file order and the maximum kept.
    if (const size_t tag = hab.orderPosition("releve_nr"); tag != 0) {
        hab.setOrder(tag);
        hab.goBottom();
        if (!hab.eof()) last = long(hab.get("RELEVE_NR").num());
    } else {
        hab.setOrder(size_t(0));
        for (hab.goTop(); !hab.eof(); hab.skip())
            last = std::max(last.value_or(0), long(hab.get("RELEVE_NR").num()));
    }
    hab.setOrder(previous);
    hab.goTo(at);
    return last;
}

// The open database's range as its pwdesk.set holds it now; the catalogue entry's when the
// file cannot be read.
core::ReleveRange currentRange(const xbase::WorkArea &hab)
{
    // The folder comes from the path of the open table itself, so the settings read belong to that
    // database whatever the selection list holds.
    const std::string folder = std::filesystem::path(hab.table().path()).parent_path().string() + "/";
    if (const auto settings = readDbSettings(folder)) return settings->allowed;
    const core::GLOBAL *g = core::OGLOBAL();
    if (g && !g->aDbfSels.empty() && g->aDbfSels.front()) return g->aDbfSels.front()->allowed;
    return {};
}

// Access level 0 manages the range, and so does anyone whose first selected database lies in area
// "P". With neither an access object nor a selection the answer is false.
bool managesRange()
{
    const core::ACCESS *access = core::OACCESS();
    const core::GLOBAL *g = core::OGLOBAL();
    const bool privateArea = g && !g->aDbfSels.empty() && g->aDbfSels.front() && g->aDbfSels.front()->area == "P";
    return (access && access->nLevel == 0) || privateArea;
}

// The range is used up; the manager may get the attributes dialog to redefine it.
void tellOutOfRange(bool offerAttributes)
{
    // SAVERECORD passes false because it holds its file locks at that point, which keeps the
    // attributes dialog from opening under them.
    if (managesRange()) {
        core::prompt().alert("The new releve number is out of range\r\nRedefine the range first");
        if (offerAttributes) MODIATTR();
    } else {
        core::prompt().alert("The new releve number is out of range\r\nPlease ask  the manager to redefine the range");
    }
}

// Writes one value into a header field: character values in OEM.
void putValue(xbase::WorkArea &hab, int index, const xbase::Value &value, bool convert)
{
    if (value.isString()) {
        const std::string text = convert ? platform::AnsiToOem(value.str()) : value.str();
        const int width = int(hab.table().field(size_t(index)).width);
        // The text is cut to the field's width in bytes after the conversion, so a value that is
        // too long loses its end instead of failing.
        hab.replaceRaw(index, text.substr(0, std::min<size_t>(text.size(), size_t(width))));
    } else if (!value.isNil()) {
        // Nil is not written, which leaves the field as it was.
        hab.replace(index, value);
    }
}

// The rule checks of the form and the values read back from its controls (step 2).
bool runFormChecks(xbase::Array &values, EditContext &form, const std::vector<FieldLayout> &fields)
{
    const core::GLOBAL *g = core::OGLOBAL();
    EditScope scope(form);
    for (int i = 1; i <= int(fields.size()); ++i) {
        // A field without a control keeps the value it already has in the array.
        EditControl *control = size_t(i) <= form.controls.size() ? form.controls[size_t(i - 1)] : nullptr;
        if (!control) continue;
        // Dictionary rows and header fields share their numbering. The rule is skipped for an
        // empty control, as empty fields are the business of mandatoryReport.
        if (g && size_t(i) <= g->aDictHab.size() && !xbase::Empty(control->value())) {
            const core::DictRow &row = g->aDictHab[size_t(i - 1)];
            if (row.size() > core::kDicEval && row[core::kDicEval].isBlock() &&
                !row[core::kDicEval].blockRef()->eval({}, nullptr).logical())
                return false;
        }
        if (i > 1 && size_t(i) <= values.size()) {
            xbase::Value v = control->value();
            const std::string picture =
                g && size_t(i) <= g->aDictHab.size() ? core::dictText(g->aDictHab[size_t(i - 1)], core::kDicPict) : "";
            // An "@R" picture shows separators that are not part of the stored value, so they are
            // taken out: "12-34/5" becomes "12345".
            if (v.isString() && picture.rfind("@R", 0) == 0) {
                std::string text;
                for (char c : v.str())
                    if (c != '-' && c != '/' && c != '\\') text += c;
                v = xbase::Value::character(text);
            }
            values[size_t(i - 1)] = v;
        }
    }
    return true;
}

} // namespace

// Yields one entry per dictionary row, in dictionary order, so that an entry's position is its
// header field number; mandatoryReport depends on that. A row too short to hold the flag counts as
// not mandatory, and without globals the list is empty.
std::vector<MandatoryField> headerMandatory()
{
    std::vector<MandatoryField> out;
    const core::GLOBAL *g = core::OGLOBAL();
    if (!g) return out;
    for (const core::DictRow &row : g->aDictHab)
        out.push_back({xbase::AllTrim(core::dictText(row, core::kDicName)),
                       xbase::RTrim(platform::OemToAnsi(core::dictText(row, core::kDicDesc))),
                       row.size() > core::kDicObli && core::dictLogical(row, core::kDicObli)});
    return out;
}

// Sets readOnly whatever the result. An existing relevé may be opened without edit permission,
// with readOnly telling the form so; a new one needs the permission, a defined range and a number
// left in it.
bool headerFormAllowed(bool lNew, bool &readOnly)
{
    xbase::WorkArea *hab = core::workspace().find(kHab);
    const core::GLOBAL *g = core::OGLOBAL();
    const core::DbfEntry *entry = g && !g->aDbfSels.empty() ? g->aDbfSels.front().get() : nullptr;
    const core::ACCESS *access = core::OACCESS();
    readOnly = !access || !access->AllowEdit(entry);
    if (!hab) return false;
    if (!lNew) {
        if (hab->recCount() == 0) {
            core::prompt().alert("Nothing to edit");
            return false;
        }
        return true;
    }
    if (readOnly) {
        core::prompt().alert("You have NO permission to add releves");
        return false;
    }
    const core::ReleveRange range = currentRange(*hab);
    // A high bound of 0 stands for a range not yet defined. The result is false even after the
    // dialog, so the user starts the new relevé again.
    if (range.high == 0) {
        if (managesRange()) {
            core::prompt().alert("You must define the range for releves first");
            MODIATTR();
        } else {
            core::prompt().alert("A range for releves numbers must be defined first\r\nPlease contact the manager");
        }
        return false;
    }
    // An early refusal before any typing: with a high bound of 500 and a last number of 500
    // nothing is left. SAVERECORD decides the number again under its lock, as others may add
    // relevés while the form is open.
    if (const auto last = lastReleve(*hab); last && *last >= range.high) {
        tellOutOfRange(true);
        return false;
    }
    return true;
}

// Finds out by stepping once each way in the current order and looking at the end flags. It
// returns to the starting record after each step, so the caller's position is unchanged.
Neighbours releveNeighbours()
{
    Neighbours out;
    xbase::WorkArea *hab = core::workspace().find(kHab);
    if (!hab || hab->eof()) return out;
    const uint32_t at = hab->recNo();
    hab->skip(1);
    out.next = !hab->eof();
    hab->goTo(at);
    hab->skip(-1);
    out.previous = !hab->bof();
    hab->goTo(at);
    return out;
}

void stepReleve(int direction)
{
    xbase::WorkArea *hab = core::workspace().find(kHab);
    if (!hab) return;
    hab->skip(direction);
    // A step past either end comes back to the last or first record, so the form stays on a
    // relevé.
    if (hab->eof()) hab->goBottom();
    if (hab->bof()) hab->goTop();
}

std::string editCaption()
{
    xbase::WorkArea *hab = core::workspace().find(kHab);
    return "Edit releve " + (hab && !hab->eof() ? xbase::AllTrim(xbase::Str(hab->get("RELEVE_NR").num(), 6)) : std::string());
}

// Returns one value per field of the header layout, text in ANSI, from the current record or as
// empty values of each field's type. When a new relevé copies the current one, its old number
// comes along in field 1; SAVERECORD replaces it with the new number.
xbase::Array GETHABDATA(bool lNew)
{
    xbase::WorkArea *hab = core::workspace().find(kHab);
    const std::vector<FieldLayout> fields = headerLayout();
    bool copy = !lNew;
    if (lNew && hab && hab->recCount() > 0 && !hab->eof()) {
        // Appended records go to the end of the file, so the highest record number is the one
        // entered last, whatever order is active.
        const bool last = hab->recNo() == hab->recCount();
        copy = core::prompt().yesNo(last ? std::string("Copy standard header data from last entered releve ?")
                                         : "Copy standard header data from current releve (" +
                                               xbase::AllTrim(xbase::Str(hab->get("RELEVE_NR").num(), 6)) + ") ?");
    }
    // Without a current record there is nothing to copy, and the fields get empty values instead.
    if (copy && (!hab || hab->eof())) copy = false;
    xbase::Array values;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldLayout &f = fields[i];
        const int n = int(i) + 1;
        if (n == kRemarksField) {
            const std::string text = copy ? platform::OemToAnsi(GETREMARKS()) : std::string();
            // The text comes from GETREMARKS, not from the header field, which holds just its
            // beginning. It is padded to the shown width, and longer text is kept whole.
            values.push_back(xbase::Value::character(xbase::PadR(text, int64_t(std::max(kRemarksShown, text.size())))));
            continue;
        }
        const int index = hab ? hab->fieldIndex(f.name) : -1;
        if (copy && index >= 0) {
            const xbase::Value v = hab->get(f.name);
            values.push_back(v.isString() && f.type == 'C' ? xbase::Value::character(platform::OemToAnsi(v.str())) : v);
        } else if (f.type == 'N' || f.type == 'F') {
            values.push_back(xbase::Value::number(0));
        } else if (f.type == 'L') {
            values.push_back(xbase::Value::logical(false));
        } else if (f.type == 'D') {
            values.push_back(xbase::Value::date({}));
        } else {
            values.push_back(xbase::Value::character(std::string(size_t(std::max(f.width, 0)), ' ')));
        }
    }
    return values;
}

// Works in a fixed order: checks, locks, the relevé number or record, then the writes. Every
// return of false before the writes leaves the tables unchanged. aValues is also an output, as it
// receives the values read from the form, the normalised cover scale and a new relevé's number.
bool SAVERECORD(xbase::Array &aValues, const xbase::Array &aOld, bool lNew, bool lCheck, EditContext *form)
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find(kHab);
    xbase::WorkArea *rem = ws.find(kRem);
    if (!hab || !rem) return false;
    const std::vector<FieldLayout> fields = headerLayout();
    const std::vector<MandatoryField> facts = headerMandatory();
    const core::GLOBAL *g = core::OGLOBAL();
    const bool qmn = QMNVERSION();
    std::string report;
    if (form && lCheck) {
        report = mandatoryReport(facts, aValues, g && g->lQrnVersion);
        if (!runFormChecks(aValues, *form, fields)) return false;
    }
    // Field 6: the cover scale.
    if (aValues.size() >= size_t(kCoverScaleField) && fields.size() >= size_t(kCoverScaleField)) {
        xbase::Value &scale = aValues[size_t(kCoverScaleField - 1)];
        // This stops the save even when lCheck is false, unlike the mandatory report, which is
        // shown and lets the save go on.
        if (xbase::Empty(scale)) {
            core::prompt().alert("Field '" + fields[size_t(kCoverScaleField - 1)].label + "' is mandatory");
            return false;
        }
        scale = xbase::Value::character(coverScaleCode(scale.str()));
    }
    if (!report.empty()) core::prompt().alert(report);

    // Every lock before the first write.
    LockSet locks;
    TADMIN *admin = oAdmin();
    xbase::WorkArea *adminArea = admin && admin->lOpen ? ws.find(admin->cAlias) : nullptr;
    // A refused lock ends the save; the locks already taken are released as the set goes out of
    // scope.
    if (!locks.take(*hab) || !locks.take(*rem)) return false;
    if (adminArea && !locks.take(*adminArea)) return false;

    // The layout may list more fields than the open table has, so the shorter count limits the
    // loop.
    const int last = int(std::min(fields.size(), size_t(hab->table().fieldCount())));
    const std::string remarks = xbase::AllTrim(element(aValues, kRemarksField).isString()
                                                   ? element(aValues, kRemarksField).str()
                                                   : std::string());
    // The relevé written: a new one's number is decided under the header lock and checked
    // against the range as it stands now.
    long releve = 0;
    if (lNew) {
        const NewNumber number = newReleveNumber(currentRange(*hab), lastReleve(*hab));
        if (!number.inRange) {
            tellOutOfRange(false);
            return false;
        }
        releve = number.number;
    } else {
        // The relevé as loaded: field 1 is never written, whatever the form holds in it.
        const xbase::Value loadedNr = element(aOld, 1);
        // The header area may have moved since the form was loaded, so the loaded number is looked
        // up again unless the current record still carries it.
        if (loadedNr.isNumber() && (hab->eof() || long(hab->get("RELEVE_NR").num()) != long(loadedNr.num()))) {
            const size_t previous = hab->order();
            hab->setOrder("releve_nr");
            // The index key is the number as text, right-aligned in 6 characters, so 42 is sought
            // as four blanks and "42".
            hab->seek(xbase::Value::character(xbase::Str(loadedNr.num(), 6)));
            hab->setOrder(previous);
        }
        // A failed search ends here, before anything is written to another relevé's record.
        if (hab->eof()) return false;
        releve = long(hab->get("RELEVE_NR").num());
    }
    const auto failed = core::MYHANDLER([&] {
        // A new relevé counts as changed from the start, so its remarks are saved even when they
        // are empty.
        bool changed = lNew;
        bool remarksChanged = lNew;
        if (lNew) {
            hab->appendBlank(false);
            hab->replace("RELEVE_NR", xbase::Value::number(double(releve), 6));
            if (!aValues.empty()) aValues[0] = xbase::Value::number(double(releve), 6);
        }
        for (int i = 2; i <= last; ++i) {
            const xbase::Value value = element(aValues, i);
            const int index = hab->fieldIndex(fields[size_t(i - 1)].name);
            // On an edit just the fields that differ from the loaded values are written, so a
            // change made meanwhile by someone else to another field survives. A new record gets
            // every field the table has.
            if (index < 0 || (!lNew && sameValue(value, element(aOld, i)))) continue;
            changed = true;
            if (i == kRemarksField) {
                remarksChanged = true;
                // The header field keeps the beginning of the remarks; the whole text goes to
                // SAVEREMARKS below.
                putValue(*hab, index, xbase::Value::character(remarks.substr(0, std::min(remarks.size(), kRemarksHeadWidth))),
                         true);
            } else if (qmn && platform::equalsNoCase(fields[size_t(i - 1)].name, "INCLINATIO") && value.isString()) {
                putValue(*hab, index, xbase::Value::character(xbase::LTrim(value.str())), false);
            } else {
                putValue(*hab, index, value, true);
            }
        }
        if (remarksChanged) SAVEREMARKS(releve, platform::AnsiToOem(remarks));
        hab->commit();
        // The administration follows the commit: a new relevé gets its entry, an edited one is
        // updated if some field was written.
        if (admin && admin->lOpen) {
            if (lNew)
                admin->Append(releve);
            else if (changed)
                admin->Update();
        }
    });
    if (failed) {
        core::prompt().stop(failed->what());
        return false;
    }
    return true;
}

// The rows keep the model's order, so an index into this list also finds the model's row. Covers
// go through SaveCode to be comparable with the stored bytes, and record 0 marks rows that have no
// record yet.
std::vector<SpeciesRowData> enteredRows(const species::SpeciesEntryModel &model)
{
    std::vector<SpeciesRowData> rows;
    for (const species::EntryRow &row : model.rows())
        rows.push_back({0, row.nr, row.layer, model.cover().SaveCode(row.cover), row.extra});
    return rows;
}

namespace
{

// The stored rows of relevé `releve` in the species table's number order.
std::vector<SpeciesRowData> storedRows(xbase::WorkArea &abu, long releve, size_t extras)
{
    std::vector<SpeciesRowData> rows;
    const size_t previous = abu.order();
    // In number order the rows of one relevé lie together, so the loop can start at the first
    // match and stop at the first other number.
    abu.setOrder("releve_nr");
    const int cover = abu.fieldIndex("COVER_CODE");
    if (abu.seek(xbase::Value::character(xbase::Str(double(releve), 6))))
        for (; !abu.eof() && long(abu.get("RELEVE_NR").num()) == releve; abu.skip()) {
            SpeciesRowData row{abu.recNo(), int(abu.get("SPECIES_NR").num()), {}, std::string(abu.table().raw(cover)), {}};
            const xbase::Value layer = abu.fieldIndex("LAYER") >= 0 ? abu.get("LAYER") : xbase::Value();
            // A numeric or character LAYER becomes plain text, so 4 and " 4" both give "4" and can
            // match an entered row. A table without the field gives an empty layer.
            row.layer = layer.isNumber() ? std::to_string(long(layer.num())) : layer.isString() ? xbase::AllTrim(layer.str()) : "";
            // Extra values start at the fifth field (index 4) and stop at the table's last one.
            for (size_t f = 0; f < extras && 4 + f < size_t(abu.table().fieldCount()); ++f)
                row.extra.push_back(abu.get(abu.table().field(4 + f).name));
            rows.push_back(std::move(row));
        }
    abu.setOrder(previous);
    return rows;
}

// Writes to the current record, so the caller must first go to it or append it.
void putRow(xbase::WorkArea &abu, const species::EntryRow &entry, const SpeciesRowData &row, bool layers)
{
    abu.replaceRaw(abu.fieldIndex("COVER_CODE"), row.cover);
    if (abu.fieldIndex("LAYER") >= 0) {
        // Without layers 0 is stored, and so is text that is not a number. The grouping of LAYER
        // applies here, at the moment of writing.
        const int layer = LAYER(layers ? std::atoi(row.layer.c_str()) : 0);
        if (abu.get("LAYER").isNumber())
            abu.replace("LAYER", xbase::Value::number(double(layer), 1));
        else
            abu.replace("LAYER", xbase::Value::character(std::to_string(layer)));
    }
    species::SpeciesEntryModel::putExtras(abu, entry);
}

} // namespace

// Takes the relevé number from the current header record, so the header area must stand on the
// relevé being saved. For an existing relevé an empty model deletes all its stored rows.
bool saveSpeciesRows(const species::SpeciesEntryModel &model, bool lNew)
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find(kHab);
    xbase::WorkArea *abu = ws.find(kAbu);
    if (!hab || !abu || hab->eof()) return false;
    LockSet locks;
    if (!locks.take(*abu)) return false;
    const long releve = long(hab->get("RELEVE_NR").num());
    const std::vector<SpeciesRowData> entered = enteredRows(model);
    // The first row speaks for the whole model here: its count of extra values and whether its
    // layer is filled decide for every row.
    const size_t extras = model.rows().empty() ? 0 : model.rows().front().extra.size();
    const bool layers = !model.rows().empty() && !model.rows().front().layer.empty();
    bool changed = false;
    const auto failed = core::MYHANDLER([&] {
        // A new relevé has no stored rows to look for, so everything entered with a species number
        // is appended.
        const SpeciesPlan plan = planSpeciesRows(lNew ? std::vector<SpeciesRowData>{} : storedRows(*abu, releve, extras), entered);
        // Deleting marks a record without moving the others, so the record numbers in the plan
        // stay valid through the updates that follow.
        for (uint32_t record : plan.remove) {
            abu->goTo(record);
            abu->deleteRecord();
        }
        for (const auto &[record, k] : plan.update) {
            abu->goTo(record);
            putRow(*abu, model.rows()[k], entered[k], layers);
        }
        for (size_t k : plan.append) {
            abu->appendBlank(false);
            abu->replace("RELEVE_NR", xbase::Value::number(double(releve), 6));
            abu->replace("SPECIES_NR", xbase::Value::number(double(entered[k].nr), 6));
            putRow(*abu, model.rows()[k], entered[k], layers);
        }
        abu->commit();
        changed = !plan.remove.empty() || !plan.update.empty() || !plan.append.empty();
    });
    if (failed) {
        core::prompt().stop(failed->what());
        return false;
    }
    // A new relevé is left out because SAVERECORD has already appended its administration entry.
    if (!lNew && changed)
        if (TADMIN *admin = oAdmin(); admin && admin->lOpen) admin->Update();
    return true;
}

// Can be called in the middle of other work, as the area's order and record are put back; an empty
// table gives no value.
std::optional<long> highestReleveNumber(xbase::WorkArea &hab)
{
    return lastReleve(hab);
}

core::ReleveRange allowedReleveRange(const xbase::WorkArea &hab)
{
    return currentRange(hab);
}

} // namespace database
