// The provenance table's "ADMIN_DATA" dialog ("Meta data"): a browse (101) of parameter and
// value rows and the button "&Oke" (1).
#pragma once

#include <vector>

#include "database/tadmin.h"

class QWidget;

namespace database::ui
{

void showAdminData(const std::vector<AdminDataRow> &rows, QWidget *parent = nullptr);
// Makes TADMIN:ShowData show the dialog over `parent`.
void installAdminDataWindow(QWidget *parent = nullptr);

} // namespace database::ui
