// The coordinate fillers' view of the open header table.
#include "database/header_records.h"

#include "core/dbfaccess.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace database
{

HabRecords::HabRecords(std::string alias) : alias_(std::move(alias)) {}

xbase::WorkArea *HabRecords::area() const
{
    // Looked up anew at each call, because a rebuild of the header table replaces the area and a
    // kept pointer would then dangle.
    return core::workspace().find(alias_);
}

bool HabRecords::hasField(std::string_view name) const
{
    const xbase::WorkArea *hab = area();
    return hab && hab->fieldIndex(name) >= 0;
}

double HabRecords::number(std::string_view name) const
{
    const xbase::WorkArea *hab = area();
    if (!hab || hab->eof()) return 0;
    const int field = hab->fieldIndex(name);
    if (field < 0) return 0;
    const xbase::Value value = hab->fieldValue(field);
    if (value.isNumber()) return value.num();
    if (value.isString()) return xbase::Val(value.str()).value;
    return 0;
}

void HabRecords::setText(std::string_view name, const std::string &text)
{
    xbase::WorkArea *hab = area();
    if (!hab || hab->eof()) return;
    const int field = hab->fieldIndex(name);
    if (field < 0 || hab->table().field(field).type != 'C') return;
    if (text.size() > size_t(hab->table().field(field).width)) return;
    const xbase::DbfTable &table = hab->table();
    // Exclusive use, a file lock or a lock already on this record all permit the write. The unlock
    // at the end then leaves them alone, so a lock held by the caller outlives the call.
    const bool locked = !table.shared() || table.fileLocked() || table.recordLocked(hab->recNo());
    if (!locked && !core::NETLOCK(*hab, core::kLockRecord, false)) return;
    core::MYHANDLER([&] {
        hab->replace(field, xbase::Value::character(text));
        hab->commit();
    });
    if (!locked) core::MYHANDLER([&] { hab->unlockRecord(hab->recNo()); });
}

bool HabRecords::lockFile()
{
    xbase::WorkArea *hab = area();
    return hab && core::NETLOCK(*hab, core::kLockFile);
}

void HabRecords::unlockFile()
{
    if (xbase::WorkArea *hab = area()) core::MYHANDLER([&] { hab->unlock(); });
}

void HabRecords::forEachRecord(const std::function<void()> &visit)
{
    xbase::WorkArea *hab = area();
    if (!hab) return;
    const size_t order = hab->order();
    const uint32_t at = hab->recNo();
    // Without an index the walk does not depend on field values, so a visit that changes an
    // indexed field cannot move its record and have it skipped or met twice. The area is looked up
    // only before the walk, so `visit` must not close or rebuild it.
    hab->setOrder(size_t(0));
    for (hab->goTop(); !hab->eof(); hab->skip()) visit();
    core::MYHANDLER([&] { hab->commit(); });
    hab->setOrder(order);
    hab->goTo(at);
}

} // namespace database
