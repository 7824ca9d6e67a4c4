// The SORT import's windows and the registration of its importer (type 16).
#pragma once

class QWidget;

namespace importing::ui
{

void registerSortImporter(QWidget *parent);
void removeSortImporter();

} // namespace importing::ui
