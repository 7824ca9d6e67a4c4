// The KRZ job: for each record of a table of class counts (fields 3 to 102), the class
// where 95 % of the record's total is reached (MEDIAAN) and the largest class (MAX_BEDEK),
// both as field number - 2. Nothing calls it; its table is the [Data jobs] key "Krz".
#include "core/dbfaccess.h"
#include "database/jobs.h"
#include "database/jobs_common.h"
#include "export/fixed_layouts.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace exporting
{

namespace
{

constexpr int kFirstClass = 3;
constexpr int kLastClass = 102;

} // namespace

bool EXP_KRZ()
{
    const std::string file = database::jobs::pathSetting(database::kJobKrz);
    if (!database::jobs::requireSetting(file, database::kJobKrz)) return false;
    if (!core::OPENDBASE(file, "krz", true, false)) {
        database::jobs::cannotOpen(file);
        return false;
    }
    xbase::WorkArea &krz = core::workspace().area("krz");
    struct Close {
        ~Close() { core::workspace().close("krz"); }
    } close;
    if (!database::jobs::requireFields(krz, file, {"MEDIAAN", "MAX_BEDEK"})) return false;
    const int last = std::min(kLastClass, krz.table().fieldCount());
    const auto classValue = [&](int field) {
        const xbase::Value v = krz.fieldValue(field - 1);
        return v.isNumber() ? v.num() : 0.0;
    };
    for (krz.goTop(); !krz.eof(); krz.skip()) {
        double total = 0;
        int largest = 0;
        double most = 0;
        for (int f = kFirstClass; f <= last; ++f) {
            const double v = classValue(f);
            total += v;
            if (v > most) {
                most = v;
                largest = f;
            }
        }
        int median = kFirstClass;
        double sum = 0;
        for (int f = kFirstClass; f <= last; ++f) {
            sum += classValue(f);
            median = f;
            if (sum >= total * 0.95) break;
        }
        database::jobs::putNumber(krz, "MEDIAAN", median - 2);
        database::jobs::putNumber(krz, "MAX_BEDEK", largest - 2);
    }
    krz.commit();
    return true;
}

} // namespace exporting
