// _REPLACEITEM and REPLACEITEM: the walk over the range and what each kind of replacement does
// to one relevé. A change the field cannot hold is not made and is logged, never cut.
#include "database/replace_item.h"

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/errors.h"
#include "core/geo.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/names.h"
#include "database/dbcommands.h"
#include "database/dbfolder.h"
#include "database/releve_save.h"
#include "database/remarks.h"
#include "database/tadmin.h"
#include "database/validators.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "xbase/error.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace database
{

namespace
{

// Null until a window is installed; REPLACEITEM then returns without showing anything.
ReplaceWindow *installedWindow = nullptr;

// Every occurrence of `from` in `text` replaced by `to`, left to right, without rescanning.
std::string replaceAll(const std::string &text, const std::string &from, const std::string &to)
{
    // An empty search text is found at each position without moving on, so the loop below would
    // not end.
    if (from.empty()) return text;
    std::string out;
    size_t at = 0;
    // The search goes on behind the match, so inserted text is not searched again: "aa" to "b"
    // turns "aaa" into "ba", and "a" to "aa" still ends.
    for (size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size())
        out += text.substr(at, hit - at) + to;
    return out + text.substr(at);
}

// Gives a value as plain text for another column or for the remarks. Numbers take the source
// field's decimals before trimming, so 3.5 in a field with two decimals reads "3.50"; a value of
// no listed type gives "".
std::string valueText(const xbase::Value &v, const xbase::FieldInfo &field)
{
    if (v.isNumber()) return xbase::AllTrim(xbase::Str(v.num(), field.width, field.decimals));
    if (v.isString()) return xbase::RTrim(v.str());
    if (v.isDate()) return xbase::DToC(v.dateValue());
    if (v.isLogical()) return v.logical() ? "T" : "F";
    return {};
}

// fieldIndex is negative for a column the table lacks, so one absent name is enough to withhold
// the conversion.
bool hasFields(const xbase::WorkArea &hab, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (hab.fieldIndex(name) < 0) return false;
    return true;
}

// One relevé's automatic conversion; false when it failed (the relevé stays as it was).
bool convertCoordinates(xbase::WorkArea &hab, const std::string &name)
{
    // The target column only picks the direction; the whole set is written, so longitude and
    // latitude, or zone, x and y, stay consistent with each other.
    if (name == "LATITUDE" || name == "LONGITUDE") {
        double lng = 0, lat = 0;
        // The result goes into local variables first, so a failed conversion returns before a
        // field is touched.
        if (!core::UTMXYTOLNGLAT(hab.get("UTM_X").num(), hab.get("UTM_Y").num(),
                                 xbase::AllTrim(hab.get("UTM_ZONE").str()), lng, lat))
            return false;
        hab.replace("LONGITUDE", xbase::Value::number(lng));
        hab.replace("LATITUDE", xbase::Value::number(lat));
        return true;
    }
    std::string zone;
    double x = 0, y = 0;
    if (!core::LNGLATTOUTMXY(hab.get("LONGITUDE").num(), hab.get("LATITUDE").num(), zone, x, y)) return false;
    hab.replace("UTM_ZONE", xbase::Value::character(zone));
    hab.replace("UTM_X", xbase::Value::number(x));
    hab.replace("UTM_Y", xbase::Value::number(y));
    return true;
}

} // namespace

void installReplaceWindow(ReplaceWindow *window)
{
    installedWindow = window;
}

ReplaceWindow *replaceWindow()
{
    return installedWindow;
}

// Prepares the typed texts once in the form the table stores, then walks the relevés in number
// order under the file lock. Order and scopes are put back afterwards and the table is left at the
// start of the range.
bool _REPLACEITEM(const ReplaceJob &job, core::Progress &meter)
{
    xbase::WorkArea *hab = core::workspace().find(kHabAlias);
    if (!hab || job.field < 1 || job.field > hab->table().fieldCount()) return false;
    const int index = job.field - 1;
    const xbase::FieldInfo field = hab->table().field(index);
    // A copy source that is the target itself or lies outside the table counts as no source, and
    // the job is then judged by its old and new values alone.
    const bool other = job.other && job.otherField != job.field && job.otherField >= 1 &&
                       job.otherField <= hab->table().fieldCount();
    // One empty text is still a job: an empty old value with a new one fills blank cells, and the
    // reverse clears matching ones.
    if (job.oldValue.empty() && job.newValue.empty() && !job.automatic && !other) return false;
    if (!core::NETLOCK(*hab, core::kLockFile)) {
        core::prompt().stop("Unable to lock the database");
        return false;
    }
    const bool remarks = field.name == "REMARKS";
    const bool numeric = field.type == 'N' || field.type == 'F';
    // Decided on the text as typed, because the padding below would turn "*" into "*" followed by
    // blanks.
    const bool every = job.oldValue == "*";
    std::string oldValue = job.oldValue, newValue = job.newValue;
    size_t position = 0; // match 3: where the new text starts
    int otherIndex = other ? job.otherField - 1 : -1;
    if (remarks) {
        // Remarks have no fixed width, so the texts are trimmed rather than padded. An old value
        // of blanks only becomes empty and thus means appending.
        oldValue = platform::AnsiToOem(xbase::RTrim(oldValue));
        newValue = platform::AnsiToOem(xbase::RTrim(newValue));
        // The reference takes precedence over the job's other field. The new value is emptied so
        // that "$FIELD" itself is not written as text.
        if (newValue.starts_with("$")) {
            otherIndex = hab->fieldIndex(platform::asciiUpper(xbase::AllTrim(newValue.substr(1))));
            newValue.clear();
        }
    } else if (!job.automatic && !numeric) {
        // The walk compares with the raw field, which includes its trailing blanks, so both texts
        // are brought to the full width: "ab" in a field of 5 becomes "ab" and three blanks.
        oldValue = platform::AnsiToOem(xbase::PadR(oldValue, size_t(field.width)));
        newValue = platform::AnsiToOem(xbase::PadR(newValue, size_t(field.width)));
        // The leading blanks of the new value give the position and must be counted before the
        // trim below removes them: three blanks and "34" mean position 3 with new text "34".
        if (job.match == 3) {
            const size_t first = newValue.find_first_not_of(' ');
            position = first == std::string::npos ? 0 : first;
        }
        if (job.match == 2 || job.match == 3) {
            oldValue = xbase::AllTrim(oldValue);
            newValue = xbase::AllTrim(newValue);
        }
    }
    const std::string name = field.name;
    TADMIN *admin = oAdmin();

    // Brings a result to the field width, or logs it and returns nullopt. Only trailing blanks may
    // be lost: at width 4, "abcd" with two blanks behind it passes, while "abcde" is refused.
    const auto size = [&](std::string text, long nr) -> std::optional<std::string> {
        if (text.size() > size_t(field.width) && xbase::RTrim(text).size() > size_t(field.width)) {
            logReleve(nr,
                      name + ": '" + xbase::RTrim(platform::OemToAnsi(text)) + "' does not fit the field");
            return std::nullopt;
        }
        return xbase::PadR(text, size_t(field.width));
    };

    const size_t order = hab->order();
    const auto scopes = hab->scopes();
    hab->setOrder("releve_nr");
    hab->clearScope();
    // The key is the number right-aligned in 6 characters. The soft seek lets the walk start at
    // the next higher relevé when job.from does not exist.
    hab->seek(xbase::Value::character(xbase::Str(double(job.from), 6, 0)), true);
    const int nrField = hab->fieldIndex("RELEVE_NR");
    long long done = 0;
    meter.setTotal(0);
    // A cancel ends the walk between two relevés; changes already made stay and are committed
    // below. A continue in the body still runs the skip.
    for (; !hab->eof() && !meter.cancelled(); hab->skip()) {
        const long nr = long(hab->fieldValue(nrField).num());
        // This relies on the releve_nr order set above: the first number past the range means the
        // rest lie past it too.
        if (nr > job.to) break;
        meter.set(++done);
        bool changed = false;
        if (job.automatic) {
            changed = convertCoordinates(*hab, name);
        } else if (remarks) {
            // With "*" the new text replaces the remarks whatever they held, so the old ones are
            // not read.
            std::string text = every ? newValue : core::GETREMARKS();
            if (!every) {
                const std::string before = text;
                // CR LF goes first so that a pair becomes one blank; replacing the lone LF first
                // would leave the CR in the text.
                if (platform::asciiUpper(oldValue) == "<ENTER>") {
                    text = replaceAll(replaceAll(text, "\r\n", " "), "\n", " ");
                } else if (otherIndex >= 0) {
                    const xbase::FieldInfo from = hab->table().field(otherIndex);
                    // The slash only separates the addition from existing text: "wet" becomes "wet
                    // /" plus name, colon and value, while blank remarks start with the name.
                    text += (xbase::AllTrim(text).empty() ? "" : " /") + core::STRCAPFIRST(from.name) + ": " +
                            valueText(hab->fieldValue(otherIndex), from);
                } else if (oldValue.empty()) {
                    text += newValue;
                } else {
                    text = replaceAll(text, oldValue, newValue);
                }
                // Unchanged remarks are not written again, and the relevé does not reach the admin
                // update.
                if (text == before) continue;
            }
            // The header record holds just the beginning of the text, while SAVEREMARKS receives
            // all of it. Both are written so that they agree.
            hab->replace(index, xbase::Value::character(text.substr(0, kRemarksHeadWidth)));
            SAVEREMARKS(nr, text);
            changed = true;
        } else {
            const xbase::Value current = hab->fieldValue(index);
            // A copy ignores the old value: each relevé in the range takes the other column's
            // content, except where the text does not fit.
            if (otherIndex >= 0) {
                const xbase::Value from = hab->fieldValue(otherIndex);
                if (!numeric) {
                    const auto text = size(valueText(from, hab->table().field(otherIndex)), nr);
                    if (!text) continue;
                    hab->replace(index, xbase::Value::character(*text));
                } else {
                    // A numeric source is taken as it is and a text source is parsed; a date or
                    // logical source yields 0.
                    hab->replace(
                        index, xbase::Value::number(from.isNumber()
                                                        ? from.num()
                                                        : xbase::Val(from.isString() ? from.str() : "").value,
                                                    field.width, field.decimals));
                }
                changed = true;
            } else if (numeric) {
                // Compared as numbers, so "5" finds 5.00. An empty old value parses to 0 and
                // therefore matches fields holding 0.
                if (every || current.num() == xbase::Val(oldValue).value) {
                    hab->replace(
                        index, xbase::Value::number(xbase::Val(newValue).value, field.width, field.decimals));
                    changed = true;
                }
            } else {
                const std::string text(hab->table().raw(index));
                std::optional<std::string> result;
                if (every) {
                    result = newValue;
                } else if (job.match <= 1) {
                    // Both sides have full width, so "ab" does not match "abc", and an empty old
                    // value matches a blank field. Match 0, used for fields without a match
                    // choice, also comes here.
                    if (text == oldValue) result = newValue;
                } else if (job.match == 2) {
                    // Replacements can outgrow the field: at width 6, "ab ab" with "ab" to "abc"
                    // gives "abc abc", 7 characters, so the relevé is logged and left alone.
                    if (text.find(oldValue) != std::string::npos)
                        result = size(replaceAll(text, oldValue, newValue), nr);
                } else if (position < text.size() && text.compare(position, oldValue.size(), oldValue) == 0) {
                    // Only the text at the position is exchanged: "AB-12" with old "12", new "34"
                    // and position 3 becomes "AB-34". An empty old value matches there too, so the
                    // new text is inserted.
                    result = size(
                        text.substr(0, position) + newValue + text.substr(position + oldValue.size()), nr);
                }
                // No result means no match or no room. An equal result is skipped as well, so the
                // relevé does not count as changed.
                if (result && *result != text) {
                    hab->replaceRaw(index, xbase::PadR(*result, size_t(field.width)));
                    changed = true;
                }
            }
        }
        if (changed && admin) admin->Update();
    }
    // The changes are committed while the lock is still held, before other users can lock the
    // table.
    hab->commit();
    hab->unlock();
    hab->setScopes(scopes);
    hab->setOrder(order);
    seekReleveNumber(*hab, job.from);
    ADDPLANTENGEOGRAFISCHDISTRICT(true);
    // The browse shows the replaced values, not the rows it read before.
    refreshReleveViews();
    return true;
}

// Puts the value into a control of its own, evaluates the field's dictionary rule against it in
// control mode, and reads the value back because the rule may have altered it.
bool checkNewValue(int nField, std::string &cValue)
{
    const core::GLOBAL *global = core::OGLOBAL();
    xbase::WorkArea *hab = core::workspace().find(kHabAlias);
    if (!global || !hab || nField < 1 || size_t(nField) > global->aDictHab.size() ||
        nField > hab->table().fieldCount())
        return true;
    const xbase::Value &cell = core::dictCell(global->aDictHab[size_t(nField - 1)], core::kDicEval);
    if (!cell.isBlock() || xbase::AllTrim(cValue).empty()) return true;
    const xbase::FieldInfo field = hab->table().field(nField - 1);
    const bool numeric = field.type == 'N' || field.type == 'F';
    // A text longer than the field keeps its full length here, so the rule sees what was typed.
    ValueControl control(
        numeric ? xbase::Value::number(xbase::Val(cValue).value)
                : xbase::Value::character(xbase::PadR(cValue, std::max(size_t(field.width), cValue.size()))));
    EditContext context;
    context.mode = EditMode::Control;
    context.control = &control;
    try {
        const EditScope scope(context);
        const xbase::Value result = cell.blockRef()->eval({}, hab);
        // Only a logical false refuses; a rule that returns something else, or nothing, accepts.
        if (result.isLogical() && !result.logical()) return false;
    } catch (const xbase::Error &e) {
        // A rule that fails with an error counts as a refusal, after its message is shown.
        core::prompt().alert(e.what());
        return false;
    }
    // The number comes back in the field's format, so "5" becomes "5.00" with two decimals. A
    // value of another type leaves the typed text as it was.
    const xbase::Value checked = control.value();
    if (checked.isNumber())
        cValue = xbase::AllTrim(xbase::Str(checked.num(), field.width, field.decimals));
    else if (checked.isString())
        cValue = xbase::RTrim(checked.str());
    return true;
}

// Works only with exactly one selected database, since the edit permission is asked for that one.
// It fills the form from the dictionary and the table, and the window then calls the check and the
// run given to it.
void REPLACEITEM(int nField)
{
    const core::GLOBAL *global = core::OGLOBAL();
    xbase::WorkArea *hab = core::workspace().find(kHabAlias);
    if (!global || global->aDbfSels.size() != 1 || !hab) return;
    const core::DbfEntryPtr entry = global->aDbfSels.front();
    const core::ACCESS *access = core::OACCESS();
    if (!access || !access->AllowEdit(entry.get())) {
        core::prompt().stop("You have NO permission to replace data in the database " +
                            platform::asciiUpper(entry->name));
        return;
    }
    ReplaceWindow *window = replaceWindow();
    if (!window) return;
    ReplaceForm form;
    std::vector<int> fields; // header field numbers of the labels
    // Field 1, the relevé number, is left out, so position 0 in the labels is field 2. The loop
    // ends with the shorter of dictionary and table.
    for (size_t i = 1; i < global->aDictHab.size() && int(i) < hab->table().fieldCount(); ++i) {
        form.labels.push_back(core::dictText(global->aDictHab[i], core::kDicDesc));
        fields.push_back(int(i + 1));
    }
    // The last label belongs to field fields.size() + 1. The inner max keeps the upper bound at 2
    // or more when there are no labels, as std::clamp requires.
    const int field = std::clamp(nField, 2, std::max(2, int(fields.size()) + 1));
    form.field = field - 2;
    const xbase::FieldInfo info = hab->table().field(field - 1);
    form.newWidth = info.width;
    if (size_t(field - 1) < global->aDictHab.size()) {
        form.newPicture = core::dictText(global->aDictHab[size_t(field - 1)], core::kDicPict);
        form.popupList = int(core::dictNumber(global->aDictHab[size_t(field - 1)], core::kDicList));
        form.popup = form.popupList > 0 || form.popupList == -1 || form.popupList == -3;
    }
    form.remarks = info.name == "REMARKS";
    form.matchable = info.type == 'C' && !form.remarks;
    const bool geo = info.name == "LATITUDE" || info.name == "LONGITUDE";
    const bool utm = info.name == "UTM_X" || info.name == "UTM_Y";
    // The source columns must exist, and the zone in both directions: it is read when going to
    // degrees and written when going to UTM.
    form.convertible = (geo && hasFields(*hab, {"UTM_X", "UTM_Y", "UTM_ZONE"})) ||
                       (utm && hasFields(*hab, {"LATITUDE", "LONGITUDE", "UTM_ZONE"}));
    form.range = defaultReleveRange();
    // The new value passes the field's rule unless the other item or the conversion gives the
    // values; a remarks reference ("$FIELD") names a field, not a value.
    const auto check = [field, remarks = form.remarks](ReplaceForm &f) {
        if (!checkReleveRange(f.range)) return false;
        if (f.automatic || f.other || (remarks && f.newValue.starts_with("$"))) return true;
        return checkNewValue(field, f.newValue);
    };
    // Turns the form's positions and texts into header field numbers and values. The field list is
    // captured by copy, so the run does not depend on this function's local variables.
    window->replace(form, check, {}, [field, fields](const ReplaceForm &f, core::Progress &meter) {
        ReplaceJob job;
        job.from = long(xbase::Val(f.range.min).value);
        job.to = long(xbase::Val(f.range.max).value);
        job.oldValue = f.oldValue;
        job.newValue = f.newValue;
        job.field = field;
        job.automatic = f.automatic;
        job.other = f.other;
        // A position outside the list gives 0, which _REPLACEITEM treats as no other field.
        job.otherField =
            f.otherField >= 0 && size_t(f.otherField) < fields.size() ? fields[size_t(f.otherField)] : 0;
        job.match = f.matchable ? f.match : 0;
        return _REPLACEITEM(job, meter);
    });
}

} // namespace database
