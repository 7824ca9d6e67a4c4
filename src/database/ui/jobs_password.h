// The password question of the one-off jobs: a masked entry, nothing kept after it closes.
#pragma once

#include <QWidget>

namespace database::ui
{

// Installs the masked password question over `parent` as the jobs' password asker.
void installJobsPasswordAsker(QWidget *parent = nullptr);

} // namespace database::ui
