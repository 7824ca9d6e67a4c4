// The wizard "Import_Cornell32" of the Cornell condensed import.
#pragma once

class QWidget;

namespace importing
{
class CORNELL;
}

namespace importing::ui
{

// Builds the wizard over `import` (not shown); tests drive it offscreen.
class CornellWizard;
CornellWizard *makeCornellWizard(QWidget *parent, CORNELL &import);
// Installs the wizard as the window of the Cornell import and registers type 1.
void registerCornellImporter(QWidget *parent);
void removeCornellImporter();

} // namespace importing::ui
