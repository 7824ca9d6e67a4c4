// The import dialogs and the registration of the importers that are built: start-up calls
// registerImporters once its frame exists, so the Import menu offers exactly those types.
#pragma once

class QWidget;

namespace importing::ui
{

// Installs the importers' dialogs over `parent` and registers the importers built.
void registerImporters(QWidget *parent);
void removeImporters();

} // namespace importing::ui
