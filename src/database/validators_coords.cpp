// The validators that reach beyond the field: CHECK_UTM and CHECK_LNGLAT, which fill the
// longitude and latitude from UTM or the other way round (the form's own fields in form mode,
// the stored record in table editing), the stored record they write through, and CHECK_KVD,
// which looks a field-survey number up in an outside table.
#include "database/validators.h"
#include "database/validators_common.h"

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/geo.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/header_records.h"
#include "database/jobs_common.h"
#include "database/tadmin.h"
#include "platform/profile_file.h"
#include "xbase/dbf_paths.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <filesystem>

namespace database
{

using namespace validators;

namespace
{

// Fills one kind of coordinate from the other and checks a number against an outside table.
// CHECK_UTM and CHECK_LNGLAT first ask bothZero whether the target pair is still empty, then
// convert, then hand the result to fill; once a pair holds a non-zero value, it is not filled
// again. In form mode the values pass through the form's fields, in control mode through the
// stored record, which HabReleveStore writes under a file lock. CHECK_KVD stands apart: it opens
// its table, seeks and closes it within one call.
constexpr const char *kHab = "hab";

xbase::WorkArea *habArea()
{
    return core::workspace().find(kHab);
}

} // namespace

bool HabReleveStore::hasField(std::string_view name) const
{
    return HabRecords(kHab).hasField(name);
}

double HabReleveStore::number(std::string_view name) const
{
    return HabRecords(kHab).number(name);
}

bool HabReleveStore::write(const std::vector<std::pair<std::string, xbase::Value>> &values)
{
    xbase::WorkArea *hab = habArea();
    // The lock is asked for last, so the other refusals leave nothing to unlock. At end of file
    // there is no record to write to.
    if (!hab || hab->eof() || !core::NETLOCK(*hab, core::kLockFile)) return false;
    const auto failure = core::MYHANDLER([&] {
        for (const auto &[name, value] : values) {
            const int index = hab->fieldIndex(name);
            // A name the table lacks is skipped, and the other values are still written.
            if (index < 0) continue;
            const xbase::FieldInfo &info = hab->table().field(index);
            if (value.isNumber())
                jobs::putNumber(*hab, name, value.num());
            else if (info.type == 'C')
                hab->replace(index, xbase::Value::character(xbase::PadR(textOf(value), info.width)));
        }
        hab->commit();
    });
    // Runs whether or not the writing failed, since an error there is held in failure instead of
    // leaving the function; otherwise the file would stay locked.
    core::MYHANDLER([&] { hab->unlock(); });
    if (failure) return false;
    if (TADMIN *admin = oAdmin()) admin->Update();
    return true;
}

namespace
{

// The two fields a filler reads as "both 0" (nothing filled yet): the form's own values in
// form mode, the stored record in control mode. False when a field is missing.
bool bothZero(EditContext &ctx, const char *first, const char *second)
{
    // True also tells the caller that ctx.stored is not null, and the control mode branches of
    // both fillers use that pointer without a further test.
    if (ctx.mode == EditMode::Control) {
        return ctx.stored && ctx.stored->hasField(first) && ctx.stored->hasField(second) &&
               ctx.stored->number(first) == 0 && ctx.stored->number(second) == 0;
    }
    const int a = fieldNumber(ctx, first), b = fieldNumber(ctx, second);
    // Field number 0 means there is no such field, and then nothing is filled. Blank text reads as
    // 0 and so counts as not filled.
    return a > 0 && b > 0 && numberOf(fieldValue(ctx, a)) == 0 && numberOf(fieldValue(ctx, b)) == 0;
}

// Form mode: into the form's fields of those names; control mode: into the stored record.
void fill(EditContext &ctx, const std::vector<std::pair<std::string, xbase::Value>> &values)
{
    if (ctx.mode == EditMode::Control) {
        if (ctx.stored) ctx.stored->write(values);
        return;
    }
    for (const auto &[name, value] : values) {
        const int n = fieldNumber(ctx, name);
        if (n == 0) continue;
        const FieldLayout &f = field(ctx, n);
        putField(ctx, n,
                 value.isNumber() ? numberFor(f, value.num())
                                  : xbase::Value::character(xbase::PadR(textOf(value), f.width)));
    }
}

} // namespace

bool CHECK_UTM(int nField)
{
    EditContext *ctx = currentEdit();
    if (!ctx) return true;
    try {
        // Protects coordinates already present: one non-zero value in the pair is enough to leave
        // both alone.
        if (!bothZero(*ctx, "LONGITUDE", "LATITUDE")) return true;
        const std::string zone = xbase::AllTrim(textOf(testedValue(*ctx, nField)));
        double x = 0, y = 0;
        if (ctx->mode == EditMode::Form) {
            // X and Y are taken by position, not by name: they must be the two fields just before
            // the zone. With the zone as field 12 they are 10 and 11.
            x = numberOf(fieldValue(*ctx, nField - 2));
            y = numberOf(fieldValue(*ctx, nField - 1));
        } else {
            x = ctx->stored->number("UTM_X");
            y = ctx->stored->number("UTM_Y");
        }
        // Nothing to convert yet: an empty point would give a place off the coast of Africa.
        if (zone.empty() || (x == 0 && y == 0)) return true;
        double lng = 0, lat = 0;
        if (!core::UTMXYTOLNGLAT(x, y, zone, lng, lat)) return true;
        fill(*ctx, {{"LONGITUDE", xbase::Value::number(lng)}, {"LATITUDE", xbase::Value::number(lat)}});
    } catch (const std::exception &) {
        // The fillers never keep the user in the field.
    }
    return true;
}

bool CHECK_LNGLAT(int nField)
{
    EditContext *ctx = currentEdit();
    if (!ctx) return true;
    try {
        if (!bothZero(*ctx, "UTM_X", "UTM_Y")) return true;
        // The value under test is the latitude; in form mode the longitude must be the field just
        // before it.
        const double lat = numberOf(testedValue(*ctx, nField));
        const double lng = ctx->mode == EditMode::Form ? numberOf(fieldValue(*ctx, nField - 1))
                                                       : ctx->stored->number("LONGITUDE");
        // Only both at 0 counts as no point: a place on the equator, with latitude 0 and longitude
        // 10, is still converted.
        if (lng == 0 && lat == 0) return true;
        std::string zone;
        double x = 0, y = 0;
        if (!core::LNGLATTOUTMXY(lng, lat, zone, x, y)) return true;
        fill(*ctx, {{"UTM_ZONE", xbase::Value::character(zone)},
                    {"UTM_X", xbase::Value::number(x)},
                    {"UTM_Y", xbase::Value::number(y)}});
    } catch (const std::exception &) {
    }
    return true;
}

namespace
{

constexpr const char *kKvdSection = "KVD";
constexpr const char *kKvdKey = "Terreinopnnrs_bestand";
constexpr const char *kKvdAlias = "_kvd";

std::string withDbf(std::string name)
{
    // A name that has an extension keeps it: "teropnp" becomes "teropnp.dbf", "old.dat" stays as
    // it is.
    if (std::filesystem::path(name).extension().empty()) name += ".dbf";
    return name;
}

bool tableExists(const std::string &name)
{
    return !name.empty() && !xbase::findSibling(withDbf(name), ".dbf").empty();
}

bool headerHasField(EditContext &ctx, const char *name)
{
    if (const xbase::WorkArea *hab = habArea()) return hab->fieldIndex(name) >= 0;
    return fieldNumber(ctx, name) > 0;
}

} // namespace

bool CHECK_KVD(int nField)
{
    EditContext *ctx = currentEdit();
    if (!ctx || !headerHasField(*ctx, "TEROPNP_NR")) return true;
    const double value = numberOf(testedValue(*ctx, nField));
    // Zero, blank and negative numbers pass without opening the table.
    if (value <= 0) return true;

    const core::ACCESS *access = core::OACCESS();
    const std::string ini = access ? access->cIniFile : std::string();
    std::string name =
        ini.empty() ? std::string() : xbase::AllTrim(core::readSetting(ini, kKvdSection, kKvdKey));
    bool chosen = false;
    if (!tableExists(name)) {
        const std::string picked = core::prompt().openFile(
            "Select a dBase file", "Tereinopnamenbestand (teropnp.dbf)|teropnp.dbf|", std::string());
        if (!picked.empty()) {
            name = picked;
            chosen = true;
        }
    }
    xbase::WorkArea *before = core::workspace().current();
    // Both ways out after the opening select this area again, so the caller's current area
    // survives the work on the outside table.
    const std::string beforeAlias = before ? before->alias() : std::string();
    const std::vector<core::IndexDefinition> index = {{"teropnp_nr", "Str(teropnp_nr, 7, 0)"}};
    if (name.empty() || !core::OPENDBASE(name, kKvdAlias, true, true, true, index)) {
        core::prompt().alert("Unable to open " + (name.empty() ? std::string("teropnp.dbf") : name));
        if (!beforeAlias.empty()) core::workspace().select(beforeAlias);
        return false;
    }
    // The choice is saved only after the table has opened, so an unusable file is not remembered.
    // Without an ini file it serves this call only.
    if (chosen && !ini.empty()) platform::writeProfileString(ini, kKvdSection, kKvdKey, withDbf(name));
    bool found = false;
    // An error during the seek leaves found false, which then reads as an unknown number.
    core::MYHANDLER([&] {
        // The key must have the shape of the index expression, seven places without decimals: 123
        // is sought with four blanks in front.
        found = core::workspace().find(kKvdAlias)->seek(xbase::Value::character(xbase::Str(value, 7, 0)));
    });
    core::closeAreaQuietly(kKvdAlias);
    if (!beforeAlias.empty()) core::workspace().select(beforeAlias);
    if (found) return true;
    core::prompt().alert("Terreinopnamenr. " + shortNumber(value) + " onbekend");
    return false;
}

} // namespace database
