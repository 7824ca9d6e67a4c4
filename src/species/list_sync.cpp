// Synchronising two species lists: the species at or above a number that the target lacks
// are copied into it, field by field by name. The name is deciphered with the source's
// protection flag and scrambled with the target's, whatever the two field widths.
#include "species/list_manage.h"

#include "species/list_common.h"

#include "core/prompt.h"
#include "platform/ascii.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

#include <unordered_set>

namespace species
{

namespace
{

// The value of a source field as the target field takes it; nil when the types do not meet.
xbase::Value fitted(const xbase::Value &value, char targetType)
{
    if (value.isString()) {
        if (targetType == 'C') return xbase::Value::character(value.str());
        if (targetType == 'M') return xbase::Value::memo(std::string(platform::rtrimBlanks(value.str())));
        return {};
    }
    if (value.isNumber() && (targetType == 'N' || targetType == 'F')) return value;
    if (value.isLogical() && targetType == 'L') return value;
    if (value.isDate() && targetType == 'D') return value;
    return {};
}

} // namespace

int _SYNCHRONISE(const std::string &cSource, const std::string &cTarget, int nLowest, FLORA &flora)
{
    xbase::Workspace &ws = core::workspace();
    const auto closeBoth = [&] {
        flora.Close(cSource);
        flora.Close(cTarget);
    };
    if (!flora.Open(cSource, true, false, false) || !flora.Open(cTarget, false, false, false)) {
        closeBoth();
        core::prompt().alert("Unable to open one or two species lists in exclusive mode");
        return 0;
    }
    int copied = 0;
    try {
        xbase::WorkArea &source = ws.area(cSource);
        xbase::WorkArea &target = ws.area(cTarget);
        const ListFlags sourceFlags = flora.flags(cSource), targetFlags = flora.flags(cTarget);
        // The target's numbers, as the temporary index on them would answer.
        std::unordered_set<long long> present;
        const int targetNr = target.fieldIndex("SPECIES_NR"), sourceNr = source.fieldIndex("SPECIES_NR");
        target.setOrder(size_t{0});
        for (target.goTop(); !target.eof(); target.skip())
            present.insert(static_cast<long long>(target.fieldValue(targetNr).num()));
        const xbase::DbfTable &layout = target.table();
        source.setOrder(size_t{0});
        for (source.goTop(); !source.eof(); source.skip()) {
            const auto number = static_cast<long long>(source.fieldValue(sourceNr).num());
            if (number < nLowest || present.count(number)) continue;
            target.appendBlank();
            for (int f = 0; f < layout.fieldCount(); ++f) {
                const xbase::FieldInfo &field = layout.field(f);
                const int from = source.fieldIndex(field.name);
                if (from < 0) continue;
                if (platform::equalsNoCase(field.name, "ABBREVIAT") && field.type == 'C') {
                    const std::string plain = flora.DeCode(rawText(source, "ABBREVIAT"), sourceFlags);
                    target.replaceRaw(f, flora.EnCode(xbase::PadR(plain, field.width), targetFlags));
                    continue;
                }
                const xbase::Value value = fitted(source.fieldValue(from), field.type);
                if (!value.isNil()) target.replace(f, value);
            }
            present.insert(number);
            ++copied;
        }
        target.commit();
    } catch (const xbase::Error &) {
        closeBoth();
        core::prompt().alert("Unable to synchronise species list " + platform::asciiUpper(cTarget));
        return copied;
    }
    closeBoth();
    return copied;
}

} // namespace species
